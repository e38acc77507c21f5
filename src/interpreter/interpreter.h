#pragma once

#include "interpreter/value.h"
#include "main/context.h"
#include "main/options.h"
#include "parser/parser.h"

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// ---- The interpreter record ----

// Texts looked up by their content without building a string for the look-up.
struct Interned_Text_Hash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};
using Interned_Texts = std::pmr::unordered_set<std::pmr::string, Interned_Text_Hash, std::equal_to<>>;

// The stable id of each dialogue line and option, by the address of its node in the syntax tree, and
// the script's string table as CSV; built on first request, once per parsed script.
struct Line_Table {
    std::pmr::unordered_map<const void*, const char*> ids;
    std::pmr::string csv;
};

using Global_Symbols = std::pmr::unordered_map<std::string_view, Vorlane_Value>;

// One statement list being run. `statement` opened the scope: no value for a tale's own scope, the if
// or if-then statement for an if scope, the dialogue statement for the body of a chosen option.
struct Scope {
    AST_Node_Statement_Tale statement;
    std::span<const AST_Node_Statement_Tale> statements; // into the syntax tree, never copied
    // The statement being run. A step that used up its statement budget leaves the innermost scope
    // one before the statement it runs next, -1 when that is the first, so an advance goes on there.
    std::int64_t index = 0;
};

// A call the host has to perform: a bound host function (integer id, no actor) or an instant action
// (its name, the acting actor).
struct Function_Call {
    Vorlane_Function function;
    Vorlane_Arguments arguments;
    Vorlane_Actor* actor = nullptr;
};

// An action with a positive duration, performed by the host while the tale waits or in the background.
struct Action_Call {
    Vorlane_Actor* actor = nullptr;
    const char* action = nullptr;
    Vorlane_Arguments arguments;
    double duration = 0;
};

// The actor fields one dialogue line overrode, as they were before it. `items` is the line's list of
// temporary values: it lives in the syntax tree, so it names the line even where the line's statement
// was copied (an option scope holds a copy), and a restore takes back only the map its own line saved.
struct Saved_Fields {
    const AST_Node_Actor_Assignment_List_Value* items = nullptr;
    Vorlane_Field_Map fields;
};

// What a run of a level-2 script keeps beside the rest of the record. It is made only for a level-2
// script, so a level-1 interpreter is no larger for it.
struct Tale_Progress {
    // How many times each tale has been started or jumped to, by the tale's name (a tale declared
    // twice is played as its first declaration, so the name names one tale).
    std::pmr::unordered_map<std::string_view, std::int64_t> tale_visits;
    // The once-only options chosen so far, by their node in the syntax tree: an option is taken at
    // its line, the one dialogue statement it belongs to, however often the tale runs through it.
    std::pmr::unordered_set<const AST_Node_Statement_Tale_Dialogue_Option*> once_taken;
    // The host's answer to the call the tale awaits (an interned text for a String); nothing until it
    // answers, and nothing again once the advance has handed it to the script.
    Vorlane_Value await_answer{};
    // The call the tale awaits as the await queued it, and that await (null when the tale awaits
    // none): a save records the call, so that a load queues it again for a host that had already
    // taken it off the queue when it saved.
    const AST_Node_Statement_Await* awaited_statement = nullptr;
    Function_Call awaited_call;
    // For each line whose text or options' texts hold placeholders, the texts built when the tale last
    // reached it, the line's first, then its options'. Reaching the line again replaces them, so a
    // game that shows a changing value for ever keeps one set of texts per such line.
    std::pmr::unordered_map<const AST_Node_Statement_Tale_Dialogue*, std::pmr::vector<std::pmr::string>>
        built_dialogues;
};

// What the tale is stopped on, as the host reads it.
enum class Locking_Statement : std::int64_t {
    None = 0,
    Dialogue = 1,
    Join = 2,
    Wait = 3,
    Synchronous_Action = 4,
    // Level 2: an `await` statement queued its call and waits for the host's answer.
    Awaiting = 6,
};

enum class Interpreter_Status : std::int64_t {
    Running = 0,
    Ended = 1,
};

// One global as every interpreter made from the script finds it. A tale or an enumeration is the same
// for all of them and is held here; every other global (variables, functions, actors) has a slot of
// its own in each interpreter.
struct Script_Global {
    const char* name = nullptr; // a NUL-terminated token text
    Vorlane_Value value;        // the tale or enumeration; nothing for a global with a slot
    std::int64_t slot = -1;     // into `Interpreter::global_values`; -1 when `value` holds it
    std::size_t declared = 0;   // how many globals the declarations made before this one
};

// An entry of the globals' look-up index: a global's name, its number in `Script_Global`s and its slot
// (-1: none), so that a look-up of a variable, function or actor reads nothing else of the share.
struct Global_Index_Entry {
    const char* name = nullptr; // null: a free entry
    std::uint32_t number = 0;
    std::int32_t slot = -1;
};

struct Script_Globals {
    // In the walking order the declarations' table gave them: the order of the global snapshot.
    std::pmr::vector<Script_Global> globals;
    // Each global's number, in the order the declarations made them.
    std::pmr::vector<std::size_t> declaration_order;
    // Open-addressed over the names (a power of two in size, at most three quarters full): a name is
    // found with one short hash and a probe or two.
    std::pmr::vector<Global_Index_Entry> index;
    std::size_t slots = 0;
    // The line ids and the string table, built on the first request of any interpreter.
    mutable const Line_Table* line_table = nullptr;
};

struct Declared_Global {
    std::string_view name;
    Vorlane_Value value;
};

struct Interpreter {
    // The heap the record was made from, and its handle.
    std::pmr::memory_resource* memory = &context_heap();
    double handle = 0;
    // The actors and enumerations the declarations made (on `memory`), released with the interpreter.
    std::pmr::vector<Vorlane_Actor*> actors{&context_heap()};
    std::pmr::vector<Vorlane_Enum_Field_Map*> enumerations{&context_heap()};
    // The saved field maps come and go with every dialogue line that sets fields; a pool keeps the
    // blocks they give back, so a tale that runs such lines for ever takes nothing more from the heap.
    std::pmr::unsynchronized_pool_resource saved_fields_memory{&context_heap()};
    // The first interpreter made from a parser declares into this table; once the declarations have
    // run, the set of names never changes and the parser keeps what only the script decides of them
    // (`script_globals`, shared by every interpreter made from it), the table left empty.
    Global_Symbols global_symbols;
    std::pmr::vector<const char*> declaration_names{&context_heap()}; // the table's names, in declaring order
    const Script_Globals* script_globals = nullptr;
    // The values of the globals with a slot; and a tale or enumeration the host bound a function to,
    // by its number (the nodes never move, so a pointer to a value stays valid).
    std::pmr::vector<Vorlane_Value> global_values{&context_heap()};
    std::pmr::unordered_map<std::size_t, Vorlane_Value> rebound_globals{&context_heap()};
    // How many of the script's globals the declarations have made so far; a later one is not found.
    std::size_t globals_declared = 0;
    // Fields saved while dialogue lines override them, innermost line last.
    std::pmr::vector<Saved_Fields> saved_fields{&saved_fields_memory};
    std::pmr::vector<Scope> scopes; // innermost last; empty when no tale runs
    // How many globals the host's snapshot of the names holds: none until it asks for their number.
    // The names never change once declared, so the snapshot reads them from the parser's share.
    std::size_t global_keys = 0;
    std::pmr::vector<const char*> dialogue_actor_keys; // snapshot of the dialogue actor's field names
    std::pmr::vector<Function_Call> function_calls;    // oldest first; emptied by the host
    std::pmr::vector<Action_Call> asynchronous_action_calls;
    Action_Call synchronous_action_call;
    Locking_Statement locking_statement = Locking_Statement::None;
    Interpreter_Status status = Interpreter_Status::Running;
    const Parser* parser = nullptr;
    Interpreter_Options options;
    double wait_duration = 0;
    std::int64_t chosen_option = 0;
    // Level 2 only (null for a level-1 script): visits, once-only options taken, the host's answer,
    // the texts built for lines.
    Tale_Progress* progress = nullptr;
    // Statements the running step may still execute before it hands control back to the host; set by
    // each start, advance and choice from `options.maximum_statements_per_step`.
    std::uint64_t statements_left = 0;

    // Working storage, reused from call to call: the arguments of the calls being evaluated. A built-in
    // borrows its slice; a queued call copies its slice into a sequence of its own.
    std::pmr::vector<Vorlane_Value> argument_stack;

    // Texts the host set and texts a loaded state carried, one copy of each; the set's
    // nodes never move, so a String value may point into them. A text nothing holds any more is let go
    // by a sweep (interpreter_sweep_texts) once the set has doubled since the last one.
    Interned_Texts interned_texts{&context_heap()};
    std::size_t interned_after_sweep = 0;
    // The globals that held neither a Number nor a String when the declarations had run (actors,
    // enumerations, tales, functions and variables holding one of them), as they were then, sorted by
    // name: where a loaded state finds the actors, enumerations and tales, and what each global may hold.
    // Those with a slot are kept at creation; the tales and enumerations, the same in every
    // interpreter on the script, join them on the first save or load (interpreter_complete_declared_globals).
    std::pmr::vector<Declared_Global> declared_globals{&context_heap()};
    bool declared_globals_complete = false;
    std::pmr::string saved_state{&context_heap()}; // the text of the last save
    std::uint64_t script_fingerprint = 0;          // of the script text, once a save or load needed it

    // A host reads the speaking actor's fields every frame, so the last look-up is kept: the line, its
    // speaker's global, and the field found. Globals and fields are never removed and actors live as
    // long as the interpreter, so the entries stay where they are; the speaker is read from its global at
    // every call, so an assignment since is seen.
    struct Dialogue_Field_Cache {
        const AST_Node_Statement_Tale_Dialogue* dialogue = nullptr;
        Vorlane_Value* speaker = nullptr;
        const Vorlane_Actor* actor = nullptr;
        std::string_view field_name;
        const Vorlane_Value* field = nullptr;
    } dialogue_field_cache{};
};

// ---- Creation and global declarations ----

// Reads the options and executes every stored declaration in source order; null when the option text
// cannot be read (the reason is printed).
[[nodiscard]] Interpreter* interpreter_create(const Parser& parser, const char* options_text);
// Gives back everything the interpreter holds, the record included; `vorlane_free` ends every
// interpreter this way.
void interpreter_destroy(Interpreter* interpreter);
// Destroys every interpreter that has a handle.
void interpreter_destroy_all();
void interpreter_execute_global_statement(Interpreter& interpreter, const AST_Node_Declaration& declaration);

// The global of that name, found by one look-up; null when there is none.
[[nodiscard]] Vorlane_Value* interpreter_find_global(Interpreter& interpreter, std::string_view name);
// The same for a NUL-terminated name, measured while it is hashed.
[[nodiscard]] Vorlane_Value* interpreter_find_global(Interpreter& interpreter, const char* name);
// The same, for a global the caller may give a value of any kind (a tale or an enumeration gets a
// value of this interpreter's own).
[[nodiscard]] Vorlane_Value* interpreter_find_global_for_writing(Interpreter& interpreter,
                                                                 std::string_view name);
// Writes `value` where `place` (a global or an actor field the interpreter found) is; a tale or an
// enumeration of the parser's share is left as it is when the value is the one it holds, and gets a
// value of this interpreter's own otherwise.
void interpreter_store_value(Interpreter& interpreter, Vorlane_Value* place, const Vorlane_Value& value);
// Once the declarations have run: shares what only the script decides of the globals through the
// parser (the first interpreter builds it) and keeps this interpreter's values in its slots.
void interpreter_share_globals(Interpreter& interpreter);
// Adds the script's tales and enumerations to `declared_globals`, once; a save and a load read it whole.
void interpreter_complete_declared_globals(Interpreter& interpreter);
// How many globals the interpreter has, and each of them in the snapshot's order.
[[nodiscard]] std::size_t interpreter_global_count(const Interpreter& interpreter);
template <typename Visit> void interpreter_each_global(Interpreter& interpreter, Visit visit);

// ---- Expressions ----

// A value with the slot it lives in (a global or an actor field), where it has one.
struct Evaluation {
    Vorlane_Value value;
    Vorlane_Value* place = nullptr;
    bool ok = false;
};

// Each prints its own failure line; callers only see the flag.
[[nodiscard]] Evaluation interpreter_evaluate_expression(Interpreter& interpreter,
                                                         const AST_Node_Expression& expression);
[[nodiscard]] Evaluation interpreter_evaluate_binary_expression(Interpreter& interpreter,
                                                                const AST_Node_Binary_Expression& binary);
// Prints the "Doing: " trace line first.
[[nodiscard]] bool interpreter_execute_assignment(Interpreter& interpreter,
                                                  const AST_Node_Assignment_Variable& assignment);

// ---- Calls ----

struct Call_Evaluation {
    Vorlane_Value value;
    bool ok = false;
};

// Built-ins first, then declared functions, whose calls are queued for the host and give 0.
[[nodiscard]] Call_Evaluation
interpreter_evaluate_function_call(Interpreter& interpreter, const AST_Node_Function_Call_Expression& call);

struct Arguments_Evaluation {
    Vorlane_Arguments arguments;
    bool ok = false;
};

// The arguments, left to right, as a sequence of their own sized for them (no storage when there are
// none); every element is a Number or a String.
[[nodiscard]] Arguments_Evaluation
interpreter_evaluate_function_call_arguments(Interpreter& interpreter,
                                             std::span<const AST_Node_Expression> arguments);

// Empties the queue and releases the argument storage of its records.
void interpreter_function_calls_clear(Interpreter& interpreter);

// Removes the background action at `index` (nothing outside the list), releasing its argument
// storage; the last entry takes its place.
void interpreter_asynchronous_action_calls_delete(Interpreter& interpreter, std::int64_t index);
// Empties the background actions and releases their argument storage.
void interpreter_asynchronous_action_calls_clear(Interpreter& interpreter);

// ---- The tale engine ----

// What a step ended with: stopped on a statement that needs the host, the innermost scope ended
// (not stopped, ok), or a statement failed (not stopped, not ok; its message is printed).
struct Step_Result {
    bool stopped = false;
    bool ok = true;
};

// Gives the step a start, an advance or a choice begins its full statement budget.
void interpreter_begin_step(Interpreter& interpreter);
// Empty on success, otherwise the message (kept once per text until `vorlane_free`).
[[nodiscard]] const char* interpreter_start_tale(Interpreter& interpreter, const char* name);
void interpreter_push_scope(Interpreter& interpreter, const AST_Node_Statement_Tale& statement,
                            std::span<const AST_Node_Statement_Tale> statements);
Step_Result interpreter_execute_scope(Interpreter& interpreter);
void interpreter_pop_scope(Interpreter& interpreter);
void interpreter_advance(Interpreter& interpreter);
// The loop of an advance: moves past the current statement and runs on to the next stop or the end.
void interpreter_advance_loop(Interpreter& interpreter);

// The statement the innermost scope stands on; null when no tale runs.
[[nodiscard]] inline const AST_Node_Statement_Tale*
interpreter_current_statement(const Interpreter& interpreter) {
    if (interpreter.scopes.empty()) return nullptr;
    const Scope& scope = interpreter.scopes.back();
    if (scope.index < 0 || scope.index >= static_cast<std::int64_t>(scope.statements.size())) return nullptr;
    return &scope.statements[static_cast<std::size_t>(scope.index)];
}

// ---- Dialogue and action statements, as the engine calls them ----

// The actor a dialogue line or an action names, or null with the reason printed ("<name> was not
// declared." or the value type check).
[[nodiscard]] Vorlane_Actor* interpreter_statement_actor(Interpreter& interpreter, const char* name);

// Stops the step on the line (`locking_statement` 1) after applying its temporary field values and
// building its texts; false, with the reason printed and nothing changed, when its actor is not
// declared or is not an actor, or a placeholder of its texts fails to evaluate.
[[nodiscard]] bool
interpreter_execute_tale_dialogue_statement(Interpreter& interpreter,
                                            const AST_Node_Statement_Tale_Dialogue& dialogue);
// Level 2: builds the texts of `dialogue` and its options from their placeholders, as the line shows
// them now (nothing to do for a line without placeholders); false when a placeholder failed to
// evaluate, its message printed, the texts built before left as they were.
[[nodiscard]] bool interpreter_build_dialogue_texts(Interpreter& interpreter,
                                                    const AST_Node_Statement_Tale_Dialogue& dialogue);
// The text the host sees of `dialogue` and of its option `option` (-1: the line itself): the one built
// when the tale reached it, or the text as written.
[[nodiscard]] const char* interpreter_dialogue_text(const Interpreter& interpreter,
                                                    const AST_Node_Statement_Tale_Dialogue& dialogue,
                                                    std::int64_t option);
// Puts back the actor fields one dialogue line saved; nothing happens when the line has no items in
// its braces or saved nothing.
void interpreter_restore_saved_fields(Interpreter& interpreter,
                                      const AST_Node_Statement_Tale_Dialogue& dialogue);
// The host's answer to a line with options: an option with statements runs them in a scope of their
// own, one without is an advance. Either way the tale runs on to its next stop or its end.
void interpreter_choose_dialogue_option(Interpreter& interpreter, std::int64_t index);

// What the step does after a statement that may stop it (an action, an await).
enum class Locking_Outcome : std::int64_t {
    Continue = 0, // the step goes on with the next statement
    Stop = 1,     // the step stops (`locking_statement` is set)
    Fail = 2,     // the statement failed; its message is printed
};
// An action stops the step when it is synchronous (`locking_statement` 4).
[[nodiscard]] Locking_Outcome
interpreter_execute_tale_action_statement(Interpreter& interpreter,
                                          const AST_Node_Statement_Tale_Action& action);

// ---- Host interface ----

// Takes the snapshot of the global names (the parser's walking order); returns its length.
std::int64_t interpreter_snapshot_global_keys(Interpreter& interpreter);
// The name at `index` of the snapshot; null outside it.
[[nodiscard]] const char* interpreter_global_key(const Interpreter& interpreter, double index);
// The global whose name is at `index` of the snapshot, as `interpreter_find_global` finds it by that
// name, without the look-up; null outside the snapshot.
[[nodiscard]] const Vorlane_Value* interpreter_global_key_value(Interpreter& interpreter, double index);
// Empty on success, otherwise the message (kept once per text until `vorlane_free`); a failure
// changes nothing.
[[nodiscard]] const char* interpreter_bind_function(Interpreter& interpreter, const char* name, double id);
[[nodiscard]] const char* interpreter_bind_actor(Interpreter& interpreter, const char* name, double id);

// The dialogue statement the tale stands on; null when the current statement is something else.
[[nodiscard]] const AST_Node_Statement_Tale_Dialogue*
interpreter_current_dialogue(const Interpreter& interpreter);
// The actor speaking the current dialogue; null without a current dialogue or when its name does not
// denote an actor.
[[nodiscard]] Vorlane_Actor* interpreter_dialogue_actor(Interpreter& interpreter);
// The current dialogue actor's field `name`; null without a dialogue actor or such a field.
[[nodiscard]] const Vorlane_Value* interpreter_dialogue_actor_field(Interpreter& interpreter,
                                                                    const char* name);
// Rebuilds `dialogue_actor_keys` from the dialogue actor's field table; returns its length (0, with the
// snapshot empty, when there is no dialogue actor).
std::int64_t interpreter_snapshot_dialogue_actor_keys(Interpreter& interpreter);

// ---- Globals by name, availability, line ids, saved state ----

// The interpreter's one NUL-terminated copy of `text`.
[[nodiscard]] const char* interpreter_intern_text(Interpreter& interpreter, std::string_view text);
// Lets go of the interned texts that no value, field name or queued call holds, once the set
// has doubled since the last sweep. Run only between steps, when no evaluation holds a text.
void interpreter_sweep_texts(Interpreter& interpreter);
// Empty on success, otherwise the message (kept once per text until `vorlane_free`). Refused, changing
// nothing, for a name that is not declared or a global that holds neither a Number nor a String, as an
// assignment is. A String is interned, after a sweep of the texts nothing holds.
[[nodiscard]] const char* interpreter_set_global(Interpreter& interpreter, const char* name,
                                                 const Vorlane_Value& value);

// 1 when the condition is absent or true, 0 when false, -1 when its evaluation fails (its message is
// printed). Evaluating may queue host calls, as any expression does.
[[nodiscard]] std::int64_t interpreter_condition_availability(Interpreter& interpreter,
                                                              const AST_Node_Expression& condition);

// The table of line ids, built on first use.
[[nodiscard]] const Line_Table& interpreter_line_table(Interpreter& interpreter);
// The stable ids of every statement of one tale (of any kind: lines, actions, waits, joins, ...) and of
// every option, by node: a line's and an option's own node, the statement of any other kind. A line's
// and an option's id is the one the string table gives it.
using Statement_Ids = std::pmr::unordered_map<const void*, std::pmr::string>;
void interpreter_tale_statement_ids(std::string_view tale,
                                    std::span<const AST_Node_Statement_Tale> statements, Statement_Ids& ids);
// The id of `statement` among `ids` ("" when it has none).
[[nodiscard]] inline std::string_view interpreter_statement_id(const Statement_Ids& ids,
                                                               const AST_Node_Statement_Tale& statement) {
    const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node);
    auto found = ids.find(dialogue != nullptr ? static_cast<const void*>(dialogue) : &statement);
    return found != ids.end() ? std::string_view(found->second) : std::string_view();
}

// The whole run-time state as JSON (held in `saved_state` until the next save).
[[nodiscard]] const char* interpreter_save_state(Interpreter& interpreter);
// Empty on success, otherwise the message (kept once per text until `vorlane_free`); a failure
// changes nothing.
// A state saved from an edited version of the script loads when its places are still there (see
// state_migrate.cpp); under `Restart_Tale` a tale whose place is gone starts again from the top, and
// the text returned then tells of it without the refusal's opening.
enum class State_Load_Policy : std::int64_t {
    Strict = 0,
    Restart_Tale = 1,
};
[[nodiscard]] const char* interpreter_load_state(Interpreter& interpreter, const char* text,
                                                 State_Load_Policy policy = State_Load_Policy::Strict);

// ---- Globals, walked ----

[[nodiscard]] Vorlane_Value& interpreter_global_value(Interpreter& interpreter, std::size_t number);

// `visit(name, value)` for every global: a std::string_view over a NUL-terminated name, and its value.
template <typename Visit> void interpreter_each_global(Interpreter& interpreter, Visit visit) {
    if (interpreter.script_globals == nullptr) {
        for (auto& [name, value] : interpreter.global_symbols)
            visit(name, value);
        return;
    }
    const std::pmr::vector<Script_Global>& globals = interpreter.script_globals->globals;
    for (std::size_t number = 0; number < globals.size(); number += 1)
        visit(std::string_view(globals[number].name), interpreter_global_value(interpreter, number));
}

// ---- Level 2: visits, once-only options, awaiting the host ----

// Whether the script opted into language level 2; a level-1 script runs exactly as it always has.
[[nodiscard]] bool interpreter_is_level_2(const Interpreter& interpreter);
// One more start of or jump to `tale`, counted at level 2 only.
void interpreter_count_visit(Interpreter& interpreter, const Vorlane_Tale& tale);
// How many times the tale of that name has been started or jumped to.
[[nodiscard]] std::int64_t interpreter_tale_visits(const Interpreter& interpreter, std::string_view tale);
// Whether `option` is written `-> once`.
[[nodiscard]] bool interpreter_option_is_once(const Interpreter& interpreter,
                                              const AST_Node_Statement_Tale_Dialogue_Option& option);
// Whether `option` is a once-only option that has been chosen at its line.
[[nodiscard]] bool interpreter_option_taken(const Interpreter& interpreter,
                                            const AST_Node_Statement_Tale_Dialogue_Option& option);

// `await f(args)` and `target = await f(args)`: a built-in runs and the step goes on; a host function's
// call is queued and the step stops (`locking_statement` 6).
[[nodiscard]] Locking_Outcome interpreter_execute_await_statement(Interpreter& interpreter,
                                                                  const AST_Node_Statement_Await& statement);
// When the tale is done with the await it stopped on (the advance that passes it, or a tale started
// above it): the target receives the host's answer, or 0 without one.
void interpreter_pass_await(Interpreter& interpreter, const AST_Node_Statement_Await& statement);
// Forgets the answer and the awaited call: the tale awaits nothing now.
void interpreter_forget_await(Interpreter& interpreter);
// The call the tale awaits as it was queued; null when it awaits none.
[[nodiscard]] const Function_Call* interpreter_awaited_call(const Interpreter& interpreter);
// The await statement the tale stands on, stopped; null otherwise.
[[nodiscard]] const AST_Node_Statement_Await* interpreter_current_await(const Interpreter& interpreter);
// Keeps the host's answer for the call the tale awaits, to be handed to the script by the next
// advance; false, changing nothing, when the tale awaits nothing. A String is interned.
bool interpreter_answer_function_call(Interpreter& interpreter, const Vorlane_Value& value);
