#pragma once

#include <string>
#include <vector>

// `vorlane play FILE [--tale NAME] [--choose 1,2,1] [--realtime] [--honour-conditions] [--save STATE]
// [--load STATE] [--strings TABLE.csv]`; returns the exit status.
int run_play(const std::vector<std::string>& arguments);
