#include "interpreter/builtins.h"

#include "main/context.h"

#include <new>

Builtin_Function_Table* builtin_function_table = nullptr;

namespace {

void create_builtin_function(Builtin_Function_Table& table, std::string_view name, Builtin_Function function) {
    table.emplace(name, function);
}

} // namespace

void define_builtin_functions() {
    // Lives as long as the library: the heap is never released.
    void* memory = context_heap().allocate(sizeof(Builtin_Function_Table), alignof(Builtin_Function_Table));
    auto* table = new (memory) Builtin_Function_Table(4, &context_heap());
    create_builtin_function(*table, "print", Builtin_Function::Print);
    create_builtin_function(*table, "seconds", Builtin_Function::Seconds);
    create_builtin_function(*table, "minutes", Builtin_Function::Minutes);
    create_builtin_function(*table, "hours", Builtin_Function::Hours);
    builtin_function_table = table;
}
