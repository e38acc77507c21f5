#pragma once

#include "analysis/analysis.h"
#include "parser/parser.h"

#include <vector>

// The declarations that own their names, in source order: a name declared twice belongs to its first
// declaration. Top-level assignments, which name nothing, are left out.
[[nodiscard]] std::vector<const AST_Node_Declaration*> analysis_owning_declarations(const Parser& parser);

// The tales that own their names (a name declared twice belongs to its first declaration), their
// dialogue lines and their jumps, from the syntax tree.
[[nodiscard]] Story_Outline analysis_story_outline(const Parser& parser);
