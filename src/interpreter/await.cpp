// Level 2: a tale that waits for the game. `await f(args)` queues its call as any call does and stops
// the tale (`locking_statement` 6); the host performs the call, may answer it with a number or a text,
// and advances. `x = await f(args)` then receives the answer, or 0 when the host advanced without one,
// as a call of a host function gives 0 at level 1. A built-in has nothing for the host to answer: it
// runs, the target receives its value at once and the tale goes on.
#include "interpreter/builtins.h"
#include "interpreter/interpreter.h"

#include "interpreter/messages.h"

namespace {

[[nodiscard]] bool has_target(const AST_Node_Statement_Await& statement) {
    return !std::holds_alternative<std::monostate>(statement.target.node);
}

// The place the target names, when it is one an assignment may write: a global or an actor field
// holding a Number or a String. Null, with nothing written, otherwise.
[[nodiscard]] Vorlane_Value* target_place(Interpreter& interpreter,
                                          const AST_Node_Statement_Await& statement) {
    Evaluation target = interpreter_evaluate_expression(interpreter, statement.target);
    if (!target.ok || target.place == nullptr) return nullptr;
    if (value_ffi_type(&target.value) == Vorlane_FFI_Type::Other) return nullptr;
    return target.place;
}

} // namespace

Locking_Outcome interpreter_execute_await_statement(Interpreter& interpreter,
                                                    const AST_Node_Statement_Await& statement) {
    if (statement.call == nullptr) return Locking_Outcome::Fail;
    // An assignment is traced as level-1 assignments are; a bare await, like a bare call, is not.
    if (interpreter.options.trace && has_target(statement)) message_doing_await(statement);
    // The target is checked first, as an assignment evaluates its left side first: a target that
    // cannot be written fails the statement before anything is queued.
    if (has_target(statement) && target_place(interpreter, statement) == nullptr)
        return Locking_Outcome::Fail;
    bool builtin = builtin_function_for(interpreter, statement.call->identifier) != nullptr;
    Call_Evaluation call = interpreter_evaluate_function_call(interpreter, *statement.call);
    if (!call.ok) return Locking_Outcome::Fail;
    if (builtin) {
        if (!has_target(statement)) return Locking_Outcome::Continue;
        Vorlane_Value* place = target_place(interpreter, statement);
        if (place == nullptr) return Locking_Outcome::Fail;
        *place = call.value;
        return Locking_Outcome::Continue;
    }
    if (interpreter.progress == nullptr) return Locking_Outcome::Fail; // an await parses at level 2 only
    interpreter.progress->await_answer = Vorlane_Value{};
    // The call just queued, the last one: the host may take it off the queue before it saves.
    interpreter.progress->awaited_statement = &statement;
    interpreter.progress->awaited_call = interpreter.function_calls.back();
    interpreter.locking_statement = Locking_Statement::Awaiting;
    return Locking_Outcome::Stop;
}

void interpreter_pass_await(Interpreter& interpreter, const AST_Node_Statement_Await& statement) {
    if (interpreter.progress == nullptr) return;
    Vorlane_Value answer = interpreter.progress->await_answer;
    interpreter_forget_await(interpreter);
    if (!has_target(statement)) return;
    // Found again: the answer goes where the target names now.
    Vorlane_Value* place = target_place(interpreter, statement);
    if (place == nullptr) return;
    *place = std::holds_alternative<std::monostate>(answer) ? Vorlane_Value{0.0} : answer;
}

void interpreter_forget_await(Interpreter& interpreter) {
    Tale_Progress* progress = interpreter.progress;
    if (progress == nullptr) return;
    progress->await_answer = Vorlane_Value{};
    progress->awaited_statement = nullptr;
    progress->awaited_call.function = Vorlane_Function{};
    progress->awaited_call.arguments.clear();
}

const Function_Call* interpreter_awaited_call(const Interpreter& interpreter) {
    const AST_Node_Statement_Await* awaited = interpreter_current_await(interpreter);
    if (awaited == nullptr || interpreter.progress == nullptr) return nullptr;
    return interpreter.progress->awaited_statement == awaited ? &interpreter.progress->awaited_call : nullptr;
}

const AST_Node_Statement_Await* interpreter_current_await(const Interpreter& interpreter) {
    if (interpreter.locking_statement != Locking_Statement::Awaiting) return nullptr;
    const AST_Node_Statement_Tale* current = interpreter_current_statement(interpreter);
    return current != nullptr ? std::get_if<AST_Node_Statement_Await>(&current->node) : nullptr;
}

bool interpreter_answer_function_call(Interpreter& interpreter, const Vorlane_Value& value) {
    if (interpreter_current_await(interpreter) == nullptr || interpreter.progress == nullptr) return false;
    if (const char* const* text = std::get_if<const char*>(&value)) {
        // Swept before the earlier answer lets go of its text, as setting a global is.
        interpreter_sweep_texts(interpreter);
        interpreter.progress->await_answer =
            interpreter_intern_text(interpreter, *text != nullptr ? *text : "");
    } else {
        interpreter.progress->await_answer = value;
    }
    return true;
}
