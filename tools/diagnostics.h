#pragma once

// The writer tools (`graph`, `check --format json`, `lsp`) need the syntax tree and the error records
// themselves, which no export hands out: these parts of the command read the library's records
// directly. Everything else in `tools/` drives the library only through `vorlane.h`.
#include "lexer/lexer.h"
#include "parser/parser.h"

#include <cstdint>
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
// header puts it (at the end of the input, the column after the text's last byte); `length` is how
// many bytes from there the error covers. `expected` and `found` are token kind names (`Equal`,
// `Number_Literal`, `Invalid` for the end of the input) or `Expression`, empty where the error has none.
struct Diagnostic {
    std::string file;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t length = 1;
    std::string category; // "lexical" or "syntax"
    std::string message;
    std::string expected;
    std::string found;
};

// The lexical errors, then the syntax errors, in the order the library recorded them.
[[nodiscard]] std::vector<Diagnostic> diagnostics_of(const Script_Tree& tree, const std::string& file);

// One record as a JSON object on one line:
// {"file": "a.vl", "line": 1, "column": 7, "length": 1, "category": "syntax",
//  "message": "Expected '=', got a number", "expected": "Equal", "found": "Number_Literal"}
// with null for an empty `expected` or `found`.
[[nodiscard]] std::string diagnostic_json(const Diagnostic& diagnostic);
