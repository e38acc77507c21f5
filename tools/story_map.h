#pragma once

#include "analysis.h"

#include <string>

// The story map of a script's outline as a Graphviz DOT graph (see `story_map.cpp` for the format).
[[nodiscard]] std::string story_map_dot(const Story_Outline& outline, const std::string& file);
