#pragma once

#include "interpreter/value.h"

#include <array>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <unordered_map>

struct Interpreter;

// The functions that run inside the library. A call looks its name up here before any global.
enum class Builtin_Function : std::int64_t {
    Print = 1,
    Seconds = 2,
    Minutes = 3,
    Hours = 4,
    // Level 2 only: a level-1 script may declare and call a function of that name.
    Visits = 5,
};

using Builtin_Function_Table = std::pmr::unordered_map<std::string_view, Builtin_Function>;
extern Builtin_Function_Table* builtin_function_table;

// Which names can be built-ins at all, by length and first byte, so a call of a declared function
// skips the table: every step of a tale makes such calls.
struct Builtin_Filter {
    std::uint64_t lengths = 0; // bit n set: some built-in has n bytes
    std::array<bool, 256> first_bytes{};
};
extern Builtin_Filter builtin_filter;

// The built-in `name` names, or null.
[[nodiscard]] inline const Builtin_Function* builtin_function_find(const char* name) {
    if (builtin_function_table == nullptr || name == nullptr) return nullptr;
    std::size_t length = 0;
    while (length < 64 && name[length] != '\0')
        length += 1;
    if (length >= 64 || (builtin_filter.lengths >> length & 1u) == 0 ||
        !builtin_filter.first_bytes[static_cast<unsigned char>(name[0])])
        return nullptr;
    auto found = builtin_function_table->find(std::string_view(name, length));
    return found != builtin_function_table->end() ? &found->second : nullptr;
}

// The built-in a call of `name` reaches in the interpreter's script: `visits` only at level 2.
[[nodiscard]] const Builtin_Function* builtin_function_for(const Interpreter& interpreter, const char* name);

// Creates and fills a fresh table of the built-ins (the previous one is left as it is).
void define_builtin_functions();

// Runs a built-in on arguments it only borrows (all Numbers or Strings) and gives its value.
[[nodiscard]] Vorlane_Value builtin_function_run(Interpreter& interpreter, Builtin_Function function,
                                                 std::span<const Vorlane_Value> arguments);
