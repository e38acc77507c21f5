#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

// Runs `action` and returns what it wrote to standard output.
template <typename Action> std::string capture_stdout(Action&& action) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    std::forward<Action>(action)();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Runs `action` with standard output sent to /dev/null, for inputs whose output is only bulk.
template <typename Action> void discard_stdout(Action&& action) {
    std::fflush(stdout);
    int saved = dup(1);
#ifdef _WIN32
    int null_device = open("NUL", O_WRONLY);
#else
    int null_device = open("/dev/null", O_WRONLY);
#endif
    dup2(null_device, 1);
    close(null_device);
    std::forward<Action>(action)();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

// ESC made visible, so a mismatch in coloured output can be read.
inline std::string visible(const std::string& text) {
    std::string shown;
    for (char byte : text) {
        if (byte == '\x1b') {
            shown += "\\e";
        } else {
            shown += byte;
        }
    }
    return shown;
}

inline std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

#define EXPECT_SAME_OUTPUT(actual, expected) EXPECT_EQ(visible(actual), visible(expected))
