#pragma once

#include "lexer/lexer.h"
#include "parser/parser.h"

#include <cstdint>
#include <string>
#include <vector>

// The checker: warnings about scripts that the library accepts but that cannot mean what their writer
// meant. It runs only on a script the parser took whole, with no syntax error and no declaration
// dropped, as the names declared after a failure are lost; bytes the lexer dropped do not stop it.

struct Check_Options {
    std::string start_tale = "main";
    bool start_tale_given = false; // `main` is looked for only when it exists
    std::vector<std::string> entries; // tales the host starts itself
};

// One warning. Lines and columns count from 1, columns in bytes; the range runs from the first byte of
// the offending token or statement to `end_line`:`end_column`, the column just after its last byte.
struct Check_Warning {
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t end_line = 0;
    std::int64_t end_column = 0;
    std::string code;    // "V001", ...
    std::string message; // one line
    std::string hint;    // empty when there is none
};

// The warnings of a script, in the order of their places in it.
[[nodiscard]] std::vector<Check_Warning> check_script(const Lexer& lexer, const Parser& parser,
                                                      const Check_Options& options);

// Carriage returns: the lexer reports each one; editors and the check say once per file how to save it.
// The lines (counted from 1) that end with "\r\n".
[[nodiscard]] std::vector<std::int64_t> lines_ending_in_cr_lf(const std::string& source);

// "Windows line endings (CR LF) on 63 lines: save the file with LF line endings"
[[nodiscard]] std::string cr_lf_message(std::size_t lines);
