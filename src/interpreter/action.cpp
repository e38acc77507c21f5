// Actor actions as the tale engine meets them. The library performs none: an action without a positive
// duration joins the host's call queue at once, one with a positive duration is performed while the
// tale waits, or in the background when written `async`.
#include "interpreter/interpreter.h"

#include "interpreter/messages.h"

namespace {

struct Duration {
    double duration = 0;
    bool ok = false;
};

[[nodiscard]] Duration evaluate_duration(Interpreter& interpreter, const AST_Node_Expression& expression) {
    Evaluation evaluation = interpreter_evaluate_expression(interpreter, expression);
    if (!evaluation.ok) return {};
    auto [duration, ok] = value_check<double>(evaluation.value);
    return {duration, ok};
}

Locking_Outcome queue_instant(Interpreter& interpreter, Vorlane_Actor* actor, const char* name,
                              Vorlane_Arguments arguments) {
    Vorlane_Function function{std::in_place_index<2>, name};
    interpreter.function_calls.push_back(Function_Call{function, std::move(arguments), actor});
    return Locking_Outcome::Continue;
}

} // namespace

// <actor>: <action>(<arguments>) [for <duration> [async]]. The actor is found first, then the
// arguments and the duration are evaluated in that order; a failure at any point queues nothing.
Locking_Outcome interpreter_execute_tale_action_statement(Interpreter& interpreter,
                                                          const AST_Node_Statement_Tale_Action& action) {
    Vorlane_Actor* actor = interpreter_statement_actor(interpreter, action.actor.identifier);
    if (actor == nullptr) return Locking_Outcome::Fail;
    auto [arguments, arguments_ok] =
        interpreter_evaluate_function_call_arguments(interpreter, action.function.arguments);
    if (!arguments_ok) return Locking_Outcome::Fail;
    const char* name = action.function.identifier;
    if (std::holds_alternative<std::monostate>(action.duration.node)) {
        return queue_instant(interpreter, actor, name, std::move(arguments));
    }
    auto [duration, duration_ok] = evaluate_duration(interpreter, action.duration);
    if (!duration_ok) return Locking_Outcome::Fail;
    // Zero, a negative duration and NaN are no time to wait for.
    if (!(duration > 0)) return queue_instant(interpreter, actor, name, std::move(arguments));
    Action_Call call{actor, name, std::move(arguments), duration};
    if (action.async.has_value()) {
        interpreter.asynchronous_action_calls.push_back(std::move(call));
        return Locking_Outcome::Continue;
    }
    // Moved in, so the previous action's argument storage goes back to the heap.
    interpreter.synchronous_action_call = std::move(call);
    interpreter.locking_statement = Locking_Statement::Synchronous_Action;
    return Locking_Outcome::Stop;
}

// The last entry takes the deleted one's place, so the order of the others is not kept. The entry
// moved over is given back, and with it the deleted entry's argument storage.
void interpreter_asynchronous_action_calls_delete(Interpreter& interpreter, std::int64_t index) {
    std::pmr::vector<Action_Call>& calls = interpreter.asynchronous_action_calls;
    if (index < 0 || index >= static_cast<std::int64_t>(calls.size())) return;
    auto position = static_cast<std::size_t>(index);
    if (position + 1 != calls.size()) calls[position] = std::move(calls.back());
    calls.pop_back();
}

void interpreter_asynchronous_action_calls_clear(Interpreter& interpreter) {
    interpreter.asynchronous_action_calls.clear();
}
