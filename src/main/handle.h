#pragma once

#include <cstdint>
#include <type_traits>

// Handles. A host holds a lexer, parser or interpreter as a double that names the record without
// being its address: a serial number, never given twice, times four plus the kind (1 lexer, 2 parser,
// 3 interpreter). Each kind keeps the records created since the last `vorlane_free` in one array,
// the first of them numbered `first_serial`; `vorlane_free` empties the arrays and moves the numbering
// past every handle given so far. So a handle that is 0, NaN, infinite, negative, fractional, out of
// range, of another kind or from before a `vorlane_free` finds no record, and nothing is read through it.

struct Lexer;
struct Parser;
struct Interpreter;

enum class Handle_Kind : std::uint64_t {
    Lexer = 1,
    Parser = 2,
    Interpreter = 3,
};

struct Handle_Registry {
    void** records = nullptr;
    std::uint64_t count = 0;
    std::uint64_t capacity = 0;
    std::uint64_t first_serial = 1;
};

// Indexed by the kind; entry 0 is unused.
extern Handle_Registry handle_registries[4];

// Numbers up to 2^53 are exact in a double.
inline constexpr double handle_limit = 9007199254740992.0;

// The handle of a new record of that kind; 0.0 for a null record (or, after 2^51 records of one kind,
// for every new one).
[[nodiscard]] double handle_register(Handle_Kind kind, void* record);
// The live records of one kind, oldest first, until the next `handle_release_all`.
[[nodiscard]] inline std::uint64_t handle_count(Handle_Kind kind) {
    return handle_registries[static_cast<std::uint64_t>(kind)].count;
}
[[nodiscard]] inline void* handle_record_at(Handle_Kind kind, std::uint64_t index) {
    return handle_registries[static_cast<std::uint64_t>(kind)].records[index];
}
// Ends every handle given so far; the arrays keep their room for the records to come.
void handle_release_all();

// The live record of that kind the handle names, or null.
[[nodiscard]] inline void* handle_record(Handle_Kind kind, double handle) {
    if (!(handle >= 1.0 && handle < handle_limit)) return nullptr; // also NaN
    auto whole = static_cast<std::int64_t>(handle); // signed conversions are single instructions
    if (static_cast<double>(whole) != handle) return nullptr;
    auto value = static_cast<std::uint64_t>(whole);
    if ((value & 3) != static_cast<std::uint64_t>(kind)) return nullptr;
    const Handle_Registry& registry = handle_registries[static_cast<std::uint64_t>(kind)];
    std::uint64_t index = (value >> 2) - registry.first_serial; // wraps above `count` when older
    return index < registry.count ? registry.records[index] : nullptr;
}

template <typename Record> inline constexpr Handle_Kind handle_kind_of = Handle_Kind::Lexer;
template <> inline constexpr Handle_Kind handle_kind_of<Parser> = Handle_Kind::Parser;
template <> inline constexpr Handle_Kind handle_kind_of<Interpreter> = Handle_Kind::Interpreter;

template <typename Record> [[nodiscard]] Record* handle_to(double handle) {
    using Bare = std::remove_const_t<Record>;
    static_assert(std::is_same_v<Bare, Lexer> || std::is_same_v<Bare, Parser> ||
                  std::is_same_v<Bare, Interpreter>);
    return static_cast<Record*>(handle_record(handle_kind_of<Bare>, handle));
}

// The handle of a live record, found by a search of its kind's array; 0.0 when it has none.
[[nodiscard]] double handle_search(Handle_Kind kind, const void* record);

template <typename Record> [[nodiscard]] double handle_from(const Record* record) {
    return handle_search(handle_kind_of<std::remove_const_t<Record>>, record);
}

// Indices and counts arrive truncated toward zero to signed 64-bit integers.
[[nodiscard]] inline std::int64_t integer_from(double number) {
    if (!(number == number)) return 0;
    if (number >= 9223372036854775807.0) return INT64_MAX;
    if (number <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(number);
}
