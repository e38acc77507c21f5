// The host's reading and setting of globals, and the availability of lines and options. A host answers
// a function call by setting a global the script then reads.
#include "interpreter/interpreter.h"

#include "interpreter/messages.h"

const char* interpreter_intern_text(Interpreter& interpreter, std::string_view text) {
    auto found = interpreter.interned_texts.find(text);
    if (found == interpreter.interned_texts.end()) found = interpreter.interned_texts.emplace(text).first;
    return found->c_str();
}

const char* interpreter_set_global(Interpreter& interpreter, const char* name, const Vorlane_Value& value) {
    Vorlane_Value* global = interpreter_find_global(interpreter, name);
    if (global == nullptr) return message_set_global_not_declared(name);
    if (value_ffi_type(global) == Vorlane_FFI_Type::Other) return message_set_global_not_a_value(name);
    if (const char* const* text = std::get_if<const char*>(&value)) {
        *global = interpreter_intern_text(interpreter, *text != nullptr ? *text : "");
    } else {
        *global = value;
    }
    return "";
}

// A condition counts by the truth of numbers, as the if statements count theirs; a value of another
// kind fails with the value type check's line.
std::int64_t interpreter_condition_availability(Interpreter& interpreter,
                                                const AST_Node_Expression& condition) {
    if (std::holds_alternative<std::monostate>(condition.node)) return 1;
    Evaluation evaluation = interpreter_evaluate_expression(interpreter, condition);
    if (!evaluation.ok) return -1;
    auto [number, ok] = value_check<double>(evaluation.value);
    if (!ok) return -1;
    return value_number_is_true(number) ? 1 : 0;
}
