#pragma once

#include <string>
#include <vector>

// `vorlane lsp`: a Language Server Protocol server on standard input and output. Returns the exit
// status: 0 after `shutdown` and `exit`, 1 when the input ends or `exit` comes without `shutdown`,
// 2 for arguments it does not take.
int run_lsp(const std::vector<std::string>& arguments);
