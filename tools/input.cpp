/*
 * Reads whole files and lets through only UTF-8 text without NUL bytes, and settles whether
 * standard output gets colour. Reading goes from the directory test to the bytes, then strips a
 * leading byte-order mark, then checks what is left. The checks work on bytes in memory and return
 * a reason as text; the reader puts the path in front and writes it to standard error. A stripped
 * mark is only flagged, so reporting it is left to the caller.
 */
#include "input.h"

#include "analysis.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

// "line L, column C" of the byte at `offset`, counted from 1 as the reports count them.
std::string place_of(const std::string& bytes, std::size_t offset) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t at = 0; at < offset; at += 1) {
        if (bytes[at] == '\n') {
            line += 1;
            line_start = at + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

// The length of the UTF-8 sequence at `at`, or 0 when it is not a valid one (an overlong form, a
// surrogate and a code point past U+10FFFF included).
std::size_t utf8_sequence_length(const std::string& bytes, std::size_t at) {
    auto byte = [&](std::size_t index) {
        // An index past the end reads as 0, which is no continuation byte, so a sequence cut off
        // by the end of the text is refused without bounds tests below.
        return index < bytes.size() ? static_cast<unsigned char>(bytes[index]) : 0u;
    };
    auto continuation = [&](std::size_t index) { return (byte(index) & 0xC0u) == 0x80u; };
    unsigned first = byte(at);
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) return continuation(at + 1) ? 2 : 0;
    if (first >= 0xE0 && first <= 0xEF) {
        unsigned second = byte(at + 1);
        // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F
        // would be a surrogate.
        if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second > 0x9F)) return 0;
        return continuation(at + 1) && continuation(at + 2) ? 3 : 0;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        unsigned second = byte(at + 1);
        if ((first == 0xF0 && second < 0x90) || (first == 0xF4 && second > 0x8F)) return 0;
        return continuation(at + 1) && continuation(at + 2) && continuation(at + 3) ? 4 : 0;
    }
    return 0;
}

// UTF-16 starts with its byte-order mark, or (without one) has a NUL beside most ASCII characters.
bool looks_like_utf16(const std::string& bytes) {
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return true;
    // Clearing the lowest bit keeps the sample even, so even and odd places are equally many.
    std::size_t sample = std::min<std::size_t>(bytes.size(), 512) & ~std::size_t{1};
    std::size_t even_nuls = 0;
    std::size_t odd_nuls = 0;
    for (std::size_t at = 0; at < sample; at += 1) {
        if (bytes[at] == '\0') (at % 2 == 0 ? even_nuls : odd_nuls) += 1;
    }
    // A quarter of the sample must be NULs at places of one parity: 5 of 20 bytes are enough,
    // since 5 * 4 >= 20. Fewer than 16 bytes are too few to judge.
    return sample >= 16 && (even_nuls * 4 >= sample || odd_nuls * 4 >= sample);
}

} // namespace

std::string text_file_problem(const std::string& bytes) {
    // This has to come before the NUL search, which would otherwise report such a file as holding
    // a NUL byte and hide the real cause.
    if (looks_like_utf16(bytes)) return "is UTF-16 text, not UTF-8: save it as UTF-8";
    std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) {
        return "holds a NUL byte (" + place_of(bytes, nul) +
               "): a script is text, and everything after the NUL would be lost";
    }
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = utf8_sequence_length(bytes, at);
        // Returning on 0 also keeps the loop moving, as `at` would not advance.
        if (length == 0) return "is not UTF-8 text (" + place_of(bytes, at) + "): save it as UTF-8";
        at += length;
    }
    return {};
}

std::optional<std::string> read_text_file(const std::string& path, bool& byte_order_mark) {
    byte_order_mark = false;
    std::error_code error;
    // Tested before opening, because some systems let a directory be opened and fail only when it
    // is read. With the error code a failed query does not throw; it counts as no directory and
    // the opening below reports the trouble.
    if (std::filesystem::is_directory(path, error)) {
        std::fprintf(stderr, "vorlane: cannot read %s: it is a directory\n", path.c_str());
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vorlane: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    std::stringstream content;
    content << file.rdbuf();
    if (file.bad()) {
        std::fprintf(stderr, "vorlane: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    std::string bytes = content.str();
    // Removed before the check, so the places in its messages are counted without the mark.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        bytes.erase(0, 3);
        byte_order_mark = true;
    }
    std::string problem = text_file_problem(bytes);
    if (!problem.empty()) {
        std::fprintf(stderr, "vorlane: %s %s\n", path.c_str(), problem.c_str());
        return std::nullopt;
    }
    return bytes;
}

bool colour_wanted() {
    const char* no_colour = std::getenv("NO_COLOR");
    if (no_colour != nullptr && *no_colour != '\0') return false;
    const char* terminal = std::getenv("TERM");
    if (terminal != nullptr && std::string_view(terminal) == "dumb") return false;
    return isatty(1) != 0;
}

void plain_output_unless_coloured() {
    analysis_set_plain_output(!colour_wanted());
}

void print_byte_order_mark_report(const std::string& path) {
    bool colour = colour_wanted();
    std::printf("%s(1:1) %sError%s: %s\n", path.c_str(), colour ? "\x1b[91m" : "", colour ? "\x1b[0m" : "",
                byte_order_mark_advice);
    std::fflush(stdout);
}
