#pragma once

#include <string_view>

// The one number format: the shortest text that reads back as the same double, laid out as %g lays
// out numbers (plain for decimal exponents -4 to 5, else d.ddde+XX), with "NaN", "+Inf" and "-Inf".
struct Number_Text {
    char bytes[40];
    std::size_t length = 0;
    [[nodiscard]] std::string_view view() const { return {bytes, length}; }
};

[[nodiscard]] Number_Text number_format(double value);

// A decimal number read to the nearest double: digits with at most one period and, where `exponent`
// is set, an exponent (e or E, a sign, digits). `end` is just past what was read; `out_of_range` is
// set, and `value` is meaningless, when the number is too large for a double or so small that it
// rounds to zero. Every target reads the same values: the C++ library's reader where it has one for
// doubles, else the C library's correctly rounded one.
struct Number_Read {
    double value = 0;
    const char* end = nullptr;
    bool read = false; // false when no number starts at `first`
    bool out_of_range = false;
};

[[nodiscard]] Number_Read number_read(const char* first, const char* last, bool exponent);
