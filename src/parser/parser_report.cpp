#include "lexer/report.h"
#include "parser/parser.h"

#include "main/handle.h"
#include "vorlane.h"

#include <algorithm>
#include <cstring>

namespace {

[[nodiscard]] std::string_view kind_text(Token_Kind kind) {
    std::size_t index = token_kind_index(kind);
    return index < token_kind_count ? token_kind_texts[index] : token_kind_texts[0];
}

} // namespace

// Punctuation and operators as '<text>' with the text in yellow, the three token classes by name
// ("an identifier"), keywords as "the <keyword> keyword", and the end token as the end of the script.
void parser_describe_kind(Text_Builder& builder, Token_Kind kind, Message_Style style) {
    if (kind == Token_Kind::Invalid) {
        text_append(builder, "the end of the script");
    } else if (kind == Token_Kind::Identifier || kind == Token_Kind::String_Literal ||
               kind == Token_Kind::Number_Literal || kind == Token_Kind::Tag) {
        text_append(builder, kind_text(kind));
    } else if (token_kind_is_keyword(kind)) {
        text_append(builder, "the ");
        text_append(builder, kind_text(kind));
        text_append(builder, " keyword");
    } else {
        text_append(builder, "'");
        if (style == Message_Style::Coloured) text_append(builder, report_yellow);
        text_append(builder, kind_text(kind));
        if (style == Message_Style::Coloured) text_append(builder, report_reset);
        text_append(builder, "'");
    }
}

// What the error asked for: its kind, "an expression", or "',' or ')'".
void parser_describe_expected(Text_Builder& builder, const Parser_Non_Expected_Token& error,
                              Message_Style style) {
    switch (error.wanted) {
    case Parser_Wanted::Expression: text_append(builder, "an expression"); return;
    case Parser_Wanted::Kind_Or_Comma:
        parser_describe_kind(builder, Token_Kind::Comma, style);
        text_append(builder, " or ");
        break;
    case Parser_Wanted::Kind: break;
    }
    parser_describe_kind(builder, error.expected, style);
}

void parser_message_expected(Text_Builder& builder, const Parser_Non_Expected_Token& error,
                             Message_Style style) {
    text_append(builder, "Expected ");
    parser_describe_expected(builder, error, style);
    text_append(builder, ", got ");
    parser_describe_kind(builder, error.got.essence.kind, style);
}

void parser_message_unexpected(Text_Builder& builder) {
    text_append(builder, "Unexpected token.");
}

void parser_message_text(Text_Builder& builder, const Parser_Text_Error& error, Message_Style style) {
    auto quoted = [&](std::string_view piece) {
        text_append(builder, "'");
        if (style == Message_Style::Coloured) text_append(builder, report_yellow);
        text_append(builder, piece);
        if (style == Message_Style::Coloured) text_append(builder, report_reset);
        text_append(builder, "'");
    };
    switch (error.problem) {
    case Parser_Text_Problem::Unclosed_Brace:
        text_append(builder, "Unclosed ");
        quoted("{");
        text_append(builder, " in the text (write ");
        quoted("{{");
        text_append(builder, " for a brace)");
        break;
    case Parser_Text_Problem::Lone_Brace:
        text_append(builder, "Unmatched ");
        quoted("}");
        text_append(builder, " in the text (write ");
        quoted("}}");
        text_append(builder, " for a brace)");
        break;
    case Parser_Text_Problem::Invalid_Character:
        lexer_message_invalid_character(builder, error.byte, style);
        break;
    case Parser_Text_Problem::Invalid_Number:
        lexer_message_invalid_number(
            builder,
            std::string_view(error.number != nullptr ? error.number : "",
                             static_cast<std::size_t>(error.number != nullptr ? error.length : 0)),
            style);
        break;
    }
}

namespace {

// What the excerpt shows in the gap: "<identifier>" for a name, "<expression>" for an expression,
// the kind's own text otherwise.
[[nodiscard]] std::string_view inserted_text(const Parser_Non_Expected_Token& error) {
    if (error.wanted == Parser_Wanted::Expression) return "<expression>";
    return error.expected == Token_Kind::Identifier ? std::string_view("<identifier>")
                                                    : kind_text(error.expected);
}

[[nodiscard]] bool is_name_byte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_';
}

// The column of a token's last byte. Names and keywords stand at their first byte, so they add their
// length less one; every other token already stands at its last byte. `true` and `false` arrive as
// numbers but were written as names: their length is read from the line itself.
[[nodiscard]] std::int64_t last_byte_column(const Lexer& lexer, const Token& token) {
    std::array<std::int64_t, 2> position = token_position(lexer, token);
    std::int64_t column = position[0];
    Token_Kind kind = token.essence.kind;
    if (kind == Token_Kind::Identifier || token_kind_is_keyword(kind) || kind == Token_Kind::Tag) {
        const auto* text = std::get_if<const char*>(&token.essence.value);
        std::int64_t length = text != nullptr ? static_cast<std::int64_t>(std::strlen(*text)) : 1;
        // A tag stands at its '#', which its text leaves out.
        if (kind == Token_Kind::Tag) length += 1;
        return column + std::max<std::int64_t>(length, 1) - 1;
    }
    if (kind == Token_Kind::Number_Literal) {
        std::string_view line = report_line_text(lexer, position[1]);
        auto at = static_cast<std::size_t>(column - 1);
        if (column >= 1 && at < line.size() && !(line[at] >= '0' && line[at] <= '9') &&
            is_name_byte(line[at])) {
            std::size_t end = at;
            while (end < line.size() && is_name_byte(line[end]))
                end += 1;
            return column + static_cast<std::int64_t>(end - at) - 1;
        }
    }
    return column;
}

// "  " CYAN <gutter spaces> " " GREY "│ " RESET: a gutter without a number, its bar under the others'.
void blank_gutter(Text_Builder& builder, std::int64_t gutter_width) {
    text_append(builder, "  ");
    text_append(builder, report_cyan);
    text_append_repeated(builder, ' ', gutter_width);
    text_append(builder, " ");
    text_append(builder, report_grey);
    text_append(builder, report_bar);
    text_append(builder, " ");
    text_append(builder, report_reset);
}

// YELLOW "╰─ This cannot come after <current> without <expected> before it" RESET "\n"
void cannot_come_after(Text_Builder& builder, const Parser_Non_Expected_Token& error) {
    text_append(builder, report_yellow);
    text_append(builder, "\u2570\u2500 This cannot come after ");
    parser_describe_kind(builder, error.current.essence.kind, Message_Style::Coloured);
    text_append(builder, " without ");
    parser_describe_expected(builder, error, Message_Style::Coloured);
    text_append(builder, " before it");
    text_append(builder, report_reset);
    text_append(builder, "\n");
}

// RED "╰─ Missing <expected> here" RESET "\n"
void missing_here(Text_Builder& builder, const Parser_Non_Expected_Token& error) {
    text_append(builder, report_red);
    text_append(builder, "\u2570\u2500 Missing ");
    parser_describe_expected(builder, error, Message_Style::Coloured);
    text_append(builder, " here");
    text_append(builder, report_reset);
    text_append(builder, "\n");
}

// The gap inside one line: the line with the missing text inserted in red after the previous token,
// a bar under the insertion with the "cannot come after" marker under the token found, and the
// "Missing" marker under the bar.
void same_line_excerpt(Text_Builder& builder, const Lexer& lexer, const Parser_Non_Expected_Token& error,
                       std::int64_t gutter_width) {
    std::int64_t line = token_position(lexer, error.got)[1];
    std::string_view text = report_line_text(lexer, line);
    std::string_view inserted = inserted_text(error);
    std::int64_t before = std::clamp<std::int64_t>(last_byte_column(lexer, error.current), 0,
                                                   static_cast<std::int64_t>(text.size()));

    // A long line shows its window around the gap.
    Report_Window shown = report_window_around(text, before);
    auto gap = static_cast<std::size_t>(before);
    report_numbered_row(builder, gutter_width, line);
    report_append_cut_before(builder, shown, report_grey);
    text_append(builder, text.substr(shown.start, gap - shown.start));
    text_append(builder, " ");
    text_append(builder, report_red);
    text_append(builder, inserted);
    text_append(builder, report_reset);
    text_append(builder, text.substr(gap, shown.end - gap));
    report_append_cut_after(builder, shown, report_grey);
    text_append(builder, "\n");

    std::int64_t shown_before = report_shown_column(shown, before);
    std::int64_t to_found =
        token_position(lexer, error.got)[0] - 2 - before + static_cast<std::int64_t>(inserted.size());
    // On a cut line the token found may lie past the window: its marker stops at the window's width.
    if (shown.cut_before || shown.cut_after) to_found = std::min(to_found, report_window);
    blank_gutter(builder, gutter_width);
    text_append_repeated(builder, ' ', shown_before + 1);
    text_append(builder, report_red);
    text_append(builder, report_bar);
    text_append(builder, report_reset);
    text_append_repeated(builder, ' ', to_found);
    cannot_come_after(builder, error);

    blank_gutter(builder, gutter_width);
    text_append_repeated(builder, ' ', shown_before + 1);
    missing_here(builder, error);
}

// Line P whole, the missing text in red after it (the row leaves the colour on; the marker row under
// it resets), and the "Missing" marker under the insertion.
void previous_line_with_gap(Text_Builder& builder, const Lexer& lexer, const Parser_Non_Expected_Token& error,
                            std::int64_t gutter_width) {
    std::int64_t line = token_position(lexer, error.current)[1];
    std::string_view text = report_line_text(lexer, line);
    auto size = static_cast<std::int64_t>(text.size());
    Report_Window shown = report_window_around(text, size);
    report_numbered_row(builder, gutter_width, line);
    report_append_window(builder, text, shown, report_grey);
    text_append(builder, " ");
    text_append(builder, report_red);
    text_append(builder, inserted_text(error));
    text_append(builder, "\n");
    blank_gutter(builder, gutter_width);
    text_append_repeated(builder, ' ', report_shown_column(shown, size) + 1);
    missing_here(builder, error);
}

// The gap at the end of line P with the token found on a later line G: line P with the insertion, a
// "..." row when lines lie between, then line G with the "cannot come after" marker at its start.
void cross_line_excerpt(Text_Builder& builder, const Lexer& lexer, const Parser_Non_Expected_Token& error,
                        std::int64_t gutter_width) {
    std::int64_t previous_line = token_position(lexer, error.current)[1];
    std::int64_t line = token_position(lexer, error.got)[1];
    previous_line_with_gap(builder, lexer, error, gutter_width);
    if (line - previous_line >= 2) {
        text_append(builder, "  ");
        text_append(builder, report_grey);
        text_append_repeated(builder, ' ', gutter_width);
        text_append(builder, " ");
        text_append(builder, report_bar);
        text_append(builder, " ...");
        text_append(builder, report_reset);
        text_append(builder, "\n");
    }
    report_numbered_row(builder, gutter_width, line);
    std::string_view text = report_line_text(lexer, line);
    report_append_window(builder, text, report_window_around(text, token_position(lexer, error.got)[0] - 1),
                         report_grey);
    text_append(builder, report_reset);
    text_append(builder, "\n");
    blank_gutter(builder, gutter_width);
    cannot_come_after(builder, error);
}

// "Expected <expected>, got <found>", then the excerpt between the context rows. When the input ended
// there is no line G: line P shows the gap and the context follows it.
void report_non_expected_token(Text_Builder& builder, const Lexer& lexer,
                               const Parser_Non_Expected_Token& error) {
    std::int64_t previous_line = token_position(lexer, error.current)[1];
    std::int64_t line = token_position(lexer, error.got)[1];
    std::int64_t context = lexer.options.error_context_amount;
    std::int64_t gutter_width = report_gutter_width(lexer, previous_line, context, 2);
    bool input_ended = error.got.essence.kind == Token_Kind::Invalid;

    report_header(builder, lexer, line, token_position(lexer, error.got)[0]);
    parser_message_expected(builder, error, Message_Style::Coloured);
    text_append(builder, "\n");
    // Long context lines show their window around the gap.
    std::int64_t focus = last_byte_column(lexer, error.current);
    report_lines_before(builder, lexer, gutter_width, previous_line, context, focus);
    if (input_ended) {
        previous_line_with_gap(builder, lexer, error, gutter_width);
        report_lines_after(builder, lexer, gutter_width, previous_line, context, focus);
        return;
    }
    if (previous_line == line) {
        same_line_excerpt(builder, lexer, error, gutter_width);
    } else {
        cross_line_excerpt(builder, lexer, error, gutter_width);
    }
    report_lines_after(builder, lexer, gutter_width, line, context, focus);
}

// "Unexpected token." after the header; no excerpt.
void report_unexpected_token(Text_Builder& builder, const Lexer& lexer,
                             const Parser_Unexpected_Token& error) {
    report_header(builder, lexer, token_position(lexer, error.token)[1],
                  token_position(lexer, error.token)[0]);
    parser_message_unexpected(builder);
    text_append(builder, "\n");
}

// A brace out of place: the message and the line with the brace marked, as an invalid character is.
// A lexical fault inside a placeholder is reported as the lexer reports it anywhere else.
void report_text_error(Text_Builder& builder, const Lexer& lexer, const Parser_Text_Error& error) {
    std::array<std::int64_t, 2> position = token_position(lexer, error.token);
    switch (error.problem) {
    case Parser_Text_Problem::Invalid_Character:
        lexer_report_error(builder, lexer, Lexer_Error_Unknown_Character{position, error.byte});
        return;
    case Parser_Text_Problem::Invalid_Number:
        lexer_report_error(builder, lexer,
                           Lexer_Error_Invalid_Number_Format{position, error.number, error.length});
        return;
    case Parser_Text_Problem::Unclosed_Brace:
    case Parser_Text_Problem::Lone_Brace: break;
    }
    Text_Builder message;
    parser_message_text(message, error, Message_Style::Coloured);
    report_at_byte(builder, lexer, position, message.text);
}

} // namespace

bool parser_report_errors(const Parser& parser) {
    Text_Builder builder;
    for (const Parser_Error& error : arena_array_view(parser.errors)) {
        if (const auto* unexpected = std::get_if<Parser_Unexpected_Token>(&error)) {
            report_unexpected_token(builder, *parser.lexer, *unexpected);
        } else if (const auto* missing = std::get_if<Parser_Non_Expected_Token>(&error)) {
            report_non_expected_token(builder, *parser.lexer, *missing);
        } else if (const auto* text = std::get_if<Parser_Text_Error>(&error)) {
            report_text_error(builder, *parser.lexer, *text);
        }
        text_flush_when_large(builder);
    }
    text_flush(builder);
    return parser.errors.count == 0;
}

extern "C" VORLANE_API double parser_report_errors_export(double parser) {
    library_context_enter();
    const Parser* record = handle_to<const Parser>(parser);
    if (record == nullptr) return 0.0; // no parser: nothing may go on
    return parser_report_errors(*record) ? 1.0 : 0.0;
}
