/*
 * Turns the errors a lexer recorded into coloured text reports and prints them in the order they
 * were recorded. lexer_report_errors walks the array, lexer_report_error picks the layout by the
 * error's variant, and the text gathers in one Text_Builder that is flushed along the way and once
 * more at the end. Both layouts run in the same order: header, message, context rows before, the
 * offending row, a marker row under it, context rows after. The gutter width is worked out once
 * per report and handed to each of those rows, so their bars line up. The two message functions
 * write only the message, coloured or plain, and need no lexer.
 */
#include "lexer/report.h"

#include "main/handle.h"
#include "vorlane.h"

namespace {

// '<piece>', the piece in yellow when coloured.
void quoted_piece(Text_Builder& builder, std::string_view piece, Message_Style style) {
    text_append(builder, "'");
    if (style == Message_Style::Coloured) text_append(builder, report_yellow);
    text_append(builder, piece);
    if (style == Message_Style::Coloured) text_append(builder, report_reset);
    text_append(builder, "'");
}

} // namespace

// Coloured style puts the raw byte between the quotes, whatever it is. The other style does so
// only for printable ASCII, 0x20 to 0x7E, and spells the rest as an escape: byte 0x07 becomes
// '\x07' and byte 0xC3 becomes '\xC3'.
void lexer_message_invalid_character(Text_Builder& builder, std::uint8_t byte, Message_Style style) {
    text_append(builder, "Invalid character ");
    if (style == Message_Style::Coloured || (byte >= 0x20 && byte < 0x7f)) {
        // The view points at the parameter itself, so it is good only until this function returns.
        quoted_piece(builder, std::string_view(reinterpret_cast<const char*>(&byte), 1), style);
    } else {
        Text_Builder escape;
        text_append_format(escape, "\\x%02X", static_cast<unsigned>(byte));
        quoted_piece(builder, escape.text, style);
    }
}

void lexer_message_invalid_number(Text_Builder& builder, std::string_view number, Message_Style style) {
    text_append(builder, "Invalid number format ");
    // The number goes through a builder of its own so that a cut mark lands inside the quotes and
    // the colour, as part of the piece.
    Text_Builder shown;
    report_append_quoted(shown, number); // a very long number is cut, as a long line is
    quoted_piece(builder, shown.text, style);
}

namespace {

// The row under the offending line: GREY, the gutter's spaces, an `x` under each digit of the line
// number, " │ ", then spaces up to the offending column.
void marker_row_start(Text_Builder& builder, std::int64_t gutter_width, std::int64_t line,
                      std::int64_t column) {
    // The callers leave the offending row without a line end, so this newline closes it.
    text_append(builder, "\n");
    text_append(builder, report_grey);
    text_append_repeated(builder, ' ', report_lead(gutter_width, line) + 2);
    text_append_repeated(builder, 'x', report_digits(line));
    text_append(builder, " ");
    text_append(builder, report_bar);
    text_append(builder, " ");
    // `column` counts from 1 and is a place in the row as shown, not in the script's line: column
    // 5 gives four spaces, and the caller's mark comes fifth.
    text_append_repeated(builder, ' ', column - 1);
}

} // namespace

// <message>, the line with every byte followed by RESET and the offending one in RED, and an arrow
// under it.
void report_at_byte(Text_Builder& builder, const Lexer& lexer, std::array<std::int64_t, 2> position,
                    std::string_view message) {
    // A position holds the column first, then the line; both count from 1, so the byte's index in
    // the line's text is column - 1.
    std::int64_t column = position[0];
    std::int64_t line = position[1];
    std::int64_t context = lexer.options.error_context_amount;
    std::int64_t gutter_width = report_gutter_width(lexer, line, context, 2);

    report_header(builder, lexer, line, column);
    text_append(builder, message);
    text_append(builder, "\n");
    // The rows around get the same focus as the offending row, so a long neighbour is cut around
    // the same byte index.
    report_lines_before(builder, lexer, gutter_width, line, context, column - 1);

    report_numbered_row(builder, gutter_width, line);
    std::string_view text = report_line_text(lexer, line);
    Report_Window shown = report_window_around(text, column - 1);
    // The whole line fits. RED is written only before the offending byte, and the RESET that
    // follows each byte ends it there.
    if (!shown.cut_before && !shown.cut_after) {
        for (std::size_t index = 0; index < text.size(); index += 1) {
            if (static_cast<std::int64_t>(index) == column - 1) text_append(builder, report_red);
            text_append(builder, text.substr(index, 1));
            text_append(builder, report_reset);
        }
    } else {
        // A cut line colours only the offending byte: no RESET after every byte.
        report_append_cut_before(builder, shown, report_grey);
        for (std::size_t index = shown.start; index < shown.end; index += 1) {
            bool offending = static_cast<std::int64_t>(index) == column - 1;
            if (offending) text_append(builder, report_red);
            text_append(builder, text.substr(index, 1));
            if (offending) text_append(builder, report_reset);
        }
        report_append_cut_after(builder, shown, report_grey);
    }
    // report_shown_column takes and gives an index from 0, while marker_row_start wants a column
    // from 1, hence the + 1.
    marker_row_start(builder, gutter_width, line, report_shown_column(shown, column - 1) + 1);
    text_append(builder, report_cyan);
    text_append(builder, "\u2191");
    text_append(builder, report_reset);
    text_append(builder, "\n");
    report_lines_after(builder, lexer, gutter_width, line, context, column - 1);
}

namespace {

// "Invalid character '<byte>'" at the byte.
void report_unknown_character(Text_Builder& builder, const Lexer& lexer,
                              const Lexer_Error_Unknown_Character& error) {
    Text_Builder message;
    lexer_message_invalid_character(message, error.char_, Message_Style::Coloured);
    report_at_byte(builder, lexer, error.position, message.text);
}

// "Invalid number format '<number>'", the line with the number in RED, and "^~~^" under it.
void report_invalid_number(Text_Builder& builder, const Lexer& lexer,
                           const Lexer_Error_Invalid_Number_Format& error) {
    std::int64_t column = error.position[0];
    std::int64_t line = error.position[1];
    std::int64_t length = error.token_len;
    std::int64_t context = lexer.options.error_context_amount;
    std::int64_t gutter_width = report_gutter_width(lexer, line, context, 1);

    report_header(builder, lexer, line, column);
    // The number is a piece of the script with no NUL after it, so its length has to travel with
    // it.
    lexer_message_invalid_number(builder, std::string_view(error.number, static_cast<std::size_t>(length)),
                                 Message_Style::Coloured);
    text_append(builder, "\n");
    report_lines_before(builder, lexer, gutter_width, line, context, column - 1);

    report_numbered_row(builder, gutter_width, line);
    std::string_view text = report_line_text(lexer, line);
    Report_Window shown = report_window_around(text, column - 1);
    report_append_cut_before(builder, shown, report_grey);
    // `red` remembers whether the colour is still on when the loop ends, which happens when the
    // window stops before the number's last byte.
    bool red = false;
    for (std::size_t index = shown.start; index < shown.end; index += 1) {
        auto position = static_cast<std::int64_t>(index);
        // The window always holds the number's first byte, since it was built around that byte, so
        // RED is switched on even in a cut line.
        if (position == column - 1) {
            text_append(builder, report_red);
            red = true;
        }
        text_append(builder, text.substr(index, 1));
        // The index of the number's last byte: a number of length 3 at column 5 covers indexes 4
        // to 6, and 5 + 3 - 2 is 6.
        if (position == column + length - 2) {
            text_append(builder, report_reset);
            red = false;
        }
    }
    // Ends the red before the cut mark, which is written in grey.
    if (red && shown.cut_after) text_append(builder, report_reset);
    report_append_cut_after(builder, shown, report_grey);
    marker_row_start(builder, gutter_width, line, report_shown_column(shown, column - 1) + 1);
    text_append(builder, report_cyan);
    text_append(builder, "^");
    auto shown_end = static_cast<std::int64_t>(shown.end);
    // `shown_end` is exclusive, so this holds when the number's last byte is in the window. A
    // number of length 5 then gets "^", three "~" and "^".
    if (column + length - 2 < shown_end) {
        text_append_repeated(builder, '~', length - 2);
        text_append(builder, "^");
    } else {
        // A number that runs on past the window is marked up to the window's end.
        text_append_repeated(builder, '~', shown_end - column);
    }
    text_append(builder, report_reset);
    text_append(builder, "\n");
    report_lines_after(builder, lexer, gutter_width, line, context, column - 1);
}

} // namespace

// An error that holds std::monostate matches neither branch and adds nothing to the builder.
void lexer_report_error(Text_Builder& builder, const Lexer& lexer, const Lexer_Error& error) {
    if (const auto* unknown = std::get_if<Lexer_Error_Unknown_Character>(&error)) {
        report_unknown_character(builder, lexer, *unknown);
    } else if (const auto* number = std::get_if<Lexer_Error_Invalid_Number_Format>(&error)) {
        report_invalid_number(builder, lexer, *number);
    }
}

// The result depends on the number of errors alone, not on what was printed: with a limit of 0 and
// one error nothing is shown and the answer is still false.
bool lexer_report_errors(const Lexer& lexer) {
    // The limit compares as unsigned: 0 prints nothing, a negative limit prints everything.
    auto limit = static_cast<std::uint64_t>(lexer.options.maximum_amount_of_errors_to_print);
    Text_Builder builder;
    for (std::int64_t index = 0; index < lexer.errors.count; index += 1) {
        if (static_cast<std::uint64_t>(index) >= limit) break;
        lexer_report_error(builder, lexer, lexer.errors.data[index]);
        text_flush_when_large(builder);
    }
    // Writes out what the flushes in the loop left in the builder.
    text_flush(builder);
    return lexer.errors.count == 0;
}

// Gives 1.0 when the lexer has no errors. 0.0 stands both for a lexer with errors and for a handle
// that yields no lexer, so a caller can't tell the two apart by the result.
extern "C" VORLANE_API double lexer_report_errors_export(double lexer) {
    library_context_enter();
    const Lexer* record = handle_to<const Lexer>(lexer);
    if (record == nullptr) return 0.0; // no lexer: nothing may go on
    return lexer_report_errors(*record) ? 1.0 : 0.0;
}
