#include "interpreter/interpreter.h"

#include "interpreter/messages.h"
#include "main/arena.h"
#include "main/text.h"

namespace {

constexpr Step_Result step_stopped{true, true};
constexpr Step_Result step_ended{false, true};
constexpr Step_Result step_failed{false, false};

// What running one statement asks the step to do next.
enum class Statement_Outcome : std::int64_t {
    Next = 0,   // move past the statement and go on
    Stop = 1,   // stopped on it: the host answers
    Fail = 2,   // it failed (its message is printed); the step returns at once
    Enter = 3,  // it pushed a scope of its own, which the step runs now
    Jumped = 4, // it replaced every scope by its target tale's
};

[[nodiscard]] Scope& innermost(Interpreter& interpreter) {
    return interpreter.scopes.back();
}

[[nodiscard]] AST_Node_Statement_Tale no_statement() {
    return {};
}

// A condition, or a wait's duration, must be the Number variant.
struct Number_Operand {
    double number = 0;
    bool ok = false;
};

Number_Operand evaluate_number(Interpreter& interpreter, const AST_Node_Expression& expression) {
    Evaluation evaluation = interpreter_evaluate_expression(interpreter, expression);
    if (!evaluation.ok) return {};
    auto [number, ok] = value_check<double>(evaluation.value);
    return {number, ok};
}

// A call statement runs its call and goes on whatever the call gives; an expression statement that is
// not a call has nothing to run.
Statement_Outcome run_call(Interpreter& interpreter, const AST_Node_Function_Call_Expression* call) {
    if (call != nullptr) (void)interpreter_evaluate_function_call(interpreter, *call);
    return Statement_Outcome::Next;
}

Statement_Outcome run_assignment(Interpreter& interpreter, const AST_Node_Assignment_Variable& assignment) {
    bool ok = interpreter_execute_assignment(interpreter, assignment);
    return ok ? Statement_Outcome::Next : Statement_Outcome::Fail;
}

Statement_Outcome run_dialogue(Interpreter& interpreter, const AST_Node_Statement_Tale_Dialogue& dialogue) {
    bool ok = interpreter_execute_tale_dialogue_statement(interpreter, dialogue);
    return ok ? Statement_Outcome::Stop : Statement_Outcome::Fail;
}

Statement_Outcome outcome_of(Locking_Outcome outcome) {
    switch (outcome) {
    case Locking_Outcome::Continue: return Statement_Outcome::Next;
    case Locking_Outcome::Stop: return Statement_Outcome::Stop;
    case Locking_Outcome::Fail: return Statement_Outcome::Fail;
    }
    return Statement_Outcome::Fail;
}

Statement_Outcome run_action(Interpreter& interpreter, const AST_Node_Statement_Tale_Action& action) {
    return outcome_of(interpreter_execute_tale_action_statement(interpreter, action));
}

// if <condition> { <statements> } [else ...]: a true condition opens a scope over the block, a false
// one over the `else` branch when there is one (an `else if` is a list of that one `if`). The opening
// statement is copied into the scope before the push, since the push may move the stack.
Statement_Outcome run_if(Interpreter& interpreter, const AST_Node_Statement_Tale& statement,
                         const AST_Node_Statement_If& conditional) {
    auto [number, ok] = evaluate_number(interpreter, conditional.condition);
    if (!ok) return Statement_Outcome::Fail;
    if (!value_number_is_true(number)) {
        if (conditional.else_kind == AST_Else_Kind::None) return Statement_Outcome::Next;
        interpreter_push_scope(interpreter, statement, conditional.else_statements);
        return Statement_Outcome::Enter;
    }
    interpreter_push_scope(interpreter, statement, conditional.statements);
    return Statement_Outcome::Enter;
}

// if <condition> then <statement>: the one statement runs in a scope of its own.
Statement_Outcome run_if_then(Interpreter& interpreter, const AST_Node_Statement_Tale& statement,
                              const AST_Node_Statement_If_Then& conditional) {
    auto [number, ok] = evaluate_number(interpreter, conditional.condition);
    if (!ok) return Statement_Outcome::Fail;
    if (!value_number_is_true(number)) return Statement_Outcome::Next;
    std::span<const AST_Node_Statement_Tale> one_statement(conditional.statement, 1);
    interpreter_push_scope(interpreter, statement, one_statement);
    return Statement_Outcome::Enter;
}

// A tale the host started while another stood on a dialogue line sits on top of it: the line is the
// current statement of the scope below the tale's. Passing or discarding that scope's statement passes
// the line, which puts back the fields it set (nothing happens for a line that saved none, or whose
// saved fields were already put back).
void restore_line_stood_on(Interpreter& interpreter, const Scope& scope) {
    if (scope.index < 0 || scope.index >= static_cast<std::int64_t>(scope.statements.size())) return;
    const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(
        &scope.statements[static_cast<std::size_t>(scope.index)].node);
    if (dialogue != nullptr) interpreter_restore_saved_fields(interpreter, *dialogue);
}

// The scopes a jump discards end as their last statement would have ended them: innermost first, each
// option scope puts back the fields its dialogue line set, and so does a line an outer tale stood on,
// so no temporary value outlives its line.
void restore_discarded_option_scopes(Interpreter& interpreter) {
    for (auto scope = interpreter.scopes.rbegin(); scope != interpreter.scopes.rend(); ++scope) {
        if (scope != interpreter.scopes.rbegin()) restore_line_stood_on(interpreter, *scope);
        const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&scope->statement.node);
        if (dialogue != nullptr) interpreter_restore_saved_fields(interpreter, *dialogue);
    }
}

// jump <label>: every scope is discarded and the target tale starts in their place. Nothing that
// enclosed the jump runs again.
Statement_Outcome run_jump(Interpreter& interpreter, const AST_Node_Statement_Command_Jump& jump) {
    Vorlane_Value* target = interpreter_find_global(interpreter, jump.label);
    if (target == nullptr) {
        message_not_declared(jump.label);
        return Statement_Outcome::Fail;
    }
    restore_discarded_option_scopes(interpreter);
    interpreter.scopes.clear();
    auto [tale, ok] = value_check<Vorlane_Tale>(*target);
    if (!ok) return Statement_Outcome::Fail;
    interpreter_count_visit(interpreter, tale);
    interpreter_push_scope(interpreter, no_statement(), tale.statements);
    return Statement_Outcome::Jumped;
}

Statement_Outcome run_await(Interpreter& interpreter, const AST_Node_Statement_Await& statement) {
    return outcome_of(interpreter_execute_await_statement(interpreter, statement));
}

Statement_Outcome run_join(Interpreter& interpreter) {
    interpreter.locking_statement = Locking_Statement::Join;
    return Statement_Outcome::Stop;
}

// wait <duration>: stored whatever its sign; only a positive duration stops the tale.
Statement_Outcome run_wait(Interpreter& interpreter, const AST_Node_Statement_Command_Wait& wait) {
    auto [duration, ok] = evaluate_number(interpreter, wait.duration);
    if (!ok) return Statement_Outcome::Fail;
    interpreter.wait_duration = duration;
    if (!(duration > 0)) return Statement_Outcome::Next;
    interpreter.locking_statement = Locking_Statement::Wait;
    return Statement_Outcome::Stop;
}

template <typename T>
constexpr std::size_t statement_kind = variant_index_of<AST_Node_Statement_Tale_Variant, T>();

Statement_Outcome run_statement(Interpreter& interpreter, const AST_Node_Statement_Tale& statement) {
    using Call = const AST_Node_Function_Call_Expression*;
    static_assert(std::variant_size_v<AST_Node_Statement_Tale_Variant> == 11,
                  "a kind of statement has no case");
    const auto& node = statement.node;
    switch (node.index()) {
    case statement_kind<std::monostate>: return Statement_Outcome::Next;
    case statement_kind<Call>: return run_call(interpreter, *std::get_if<Call>(&node));
    case statement_kind<AST_Node_Assignment_Variable>:
        return run_assignment(interpreter, *std::get_if<AST_Node_Assignment_Variable>(&node));
    case statement_kind<AST_Node_Statement_Tale_Dialogue>:
        return run_dialogue(interpreter, *std::get_if<AST_Node_Statement_Tale_Dialogue>(&node));
    case statement_kind<const AST_Node_Statement_Tale_Action*>:
        return run_action(interpreter, **std::get_if<const AST_Node_Statement_Tale_Action*>(&node));
    case statement_kind<AST_Node_Statement_If>:
        return run_if(interpreter, statement, *std::get_if<AST_Node_Statement_If>(&node));
    case statement_kind<AST_Node_Statement_If_Then>:
        return run_if_then(interpreter, statement, *std::get_if<AST_Node_Statement_If_Then>(&node));
    case statement_kind<AST_Node_Statement_Command_Jump>:
        return run_jump(interpreter, *std::get_if<AST_Node_Statement_Command_Jump>(&node));
    case statement_kind<AST_Node_Statement_Command_Join>: return run_join(interpreter);
    case statement_kind<AST_Node_Statement_Command_Wait>:
        return run_wait(interpreter, *std::get_if<AST_Node_Statement_Command_Wait>(&node));
    case statement_kind<AST_Node_Statement_Await>:
        return run_await(interpreter, *std::get_if<AST_Node_Statement_Await>(&node));
    }
    return Statement_Outcome::Fail;
}

[[nodiscard]] bool is_dialogue(const AST_Node_Statement_Tale& statement) {
    return std::holds_alternative<AST_Node_Statement_Tale_Dialogue>(statement.node);
}

// The name of the tale whose statements the innermost tale scope runs, found among the declarations
// (a global that named it may hold something else by now).
[[nodiscard]] const char* running_tale_name(const Interpreter& interpreter) {
    for (auto scope = interpreter.scopes.rbegin(); scope != interpreter.scopes.rend(); ++scope) {
        if (scope->statement.node.index() != 0) continue;
        for (const AST_Node_Declaration& declaration : arena_array_view(interpreter.parser->declarations)) {
            const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
            if (tale != nullptr && tale->statements.data() == scope->statements.data() &&
                tale->statements.size() == scope->statements.size()) {
                return tale->identifier;
            }
        }
        break;
    }
    return "";
}

// The step has run as many statements as one step may: it hands control back with nothing to wait
// on, standing just before the statement it has not run, which the next advance runs.
Step_Result end_step_at_bound(Interpreter& interpreter) {
    innermost(interpreter).index -= 1;
    interpreter.locking_statement = Locking_Statement::None;
    message_statement_bound(running_tale_name(interpreter), interpreter.options.maximum_statements_per_step);
    return step_stopped;
}

} // namespace

void interpreter_begin_step(Interpreter& interpreter) {
    auto bound = static_cast<std::uint64_t>(interpreter.options.maximum_statements_per_step);
    interpreter.statements_left = bound == 0 ? UINT64_MAX : bound;
}

void interpreter_push_scope(Interpreter& interpreter, const AST_Node_Statement_Tale& statement,
                            std::span<const AST_Node_Statement_Tale> statements) {
    interpreter.scopes.push_back(Scope{statement, statements, 0});
}

void interpreter_pop_scope(Interpreter& interpreter) {
    AST_Node_Statement_Tale opener = innermost(interpreter).statement;
    interpreter.scopes.pop_back();
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&opener.node)) {
        interpreter_restore_saved_fields(interpreter, *dialogue);
    }
    if (interpreter.scopes.empty()) interpreter.status = Interpreter_Status::Ended;
}

// Runs the innermost scope from its current statement until a statement stops or fails, or the scope
// ends. A block that a statement opens is run by the same loop, one level deeper: when it ends, its
// opener is passed and the enclosing scope goes on. A jump starts its target on this same loop with
// nothing enclosing it, so a tale that jumps to itself runs in constant stack however often it does.
Step_Result interpreter_execute_scope(Interpreter& interpreter) {
    if (interpreter.scopes.empty()) return step_ended;
    std::int64_t depth = 0; // blocks opened inside this step and still running
    while (true) {
        Scope& scope = innermost(interpreter);
        if (scope.index >= static_cast<std::int64_t>(scope.statements.size())) {
            interpreter_pop_scope(interpreter);
            if (depth == 0 || interpreter.scopes.empty()) return step_ended;
            depth -= 1;
            innermost(interpreter).index += 1;
            continue;
        }
        if (interpreter.statements_left == 0) return end_step_at_bound(interpreter);
        interpreter.statements_left -= 1;
        const AST_Node_Statement_Tale& statement = scope.statements[static_cast<std::size_t>(scope.index)];
        switch (run_statement(interpreter, statement)) {
        case Statement_Outcome::Next: innermost(interpreter).index += 1; break;
        case Statement_Outcome::Stop: return step_stopped;
        case Statement_Outcome::Fail: return step_failed;
        case Statement_Outcome::Enter: depth += 1; break;
        case Statement_Outcome::Jumped: depth = 0; break;
        }
    }
}

// Moves past the statement the tale stands on and runs on to the next stop or the end. A failed
// statement does not end the advance: the tale goes on after it. A dialogue line is passed as a line
// (its trace, its fields put back) only when the tale stopped on it: a line whose actor could not be
// found failed instead of stopping, showed nothing and saved nothing.
void interpreter_advance(Interpreter& interpreter) {
    interpreter_begin_step(interpreter);
    bool on_dialogue = interpreter.locking_statement == Locking_Statement::Dialogue;
    const AST_Node_Statement_Await* awaited = interpreter_current_await(interpreter);
    interpreter.locking_statement = Locking_Statement::None;
    if (awaited != nullptr) interpreter_pass_await(interpreter, *awaited);
    interpreter_forget_await(interpreter);
    if (interpreter.scopes.empty()) return;
    const AST_Node_Statement_Tale* current = interpreter_current_statement(interpreter);
    // A line the tale stands on has no option scope open (that scope would be the innermost), so the
    // advance passes it whatever option was chosen before: an advance given instead of a choice still
    // puts back the fields the line set.
    if (on_dialogue && current != nullptr && is_dialogue(*current)) {
        const auto& dialogue = *std::get_if<AST_Node_Statement_Tale_Dialogue>(&current->node);
        if (interpreter.options.trace) message_dialogue_popping(script_text_view(dialogue.line));
        interpreter_restore_saved_fields(interpreter, dialogue);
    }
    interpreter_advance_loop(interpreter);
}

void interpreter_advance_loop(Interpreter& interpreter) {
    while (!interpreter.scopes.empty()) {
        Scope& scope = innermost(interpreter);
        scope.index += 1;
        if (scope.index < static_cast<std::int64_t>(scope.statements.size())) {
            if (interpreter_execute_scope(interpreter).stopped) return;
        } else {
            interpreter_pop_scope(interpreter);
        }
        // A scope ended or a statement failed. The statement the next round passes is the failed one,
        // the one that opened the ended scope, or a line the tale stood on when the host started
        // another tale on top of it, whose fields are put back.
        if (!interpreter.scopes.empty()) restore_line_stood_on(interpreter, innermost(interpreter));
    }
}

const char* interpreter_start_tale(Interpreter& interpreter, const char* name) {
    Vorlane_Value* global = interpreter_find_global(interpreter, name);
    if (global == nullptr) return message_tale_not_declared(name);
    const auto* tale = std::get_if<Vorlane_Tale>(global);
    if (tale == nullptr) return message_not_a_tale(name);
    interpreter.status = Interpreter_Status::Running;
    interpreter_begin_step(interpreter);
    // A tale started above an await the tale stands on hands that await what the host answered so far
    // (0 without an answer), as an advance would: the tale below will pass it without a stop of its
    // own, and the answer goes to no other await.
    if (const AST_Node_Statement_Await* awaited = interpreter_current_await(interpreter))
        interpreter_pass_await(interpreter, *awaited);
    interpreter_forget_await(interpreter);
    interpreter_count_visit(interpreter, *tale);
    interpreter_push_scope(interpreter, no_statement(), tale->statements);
    (void)interpreter_execute_scope(interpreter);
    return "";
}

bool interpreter_is_level_2(const Interpreter& interpreter) {
    return interpreter.parser != nullptr && parser_level(*interpreter.parser) >= 2;
}

// A level-1 run keeps no count, so it does exactly what it always did.
void interpreter_count_visit(Interpreter& interpreter, const Vorlane_Tale& tale) {
    if (interpreter.progress == nullptr) return;
    interpreter.progress->tale_visits[text_or_empty(tale.name)] += 1;
}

std::int64_t interpreter_tale_visits(const Interpreter& interpreter, std::string_view tale) {
    if (interpreter.progress == nullptr) return 0;
    auto found = interpreter.progress->tale_visits.find(tale);
    return found != interpreter.progress->tale_visits.end() ? found->second : 0;
}
