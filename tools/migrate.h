#pragma once

#include <string>
#include <vector>

// `vorlane migrate OLD.vl NEW.vl`: the places a save can stand on in OLD that NEW has lost; returns
// the exit status (0 none lost, 1 some lost or a script with errors, 2 a usage or file error).
int run_migrate(const std::vector<std::string>& arguments);
