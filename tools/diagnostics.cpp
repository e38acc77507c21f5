#include "diagnostics.h"

#include "json_writer.h"
#include "main/context.h"

#include <algorithm>
#include <cstdlib>
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif
#include <cstring>

namespace {

[[nodiscard]] bool is_keyword(Token_Kind kind) {
    return kind >= Token_Kind::Keyword_If && kind <= Token_Kind::Keyword_Async;
}

[[nodiscard]] std::size_t kind_index(Token_Kind kind) {
    std::size_t index = token_kind_index(kind);
    return index < token_kind_count ? index : 0;
}

// As the syntax reports name a kind, without colour: "an identifier", "the jump keyword", "'='".
[[nodiscard]] std::string describe_kind(Token_Kind kind) {
    std::string text(token_kind_texts[kind_index(kind)]);
    if (kind == Token_Kind::Identifier || kind == Token_Kind::String_Literal || kind == Token_Kind::Number_Literal) {
        return text;
    }
    if (is_keyword(kind)) return "the " + text + " keyword";
    return "'" + text + "'";
}

[[nodiscard]] std::string kind_name(Token_Kind kind) { return std::string(token_kind_names[kind_index(kind)]); }

// A name or keyword covers its text from its first byte; other tokens are marked at one byte.
[[nodiscard]] std::int64_t token_length(const Token& token) {
    Token_Kind kind = token.essence.kind;
    if (kind != Token_Kind::Identifier && !is_keyword(kind)) return 1;
    const auto* text = std::get_if<const char*>(&token.essence.value);
    return text != nullptr && **text != '\0' ? static_cast<std::int64_t>(std::strlen(*text)) : 1;
}

// The byte as the report quotes it when it is printable ASCII, else as `\xHH`, so the message stays
// valid UTF-8.
[[nodiscard]] std::string quoted_byte(std::uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7f) return std::string(1, static_cast<char>(byte));
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
    return escape;
}

Diagnostic lexical(const Lexer_Error& error, const std::string& file) {
    Diagnostic diagnostic;
    diagnostic.file = file;
    diagnostic.category = "lexical";
    if (const auto* character = std::get_if<Lexer_Error_Unknown_Character>(&error)) {
        diagnostic.column = character->position[0];
        diagnostic.line = character->position[1];
        diagnostic.message = "Invalid character '" + quoted_byte(character->char_) + "'";
    } else if (const auto* number = std::get_if<Lexer_Error_Invalid_Number_Format>(&error)) {
        diagnostic.column = number->position[0];
        diagnostic.line = number->position[1];
        diagnostic.length = number->token_len > 0 ? number->token_len : 1;
        diagnostic.message =
            "Invalid number format '" + std::string(number->number, static_cast<std::size_t>(number->token_len)) + "'";
    }
    return diagnostic;
}

Diagnostic syntax(const Parser_Error& error, const std::string& file) {
    Diagnostic diagnostic;
    diagnostic.file = file;
    diagnostic.category = "syntax";
    if (const auto* unexpected = std::get_if<Parser_Unexpected_Token>(&error)) {
        diagnostic.column = unexpected->token.position[0];
        diagnostic.line = unexpected->token.position[1];
        diagnostic.length = token_length(unexpected->token);
        diagnostic.message = "Unexpected token.";
        diagnostic.found = kind_name(unexpected->token.essence.kind);
    } else if (const auto* missing = std::get_if<Parser_Non_Expected_Token>(&error)) {
        if (missing->got.essence.kind == Token_Kind::Invalid) {
            // The input ended: the empty token has no place, so the gap after the last token stands for it.
            const Token& last = missing->current;
            diagnostic.line = last.position[1];
            diagnostic.column = last.position[0] + token_length(last);
        } else {
            diagnostic.column = missing->got.position[0];
            diagnostic.line = missing->got.position[1];
            diagnostic.length = token_length(missing->got);
        }
        diagnostic.message = "Expected " + describe_kind(missing->expected) + ", got " +
                             describe_kind(missing->got.essence.kind);
        diagnostic.expected = kind_name(missing->expected);
        diagnostic.found = kind_name(missing->got.essence.kind);
    }
    return diagnostic;
}

[[nodiscard]] std::string json_or_null(const std::string& text) { return text.empty() ? "null" : json_string(text); }

} // namespace

Script_Tree parse_quietly(const std::string& source) {
    library_context_enter();
    Script_Tree tree;
    tree.lexer = lexer_create(source.c_str(), nullptr);
    if (tree.lexer != nullptr) tree.parser = parser_create(*tree.lexer, nullptr);
    return tree;
}

std::vector<Diagnostic> diagnostics_of(const Script_Tree& tree, const std::string& file) {
    std::vector<Diagnostic> diagnostics;
    if (tree.lexer != nullptr) {
        for (const Lexer_Error& error : arena_array_view(tree.lexer->errors)) diagnostics.push_back(lexical(error, file));
    }
    if (tree.parser != nullptr) {
        for (const Parser_Error& error : arena_array_view(tree.parser->errors)) diagnostics.push_back(syntax(error, file));
    }
    for (Diagnostic& diagnostic : diagnostics) {
        diagnostic.end_line = diagnostic.line;
        diagnostic.end_column = diagnostic.column + diagnostic.length;
    }
    return diagnostics;
}

std::vector<Diagnostic> warnings_of(const Script_Tree& tree, const std::string& file, const Check_Options& options) {
    std::vector<Diagnostic> warnings;
    if (tree.lexer == nullptr || tree.parser == nullptr) return warnings;
    for (const Check_Warning& warning : check_script(*tree.lexer, *tree.parser, options)) {
        Diagnostic diagnostic;
        diagnostic.file = file;
        diagnostic.line = warning.line;
        diagnostic.column = warning.column;
        diagnostic.end_line = warning.end_line;
        diagnostic.end_column = warning.end_column;
        diagnostic.length = warning.end_line == warning.line ? std::max<std::int64_t>(1, warning.end_column - warning.column) : 1;
        diagnostic.severity = "warning";
        diagnostic.code = warning.code;
        diagnostic.category = "check";
        diagnostic.message = warning.message;
        diagnostic.hint = warning.hint;
        warnings.push_back(std::move(diagnostic));
    }
    return warnings;
}

std::optional<Diagnostic> take_out_cr_lf(std::string& source, const std::string& file) {
    std::vector<std::int64_t> lines = lines_ending_in_cr_lf(source);
    if (lines.empty()) return std::nullopt;
    Diagnostic diagnostic;
    diagnostic.file = file;
    diagnostic.line = diagnostic.end_line = lines.front();
    std::size_t first = source.find("\r\n");
    std::size_t line_start = first == 0 ? std::string::npos : source.rfind('\n', first - 1);
    diagnostic.column = static_cast<std::int64_t>(first - (line_start == std::string::npos ? 0 : line_start + 1)) + 1;
    diagnostic.end_column = diagnostic.column + 1;
    diagnostic.category = "lexical";
    diagnostic.message = cr_lf_message(lines.size());
    std::string kept;
    kept.reserve(source.size());
    for (std::size_t at = 0; at < source.size(); at += 1) {
        if (source[at] == '\r' && at + 1 < source.size() && source[at + 1] == '\n') continue;
        kept += source[at];
    }
    source = std::move(kept);
    return diagnostic;
}

std::string diagnostic_json(const Diagnostic& diagnostic) {
    return "{\"file\": " + json_string(diagnostic.file) + ", \"line\": " + std::to_string(diagnostic.line) +
           ", \"column\": " + std::to_string(diagnostic.column) + ", \"length\": " + std::to_string(diagnostic.length) +
           ", \"end_line\": " + std::to_string(diagnostic.end_line) +
           ", \"end_column\": " + std::to_string(diagnostic.end_column) +
           ", \"severity\": " + json_string(diagnostic.severity) + ", \"code\": " + json_or_null(diagnostic.code) +
           ", \"category\": " + json_string(diagnostic.category) + ", \"message\": " + json_string(diagnostic.message) +
           ", \"hint\": " + json_or_null(diagnostic.hint) + ", \"expected\": " + json_or_null(diagnostic.expected) +
           ", \"found\": " + json_or_null(diagnostic.found) + "}";
}

bool colour_on_standard_output() {
    const char* term = std::getenv("TERM");
    return isatty(1) != 0 && std::getenv("NO_COLOR") == nullptr && (term == nullptr || std::string(term) != "dumb");
}

std::string diagnostic_report(const Diagnostic& diagnostic, const std::string& source, bool colour) {
    auto paint = [colour](const char* sequence) { return colour ? std::string(sequence) : std::string(); };
    const std::string reset = paint("\x1b[0m");
    bool warning = diagnostic.severity == "warning";
    std::string report = diagnostic.file + "(" + std::to_string(diagnostic.line) + ":" +
                         std::to_string(diagnostic.column) + ") " + paint(warning ? "\x1b[93m" : "\x1b[91m") +
                         (warning ? "Warning" : "Error") + reset +
                         (diagnostic.code.empty() ? std::string() : " " + diagnostic.code) + ": " + diagnostic.message +
                         "\n";
    // The offending line and, under it, a mark from the first byte to the end of the range on that line.
    std::size_t start = 0;
    for (std::int64_t line = 1; line < diagnostic.line && start != std::string::npos; line += 1) {
        start = source.find('\n', start);
        if (start != std::string::npos) start += 1;
    }
    if (start == std::string::npos || start > source.size()) return report;
    std::size_t end = source.find('\n', start);
    std::string text = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string number = std::to_string(diagnostic.line);
    std::string gutter = paint("\x1b[90m") + "\u2502 " + reset;
    report += "  " + paint("\x1b[96m") + number + " " + gutter + text + "\n";
    std::size_t column = static_cast<std::size_t>(std::max<std::int64_t>(diagnostic.column, 1)) - 1;
    std::size_t stop = diagnostic.end_line == diagnostic.line
                           ? static_cast<std::size_t>(std::max<std::int64_t>(diagnostic.end_column, 1)) - 1
                           : text.size();
    stop = std::max(std::min(stop, text.size()), column + 1);
    std::string lead; // the line's own tabs keep the mark under its text; one space per character else
    for (std::size_t at = 0; at < column && at < text.size(); at += 1) {
        auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0) != 0x80) lead += byte == '\t' ? '\t' : ' ';
    }
    std::size_t width = 0;
    for (std::size_t at = column; at < stop; at += 1) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) width += 1;
    }
    report += "  " + std::string(number.size() + 1, ' ') + gutter + lead + paint(warning ? "\x1b[93m" : "\x1b[91m") +
              std::string(width, '^') + (diagnostic.hint.empty() ? std::string() : " " + diagnostic.hint) + reset + "\n";
    return report;
}
