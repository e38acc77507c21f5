#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every byte the library shows goes through here: one print operation is one write to standard
// output followed by a flush, so nothing is held back when an export returns.

// Writes `text` whole and flushes.
void output_write(std::string_view text);
// Formats through the 1024-byte buffer (a longer result is formatted again whole) and writes it.
void output_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The one message that goes to standard error.
void output_write_error(std::string_view text);
// With `plain` set, what goes to standard output loses its colour sequences (ESC '[' ... final byte),
// for a host of the library's own whose output is no terminal. Off unless asked for; not exported.
void output_set_plain(bool plain);
// With `quiet` set, what goes to standard output is dropped: for the analysis layer's own interpreters,
// whose declarations' messages are no part of what a tool shows. Off unless asked for; not exported.
void output_set_quiet(bool quiet);

// A text assembled piece by piece (a report row, a listing line) before it is printed in one go.
struct Text_Builder {
    std::string text;
};

void text_append(Text_Builder& builder, std::string_view piece);
void text_append_format(Text_Builder& builder, const char* format, ...) __attribute__((format(printf, 2, 3)));
void text_append_repeated(Text_Builder& builder, char byte, std::int64_t times);
void text_append_integer(Text_Builder& builder, std::int64_t number);
void text_append_number(Text_Builder& builder, double number);
// Prints what was built and empties the builder.
void text_flush(Text_Builder& builder);
// Prints what was built once it has grown large, so long listings go out in few writes.
void text_flush_when_large(Text_Builder& builder);
