/*
 * Supplies the pieces a report is built from: the width of the line-number gutter, the text of a
 * line, the part of a long line worth showing, and the rows themselves. Each function reads the
 * lexer or plain values and appends to the caller's builder; nothing is kept between calls. A
 * caller takes the gutter width first and passes it with the same line and context to the rows
 * before, the numbered row and the rows after. Long lines go through a Report_Window, which fixes
 * the bytes shown and whether a cut mark stands on either side. Colours stay on until a RESET, so
 * the order of the appends matters.
 */
#include "lexer/report.h"

#include <algorithm>
#include <cstring>

namespace {

// "  " CYAN <lead> <line> " " GREY "│ ": the gutter of every numbered row.
void report_gutter(Text_Builder& builder, std::int64_t gutter_width, std::int64_t line) {
    text_append(builder, "  ");
    text_append(builder, report_cyan);
    text_append_repeated(builder, ' ', report_lead(gutter_width, line));
    text_append_integer(builder, line);
    text_append(builder, " ");
    // Grey is left on after the bar: report_context_row lets its text run on in it, and
    // report_numbered_row switches it off.
    text_append(builder, report_grey);
    text_append(builder, report_bar);
    text_append(builder, " ");
}

// The gutter, the line's text and RESET "\n": the context text shows in grey, its cut marks too.
void report_context_row(Text_Builder& builder, const Lexer& lexer, std::int64_t gutter_width,
                        std::int64_t line, std::int64_t focus) {
    report_gutter(builder, gutter_width, line);
    std::string_view text = report_line_text(lexer, line);
    // The empty mark colour keeps the cut marks from writing a RESET, which would end the grey in
    // the middle of the row.
    report_append_window(builder, text, report_window_around(text, focus), {});
    text_append(builder, report_reset);
    text_append(builder, "\n");
}

// No more context than the limit, which also keeps the sums below in range.
std::int64_t clamp_context(std::int64_t context) {
    // Only the upper end is limited. Zero and negative values pass through; report_lines_before
    // and report_lines_after return on those first.
    return context > report_context_limit ? report_context_limit : context;
}

// In UTF-8 the bytes after a character's first have the form 10xxxxxx: of the pair C3 A9 only A9
// matches.
[[nodiscard]] bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

// Anything below 10, zero and negative numbers included, counts as one digit.
std::int64_t report_digits(std::int64_t number) {
    std::int64_t digits = 1;
    while (number >= 10) {
        number /= 10;
        digits += 1;
    }
    return digits;
}

// Picks the bytes of `text` to show around index `focus`. A line within report_line_limit is shown
// whole; a longer one gets at most report_window bytes, and the focus byte is among them when it
// lies inside the line.
Report_Window report_window_around(std::string_view text, std::int64_t focus) {
    auto size = static_cast<std::int64_t>(text.size());
    if (size <= report_line_limit) return {0, text.size(), false, false};
    // The focus may come from another line's column and lie past the end of this one.
    focus = std::clamp<std::int64_t>(focus, 0, size);
    std::int64_t start = std::clamp<std::int64_t>(focus - report_window / 2, 0, size - report_window);
    std::int64_t end = start + report_window;
    // Neither end may split a UTF-8 character, so both move inwards to a character's first byte,
    // but never past the focus byte. `end` is exclusive: if text[end] continues a character, that
    // character began inside the window and is dropped whole.
    while (start > 0 && start < focus && is_continuation_byte(text[static_cast<std::size_t>(start)]))
        start += 1;
    while (end < size && end > focus + 1 && is_continuation_byte(text[static_cast<std::size_t>(end)]))
        end -= 1;
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end), start > 0, end < size};
}

// Maps an index in the whole line to one in the shown row, both from 0. The cut mark takes one
// column: with a window starting at 100, index 150 is shown at 51.
std::int64_t report_shown_column(const Report_Window& window, std::int64_t index) {
    return index - static_cast<std::int64_t>(window.start) + (window.cut_before ? 1 : 0);
}

void report_append_cut_before(Text_Builder& builder, const Report_Window& window,
                              std::string_view mark_colour) {
    if (!window.cut_before) return;
    text_append(builder, mark_colour);
    text_append(builder, report_cut);
    // An empty colour means the mark takes the colour already on, so there is nothing to reset.
    if (!mark_colour.empty()) text_append(builder, report_reset);
}

void report_append_cut_after(Text_Builder& builder, const Report_Window& window,
                             std::string_view mark_colour) {
    if (!window.cut_after) return;
    text_append(builder, mark_colour);
    text_append(builder, report_cut);
    if (!mark_colour.empty()) text_append(builder, report_reset);
}

void report_append_window(Text_Builder& builder, std::string_view text, const Report_Window& window,
                          std::string_view mark_colour) {
    report_append_cut_before(builder, window, mark_colour);
    text_append(builder, text.substr(window.start, window.end - window.start));
    report_append_cut_after(builder, window, mark_colour);
}

// Keeps the beginning of a long text, unlike report_window_around, which keeps the part around a
// focus.
void report_append_quoted(Text_Builder& builder, std::string_view text) {
    if (static_cast<std::int64_t>(text.size()) <= report_window) {
        text_append(builder, text);
        return;
    }
    std::size_t end = report_window;
    // text[end] can be read because the text is longer than the window. If a character's first
    // byte is the last one that fits, `end` steps back by one and the character is left out.
    while (end > 0 && is_continuation_byte(text[end]))
        end -= 1;
    text_append(builder, text.substr(0, end));
    text_append(builder, report_cut);
}

std::int64_t report_gutter_width(const Lexer& lexer, std::int64_t line, std::int64_t context,
                                 std::int64_t short_by) {
    std::int64_t line_count = lexer.line_starts.count;
    // The rows clamp the context too; without the same limit here the width could be that of a
    // line never shown.
    context = clamp_context(context);
    std::int64_t last = line_count > line + context ? line + context : line_count - short_by;
    return report_digits(last);
}

std::int64_t report_lead(std::int64_t gutter_width, std::int64_t line) {
    std::int64_t difference = gutter_width - report_digits(line);
    return difference < 0 ? -difference : difference;
}

// The line without its newline, as a view into the lexer's source rather than a copy. A line
// number out of range gives an empty text.
std::string_view report_line_text(const Lexer& lexer, std::int64_t line) {
    if (line < 1 || line > lexer.line_starts.count) return {};
    std::uint32_t offset = lexer.line_starts.data[line - 1];
    if (offset == token_no_offset) return {}; // past four gigabytes
    const char* start = lexer.source + offset;
    // Both searches rely on the NUL that ends the source; the last line may have no newline and
    // then runs up to that NUL.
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

// Leaves the row open after the gutter: the caller appends the text and the line end.
void report_numbered_row(Text_Builder& builder, std::int64_t gutter_width, std::int64_t line) {
    report_gutter(builder, gutter_width, line);
    text_append(builder, report_reset);
}

void report_lines_before(Text_Builder& builder, const Lexer& lexer, std::int64_t gutter_width,
                         std::int64_t line, std::int64_t context, std::int64_t focus) {
    if (context <= 0) return;
    context = clamp_context(context);
    for (std::int64_t shown = line - context < 1 ? 1 : line - context; shown < line; shown += 1) {
        report_context_row(builder, lexer, gutter_width, shown, focus);
    }
}

void report_lines_after(Text_Builder& builder, const Lexer& lexer, std::int64_t gutter_width,
                        std::int64_t line, std::int64_t context, std::int64_t focus) {
    std::int64_t line_count = lexer.line_starts.count;
    if (context <= 0 || line >= line_count - 1) return;
    context = clamp_context(context);
    for (std::int64_t shown = line + 1; shown <= line + context && shown <= line_count - 1; shown += 1) {
        report_context_row(builder, lexer, gutter_width, shown, focus);
    }
}
