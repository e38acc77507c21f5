#include "interpreter/builtins.h"
#include "interpreter/interpreter.h"
#include "interpreter/messages.h"
#include "main/text.h"

namespace {

// The arguments pushed onto the interpreter's argument stack from `start` on, or a failure after
// which the stack is back at `start`.
struct Stacked_Arguments {
    std::size_t start = 0;
    bool ok = false;
};

// Evaluates left to right onto the argument stack: each must give a Number or a String. A nested call
// pushes above and pops back before the next argument is pushed, so the slice stays contiguous.
Stacked_Arguments stack_arguments(Interpreter& interpreter, std::span<const AST_Node_Expression> arguments) {
    std::pmr::vector<Vorlane_Value>& stack = interpreter.argument_stack;
    std::size_t start = stack.size();
    for (const AST_Node_Expression& argument : arguments) {
        Evaluation evaluation = interpreter_evaluate_expression(interpreter, argument);
        if (!evaluation.ok) {
            stack.resize(start);
            return {start, false};
        }
        if (value_ffi_type(&evaluation.value) == Vorlane_FFI_Type::Other) {
            message_cannot_pass(evaluation.value);
            stack.resize(start);
            return {start, false};
        }
        stack.push_back(evaluation.value);
    }
    return {start, true};
}

[[nodiscard]] std::span<const Vorlane_Value> stacked_slice(const Interpreter& interpreter,
                                                           std::size_t start) {
    return std::span<const Vorlane_Value>(interpreter.argument_stack).subspan(start);
}

// A sequence of its own, with room for exactly the arguments and no storage when there are none.
[[nodiscard]] Vorlane_Arguments owned_copy(Interpreter& interpreter, std::size_t start) {
    std::span<const Vorlane_Value> slice = stacked_slice(interpreter, start);
    Vorlane_Arguments arguments(interpreter.argument_stack.get_allocator());
    if (!slice.empty()) {
        arguments.reserve(slice.size());
        arguments.assign(slice.begin(), slice.end());
    }
    interpreter.argument_stack.resize(start);
    return arguments;
}

Call_Evaluation call_builtin(Interpreter& interpreter, Builtin_Function function,
                             const AST_Node_Function_Call_Expression& call) {
    auto [start, ok] = stack_arguments(interpreter, call.arguments);
    if (!ok) return {};
    Vorlane_Value value = builtin_function_run(interpreter, function, stacked_slice(interpreter, start));
    interpreter.argument_stack.resize(start);
    return {value, true};
}

// visits(tale): how many times the tale has been started or jumped to, the entry it is in now
// included. Its argument is a tale, which no other call may be given, so it is evaluated here rather
// than as an argument; further arguments are not evaluated.
Call_Evaluation call_visits(Interpreter& interpreter, const AST_Node_Function_Call_Expression& call) {
    Vorlane_Value tale_value;
    if (!call.arguments.empty()) {
        Evaluation evaluation = interpreter_evaluate_expression(interpreter, call.arguments.front());
        if (!evaluation.ok) return {};
        tale_value = evaluation.value;
    }
    auto [tale, ok] = value_check<Vorlane_Tale>(tale_value);
    if (!ok) return {};
    return {static_cast<double>(interpreter_tale_visits(interpreter, text_or_empty(tale.name))), true};
}

// A declared function runs in the host: the call is queued with the bound id and gives 0 at once.
Call_Evaluation call_declared(Interpreter& interpreter, const AST_Node_Function_Call_Expression& call) {
    Vorlane_Value* global = interpreter_find_global(interpreter, call.identifier);
    if (global == nullptr) {
        message_not_defined(call.identifier);
        return {};
    }
    const auto* function = std::get_if<Vorlane_Function>(global);
    if (function == nullptr) {
        message_not_a_function(call.identifier);
        return {};
    }
    const auto* id = std::get_if<std::int64_t>(function);
    if (id != nullptr && *id == vorlane_function_unbound) {
        message_not_bound(call.identifier);
        return {};
    }
    // Copied before the arguments run: an argument cannot change the global, but the copy says so.
    Vorlane_Function bound = *function;
    auto [arguments, ok] = interpreter_evaluate_function_call_arguments(interpreter, call.arguments);
    if (!ok) return {};
    interpreter.function_calls.push_back(Function_Call{bound, std::move(arguments), nullptr});
    return {0.0, true};
}

} // namespace

// A built-in name wins over a global of the same name.
Call_Evaluation interpreter_evaluate_function_call(Interpreter& interpreter,
                                                   const AST_Node_Function_Call_Expression& call) {
    if (const Builtin_Function* builtin = builtin_function_for(interpreter, call.identifier)) {
        if (*builtin == Builtin_Function::Visits) return call_visits(interpreter, call);
        return call_builtin(interpreter, *builtin, call);
    }
    return call_declared(interpreter, call);
}

Arguments_Evaluation
interpreter_evaluate_function_call_arguments(Interpreter& interpreter,
                                             std::span<const AST_Node_Expression> arguments) {
    auto [start, ok] = stack_arguments(interpreter, arguments);
    if (!ok) return {Vorlane_Arguments(interpreter.argument_stack.get_allocator()), false};
    return {owned_copy(interpreter, start), true};
}

void interpreter_function_calls_clear(Interpreter& interpreter) {
    interpreter.function_calls.clear();
}
