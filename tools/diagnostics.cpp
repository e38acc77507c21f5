#include "diagnostics.h"

#include "json_writer.h"

namespace {

[[nodiscard]] std::string json_or_null(const std::string& text) { return text.empty() ? "null" : json_string(text); }

} // namespace

std::string diagnostic_json(const Diagnostic& diagnostic) {
    std::int64_t length = diagnostic.end_line == diagnostic.line ? diagnostic.end_column - diagnostic.column : 1;
    return "{\"file\": " + json_string(diagnostic.file) + ", \"line\": " + std::to_string(diagnostic.line) +
           ", \"column\": " + std::to_string(diagnostic.column) + ", \"length\": " + std::to_string(length) +
           ", \"category\": " + json_string(analysis_diagnostic_category(diagnostic)) +
           ", \"message\": " + json_string(diagnostic.message) + ", \"expected\": " + json_or_null(diagnostic.expected) +
           ", \"found\": " + json_or_null(diagnostic.found) + "}";
}
