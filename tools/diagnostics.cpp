/*
 * Turns one diagnostic into text: a JSON object on one line for programs, or a report with the
 * source line and a row of carets for people. Both forms find the line by counting newlines from
 * the start of the source they are handed, so that source has to be the text in which the
 * positions were measured. Lines and columns count from 1, and columns count bytes. No state is
 * kept between calls, and the caller decides whether a report is coloured.
 */
#include "diagnostics.h"

#include "json_writer.h"

#include <algorithm>
#include <cstdlib>
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace {

[[nodiscard]] std::string json_or_null(const std::string& text) {
    return text.empty() ? "null" : json_string(text);
}

} // namespace

std::string diagnostic_json(const Diagnostic& diagnostic, std::string_view source) {
    // The end column is just past the last byte, so columns 7 to 10 on one line give a length of
    // 3.
    std::int64_t length = diagnostic.end_column - diagnostic.column;
    if (diagnostic.end_line != diagnostic.line) {
        // The bytes from the column to the end of its line.
        std::size_t start = 0;
        for (std::int64_t line = 1; line < diagnostic.line && start != std::string_view::npos; line += 1) {
            start = source.find('\n', start);
            if (start != std::string_view::npos) start += 1;
        }
        std::size_t end = start == std::string_view::npos ? start : source.find('\n', start);
        std::size_t line_length = start == std::string_view::npos
                                      ? 0
                                      : (end == std::string_view::npos ? source.size() : end) - start;
        // Column 5 of a line of 12 bytes leaves 12 - 4 = 8 bytes. A column past the end of the
        // line, or a line the source does not have, gives zero or less, which the output raises to
        // 1.
        length = static_cast<std::int64_t>(line_length) - (diagnostic.column - 1);
    }
    bool warning = diagnostic.severity == Diagnostic_Severity::Warning;
    return "{\"file\": " + json_string(diagnostic.file) + ", \"line\": " + std::to_string(diagnostic.line) +
           ", \"column\": " + std::to_string(diagnostic.column) +
           ", \"length\": " + std::to_string(std::max<std::int64_t>(length, 1)) +
           ", \"end_line\": " + std::to_string(diagnostic.end_line) +
           ", \"end_column\": " + std::to_string(diagnostic.end_column) +
           ", \"severity\": " + (warning ? "\"warning\"" : "\"error\"") +
           ", \"code\": " + json_or_null(diagnostic.code) +
           ", \"category\": " + json_string(analysis_diagnostic_category(diagnostic)) +
           ", \"message\": " + json_string(diagnostic.message) +
           ", \"hint\": " + json_or_null(diagnostic.hint) +
           ", \"expected\": " + json_or_null(diagnostic.expected) +
           ", \"found\": " + json_or_null(diagnostic.found) + "}";
}

bool colour_on_standard_output() {
    const char* term = std::getenv("TERM");
    // Only the presence of NO_COLOR counts here, so an empty value turns colour off too. The null
    // test on `term` has to come before a string is made from it.
    return isatty(1) != 0 && std::getenv("NO_COLOR") == nullptr &&
           (term == nullptr || std::string(term) != "dumb");
}

std::string diagnostic_report(const Diagnostic& diagnostic, const std::string& source, bool colour) {
    // Without colour each sequence becomes an empty string, so the same concatenations serve both
    // forms.
    auto paint = [colour](const char* sequence) { return colour ? std::string(sequence) : std::string(); };
    const std::string reset = paint("\x1b[0m");
    bool warning = diagnostic.severity == Diagnostic_Severity::Warning;
    const char* tone = warning ? "\x1b[93m" : "\x1b[91m";
    std::string report = diagnostic.file + "(" + std::to_string(diagnostic.line) + ":" +
                         std::to_string(diagnostic.column) + ") " + paint(tone) +
                         (warning ? "Warning" : "Error") + reset +
                         (warning ? " " + diagnostic.code : std::string()) + ": " + diagnostic.message + "\n";
    // The offending line and, under it, a mark from the first byte to the end of the range on that line.
    std::size_t start = 0;
    for (std::int64_t line = 1; line < diagnostic.line && start != std::string::npos; line += 1) {
        start = source.find('\n', start);
        if (start != std::string::npos) start += 1;
    }
    // A line the source does not have leaves nothing to quote, so the header stands alone.
    if (start == std::string::npos || start > source.size()) return report;
    std::size_t end = source.find('\n', start);
    std::string text = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string number = std::to_string(diagnostic.line);
    std::string gutter = paint("\x1b[90m") + "\u2502 " + reset;
    report += "  " + paint("\x1b[96m") + number + " " + gutter + text + "\n";
    std::size_t column = static_cast<std::size_t>(std::max<std::int64_t>(diagnostic.column, 1)) - 1;
    std::size_t stop = diagnostic.end_line == diagnostic.line
                           ? static_cast<std::size_t>(std::max<std::int64_t>(diagnostic.end_column, 1)) - 1
                           : text.size();
    // The mark stays within the line but covers at least one place, so a range that is empty or
    // starts past the end of the text still shows a caret.
    stop = std::max(std::min(stop, text.size()), column + 1);
    std::string lead; // the line's own tabs keep the mark under its text; one space per character else
    for (std::size_t at = 0; at < column && at < text.size(); at += 1) {
        auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0) != 0x80) lead += byte == '\t' ? '\t' : ' ';
    }
    std::size_t width = 0;
    for (std::size_t at = column; at < stop; at += 1) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and add no width: a two-byte
        // letter gets one caret, not two.
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) width += 1;
    }
    // The blanks take the place of the line number and the space after it, which puts this bar
    // under the one above.
    report += "  " + std::string(number.size() + 1, ' ') + gutter + lead + paint(tone) +
              std::string(width, '^') + (diagnostic.hint.empty() ? std::string() : " " + diagnostic.hint) +
              reset + "\n";
    return report;
}
