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
