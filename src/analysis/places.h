#pragma once

// What a content patch costs the players' saves: the places a save can stand on in one version of a
// script (its lines, options, actions, waits, joins and, at level 2, awaits) that a save could not find
// again in the next.
// Plain values, as the rest of the analysis layer gives them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Lost_Place {
    std::string kind; // "line", "option", "action", "wait", "join", "await" (level 2)
    std::string id;   // its stable id
    std::string tale;
    std::string speaker;
    std::string text; // a line's or option's text, an action's or awaited function's name
    // Statement index, branch, index, ... (-1 an if's statements, -2 its else).
    std::vector<std::int64_t> path;
};

// False when either script has lexical or syntax errors (nothing is compared then). Declarations run
// as the interpreters are made; what they would print is dropped.
[[nodiscard]] bool analysis_lost_places(std::string_view original, std::string_view edited,
                                        std::vector<Lost_Place>& lost);
