#pragma once

#include <optional>
#include <string>
#include <vector>

// A script read, lexed and parsed; `source` stays alive as long as the lexer reports on it.
struct Script {
    std::string source;
    double lexer = 0;
    double parser = 0;
    bool lexically_clean = false;
    bool syntactically_clean = false;
};

// The whole file, or nothing (with the reason printed) when it cannot be read.
std::optional<std::string> read_script(const std::string& path);

// Lexes with the file's name in reports, two lines of context and every error printed.
bool lex(Script& script, const std::string& path);

// Reads, lexes and parses, printing the reports. False when the file cannot be read at all.
bool load(Script& script, const std::string& path);
