#pragma once

// The checker: warnings about scripts that the library accepts but that cannot mean what their writer
// meant. It runs only on a script the parser took whole, with no syntax error and no declaration
// dropped, as the names declared after a failure are lost; bytes the lexer dropped do not stop it.
#include "analysis/analysis.h"
#include "analysis/source.h"
#include "lexer/lexer.h"
#include "parser/parser.h"

#include <string_view>
#include <vector>

// The warnings of a script, severity `Warning`, codes from "V001" on, in the order of their places in
// it; each range runs from the first byte of the offending token or statement to just after its last
// byte. `story` is the script's outline, for the reachable tales. Each check's wording is kept beside it.
[[nodiscard]] std::vector<Diagnostic> analysis_check(const Lexer& lexer, const Parser& parser,
                                                     const Story_Outline& story, const Check_Options& options,
                                                     std::string_view file);

// Whether the library reads `source` at language level 2: its first line is `#language 2`.
[[nodiscard]] bool analysis_is_level_2(std::string_view source);

// False when `source` cannot hold any of the forms `analysis_level_2_hints` looks for: none of the
// level-2 words and no `#` or `%` outside texts and comments, and no `{` inside a text. One pass over the
// bytes, which spares most scripts the scan of their tokens.
[[nodiscard]] bool analysis_may_hold_level_2_forms(std::string_view source);

// For a script read at level 1, warnings "V015" where it writes a level-2 form (`} else {`, `a and
// b`, `a % b`, `not x`, `"{coins}"` in a line, `#tag` after one, `-> once`, `await f()`, `visits(tale)`, a
// `#language 2` that is not the first line), with the hint to add the first line. A level-2 word that
// `declarations` holds is taken for that name. These are given whether or not the script has syntax errors.
[[nodiscard]] std::vector<Diagnostic> analysis_level_2_hints(const Source_Text& source,
                                                             const std::vector<Declared_Name>& declarations,
                                                             std::string_view file);
