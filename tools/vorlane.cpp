// The command-line host: reads a script file and shows what the library makes of it.
#include "vorlane.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// `text` as a JSON5 string literal.
std::string quoted(const std::string& text) {
    std::string literal = "\"";
    for (char byte : text) {
        if (byte == '"' || byte == '\\') literal += '\\';
        literal += byte;
    }
    return literal + "\"";
}

int usage() {
    std::fputs("usage: vorlane SCRIPT\n"
               "  Lexes SCRIPT, reports its lexical errors and lists its tokens.\n",
               stderr);
    return 2;
}

} // namespace

int main(int argument_count, char** arguments) {
    if (argument_count != 2) return usage();
    std::string path = arguments[1];
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vorlane: cannot read %s\n", path.c_str());
        return 1;
    }
    std::stringstream content;
    content << file.rdbuf();
    std::string source = content.str();

    vorlane_initialize_export();
    std::string options = "{filepath: " + quoted(path) + ", error_context_amount: 2, maximum_amount_of_errors_to_print: -1}";
    double lexer = lexer_create_export(source.c_str(), options.c_str());
    if (lexer == 0.0) return 1;
    bool clean = lexer_report_errors_export(lexer) == 1.0;
    if (clean) lexer_print_tokens_export(lexer);
    vorlane_free();
    return clean ? 0 : 1;
}
