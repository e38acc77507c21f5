#pragma once

// What the command reads (script files, string tables, saved states) and whether what it writes may be
// coloured. Kept apart from the commands so that every one of them refuses the same files the same way.
#include <optional>
#include <string>

// The bytes of the file at `path` when they are UTF-8 text; otherwise nothing, with the reason written
// to standard error: a directory, a file that cannot be read, a NUL byte (the library's interface
// ends a text at it, so everything after it would be lost) or text that is not UTF-8 (UTF-16 named as
// such). A leading UTF-8 byte-order mark is removed and `byte_order_mark` set.
[[nodiscard]] std::optional<std::string> read_text_file(const std::string& path, bool& byte_order_mark);

// Why the text is refused, from its bytes alone; empty when it is UTF-8 text without a NUL byte.
[[nodiscard]] std::string text_file_problem(const std::string& bytes);

// What the command says once about a byte-order mark, instead of the library's three reports of
// invisible characters.
inline constexpr const char* byte_order_mark_advice =
    "The file starts with a UTF-8 byte-order mark (the bytes EF BB BF), which a script may not hold; "
    "it was left out here. Save the file as UTF-8 without a byte-order mark (\"UTF-8\", not \"UTF-8 with "
    "BOM\").";

// True when standard output is a terminal, NO_COLOR is unset or empty and TERM is not "dumb".
[[nodiscard]] bool colour_wanted();

// Asks the library for its reports without colour when colour is not wanted.
void plain_output_unless_coloured();

// The byte-order mark as one report of `check`: "FILE(1:1) Error: " and the advice, on standard output.
void print_byte_order_mark_report(const std::string& path);
