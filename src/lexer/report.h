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

// "<filepath>(<line>:<column>) " RED "Error" RESET ": "
void report_header(Text_Builder& builder, const Lexer& lexer, std::int64_t line, std::int64_t column);

// "  " CYAN <lead> <line> " " GREY "│ " RESET: the row of the offending line, before its text.
void report_numbered_row(Text_Builder& builder, std::int64_t gutter_width, std::int64_t line);

// Up to `context` grey rows before `line`, never below line 1.
void report_lines_before(Text_Builder& builder, const Lexer& lexer, std::int64_t gutter_width, std::int64_t line,
                         std::int64_t context);

// Up to `context` grey rows after `line`; the text after the last newline is never shown.
void report_lines_after(Text_Builder& builder, const Lexer& lexer, std::int64_t gutter_width, std::int64_t line,
                        std::int64_t context);
