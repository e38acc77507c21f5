#pragma once

// What a host needs to know of a script's language level beyond the exports: the level itself, and
// the options written `-> once`, by the stable ids the library gives them, for a host that hides such
// an option once it was taken (the library only answers 0 for its condition then, as for any option
// whose condition is false). Plain values, as the rest of the analysis layer gives them.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct Parser;

struct Level_Facts {
    std::int64_t level = 1; // 2 for a script that opted in
    std::set<std::string> once_option_ids;
};

// From a quiet lex and parse; a script with lexical or syntax errors has no once-only options.
[[nodiscard]] Level_Facts analysis_level_facts(std::string_view source);

// The ids of the options written `-> once` in the tree `parser` holds, in the order of the script. A
// tale declared again is never played, so only a name's first tale counts. Nothing for level 1.
[[nodiscard]] std::vector<std::string> analysis_once_option_ids(const Parser& parser);
