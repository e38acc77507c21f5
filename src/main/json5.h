#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>

// A JSON5 reader: a NUL-terminated text becomes a tree of values. Objects keep their keys in the
// order written, duplicates included; strings are decoded (every escape, line continuations).

// Parse errors first, then the data errors that readers of the tree report in the same vocabulary.
// The reader keeps duplicate keys, so Duplicate_Object_Key is for readers that refuse them.
enum class Json5_Error : std::int64_t {
    None = 0,
    End_Of_File = 1, // printed "EOF": the bare name is a macro of <cstdio>
    Illegal_Character = 2,
    Invalid_Number = 3,
    String_Not_Terminated = 4,
    Invalid_String = 5,
    Invalid_Rune = 6,
    Unexpected_Token = 7,
    Expected_String_For_Object_Key = 8,
    Duplicate_Object_Key = 9,
    Expected_Colon_After_Key = 10,
    Invalid_Allocator = 11,
    Out_Of_Memory = 12,
    Invalid_Data = 13,
    Invalid_Parameter = 14,
    Non_Pointer_Parameter = 15,
    Multiple_Use_Field = 16,
};

constexpr std::array<std::string_view, 17> json5_error_names = {
    "None",
    "EOF",
    "Illegal_Character",
    "Invalid_Number",
    "String_Not_Terminated",
    "Invalid_String",
    "Invalid_Rune",
    "Unexpected_Token",
    "Expected_String_For_Object_Key",
    "Duplicate_Object_Key",
    "Expected_Colon_After_Key",
    "Invalid_Allocator",
    "Out_Of_Memory",
    "Invalid_Data",
    "Invalid_Parameter",
    "Non_Pointer_Parameter",
    "Multiple_Use_Field",
};
static_assert(json5_error_names.size() == static_cast<std::size_t>(Json5_Error::Multiple_Use_Field) + 1);

[[nodiscard]] constexpr std::string_view json5_error_name(Json5_Error error) {
    auto index = static_cast<std::size_t>(error);
    return index < json5_error_names.size() ? json5_error_names[index] : std::string_view("Unknown");
}

enum class Json5_Kind : std::int64_t {
    Null = 0,
    Boolean = 1,
    Number = 2,
    String = 3,
    Array = 4,
    Object = 5,
};

// Containers nested deeper than this fail with Out_Of_Memory instead of exhausting the stack.
constexpr std::int64_t json5_nesting_limit = 512;

struct Json5_Member;

// A tagged struct: `kind` tells which of the fields below carry the value.
struct Json5_Value {
    Json5_Kind kind = Json5_Kind::Null;
    bool boolean = false;
    // Every number has `number`. `is_integer`: written as decimal or hexadecimal digits with an
    // optional sign, without point, exponent, Infinity or NaN; `fits_int64`: such a literal whose
    // value is an int64, held exactly in `integer`.
    double number = 0;
    bool is_integer = false;
    bool fits_int64 = false;
    std::int64_t integer = 0;
    // Decoded bytes (UTF-8; may hold NUL from an escape), in the reader's memory.
    std::string_view string;
    std::span<const Json5_Value> elements;
    std::span<const Json5_Member> members;
    // Where the value is written in the text: the whole literal (quotes and sign included), or the
    // opening bracket of an array or object.
    std::string_view token;
};

struct Json5_Member {
    std::string_view key; // decoded, in the reader's memory
    std::string_view key_token;
    Json5_Value value;
};

struct Json5_Result {
    Json5_Value value;
    Json5_Error error = Json5_Error::None;
    const char* error_at = nullptr; // where in the text the reader stopped
    bool ok = false;
};

// Reads one JSON5 value filling the whole of `text` (a leading byte-order mark skipped). Strings and
// arrays of the tree come from `memory` and live as long as it; tokens point into `text`. A null
// text fails with Invalid_Parameter.
// `raw_bytes_in_strings`: a byte that starts no valid UTF-8 sequence inside a string is kept as it is
// instead of failing, for texts the library wrote itself from script texts of any encoding.
struct Json5_Parse_Options {
    bool raw_bytes_in_strings = false;
};
[[nodiscard]] Json5_Result json5_parse(const char* text, std::pmr::memory_resource& memory,
                                       Json5_Parse_Options options = {});

struct Json5_Position {
    std::int64_t line = 1;
    std::int64_t column = 1; // counted in code points
};

// The line and column of `at` inside `text`; LF, CR, CRLF, U+2028 and U+2029 end a line.
[[nodiscard]] Json5_Position json5_position(const char* text, const char* at);
