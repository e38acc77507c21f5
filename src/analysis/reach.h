#pragma once

#include "parser/parser.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

// The tales a play can come to: those named in `roots` that the script declares, and every tale a
// jump in a reached tale names, however deeply the jump sits in blocks and options. A name declared
// twice is the tale of its first declaration, as the interpreter keeps that one.
[[nodiscard]] std::set<std::string> reachable_tales(const Parser& parser, const std::vector<std::string>& roots);

// The tales no jump of another tale names, in source order: where a play can only begin.
[[nodiscard]] std::vector<std::string> tales_never_jumped_to(const Parser& parser);
