/*
 * Checks number_format in two ways: a table pins the exact text of chosen doubles, and a seeded
 * random run reads the texts back with strtod and compares bits. The table settles the layout, the
 * random run that no digits are lost.
 */
#include "main/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(NumberFormat, WritesTheShortestTextInPercentGLayout) {
    struct Row {
        double value;
        const char* text;
    };
    // Exponents start between 999999 and 1000000 and between 0.0001 and 0.00001. 9007199254740993
    // has no double of its own, so the literal is already 9007199254740992 before it is formatted.
    const Row rows[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {2.0, "2"},
        {0.5, "0.5"},
        {-2.5, "-2.5"},
        {100000.0, "100000"},
        {123456.0, "123456"},
        {123456.7, "123456.7"},
        {999999.0, "999999"},
        {1000000.0, "1e+06"},
        {1234567.0, "1.234567e+06"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"},
        {1e100, "1e+100"},
        {-1.5e-300, "-1.5e-300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {9007199254740993.0, "9.007199254740992e+15"},
        {std::nan(""), "NaN"},
        {-std::nan(""), "NaN"},
        {HUGE_VAL, "+Inf"},
        {-HUGE_VAL, "-Inf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(number_format(row.value).view(), row.text);
    }
}

// Every finite double read back from its text is the same double, whatever its bit pattern.
TEST(NumberFormat, EveryTextReadsBackAsTheSameDouble) {
    std::mt19937_64 random(20261220);
    for (int round = 0; round < 200000; round += 1) {
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // NaNs and infinities are written as words, and "NaN" cannot carry back which of the many
        // NaN bit patterns it came from.
        if (!std::isfinite(value)) continue;
        std::string text(number_format(value).view());
        double back = std::strtod(text.c_str(), nullptr);
        // Bits are compared because == would accept 0.0 for -0.0.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

} // namespace
