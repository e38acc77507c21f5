#pragma once

#include <cstdint>

// A record's address travels to the host as a double: exact, since user-space addresses are below 2^53.
[[nodiscard]] inline double handle_from(const void* record) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(record));
}

// Truncation toward zero to an unsigned 64-bit address; values of 2^63 and above wrap modulo 2^64.
template <typename Record> [[nodiscard]] Record* handle_to(double handle) {
    if (!(handle >= 1.0)) return nullptr;
    std::uint64_t address = handle < 18446744073709551616.0 ? static_cast<std::uint64_t>(handle) : 0;
    return reinterpret_cast<Record*>(static_cast<std::uintptr_t>(address));
}

// Indices and counts arrive truncated toward zero to signed 64-bit integers.
[[nodiscard]] inline std::int64_t integer_from(double number) {
    if (!(number == number)) return 0;
    if (number >= 9223372036854775807.0) return INT64_MAX;
    if (number <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(number);
}
