#pragma once

// The check's records for editors and content pipelines, from the analysis layer's diagnostics.
#include "analysis.h"

#include <string>

// One record as a JSON object on one line:
// {"file": "a.vl", "line": 1, "column": 7, "length": 1, "category": "syntax",
//  "message": "Expected '=', got a number", "expected": "Equal", "found": "Number_Literal"}
// with null for an empty `expected` or `found`. `length` is how many bytes from the column it covers.
[[nodiscard]] std::string diagnostic_json(const Diagnostic& diagnostic);
