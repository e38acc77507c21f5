// The editor's view of a script's text: tokens with their extents, lines and columns.
#include "analysis/source.h"

#include "lexer/lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The words that are keywords at both levels. Those level 2 adds come from keyword_find_level_2;
// put here, they would be keywords at level 1 too.
constexpr std::array<std::string_view, 14> keywords = {"var",  "enum", "function", "actor", "tale",
                                                       "if",   "then", "for",      "async", "jump",
                                                       "join", "wait", "true",     "false"};

[[nodiscard]] bool is_name_start(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_';
}

[[nodiscard]] bool is_digit(unsigned char byte) {
    return byte >= '0' && byte <= '9';
}

} // namespace

std::int64_t source_character_length(std::string_view text, std::size_t at) {
    // Reads past the end give 0, which fails the checks for a continuation byte, so a character
    // cut off by the end of the text has length 1.
    auto byte = [&](std::size_t index) {
        return index < text.size() ? static_cast<unsigned char>(text[index]) : 0u;
    };
    unsigned lead = byte(at);
    std::int64_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 1;
    if (length == 1) return 1;
    // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
    unsigned second = byte(at + 1);
    unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 1;
    for (std::int64_t index = 2; index < length; index += 1) {
        if ((byte(at + static_cast<std::size_t>(index)) & 0xC0) != 0x80) return 1;
    }
    return length;
}

bool source_is_keyword(std::string_view word, bool level_2) {
    return std::find(keywords.begin(), keywords.end(), word) != keywords.end() ||
           (level_2 && keyword_find_level_2(word) != Token_Kind::Identifier);
}

Source_Text source_scan(std::string text) {
    Source_Text source;
    source.text = std::move(text);
    source.level_2 = std::string_view(source.text).starts_with(lexer_level_2_opening);
    // The lexer reads up to the first NUL byte; so does this.
    const std::string_view view(source.text.c_str(), std::strlen(source.text.c_str()));
    // `view` begins at the first byte of source.text, so an index in it is also an offset in the
    // text. The line starts below go over the whole text, past a NUL too.
    const auto size = static_cast<std::int64_t>(view.size());
    auto byte = [&](std::int64_t index) -> unsigned char {
        return index < size ? static_cast<unsigned char>(view[static_cast<std::size_t>(index)]) : 0;
    };
    source.line_starts.push_back(0);
    for (std::size_t at = 0; at < source.text.size(); at += 1) {
        if (source.text[at] == '\n') source.line_starts.push_back(static_cast<std::int64_t>(at) + 1);
    }
    const bool level_2 = source.level_2;
    auto add = [&](Source_Token_Kind kind, std::int64_t start, std::int64_t end) {
        source.tokens.push_back({kind, start, end});
    };
    // The code token before the next one: what decides whether a string is a line's text.
    auto last_code = [&]() -> std::string_view {
        // Comments, invalid bytes and tags are passed over, so after `Ann: // note` a string on
        // the next line still follows `:`.
        for (auto it = source.tokens.rbegin(); it != source.tokens.rend(); ++it) {
            if (it->kind != Source_Token_Kind::Comment && it->kind != Source_Token_Kind::Invalid &&
                it->kind != Source_Token_Kind::Tag)
                return source_token_text(source, *it);
        }
        return {};
    };
    // One token (or blank) at `index`, with `inside` set within a value's braces, where a quote ends
    // the text and `}` the value; returns where the next begins.
    auto scan_one = [&](std::int64_t index, bool inside) -> std::int64_t {
        std::int64_t start = index;
        // The callers check that `index` is below `size`, so `first` is never 0, which std::strchr
        // would find as the end of its list. They also keep quotes away from here.
        unsigned char first = byte(index);
        if (first == ' ' || first == '\t' || first == '\n') return index + 1;
        if (inside && first == '{') {
            // No brace of the script's own inside a value: it is a mistake, not a block.
            add(Source_Token_Kind::Invalid, start, index + 1);
            return index + 1;
        }
        // Inside a value `//` is two operators: a comment would run to the end of the line, over
        // the closing brace and quote.
        if (first == '/' && byte(index + 1) == '/' && !inside) {
            while (index < size && byte(index) != '\n')
                index += 1;
            add(Source_Token_Kind::Comment, start, index);
        } else if (is_digit(first)) {
            while (is_digit(byte(index)) || byte(index) == '.')
                index += 1;
            add(Source_Token_Kind::Number, start, index);
        } else if (is_name_start(first)) {
            while (is_name_start(byte(index)) || is_digit(byte(index)))
                index += 1;
            std::string_view name =
                view.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start));
            add(source_is_keyword(name, level_2) ? Source_Token_Kind::Keyword : Source_Token_Kind::Name,
                start, index);
        } else if (std::strchr("(){},.:!=<>*+-/", first) != nullptr || (level_2 && first == '%')) {
            unsigned char second = byte(index + 1);
            bool pair = (second == '=' && std::strchr("!=<>*+-/", first) != nullptr) ||
                        (first == '-' && second == '>');
            index += pair ? 2 : 1;
            add(Source_Token_Kind::Operator, start, index);
        } else if (level_2 && first == '#' && (is_name_start(byte(index + 1)) || is_digit(byte(index + 1)))) {
            auto word = [&] {
                while (is_name_start(byte(index)) || is_digit(byte(index)))
                    index += 1;
            };
            index += 1;
            word();
            // The colon joins the tag only when a word follows directly: `#mood:sad` is one token
            // of 9 bytes, but in `#mood: sad` the tag is 5 bytes and `:` is an operator.
            if (byte(index) == ':' && (is_name_start(byte(index + 1)) || is_digit(byte(index + 1)))) {
                index += 1;
                word();
            }
            add(Source_Token_Kind::Tag, start, index);
        } else {
            // A well-formed character is kept whole, and at least one byte is taken, so the scan
            // moves on.
            index += source_character_length(view, static_cast<std::size_t>(index));
            add(Source_Token_Kind::Invalid, start, index);
        }
        return index;
    };
    // A string from its opening quote at `index`; at level 2 a line's text is cut at its values.
    auto scan_string = [&](std::int64_t index) -> std::int64_t {
        // Asked before any piece is added, since a piece would itself become the last code token.
        std::string_view before = last_code();
        bool line_text = level_2 && (before == ":" || before == "->" || before == "then" || before == "once");
        std::int64_t start = index;
        index += 1;
        while (index < size && byte(index) != '"') {
            // A doubled brace is skipped as a pair, so in `{{{x}` the third brace is the one that
            // opens a value.
            if (line_text && byte(index) == '{' && byte(index + 1) == '{') {
                index += 2;
            } else if (line_text && byte(index) == '{') {
                // For `"Hi {name}!"` at offset 0 this adds [0, 5), the inner loop adds the name as
                // [5, 9), and the last piece, from the `}` on, is [9, 12).
                add(Source_Token_Kind::String, start, index + 1);
                index += 1;
                while (index < size && byte(index) != '}' && byte(index) != '"')
                    index = scan_one(index, true);
                // The next piece starts at whatever stopped the loop. A quote is left for the
                // outer loop to see, so `"Hi {name"` closes with a piece that is the quote alone.
                start = index;
                if (byte(index) == '}') index += 1;
            } else {
                index += 1;
            }
        }
        // Steps over the closing quote; an unterminated string is already at `size` and must not
        // go past it.
        index = std::min(index + 1, size);
        // A text that ends inside braces at the end of the script has no piece after them.
        if (index > start) add(Source_Token_Kind::String, start, index);
        return index;
    };
    std::int64_t index = 0;
    if (level_2) {
        add(Source_Token_Kind::Directive, 0, static_cast<std::int64_t>(lexer_level_2_opening.size()) - 1);
        index = static_cast<std::int64_t>(lexer_level_2_opening.size());
    }
    // Both scanners return an index past the one given, which is what ends this loop.
    while (index < size)
        index = byte(index) == '"' ? scan_string(index) : scan_one(index, false);
    return source;
}

Source_Place source_place(const Source_Text& source, std::int64_t offset) {
    offset = std::max<std::int64_t>(offset, 0);
    auto line = std::upper_bound(source.line_starts.begin(), source.line_starts.end(), offset) - 1;
    return {line - source.line_starts.begin() + 1, offset - *line + 1};
}

std::int64_t source_offset(const Source_Text& source, std::int64_t line, std::int64_t column) {
    if (line < 1) return 0;
    auto count = static_cast<std::int64_t>(source.line_starts.size());
    if (line > count) return static_cast<std::int64_t>(source.text.size());
    std::int64_t start = source.line_starts[static_cast<std::size_t>(line - 1)];
    auto length = static_cast<std::int64_t>(source_line(source, line).size());
    return start + std::clamp<std::int64_t>(column - 1, 0, length);
}

std::string_view source_line(const Source_Text& source, std::int64_t line) {
    if (line < 1 || line > static_cast<std::int64_t>(source.line_starts.size())) return {};
    auto start = static_cast<std::size_t>(source.line_starts[static_cast<std::size_t>(line - 1)]);
    std::size_t end = source.text.find('\n', start);
    // The view points into source.text and holds only while that string is unchanged. A text that
    // ends in a newline has one more line, which is empty.
    return std::string_view(source.text)
        .substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string_view source_token_text(const Source_Text& source, const Source_Token& token) {
    return std::string_view(source.text)
        .substr(static_cast<std::size_t>(token.start), static_cast<std::size_t>(token.end - token.start));
}

std::int64_t source_token_at(const Source_Text& source, std::int64_t offset) {
    // The binary search needs tokens sorted by start and free of overlap, as source_scan adds
    // them. In `a + b` offset 1 is past the end of token 0 and gives -1; offset 2 gives 1.
    auto after =
        std::upper_bound(source.tokens.begin(), source.tokens.end(), offset,
                         [](std::int64_t at, const Source_Token& token) { return at < token.start; });
    if (after == source.tokens.begin()) return -1;
    auto token = after - 1;
    return offset < token->end ? token - source.tokens.begin() : -1;
}
