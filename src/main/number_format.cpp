#include "main/number_format.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void append(Number_Text& text, std::string_view piece) {
    std::memcpy(text.bytes + text.length, piece.data(), piece.size());
    text.length += piece.size();
}

void append_repeated(Number_Text& text, char byte, int times) {
    for (int index = 0; index < times; index += 1)
        text.bytes[text.length++] = byte;
}

} // namespace

#if defined(__wasi__)
// The WASI C++ library has no reader of doubles; its C library's strtod rounds correctly, as the
// other targets' from_chars does, and has no locale other than "C" to read a comma by. It reads a
// copy that ends in NUL, and only texts that start as a number here would start (strtod also takes
// spaces, signs, "inf" and hexadecimal).
Number_Read number_read(const char* first, const char* last, bool exponent) {
    Number_Read result;
    const char* start = first;
    if (start != last && *start == '-') start += 1;
    bool digit_first = start != last && *start >= '0' && *start <= '9';
    bool period_first = start + 1 < last && *start == '.' && start[1] >= '0' && start[1] <= '9';
    if (!digit_first && !period_first) return result;
    // Only the decimal form: stop before an 'x' that would make it hexadecimal, and before an
    // exponent when none is wanted.
    const char* stop = start;
    while (stop != last && ((*stop >= '0' && *stop <= '9') || *stop == '.' ||
                            (exponent && (*stop == 'e' || *stop == 'E' || *stop == '+' || *stop == '-'))))
        stop += 1;
    std::string text(first, stop);
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    result.read = true;
    result.end = first + (end - text.c_str());
    result.out_of_range = errno == ERANGE && (std::isinf(value) || value == 0);
    result.value = value;
    return result;
}
#else
Number_Read number_read(const char* first, const char* last, bool exponent) {
    Number_Read result;
    double value = 0;
    auto [end, error] =
        std::from_chars(first, last, value, exponent ? std::chars_format::general : std::chars_format::fixed);
    if (error == std::errc::invalid_argument) return result;
    result.read = true;
    result.end = end;
    result.out_of_range = error == std::errc::result_out_of_range;
    result.value = value;
    return result;
}
#endif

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
    auto [end, error] =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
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
