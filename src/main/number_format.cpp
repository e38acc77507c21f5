#include "main/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

void append(Number_Text& text, std::string_view piece) {
    std::memcpy(text.bytes + text.length, piece.data(), piece.size());
    text.length += piece.size();
}

void append_repeated(Number_Text& text, char byte, int times) {
    for (int index = 0; index < times; index += 1) text.bytes[text.length++] = byte;
}

} // namespace

Number_Text number_format(double value) {
    Number_Text text;
    if (std::isnan(value)) {
        append(text, "NaN");
        return text;
    }
    if (std::isinf(value)) {
        append(text, value > 0 ? "+Inf" : "-Inf");
        return text;
    }

    // The shortest round-trip digits come from to_chars in scientific form: [-]d[.ddd]e(+|-)XX.
    char scientific[40];
    auto [end, error] = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    std::string_view written(scientific, static_cast<std::size_t>(end - scientific));
    std::size_t exponent_at = written.find('e');
    std::string_view mantissa = written.substr(0, exponent_at);
    int exponent = 0;
    std::from_chars(written.data() + exponent_at + 1 + (written[exponent_at + 1] == '+' ? 1 : 0),
                    written.data() + written.size(), exponent);

    if (exponent < -4 || exponent > 5) {
        append(text, written);
        return text;
    }

    bool negative = mantissa.front() == '-';
    if (negative) {
        append(text, "-");
        mantissa.remove_prefix(1);
    }
    char digits[24];
    int digit_count = 0;
    for (char byte : mantissa) {
        if (byte != '.') digits[digit_count++] = byte;
    }
    std::string_view all_digits(digits, static_cast<std::size_t>(digit_count));

    if (exponent < 0) {
        append(text, "0.");
        append_repeated(text, '0', -exponent - 1);
        append(text, all_digits);
        return text;
    }
    int integer_digits = exponent + 1;
    if (digit_count <= integer_digits) {
        append(text, all_digits);
        append_repeated(text, '0', integer_digits - digit_count);
        return text;
    }
    append(text, all_digits.substr(0, static_cast<std::size_t>(integer_digits)));
    append(text, ".");
    append(text, all_digits.substr(static_cast<std::size_t>(integer_digits)));
    return text;
}
