#pragma once

// The writer tools (`graph`, `check --format json`, `lsp`) need the syntax tree and the error records
// themselves, which no export hands out: these parts of the command read the library's records
// directly. Everything else in `tools/` drives the library only through `vorlane.h`.
#include "analysis/checks.h"
#include "lexer/lexer.h"
#include "parser/parser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A script lexed and parsed without printing anything; the records live in the scratch arena until
// `vorlane_free`, and `source` must outlive them. Null records when the library could not make them.
struct Script_Tree {
    const Lexer* lexer = nullptr;
    const Parser* parser = nullptr;
};

[[nodiscard]] Script_Tree parse_quietly(const std::string& source);

// One lexical or syntax error. `line` and `column` (from 1, in bytes) are where the coloured report's
// header puts it, except that a token missing at the end of the input stands just after the last
// token; `length` is how many bytes from there the error covers. `expected` and `found` are token kind
// names (`Equal`, `Number_Literal`), empty where the error has none.
// A warning of the checker has the same fields: its range runs to `end_line`:`end_column`, the column
// just after its last byte, and `length` counts its bytes on its first line.
struct Diagnostic {
    std::string file;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t length = 1;
    std::int64_t end_line = 0;
    std::int64_t end_column = 0;
    std::string severity = "error"; // or "warning"
    std::string code;               // a warning's "V001"...; empty for errors
    std::string category;           // "lexical", "syntax" or "check"
    std::string message;
    std::string hint;
    std::string expected;
    std::string found;
};

// The lexical errors, then the syntax errors, in the order the library recorded them.
[[nodiscard]] std::vector<Diagnostic> diagnostics_of(const Script_Tree& tree, const std::string& file);

// The checker's warnings, in source order; none when the script has a syntax error.
[[nodiscard]] std::vector<Diagnostic> warnings_of(const Script_Tree& tree, const std::string& file,
                                                  const Check_Options& options);

// Windows line endings: the carriage return of every CR LF taken out of `source` (so the library
// reports none of them, and every position stays where it was), and one error in their place, at the
// first of them. Nothing when the text has none.
[[nodiscard]] std::optional<Diagnostic> take_out_cr_lf(std::string& source, const std::string& file);

// One record as a JSON object on one line:
// {"file": "a.vl", "line": 1, "column": 7, "length": 1, "end_line": 1, "end_column": 8,
//  "severity": "error", "code": null, "category": "syntax", "message": "Expected '=', got a number",
//  "hint": null, "expected": "Equal", "found": "Number_Literal"}
// with null for an empty `code`, `hint`, `expected` or `found`.
[[nodiscard]] std::string diagnostic_json(const Diagnostic& diagnostic);

// Whether reports written to standard output may carry colour: it is a terminal, NO_COLOR is not set
// and TERM is not "dumb".
[[nodiscard]] bool colour_on_standard_output();

// A warning (or an error of the command's own) as the library prints its reports: the header
// "FILE(LINE:COLUMN) Warning V001: message", the offending line and, under it, its range marked and
// the hint. Without colour the text is the same, without escape sequences.
[[nodiscard]] std::string diagnostic_report(const Diagnostic& diagnostic, const std::string& source, bool colour);
