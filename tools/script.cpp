#include "script.h"

#include "vorlane.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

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


namespace {

// What `print` writes to standard output, read back through a temporary file.
template <typename Print> std::string printed(Print&& print) {
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    int saved = dup(1);
    if (capture == nullptr || saved < 0) {
        if (capture != nullptr) std::fclose(capture);
        if (saved >= 0) close(saved);
        return {};
    }
    dup2(fileno(capture), 1);
    print();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    std::rewind(capture);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, capture)) > 0) text.append(buffer, got);
    std::fclose(capture);
    return text;
}

// The name after `keyword` on a declaration line: letters, digits and underscores.
std::string declared_name(const std::string& line, std::size_t start) {
    std::size_t end = start;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) end += 1;
    return line.substr(start, end - start);
}

} // namespace

Declared_Names declared_names(double parser) {
    // Declarations print unindented, one to a line: "function f(...)", "actor A", "tale t".
    std::istringstream lines(printed([&] { parser_print_export(parser); }));
    Declared_Names names;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("function ", 0) == 0) names.functions.push_back(declared_name(line, 9));
        if (line.rfind("actor ", 0) == 0) names.actors.push_back(declared_name(line, 6));
        if (line.rfind("tale ", 0) == 0) names.tales.push_back(declared_name(line, 5));
    }
    return names;
}
