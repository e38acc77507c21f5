#pragma once

#include <cstdint>

// The option records the three create exports read from their JSON5 option texts.
// String fields are copied to the heap and live as long as the library.

struct Lexer_Options {
    const char* filepath = nullptr;
    bool absolute_filepath = false;
    std::int64_t error_context_amount = 0;
    std::int64_t maximum_amount_of_errors_to_print = 0;
};

struct Parser_Options {};

struct Interpreter_Options {
    const char* print_prefix = nullptr;
    // The statements one start, advance or choice may run before it hands control back to the host;
    // compared as unsigned, so 0 (and any negative value) sets no bound.
    std::int64_t maximum_statements_per_step = 10'000'000;
    // False: none of the trace lines ("Doing: ", "is popping: ", the "Old:", "New:" and retrieval
    // lines) is written; failure messages and `print` still are.
    bool trace = true;
};

// Each reads `text` (null or empty: all defaults) into `options`, starting from the defaults.
// On failure it prints "Error unmarshaling <which> options: <error>" and a newline, and returns false.
[[nodiscard]] bool lexer_options_read(const char* text, Lexer_Options& options);
[[nodiscard]] bool parser_options_read(const char* text, Parser_Options& options);
[[nodiscard]] bool interpreter_options_read(const char* text, Interpreter_Options& options);
