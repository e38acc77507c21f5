#include "script.h"

#include "vorlane.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// `text` as a JSON5 string literal.
std::string quoted(const std::string& text) {
    std::string literal = "\"";
    for (char byte : text) {
        if (byte == '"' || byte == '\\') literal += '\\';
        if (byte == '\n') {
            literal += "\\n";
            continue;
        }
        literal += byte;
    }
    return literal + "\"";
}

} // namespace

// The whole file, or nothing (with the reason printed) when it cannot be read.
std::optional<std::string> read_script(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vorlane: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    std::stringstream content;
    content << file.rdbuf();
    if (file.bad()) {
        std::fprintf(stderr, "vorlane: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    return content.str();
}

// Lexes with the file's name in reports, two lines of context and every error printed.
bool lex(Script& script, const std::string& path) {
    std::string options = "{filepath: " + quoted(path) +
                          ", error_context_amount: 2, maximum_amount_of_errors_to_print: -1}";
    script.lexer = lexer_create_export(script.source.c_str(), options.c_str());
    return script.lexer != 0.0;
}

// Reads, lexes and parses, printing the reports. False when the file cannot be read at all.
bool load(Script& script, const std::string& path) {
    std::optional<std::string> source = read_script(path);
    if (!source) return false;
    script.source = std::move(*source);
    if (!lex(script, path)) return false;
    script.lexically_clean = lexer_report_errors_export(script.lexer) == 1.0;
    script.parser = parser_create_export(script.lexer, nullptr);
    if (script.parser == 0.0) return false;
    script.syntactically_clean = parser_report_errors_export(script.parser) == 1.0;
    return true;
}
