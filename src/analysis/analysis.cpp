// The analysis layer's reading of one script: a quiet lex and parse, the declarations that own their
// names, the diagnostic records and the story outline.
#include "analysis/analysis.h"

#include "analysis/checks.h"
#include "analysis/story.h"
#include "lexer/report.h"
#include "main/context.h"
#include "parser/parser.h"

#include <cstring>
#include <set>

namespace {

[[nodiscard]] std::string kind_name(Token_Kind kind) {
    std::size_t index = token_kind_index(kind);
    return std::string(token_kind_names[index < token_kind_count ? index : 0]);
}

// A name or keyword covers its text from its first byte; other tokens are marked at one byte.
[[nodiscard]] std::int64_t token_length(const Token& token) {
    Token_Kind kind = token.essence.kind;
    if (kind != Token_Kind::Identifier && !token_kind_is_keyword(kind)) return 1;
    const auto* text = std::get_if<const char*>(&token.essence.value);
    return text != nullptr && **text != '\0' ? static_cast<std::int64_t>(std::strlen(*text)) : 1;
}

// A diagnostic on one line from `column`, `length` bytes long.
void place(Diagnostic& diagnostic, std::int64_t line, std::int64_t column, std::int64_t length) {
    diagnostic.line = line;
    diagnostic.column = column;
    diagnostic.end_line = line;
    diagnostic.end_column = column + (length > 0 ? length : 1);
}

Diagnostic lexical(const Lexer_Error& error, std::string_view file) {
    Diagnostic diagnostic;
    diagnostic.file = std::string(file);
    Text_Builder message;
    if (const auto* character = std::get_if<Lexer_Error_Unknown_Character>(&error)) {
        place(diagnostic, character->position[1], character->position[0], 1);
        diagnostic.code = "L001";
        lexer_message_invalid_character(message, character->char_, Message_Style::Plain);
    } else if (const auto* number = std::get_if<Lexer_Error_Invalid_Number_Format>(&error)) {
        place(diagnostic, number->position[1], number->position[0], number->token_len);
        diagnostic.code = "L002";
        lexer_message_invalid_number(message, std::string_view(number->number, static_cast<std::size_t>(number->token_len)),
                                     Message_Style::Plain);
    }
    diagnostic.message = std::move(message.text);
    return diagnostic;
}

Diagnostic syntax(const Parser_Error& error, std::string_view file) {
    Diagnostic diagnostic;
    diagnostic.file = std::string(file);
    Text_Builder message;
    if (const auto* unexpected = std::get_if<Parser_Unexpected_Token>(&error)) {
        const Token& token = unexpected->token;
        place(diagnostic, token.position[1], token.position[0], token_length(token));
        diagnostic.code = "P001";
        parser_message_unexpected(message);
        diagnostic.found = kind_name(token.essence.kind);
    } else if (const auto* missing = std::get_if<Parser_Non_Expected_Token>(&error)) {
        // At the end of the input the end token stands after the text's last byte.
        place(diagnostic, missing->got.position[1], missing->got.position[0], token_length(missing->got));
        diagnostic.code = "P002";
        parser_message_expected(message, *missing, Message_Style::Plain);
        diagnostic.expected =
            missing->wanted == Parser_Wanted::Expression ? std::string("Expression") : kind_name(missing->expected);
        diagnostic.found = kind_name(missing->got.essence.kind);
    }
    diagnostic.message = std::move(message.text);
    return diagnostic;
}

[[nodiscard]] Declaration_Kind declaration_kind(const AST_Node_Declaration& declaration) {
    if (std::holds_alternative<AST_Node_Assignment_Enum>(declaration)) return Declaration_Kind::Enumeration;
    if (std::holds_alternative<AST_Node_Assignment_Function>(declaration)) return Declaration_Kind::Function;
    if (std::holds_alternative<AST_Node_Assignment_Actor>(declaration)) return Declaration_Kind::Actor;
    if (std::holds_alternative<AST_Node_Assignment_Tale>(declaration)) return Declaration_Kind::Tale;
    return Declaration_Kind::Variable;
}

std::vector<Declared_Name> owners(const Parser& parser) {
    std::vector<Declared_Name> names;
    for (const AST_Node_Declaration* declaration : analysis_owning_declarations(parser))
        names.push_back({parser_declared_name(*declaration), declaration_kind(*declaration)});
    return names;
}

} // namespace

std::vector<const AST_Node_Declaration*> analysis_owning_declarations(const Parser& parser) {
    std::vector<const AST_Node_Declaration*> owning;
    std::set<std::string_view> taken;
    for (const AST_Node_Declaration& declaration : arena_array_view(parser.declarations)) {
        const char* name = parser_declared_name(declaration);
        if (name != nullptr && taken.insert(name).second) owning.push_back(&declaration);
    }
    return owning;
}

std::string_view analysis_declaration_kind_name(Declaration_Kind kind) {
    switch (kind) {
    case Declaration_Kind::Variable: return "variable";
    case Declaration_Kind::Enumeration: return "enum";
    case Declaration_Kind::Function: return "function";
    case Declaration_Kind::Actor: return "actor";
    case Declaration_Kind::Tale: return "tale";
    }
    return "";
}

std::string_view analysis_diagnostic_category(const Diagnostic& diagnostic) {
    if (diagnostic.code.starts_with('L')) return "lexical";
    if (diagnostic.code.starts_with('P')) return "syntax";
    return "semantic";
}

Script_Analysis analysis_analyse(std::string_view source, std::string_view file, const Check_Options* checks) {
    library_context_enter();
    Script_Analysis analysis;
    // The lexer reads a NUL-terminated text and keeps it: a copy in the arena lives as long as it does.
    char* text = static_cast<char*>(context_scratch().allocate(source.size() + 1, 1));
    std::memcpy(text, source.data(), source.size());
    text[source.size()] = '\0';
    const Lexer* lexer = lexer_create(text, nullptr);
    if (lexer == nullptr) return analysis;
    for (const Lexer_Error& error : arena_array_view(lexer->errors)) analysis.diagnostics.push_back(lexical(error, file));
    const Parser* parser = parser_create(*lexer, nullptr);
    if (parser == nullptr) return analysis;
    for (const Parser_Error& error : arena_array_view(parser->errors)) analysis.diagnostics.push_back(syntax(error, file));
    analysis.parsed = true;
    analysis.declarations = owners(*parser);
    analysis.story = analysis_story_outline(*parser);
    if (checks != nullptr) analysis.warnings = analysis_check(*lexer, *parser, analysis.story, *checks, file);
    return analysis;
}

void analysis_set_plain_output(bool plain) { output_set_plain(plain); }
