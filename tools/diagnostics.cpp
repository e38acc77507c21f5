#include "diagnostics.h"

#include "json_writer.h"
#include "main/context.h"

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
    if (kind == Token_Kind::Invalid) return "the end of the script";
    std::string text(token_kind_texts[kind_index(kind)]);
    if (kind == Token_Kind::Identifier || kind == Token_Kind::String_Literal || kind == Token_Kind::Number_Literal) {
        return text;
    }
    if (is_keyword(kind)) return "the " + text + " keyword";
    return "'" + text + "'";
}

// What a missing-token error asked for, as the report words it.
[[nodiscard]] std::string describe_expected(const Parser_Non_Expected_Token& error) {
    if (error.wanted == Parser_Wanted::Expression) return "an expression";
    std::string kind = describe_kind(error.expected);
    return error.wanted == Parser_Wanted::Kind_Or_Comma ? describe_kind(Token_Kind::Comma) + " or " + kind : kind;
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
        // At the end of the input the end token stands after the text's last byte.
        diagnostic.column = missing->got.position[0];
        diagnostic.line = missing->got.position[1];
        diagnostic.length = token_length(missing->got);
        diagnostic.message = "Expected " + describe_expected(*missing) + ", got " +
                             describe_kind(missing->got.essence.kind);
        diagnostic.expected =
            missing->wanted == Parser_Wanted::Expression ? std::string("Expression") : kind_name(missing->expected);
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
    return diagnostics;
}

std::string diagnostic_json(const Diagnostic& diagnostic) {
    return "{\"file\": " + json_string(diagnostic.file) + ", \"line\": " + std::to_string(diagnostic.line) +
           ", \"column\": " + std::to_string(diagnostic.column) + ", \"length\": " + std::to_string(diagnostic.length) +
           ", \"category\": " + json_string(diagnostic.category) + ", \"message\": " + json_string(diagnostic.message) +
           ", \"expected\": " + json_or_null(diagnostic.expected) + ", \"found\": " + json_or_null(diagnostic.found) + "}";
}
