// What a game reads and keeps of a run: the availability of lines and options, globals by name, the
// stable ids of lines and options, and the saving and loading of the run-time state.
#include "export/accessor.h"
#include "main/context.h"
#include "vorlane.h"

namespace {

// Takes the interpreter itself, so the caller must have checked the handle. Null means no current
// line or no option at `index`.
[[nodiscard]] const AST_Node_Statement_Tale_Dialogue_Option* option_of(Interpreter& interpreter,
                                                                       double index) {
    const AST_Node_Statement_Tale_Dialogue* dialogue = interpreter_current_dialogue(interpreter);
    return dialogue != nullptr ? accessor_element(dialogue->options, index) : nullptr;
}

// A null name is searched for as the empty text, so the search gets a real string in each case.
[[nodiscard]] const Vorlane_Value* global_of(double interpreter, const char* name) {
    Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? interpreter_find_global(*record, accessor_text(name)) : nullptr;
}

// Lines and options share one table, keyed by the address of their syntax node, which is why the
// node comes in untyped. The table must belong to the interpreter whose tree holds the node.
[[nodiscard]] const char* id_of(Interpreter& interpreter, const void* node) {
    // Lets the callers pass a missing line or option straight on without a test of their own.
    if (node == nullptr) return "";
    const Line_Table& table = interpreter_line_table(interpreter);
    auto found = table.ids.find(node);
    // A node without an entry gives the empty text; a found id is handed out as the table's own
    // pointer.
    return found != table.ids.end() ? found->second : "";
}

} // namespace

extern "C" VORLANE_API double interpreter_get_dialogue_condition_export(double interpreter) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    // -1 means there is nothing to judge, a dead handle or no line, and is kept apart from the 0
    // of a closed option.
    if (record == nullptr) return -1.0;
    const AST_Node_Statement_Tale_Dialogue* dialogue = interpreter_current_dialogue(*record);
    if (dialogue == nullptr) return -1.0;
    return static_cast<double>(interpreter_condition_availability(*record, dialogue->condition));
}

extern "C" VORLANE_API double interpreter_get_dialogue_option_condition_export(double interpreter,
                                                                               double option) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return -1.0;
    const AST_Node_Statement_Tale_Dialogue_Option* chosen = option_of(*record, option);
    // Tested before interpreter_option_taken, which needs a real option; a stale index gives -1,
    // not 0.
    if (chosen == nullptr) return -1.0;
    // A once-only option already chosen at its line is closed, whatever its condition would give; the
    // condition is not evaluated then, so it queues no host call.
    if (interpreter_option_taken(*record, *chosen)) return 0.0;
    // Reached only for an option that is still open to choice. Evaluating a condition may queue a
    // host call, so this getter is not a pure read.
    return static_cast<double>(interpreter_condition_availability(*record, chosen->condition));
}

extern "C" VORLANE_API double interpreter_get_global_type_export(double interpreter, const char* name) {
    library_context_enter();
    // The way to tell a global that is missing from one that holds 0 or the empty text, which the
    // two value getters answer alike.
    return accessor_kind(global_of(interpreter, name));
}

extern "C" VORLANE_API double interpreter_get_global_number_export(double interpreter, const char* name) {
    library_context_enter();
    return accessor_number(global_of(interpreter, name));
}

extern "C" VORLANE_API const char* interpreter_get_global_string_export(double interpreter,
                                                                        const char* name) {
    library_context_enter();
    return accessor_string(global_of(interpreter, name));
}

extern "C" VORLANE_API const char* interpreter_set_global_number_export(double interpreter, const char* name,
                                                                        double value) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return message_no_interpreter;
    // The interpreter's own message is passed through unchanged. The double is wrapped as a
    // Number, whatever the host meant by it.
    return interpreter_set_global(*record, accessor_text(name), Vorlane_Value{value});
}

extern "C" VORLANE_API const char* interpreter_set_global_string_export(double interpreter, const char* name,
                                                                        const char* text) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return message_no_interpreter;
    // Both texts are guarded: a null `text` sets the global to an empty String, and a null `name`
    // is looked up as the empty name.
    return interpreter_set_global(*record, accessor_text(name), Vorlane_Value{accessor_text(text)});
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_line_id_export(double interpreter) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    // Without a current line the null node goes to id_of, which answers with the empty text.
    return record != nullptr ? id_of(*record, interpreter_current_dialogue(*record)) : "";
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_option_id_export(double interpreter,
                                                                             double option) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? id_of(*record, option_of(*record, option)) : "";
}

extern "C" VORLANE_API const char* interpreter_get_string_table_export(double interpreter) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    // The pointer leads into the string kept in the interpreter's table, so it is good only while
    // that table stands unchanged.
    return record != nullptr ? interpreter_line_table(*record).csv.c_str() : "";
}

extern "C" VORLANE_API const char* interpreter_save_state_export(double interpreter) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? interpreter_save_state(*record) : "";
}

extern "C" VORLANE_API const char* interpreter_load_state_export(double interpreter, const char* text) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    // Must come before the sweep, which works on the interpreter itself.
    if (record == nullptr) return message_no_interpreter;
    // Swept while the present state still holds its texts, so a text the host read stays valid
    // through this call.
    interpreter_sweep_texts(*record);
    // `text` is passed on as the host gave it, null included, and the result is the interpreter's
    // message.
    return interpreter_load_state(*record, text);
}

extern "C" VORLANE_API const char*
interpreter_load_state_into_edited_script_export(double interpreter, const char* text, const char* policy) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return message_no_interpreter;
    // A null policy becomes an empty view, so the comparisons below have a string to work on and
    // null counts as no policy given.
    std::string_view name = policy != nullptr ? policy : "";
    State_Load_Policy chosen = State_Load_Policy::Strict;
    // Null, the empty text and "strict" all leave the strict policy in place. The match is exact,
    // so "Strict" with a capital is refused.
    if (name == "restart_tale") {
        chosen = State_Load_Policy::Restart_Tale;
    } else if (!name.empty() && name != "strict") {
        // Refused before the sweep and the load, so a misspelt policy leaves the present state and
        // its texts as they were.
        return message_load_state("the policy is neither \"strict\" nor \"restart_tale\"");
    }
    // Same order as in the plain load: sweeping after the load would judge the texts by the new
    // state and could drop one the host still holds.
    interpreter_sweep_texts(*record);
    return interpreter_load_state(*record, text, chosen);
}
