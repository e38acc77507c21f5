#pragma once

#include "analysis.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The story map of a script's outline (from the analysis layer) as a Graphviz DOT graph (see
// `story_map.cpp` for the format).

struct Story_Map_Options {
    std::string file;
    std::string start = "main";        // the tale the play starts in
    std::vector<std::string> entries;  // further tales a host starts
    std::optional<std::string> around; // draw only the tales within `depth` jumps of this one, either way
    std::int64_t depth = 1;
};

[[nodiscard]] bool story_has_tale(const Story_Outline& graph, std::string_view name);
// Every tale some path of jumps leads to from one of `entries`, the entries included; with the number
// of jumps on the shortest such path.
struct Story_Distance {
    std::string tale;
    std::int64_t jumps = 0;
};
[[nodiscard]] std::vector<Story_Distance> story_reachable(const Story_Outline& graph,
                                                          std::span<const std::string> entries);
// The tales at most `depth` jumps from `tale` following jumps forwards, and those at most `depth`
// jumps from it following them backwards; `tale` itself included.
[[nodiscard]] std::set<std::string> story_neighbourhood(const Story_Outline& graph, const std::string& tale,
                                                        std::int64_t depth);
// The text broken at spaces into lines of at most `width` characters (UTF-8 sequences count as one);
// a word longer than that is cut. Line breaks already in the text are kept.
[[nodiscard]] std::string story_wrapped(std::string_view text, std::size_t width);

[[nodiscard]] std::string story_map_dot(const Story_Outline& graph, const Story_Map_Options& options);
