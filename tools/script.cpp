#include "script.h"

#include "input.h"

#include "vorlane.h"

#include <cstdio>
#include <cstring>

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
    std::string options =
        "{filepath: " + quoted(path) + ", error_context_amount: 2, maximum_amount_of_errors_to_print: -1}";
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
