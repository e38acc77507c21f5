#pragma once

#include "lexer/lexer.h"
#include "main/output.h"

#include <cstdint>
#include <string_view>

// The layout that lexical and syntax reports share: the header, the numbered gutter and the context
// rows around the offending line.

inline constexpr std::string_view report_red = "\x1b[91m";
inline constexpr std::string_view report_yellow = "\x1b[93m";
inline constexpr std::string_view report_cyan = "\x1b[96m";
inline constexpr std::string_view report_grey = "\x1b[90m";
inline constexpr std::string_view report_reset = "\x1b[0m";
inline constexpr std::string_view report_bar = "\u2502";

// Reports stay in proportion to the text however long its lines and however wide the context asked
// for. A line of up to `report_line_limit` bytes shows whole; a longer one shows `report_window` bytes
// of it around the column the report is about, with `report_cut` where the line goes on. At most
// `report_context_limit` context rows stand on each side of the offending line.
inline constexpr std::int64_t report_line_limit = 300;
inline constexpr std::int64_t report_window = 240;
inline constexpr std::int64_t report_context_limit = 10;
inline constexpr std::string_view report_cut = "\u2026";

// The bytes [start, end) of a line that a row shows; never inside a UTF-8 character.
struct Report_Window {
    std::size_t start = 0;
    std::size_t end = 0;
    bool cut_before = false;
    bool cut_after = false;
};

// The whole line when it is short, otherwise the window around byte `focus` (counted from 0).
[[nodiscard]] Report_Window report_window_around(std::string_view text, std::int64_t focus);

// The column, counted from 0, at which byte `index` of the line shows in the row: the cut mark takes
// one column.
[[nodiscard]] std::int64_t report_shown_column(const Report_Window& window, std::int64_t index);

// The row's text: the cut marks (in `mark_colour`, then RESET, unless it is empty) and the bytes in
// the window.
void report_append_window(Text_Builder& builder, std::string_view text, const Report_Window& window,
                          std::string_view mark_colour);
void report_append_cut_before(Text_Builder& builder, const Report_Window& window,
                              std::string_view mark_colour);
void report_append_cut_after(Text_Builder& builder, const Report_Window& window,
                             std::string_view mark_colour);

// A quoted text in a message: whole up to `report_window` bytes, otherwise its start and the cut mark.
void report_append_quoted(Text_Builder& builder, std::string_view text);

// 1 below 10, otherwise the count of decimal digits.
[[nodiscard]] std::int64_t report_digits(std::int64_t number);

// The digits of the last line number a report may show: line + context when the text has more line
// starts than that, otherwise the count of line starts less `short_by`.
[[nodiscard]] std::int64_t report_gutter_width(const Lexer& lexer, std::int64_t line, std::int64_t context,
                                               std::int64_t short_by);

// The spaces that right-align `line` in a gutter of `gutter_width` digits.
[[nodiscard]] std::int64_t report_lead(std::int64_t gutter_width, std::int64_t line);

// The bytes of line `line` (counted from 1) up to its newline or the end of the text.
[[nodiscard]] std::string_view report_line_text(const Lexer& lexer, std::int64_t line);

// How a message is written: for the coloured report, its variable parts in colour and bytes as they
// are; plain for diagnostic records, without colour and with a byte that is not printable ASCII as
// `\xHH`, so the text stays valid UTF-8. Both come from the same procedure, so the wording is one.
enum class Message_Style : std::int64_t {
    Coloured = 0,
    Plain = 1,
};

// "Invalid character '<byte>'"
void lexer_message_invalid_character(Text_Builder& builder, std::uint8_t byte, Message_Style style);

// "Invalid number format '<number>'"
void lexer_message_invalid_number(Text_Builder& builder, std::string_view number, Message_Style style);

// The header, `message` (coloured as it is) and the offending line with the byte at `position` (column,
// line) in red and an arrow under it: the layout of an invalid character's report.
void report_at_byte(Text_Builder& builder, const Lexer& lexer, std::array<std::int64_t, 2> position,
                    std::string_view message);

// The report of one lexical error, with its excerpt; for a fault inside a level-2 placeholder too.
void lexer_report_error(Text_Builder& builder, const Lexer& lexer, const Lexer_Error& error);

// "<filepath>(<line>:<column>) " RED "Error" RESET ": "
void report_header(Text_Builder& builder, const Lexer& lexer, std::int64_t line, std::int64_t column);

// "  " CYAN <lead> <line> " " GREY "│ " RESET: the row of the offending line, before its text.
void report_numbered_row(Text_Builder& builder, std::int64_t gutter_width, std::int64_t line);

// Up to `context` grey rows before `line`, never below line 1. A long context line shows its window
// around byte `focus`, the column the report is about.
void report_lines_before(Text_Builder& builder, const Lexer& lexer, std::int64_t gutter_width,
                         std::int64_t line, std::int64_t context, std::int64_t focus);

// Up to `context` grey rows after `line`; the text after the last newline is never shown.
void report_lines_after(Text_Builder& builder, const Lexer& lexer, std::int64_t gutter_width,
                        std::int64_t line, std::int64_t context, std::int64_t focus);
