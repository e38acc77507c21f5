// The host's view of the call queue: bound host functions (an id, no actor) and instant actions (a
// name and the acting actor), oldest first.
#include "export/accessor.h"
#include "main/context.h"
#include "vorlane.h"

namespace {

// Index 0 is the first element of the queue. A dead handle and an index outside the queue both
// give null, and the pointer serves only until the queue changes.
[[nodiscard]] const Function_Call* call_at(double interpreter, double call) {
    const Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return nullptr;
    return accessor_element(std::span<const Function_Call>(record->function_calls), call);
}

// Chains the two range checks: without a call there are no arguments to index, so null goes
// straight through to the accessors.
[[nodiscard]] const Vorlane_Value* argument_at(double interpreter, double call, double argument) {
    const Function_Call* record = call_at(interpreter, call);
    return accessor_argument(record != nullptr ? &record->arguments : nullptr, argument);
}

} // namespace

extern "C" VORLANE_API double interpreter_get_number_of_function_calls_export(double interpreter) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    // A host that reads the queue up to this count does nothing for a dead handle, as for an empty
    // queue.
    return record != nullptr ? static_cast<double>(record->function_calls.size()) : 0.0;
}

extern "C" VORLANE_API double interpreter_get_function_call_id_export(double interpreter, double call) {
    library_context_enter();
    const Function_Call* record = call_at(interpreter, call);
    // `function` holds either an integer id or a name, and std::get_if gives null when it holds
    // the other one. That makes the same test serve for a missing call and for a call known by
    // name.
    const std::int64_t* id = record != nullptr ? std::get_if<std::int64_t>(&record->function) : nullptr;
    // A bound function with id 4 gives 4 here and an empty name; an instant action gives -1 here
    // and its name from the next getter. A host can therefore sort the calls by this answer.
    return id != nullptr ? static_cast<double>(*id) : -1.0;
}

extern "C" VORLANE_API const char* interpreter_get_function_call_name_export(double interpreter,
                                                                             double call) {
    library_context_enter();
    const Function_Call* record = call_at(interpreter, call);
    // The counterpart of the id getter: a call that holds an id is answered with the empty text.
    const char* const* name = record != nullptr ? std::get_if<const char*>(&record->function) : nullptr;
    return name != nullptr ? accessor_text(*name) : "";
}

extern "C" VORLANE_API double interpreter_get_function_call_actor_export(double interpreter, double call) {
    library_context_enter();
    const Function_Call* record = call_at(interpreter, call);
    // -1 is the normal answer for a bound host function, which has no actor, and not only a sign
    // of a bad index.
    return accessor_actor_id(record != nullptr ? record->actor : nullptr);
}

extern "C" VORLANE_API double interpreter_get_function_call_arguments_length_export(double interpreter,
                                                                                    double call) {
    library_context_enter();
    const Function_Call* record = call_at(interpreter, call);
    return record != nullptr ? static_cast<double>(record->arguments.size()) : 0.0;
}

extern "C" VORLANE_API double
interpreter_get_function_call_argument_type_export(double interpreter, double call, double argument) {
    library_context_enter();
    // Ask for this before the number or the string, since those two answer a value of the other
    // kind with 0 or the empty text.
    return accessor_kind(argument_at(interpreter, call, argument));
}

extern "C" VORLANE_API double
interpreter_get_function_call_argument_number_export(double interpreter, double call, double argument) {
    library_context_enter();
    return accessor_number(argument_at(interpreter, call, argument));
}

extern "C" VORLANE_API const char*
interpreter_get_function_call_argument_string_export(double interpreter, double call, double argument) {
    library_context_enter();
    return accessor_string(argument_at(interpreter, call, argument));
}

extern "C" VORLANE_API void interpreter_function_calls_clear_export(double interpreter) {
    library_context_enter();
    // Clears the whole queue, not just the calls the host has read, so read all of them first.
    if (Interpreter* record = accessor_live_interpreter(interpreter))
        interpreter_function_calls_clear(*record);
}

// Level 2: the host's answer to the call an `await` waits on; handed to the script by the next advance.
extern "C" VORLANE_API const char* interpreter_answer_function_call_export(double interpreter, double value) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    // Unlike the getters, the answering functions report a dead handle with a message, because a
    // lost answer would otherwise go unnoticed.
    if (record == nullptr) return message_no_interpreter;
    // The empty text means the answer was accepted, so the host tests for a non-empty result. An
    // answer given when none is awaited is refused with a message.
    return interpreter_answer_function_call(*record, Vorlane_Value{value}) ? "" : message_answer_not_awaited;
}

extern "C" VORLANE_API const char* interpreter_answer_function_call_string_export(double interpreter,
                                                                                  const char* text) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return message_no_interpreter;
    // A null `text` becomes the empty text first and so still counts as an answer, a String with
    // nothing in it.
    return interpreter_answer_function_call(*record, Vorlane_Value{accessor_text(text)})
               ? ""
               : message_answer_not_awaited;
}
