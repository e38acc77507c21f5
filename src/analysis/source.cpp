// The editor's view of a script's text: tokens with their extents, lines and columns.
#include "analysis/source.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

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

Source_Text source_scan(std::string text) {
    Source_Text source;
    source.text = std::move(text);
    // The lexer reads up to the first NUL byte; so does this.
    const std::string_view view(source.text.c_str(), std::strlen(source.text.c_str()));
    const auto size = static_cast<std::int64_t>(view.size());
    auto byte = [&](std::int64_t index) -> unsigned char {
        return index < size ? static_cast<unsigned char>(view[static_cast<std::size_t>(index)]) : 0;
    };
    source.line_starts.push_back(0);
    for (std::size_t at = 0; at < source.text.size(); at += 1) {
        if (source.text[at] == '\n') source.line_starts.push_back(static_cast<std::int64_t>(at) + 1);
    }
    std::int64_t index = 0;
    auto add = [&](Source_Token_Kind kind, std::int64_t start, std::int64_t end) {
        source.tokens.push_back({kind, start, end});
    };
    while (index < size) {
        std::int64_t start = index;
        unsigned char first = byte(index);
        if (first == ' ' || first == '\t' || first == '\n') {
            index += 1;
        } else if (first == '/' && byte(index + 1) == '/') {
            while (index < size && byte(index) != '\n')
                index += 1;
            add(Source_Token_Kind::Comment, start, index);
        } else if (first == '"') {
            const void* closing =
                std::memchr(view.data() + index + 1, '"', static_cast<std::size_t>(size - index - 1));
            index = closing != nullptr ? static_cast<const char*>(closing) - view.data() + 1 : size;
            add(Source_Token_Kind::String, start, index);
        } else if (is_digit(first)) {
            while (is_digit(byte(index)) || byte(index) == '.')
                index += 1;
            add(Source_Token_Kind::Number, start, index);
        } else if (is_name_start(first)) {
            while (is_name_start(byte(index)) || is_digit(byte(index)))
                index += 1;
            std::string_view name =
                view.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start));
            bool keyword = std::find(keywords.begin(), keywords.end(), name) != keywords.end();
            add(keyword ? Source_Token_Kind::Keyword : Source_Token_Kind::Name, start, index);
        } else if (std::strchr("(){},.:!=<>*+-/", first) != nullptr) {
            unsigned char second = byte(index + 1);
            bool pair = (second == '=' && std::strchr("!=<>*+-/", first) != nullptr) ||
                        (first == '-' && second == '>');
            index += pair ? 2 : 1;
            add(Source_Token_Kind::Operator, start, index);
        } else {
            index += source_character_length(view, static_cast<std::size_t>(index));
            add(Source_Token_Kind::Invalid, start, index);
        }
    }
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
    return std::string_view(source.text)
        .substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string_view source_token_text(const Source_Text& source, const Source_Token& token) {
    return std::string_view(source.text)
        .substr(static_cast<std::size_t>(token.start), static_cast<std::size_t>(token.end - token.start));
}

std::int64_t source_token_at(const Source_Text& source, std::int64_t offset) {
    auto after =
        std::upper_bound(source.tokens.begin(), source.tokens.end(), offset,
                         [](std::int64_t at, const Source_Token& token) { return at < token.start; });
    if (after == source.tokens.begin()) return -1;
    auto token = after - 1;
    return offset < token->end ? token - source.tokens.begin() : -1;
}
