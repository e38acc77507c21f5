#include "interpreter/builtins.h"

#include "interpreter/interpreter.h"
#include "interpreter/messages.h"
#include "main/context.h"

#include <new>

Builtin_Function_Table* builtin_function_table = nullptr;
Builtin_Filter builtin_filter;

namespace {

void create_builtin_function(Builtin_Function_Table& table, std::string_view name,
                             Builtin_Function function) {
    table.emplace(name, function);
}

// Durations are in millionths of a second.
constexpr double microseconds_per_second = 1000000;

// print: the prefix, each argument followed by a blank, a line end; gives the number of arguments.
Vorlane_Value run_print(const Interpreter& interpreter, std::span<const Vorlane_Value> arguments) {
    message_print(interpreter.options.print_prefix, arguments);
    return static_cast<double>(arguments.size());
}

// The first argument when it is a Number, else 0: a String or a missing argument gives no time.
[[nodiscard]] double first_number(std::span<const Vorlane_Value> arguments) {
    if (arguments.empty()) return 0;
    const double* number = std::get_if<double>(&arguments.front());
    return number != nullptr ? *number : 0;
}

// seconds, minutes and hours multiply in this order, so `hours(1)` is ((1 * 1000000) * 60) * 60.
Vorlane_Value run_seconds(std::span<const Vorlane_Value> arguments) {
    return first_number(arguments) * microseconds_per_second;
}

Vorlane_Value run_minutes(std::span<const Vorlane_Value> arguments) {
    return first_number(arguments) * microseconds_per_second * 60;
}

Vorlane_Value run_hours(std::span<const Vorlane_Value> arguments) {
    return first_number(arguments) * microseconds_per_second * 60 * 60;
}

} // namespace

void define_builtin_functions() {
    // Lives as long as the library. The table never changes, so a host that initialises again keeps
    // it rather than leaving a copy behind each time.
    if (builtin_function_table != nullptr) return;
    void* memory = context_heap().allocate(sizeof(Builtin_Function_Table), alignof(Builtin_Function_Table));
    auto* table = new (memory) Builtin_Function_Table(5, &context_heap());
    create_builtin_function(*table, "print", Builtin_Function::Print);
    create_builtin_function(*table, "seconds", Builtin_Function::Seconds);
    create_builtin_function(*table, "minutes", Builtin_Function::Minutes);
    create_builtin_function(*table, "hours", Builtin_Function::Hours);
    create_builtin_function(*table, "visits", Builtin_Function::Visits);
    Builtin_Filter filter;
    for (const auto& [name, function] : *table) {
        filter.lengths |= std::uint64_t{1} << name.size();
        filter.first_bytes[static_cast<unsigned char>(name.front())] = true;
    }
    builtin_function_table = table;
    builtin_filter = filter;
}

const Builtin_Function* builtin_function_for(const Interpreter& interpreter, const char* name) {
    const Builtin_Function* builtin = builtin_function_find(name);
    if (builtin != nullptr && *builtin == Builtin_Function::Visits && !interpreter_is_level_2(interpreter))
        return nullptr;
    return builtin;
}

Vorlane_Value builtin_function_run(Interpreter& interpreter, Builtin_Function function,
                                   std::span<const Vorlane_Value> arguments) {
    switch (function) {
    case Builtin_Function::Print: return run_print(interpreter, arguments);
    case Builtin_Function::Seconds: return run_seconds(arguments);
    case Builtin_Function::Minutes: return run_minutes(arguments);
    case Builtin_Function::Hours: return run_hours(arguments);
    case Builtin_Function::Visits: return {}; // reads its argument unevaluated: see call.cpp
    }
    return {};
}
