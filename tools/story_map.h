#pragma once

#include "diagnostics.h"

#include <string>

// The story map of a parsed script as a Graphviz DOT graph (see `story_map.cpp` for the format).
[[nodiscard]] std::string story_map_dot(const Parser& parser, const std::string& file);
