#pragma once

#include <string>
#include <vector>

// `vorlane graph FILE [--tale NAME] [--entry NAME]... [--around TALE [--depth N]] [--svg OUT.svg]`;
// returns the exit status.
int run_graph(const std::vector<std::string>& arguments);

// `vorlane check --format json FILE...` once the options are read; returns the exit status.
int run_check_json(const std::vector<std::string>& files);
