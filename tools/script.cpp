#include "script.h"

#include "input.h"

#include "vorlane.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <sys/stat.h>
#endif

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

std::optional<std::string> read_script(const std::string& path, bool* byte_order_mark) {
    bool marked = false;
    std::optional<std::string> text = read_text_file(path, marked);
    if (byte_order_mark != nullptr) *byte_order_mark = marked;
    return text;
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
    std::optional<std::string> source = read_script(path, &script.byte_order_mark);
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
#ifdef _WIN32
    // The C runtime's tmpfile() makes its file in the root folder of the drive, which a user may not
    // write to: the temporary folder instead, the file going when it is closed.
    std::string path = (std::filesystem::temp_directory_path() / ("vorlane_capture_" + std::to_string(getpid()))).string();
    int descriptor = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
    std::FILE* capture = descriptor >= 0 ? _fdopen(descriptor, "w+b") : nullptr;
#else
    std::FILE* capture = std::tmpfile();
#endif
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
    // Declarations print unindented, one to a line: "var v = ...", "enum e {", "function f(...)",
    // "actor A", "tale t". A text literal prints as written, line breaks included, so a line that
    // starts inside one is not a declaration; texts hold no double quote, so quotes pair up.
    std::string printout = printed([&] { parser_print_export(parser); });
    Declared_Names names;
    std::set<std::string> taken; // a name declared again keeps its first declaration
    bool in_text = false;
    std::size_t line_start = 0;
    while (line_start < printout.size()) {
        std::size_t line_end = printout.find('\n', line_start);
        if (line_end == std::string::npos) line_end = printout.size();
        std::string line = printout.substr(line_start, line_end - line_start);
        if (!in_text) {
            for (auto [keyword, list] : {std::pair<const char*, std::vector<std::string>*>{"var ", nullptr},
                                         {"enum ", nullptr},
                                         {"function ", &names.functions},
                                         {"actor ", &names.actors},
                                         {"tale ", &names.tales}}) {
                std::size_t length = std::strlen(keyword);
                if (line.compare(0, length, keyword) != 0) continue;
                std::string name = declared_name(line, length);
                if (taken.insert(name).second && list != nullptr) list->push_back(name);
            }
        }
        for (char byte : line) {
            if (byte == '"') in_text = !in_text;
        }
        line_start = line_end + 1;
    }
    return names;
}
