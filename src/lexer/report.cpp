#include "lexer/report.h"

#include <cstring>

namespace {

// "  " CYAN <lead> <line> " " GREY "│ ": the gutter of every numbered row.
void report_gutter(Text_Builder& builder, std::int64_t gutter_width, std::int64_t line) {
    text_append(builder, "  ");
    text_append(builder, report_cyan);
    text_append_repeated(builder, ' ', report_lead(gutter_width, line));
    text_append_integer(builder, line);
    text_append(builder, " ");
    text_append(builder, report_grey);
    text_append(builder, report_bar);
    text_append(builder, " ");
}

// The gutter, the line's text and RESET "\n": the context text shows in grey.
void report_context_row(Text_Builder& builder, const Lexer& lexer, std::int64_t gutter_width, std::int64_t line) {
    report_gutter(builder, gutter_width, line);
    text_append(builder, report_line_text(lexer, line));
    text_append(builder, report_reset);
    text_append(builder, "\n");
}

// A context wider than the text shows no more than the whole text, and keeps the sums below in range.
std::int64_t clamp_context(const Lexer& lexer, std::int64_t context) {
    return context > lexer.line_starts.count ? lexer.line_starts.count : context;
}

} // namespace

std::int64_t report_digits(std::int64_t number) {
    std::int64_t digits = 1;
    while (number >= 10) {
        number /= 10;
        digits += 1;
    }
    return digits;
}

std::int64_t report_gutter_width(const Lexer& lexer, std::int64_t line, std::int64_t context, std::int64_t short_by) {
    std::int64_t line_count = lexer.line_starts.count;
    context = clamp_context(lexer, context);
    std::int64_t last = line_count > line + context ? line + context : line_count - short_by;
    return report_digits(last);
}

std::int64_t report_lead(std::int64_t gutter_width, std::int64_t line) {
    std::int64_t difference = gutter_width - report_digits(line);
    return difference < 0 ? -difference : difference;
}

std::string_view report_line_text(const Lexer& lexer, std::int64_t line) {
    if (line < 1 || line > lexer.line_starts.count) return {};
    const char* start = lexer.source + lexer.line_starts.data[line - 1];
    const char* end = std::strchr(start, '\n');
    return {start, end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start)};
}

void report_header(Text_Builder& builder, const Lexer& lexer, std::int64_t line, std::int64_t column) {
    text_append(builder, lexer.filepath);
    text_append(builder, "(");
    text_append_integer(builder, line);
    text_append(builder, ":");
    text_append_integer(builder, column);
    text_append(builder, ") ");
    text_append(builder, report_red);
    text_append(builder, "Error");
    text_append(builder, report_reset);
    text_append(builder, ": ");
}

void report_numbered_row(Text_Builder& builder, std::int64_t gutter_width, std::int64_t line) {
    report_gutter(builder, gutter_width, line);
    text_append(builder, report_reset);
}

void report_lines_before(Text_Builder& builder, const Lexer& lexer, std::int64_t gutter_width, std::int64_t line,
                         std::int64_t context) {
    if (context <= 0) return;
    context = clamp_context(lexer, context);
    for (std::int64_t shown = line - context < 1 ? 1 : line - context; shown < line; shown += 1) {
        report_context_row(builder, lexer, gutter_width, shown);
    }
}

void report_lines_after(Text_Builder& builder, const Lexer& lexer, std::int64_t gutter_width, std::int64_t line,
                        std::int64_t context) {
    std::int64_t line_count = lexer.line_starts.count;
    if (context <= 0 || line >= line_count - 1) return;
    context = clamp_context(lexer, context);
    for (std::int64_t shown = line + 1; shown <= line + context && shown <= line_count - 1; shown += 1) {
        report_context_row(builder, lexer, gutter_width, shown);
    }
}
