#pragma once

// Golden cases: `name.input` beside `name.expected` (and, where a case needs them, `name.options`).
#include "support/capture.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Every `.input` of a folder under the golden directory, in name order.
inline std::vector<std::filesystem::path> golden_inputs(const std::string& folder) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(VORLANE_GOLDEN_DIR) / folder)) {
        if (entry.path().extension() == ".input") inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// The file beside `input` with another extension; empty when there is none.
inline std::string golden_sibling(const std::filesystem::path& input, const char* extension) {
    std::filesystem::path path = input;
    path.replace_extension(extension);
    return std::filesystem::exists(path) ? read_file(path.string()) : std::string();
}
