// The analysis layer's reading of one script: a quiet lex and parse, the declarations that own their
// names, the diagnostic records and the story outline.
#include "analysis/analysis.h"
#include "analysis/lexed_copy.h"

#include "analysis/checks.h"
#include "analysis/source.h"
#include "analysis/story.h"
#include "lexer/report.h"
#include "main/context.h"
#include "parser/parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

[[nodiscard]] std::string kind_name(Token_Kind kind) {
    std::size_t index = token_kind_index(kind);
    return std::string(token_kind_names[index < token_kind_count ? index : 0]);
}

// Where the records stand: the lexer's positions (a name at its first byte, other tokens at their
// last, columns from the start of the line the lexer counted last) turned into offsets of the text,
// and each offset into the whole token of the editor's scan that covers it.
struct Placing {
    const Lexer& lexer;
    const Source_Text& source;
};

[[nodiscard]] std::int64_t lexer_offset(const Placing& placing, std::int64_t column, std::int64_t line) {
    std::int64_t at = column - 1;
    if (line >= 1 && line <= placing.lexer.line_starts.count) at += placing.lexer.line_starts.data[line - 1];
    return at;
}

// The bytes of the token covering `offset`, or that one byte between tokens. At level 2 the brace
// that opens or closes a value in a text is a token of its own to the parser: that one byte.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> token_bytes(const Placing& placing, std::int64_t offset) {
    std::int64_t index = source_token_at(placing.source, offset);
    if (index < 0) return {offset, offset + 1};
    const Source_Token& token = placing.source.tokens[static_cast<std::size_t>(index)];
    char byte = placing.source.text[static_cast<std::size_t>(offset)];
    if (placing.source.level_2 && token.kind == Source_Token_Kind::String && (byte == '{' || byte == '}') &&
        (offset == token.start || offset == token.end - 1))
        return {offset, offset + 1};
    return {token.start, token.end};
}

[[nodiscard]] std::pair<std::int64_t, std::int64_t> token_bytes(const Placing& placing, const Token& token) {
    if (token.offset == token_no_offset) {
        // The empty token after the input: just past the last token.
        std::int64_t end = placing.source.tokens.empty() ? 0 : placing.source.tokens.back().end;
        for (auto it = placing.source.tokens.rbegin(); it != placing.source.tokens.rend(); ++it) {
            if (it->kind != Source_Token_Kind::Comment) {
                end = it->end;
                break;
            }
        }
        return {end, end + 1};
    }
    return token_bytes(placing, static_cast<std::int64_t>(token.offset));
}

// A diagnostic over bytes [start, end) of the text.
void place(Diagnostic& diagnostic, const Placing& placing, std::pair<std::int64_t, std::int64_t> bytes) {
    Source_Place start = source_place(placing.source, bytes.first);
    Source_Place end = source_place(placing.source, std::max(bytes.second, bytes.first + 1));
    diagnostic.line = start.line;
    diagnostic.column = start.column;
    diagnostic.end_line = end.line;
    diagnostic.end_column = end.column;
}

// "Invalid character 'é' (U+00E9)" for a character of several bytes.
[[nodiscard]] std::string invalid_character_message(std::string_view character) {
    auto lead = static_cast<unsigned char>(character[0]);
    std::uint32_t code = lead & (character.size() == 2 ? 0x1Fu : character.size() == 3 ? 0x0Fu : 0x07u);
    for (std::size_t at = 1; at < character.size(); at += 1)
        code = code << 6 | (static_cast<unsigned char>(character[at]) & 0x3Fu);
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code));
    return "Invalid character '" + std::string(character) + "' (" + number + ")";
}

// Records the lexical error unless it is a further byte of the character the previous record names.
void lexical(std::vector<Diagnostic>& diagnostics, const Lexer_Error& error, std::string_view file,
             const Placing& placing) {
    Diagnostic diagnostic;
    diagnostic.file = std::string(file);
    Text_Builder message;
    if (const auto* character = std::get_if<Lexer_Error_Unknown_Character>(&error)) {
        auto bytes =
            token_bytes(placing, lexer_offset(placing, character->position[0], character->position[1]));
        if (!diagnostics.empty() && diagnostics.back().code == "L001") {
            Diagnostic& previous = diagnostics.back();
            Source_Place start = source_place(placing.source, bytes.first);
            if (previous.line == start.line && previous.column == start.column) return;
        }
        place(diagnostic, placing, bytes);
        diagnostic.code = "L001";
        if (bytes.second - bytes.first > 1) {
            message.text =
                invalid_character_message(std::string_view(placing.source.text)
                                              .substr(static_cast<std::size_t>(bytes.first),
                                                      static_cast<std::size_t>(bytes.second - bytes.first)));
        } else {
            lexer_message_invalid_character(message, character->char_, Message_Style::Plain);
        }
    } else if (const auto* number = std::get_if<Lexer_Error_Invalid_Number_Format>(&error)) {
        place(diagnostic, placing,
              token_bytes(placing, lexer_offset(placing, number->position[0], number->position[1])));
        diagnostic.code = "L002";
        lexer_message_invalid_number(
            message, std::string_view(number->number, static_cast<std::size_t>(number->token_len)),
            Message_Style::Plain);
    }
    diagnostic.message = std::move(message.text);
    diagnostics.push_back(std::move(diagnostic));
}

// Records the syntax error. After a missing token the parser starts its next declaration at the
// token it found, and that token is then unexpected too: one mistake, recorded once, as the missing one.
void syntax(std::vector<Diagnostic>& diagnostics, const Parser_Error& error, std::string_view file,
            const Placing& placing) {
    Diagnostic diagnostic;
    diagnostic.file = std::string(file);
    Text_Builder message;
    if (const auto* unexpected = std::get_if<Parser_Unexpected_Token>(&error)) {
        const Token& token = unexpected->token;
        place(diagnostic, placing, token_bytes(placing, token));
        if (!diagnostics.empty() && diagnostics.back().code == "P002" &&
            diagnostics.back().line == diagnostic.line && diagnostics.back().column == diagnostic.column) {
            return;
        }
        diagnostic.code = "P001";
        parser_message_unexpected(message);
        diagnostic.found = kind_name(token.essence.kind);
    } else if (const auto* missing = std::get_if<Parser_Non_Expected_Token>(&error)) {
        // At the end of the input the end token stands after the text's last byte.
        place(diagnostic, placing, token_bytes(placing, missing->got));
        diagnostic.code = "P002";
        parser_message_expected(message, *missing, Message_Style::Plain);
        diagnostic.expected = missing->wanted == Parser_Wanted::Expression ? std::string("Expression")
                                                                           : kind_name(missing->expected);
        diagnostic.found = kind_name(missing->got.essence.kind);
    } else if (const auto* text = std::get_if<Parser_Text_Error>(&error)) {
        // A fault inside a level-2 line's text: its byte, or the invalid number's bytes.
        auto at = static_cast<std::int64_t>(text->token.offset);
        place(diagnostic, placing,
              {at, at + (text->problem == Parser_Text_Problem::Invalid_Number ? text->length : 1)});
        diagnostic.code = "P003";
        parser_message_text(message, *text, Message_Style::Plain);
    }
    diagnostic.message = std::move(message.text);
    diagnostics.push_back(std::move(diagnostic));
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

// The level-2 forms of a level-1 script. What the checker says of the same words is dropped: the
// `and` of `x = a and b` does nothing at level 1, but that is not the mistake; nor is the `b` after it.
void level_2_hints(Script_Analysis& analysis, std::string_view source, std::string_view file) {
    if (!analysis_may_hold_level_2_forms(source)) return;
    std::vector<Diagnostic> hints =
        analysis_level_2_hints(source_scan(std::string(source)), analysis.declarations, file);
    if (hints.empty()) return;
    auto covered = [&](const Diagnostic& warning) {
        for (const Diagnostic& hint : hints) {
            if (warning.line == hint.line && warning.column == hint.column) return true;
            if (warning.code == "V001" && warning.line == hint.line && warning.column > hint.column)
                return true;
        }
        return false;
    };
    std::erase_if(analysis.warnings, covered);
    analysis.warnings.insert(analysis.warnings.end(), hints.begin(), hints.end());
    std::stable_sort(analysis.warnings.begin(), analysis.warnings.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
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

Script_Analysis analysis_analyse(std::string_view source, std::string_view file,
                                 const Check_Options* checks) {
    library_context_enter();
    Script_Analysis analysis;
    const Lexer* lexer = analysis_lex_copy(source);
    if (lexer == nullptr) return analysis;
    const Parser* parser = parser_create(*lexer, nullptr);
    if (parser == nullptr) return analysis;
    if (lexer->errors.count > 0 || parser->errors.count > 0) {
        // Only errors need the tokens' extents.
        const Source_Text scanned = source_scan(std::string(source));
        const Placing placing{*lexer, scanned};
        for (const Lexer_Error& error : arena_array_view(lexer->errors))
            lexical(analysis.diagnostics, error, file, placing);
        for (const Parser_Error& error : arena_array_view(parser->errors))
            syntax(analysis.diagnostics, error, file, placing);
    }
    analysis.parsed = true;
    analysis.declarations = owners(*parser);
    analysis.story = analysis_story_outline(*parser);
    if (checks != nullptr) {
        analysis.warnings = analysis_check(*lexer, *parser, analysis.story, *checks, file);
        if (lexer->level != 2) level_2_hints(analysis, source, file);
    }
    return analysis;
}

std::vector<Diagnostic> analysis_findings(const Script_Analysis& analysis,
                                          const std::optional<Diagnostic>& line_endings) {
    std::vector<Diagnostic> found;
    if (line_endings) found.push_back(*line_endings);
    found.insert(found.end(), analysis.diagnostics.begin(), analysis.diagnostics.end());
    found.insert(found.end(), analysis.warnings.begin(), analysis.warnings.end());
    std::stable_sort(found.begin(), found.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return found;
}

void analysis_set_plain_output(bool plain) {
    output_set_plain(plain);
}

void analysis_set_quiet_output(bool quiet) {
    output_set_quiet(quiet);
}
