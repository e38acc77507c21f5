#pragma once

// The process's memory as /proc/self/status gives it, in kilobytes: "VmRSS" resident now, "VmHWM"
// the resident peak, "VmSize" the address space reserved. -1 where the line is missing.
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

inline double status_kilobytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::strtod(line.c_str() + key.size() + 1, nullptr);
    return -1;
}
