#pragma once

// Reading a fuzz input: its bytes as a NUL-terminated text, and a cursor that hands out small choices
// and numbers and gives zeros once the input is used up.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

[[nodiscard]] inline std::string fuzz_text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The script the input is, and the same script read at language level 2 (its first line
// `#language 2` put before it) unless it opens with that line already, when the second is the input
// without it: every input is read at both levels.
[[nodiscard]] inline std::vector<std::string> fuzz_scripts_of_both_levels(const std::uint8_t* data,
                                                                          std::size_t size) {
    constexpr std::string_view first_line = "#language 2\n";
    std::string script = fuzz_text(data, size);
    std::string other =
        script.starts_with(first_line) ? script.substr(first_line.size()) : std::string(first_line) + script;
    return {script, other};
}

struct Fuzz_Cursor {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

[[nodiscard]] inline bool fuzz_done(const Fuzz_Cursor& cursor) {
    return cursor.position >= cursor.size;
}

[[nodiscard]] inline std::uint8_t fuzz_byte(Fuzz_Cursor& cursor) {
    return fuzz_done(cursor) ? 0 : cursor.data[cursor.position++];
}

// A choice among `count` (at least 1).
[[nodiscard]] inline std::size_t fuzz_choice(Fuzz_Cursor& cursor, std::size_t count) {
    return fuzz_byte(cursor) % count;
}

// A number a host might pass as an index, count, id or handle-free argument: mostly small indices,
// sometimes one of the values at the edges of truncation toward zero.
[[nodiscard]] inline double fuzz_number(Fuzz_Cursor& cursor) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    static constexpr std::array<double, 16> edges = {-1.0,
                                                     -0.5,
                                                     0.5,
                                                     1.9,
                                                     -2.9,
                                                     1e300,
                                                     -1e300,
                                                     infinity,
                                                     -infinity,
                                                     9.2233720368547758e18,
                                                     -9.2233720368547758e18,
                                                     1.8446744073709552e19,
                                                     4294967296.0,
                                                     1e-300,
                                                     std::numeric_limits<double>::quiet_NaN(),
                                                     65536.0};
    std::uint8_t byte = fuzz_byte(cursor);
    if (byte < 224) return static_cast<double>(byte % 8);
    return edges[byte % edges.size()];
}

// A text: one of `names` (which a script of the target declares), or up to 16 raw bytes of the input.
template <std::size_t Count>
[[nodiscard]] inline std::string fuzz_string(Fuzz_Cursor& cursor,
                                             const std::array<const char*, Count>& names) {
    std::uint8_t byte = fuzz_byte(cursor);
    if (byte < 200) return names[byte % Count];
    std::string text;
    for (std::size_t length = byte % 17; length > 0 && !fuzz_done(cursor); length -= 1) {
        char next = static_cast<char>(fuzz_byte(cursor));
        if (next != '\0') text += next;
    }
    return text;
}
