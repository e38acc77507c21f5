#pragma once

// Runs the `vorlane` command as a user runs it; for tests built with VORLANE_TOOL and VORLANE_SOURCE_DIR.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

struct Command_Run {
    std::string output;
    int status = -1;
};

// Runs the command from the source folder, so paths in its output are the relative ones given;
// `environment` (`NAME=value ...`) is set for the command alone.
inline Command_Run vorlane(const std::string& arguments, const std::string& input = "",
                           const std::string& environment = "") {
    namespace fs = std::filesystem;
    // One input file per test process: CTest runs the tests of this file side by side.
    std::string input_file =
        (fs::temp_directory_path() / ("vorlane_tool_input_" + std::to_string(getpid()))).string();
    {
        std::FILE* file = std::fopen(input_file.c_str(), "wb");
        std::fwrite(input.data(), 1, input.size(), file);
        std::fclose(file);
    }
#ifdef _WIN32
    // cmd.exe runs it: the arguments' single quotes become its double ones, each NAME=value a `set`.
    std::string quoted = arguments;
    std::replace(quoted.begin(), quoted.end(), '\'', '"');
    std::string settings;
    std::istringstream words(environment);
    for (std::string word; words >> word;)
        settings += "set \"" + word + "\" && ";
    std::string command = "cd /d \"" VORLANE_SOURCE_DIR "\" && " + settings + "\"" VORLANE_TOOL "\" " +
                          quoted + " < \"" + input_file + "\" 2>&1";
    Command_Run run;
    std::FILE* pipe = _popen(command.c_str(), "rb");
#else
    std::string command = "cd '" VORLANE_SOURCE_DIR "' && " + environment + " '" VORLANE_TOOL "' " +
                          arguments + " < '" + input_file + "' 2>&1";
    Command_Run run;
    std::FILE* pipe = popen(command.c_str(), "r");
#endif
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
#ifdef _WIN32
    run.status = _pclose(pipe); // the exit status itself
    fs::remove(input_file);
#else
    int status = pclose(pipe);
    fs::remove(input_file);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return run;
}

// A file of the temporary folder holding `text`; its name carries the process id, since test
// processes run side by side.
inline std::string write_temporary(const std::string& name, const std::string& text) {
    std::string path =
        (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name)).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
}
