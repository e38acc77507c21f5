#pragma once

// The check's records for editors and content pipelines, from the analysis layer's diagnostics.
#include "analysis.h"

#include <string>
#include <string_view>

// One record as a JSON object on one line:
// {"file": "a.vl", "line": 1, "column": 7, "length": 1, "end_line": 1, "end_column": 8,
//  "severity": "error", "code": "P002", "category": "syntax", "message": "Expected '=', got a number",
//  "hint": null, "expected": "Equal", "found": "Number_Literal"}
// with null for an empty `hint`, `expected` or `found`. `length` is how many bytes from the column it
// covers on its first line of `source` (at least 1); `end_column` is the column just after its last byte.
[[nodiscard]] std::string diagnostic_json(const Diagnostic& diagnostic, std::string_view source);

// Whether reports written to standard output may carry colour: it is a terminal, NO_COLOR is not set
// and TERM is not "dumb".
[[nodiscard]] bool colour_on_standard_output();

// A warning (or an error of the command's own) as the library prints its reports: the header
// "FILE(LINE:COLUMN) Warning V001: message", the offending line and, under it, its range marked and
// the hint. Without colour the text is the same, without escape sequences.
[[nodiscard]] std::string diagnostic_report(const Diagnostic& diagnostic, const std::string& source,
                                            bool colour);
