#pragma once

#include "interpreter/value.h"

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
};

using Builtin_Function_Table = std::pmr::unordered_map<std::string_view, Builtin_Function>;
extern Builtin_Function_Table* builtin_function_table;

// Creates and fills a fresh table of the four built-ins (the previous one is left as it is).
void define_builtin_functions();

// Runs a built-in on arguments it only borrows (all Numbers or Strings) and gives its value.
[[nodiscard]] Vorlane_Value builtin_function_run(Interpreter& interpreter, Builtin_Function function,
                                                 std::span<const Vorlane_Value> arguments);
