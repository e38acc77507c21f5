#pragma once

#include <string>
#include <vector>

// `vorlane graph FILE [--tale NAME] [--entry NAME]... [--around TALE [--depth N]] [--svg OUT.svg]`;
// returns the exit status.
int run_graph(const std::vector<std::string>& arguments);

#include "analysis.h"

// How `vorlane check` was asked to run.
struct Check_Request {
    std::vector<std::string> files;
    Check_Options checks;
    bool strict = false; // warnings fail the check too
};

// `vorlane check FILE...` once the options are read: the library's reports and the warnings, then a
// summary line; returns the exit status.
int run_check_text(const Check_Request& request);

// `vorlane check --format json FILE...` once the options are read; returns the exit status.
int run_check_json(const Check_Request& request);
