// The host's view of the actions with a positive duration: the background list, from which the host
// deletes what has finished, and the one action the tale waits on.
#include "export/accessor.h"
#include "main/context.h"
#include "vorlane.h"

namespace {

// Two lookups can fail here, the handle and then the index, and both end in the same null, so a
// caller needs one test. With three calls in the list, 0 to 2 give an element while 3 and -1 give
// null. The pointer leads into the interpreter's own list, so use it before anything changes that
// list.
[[nodiscard]] const Action_Call* background_at(double interpreter, double call) {
    const Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return nullptr;
    return accessor_element(std::span<const Action_Call>(record->asynchronous_action_calls), call);
}

// A missing call is passed on as null arguments, which accessor_argument answers with null in
// turn. A dead handle, a stale call and a stale argument index therefore reach the accessors as
// one case: no value.
[[nodiscard]] const Vorlane_Value* background_argument(double interpreter, double call, double argument) {
    const Action_Call* record = background_at(interpreter, call);
    return accessor_argument(record != nullptr ? &record->arguments : nullptr, argument);
}

// What a dead handle waits on: nothing.
const Action_Call no_action{};

// Gives a reference rather than a pointer, so the getters below need no null test. For a live
// handle the member is returned as it stands, with no check here that the tale is waiting.
[[nodiscard]] const Action_Call& waited_on(double interpreter) {
    const Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? record->synchronous_action_call : no_action;
}

} // namespace

// ---- In the background ----

extern "C" VORLANE_API double interpreter_get_asynchronous_action_calls_length_export(double interpreter) {
    // Entered before the handle is looked up, an order that each exported function here follows.
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    // 0 means an empty list or a dead handle alike, so a host that loops up to this count does
    // nothing in both cases.
    return record != nullptr ? static_cast<double>(record->asynchronous_action_calls.size()) : 0.0;
}

extern "C" VORLANE_API double interpreter_get_asynchronous_action_call_actor_export(double interpreter,
                                                                                    double call) {
    library_context_enter();
    const Action_Call* record = background_at(interpreter, call);
    // -1 comes back for a missing call as well as for a call without an actor; compare the index
    // with the length to tell them apart.
    return accessor_actor_id(record != nullptr ? record->actor : nullptr);
}

extern "C" VORLANE_API const char* interpreter_get_asynchronous_action_call_action_export(double interpreter,
                                                                                          double call) {
    library_context_enter();
    const Action_Call* record = background_at(interpreter, call);
    // Two different gaps give the empty text: no such call, and a call whose action text is null.
    // Otherwise the host gets the stored pointer itself, not a copy.
    return record != nullptr ? accessor_text(record->action) : "";
}

extern "C" VORLANE_API double
interpreter_get_asynchronous_action_call_arguments_length_export(double interpreter, double call) {
    library_context_enter();
    const Action_Call* record = background_at(interpreter, call);
    return record != nullptr ? static_cast<double>(record->arguments.size()) : 0.0;
}

extern "C" VORLANE_API double
interpreter_get_asynchronous_action_call_argument_type_export(double interpreter, double call,
                                                              double argument) {
    library_context_enter();
    // The type has to be asked first, because the number and string getters do not report a
    // mismatch. For a String "3" the number getter gives 0 and the string getter gives "3".
    return accessor_kind(background_argument(interpreter, call, argument));
}

extern "C" VORLANE_API double
interpreter_get_asynchronous_action_call_argument_number_export(double interpreter, double call,
                                                                double argument) {
    library_context_enter();
    // A 0 may be a real Number or the neutral answer for a String or a missing argument; only the
    // type getter separates them.
    return accessor_number(background_argument(interpreter, call, argument));
}

extern "C" VORLANE_API const char*
interpreter_get_asynchronous_action_call_argument_string_export(double interpreter, double call,
                                                                double argument) {
    library_context_enter();
    return accessor_string(background_argument(interpreter, call, argument));
}

extern "C" VORLANE_API double interpreter_get_asynchronous_action_call_duration_export(double interpreter,
                                                                                       double call) {
    library_context_enter();
    const Action_Call* record = background_at(interpreter, call);
    // The stored duration is given unchanged; nothing is counted down here.
    return record != nullptr ? record->duration : 0.0;
}

extern "C" VORLANE_API void interpreter_asynchronous_action_calls_delete_call_export(double interpreter,
                                                                                     double call) {
    library_context_enter();
    // The index is only turned into an integer here; unlike the getters, this does not go through
    // background_at, and the range is left to the called function. Indices the host noted earlier
    // may name other calls afterwards, so it should read what it needs first and ask for the
    // length again. A dead handle is passed over silently.
    if (Interpreter* record = accessor_live_interpreter(interpreter))
        interpreter_asynchronous_action_calls_delete(*record, integer_from(call));
}

extern "C" VORLANE_API void interpreter_asynchronous_action_calls_clear_export(double interpreter) {
    library_context_enter();
    // Empties the list in one step, so no index shifts under the host as it can when calls are
    // deleted one by one.
    if (Interpreter* record = accessor_live_interpreter(interpreter))
        interpreter_asynchronous_action_calls_clear(*record);
}

// ---- The one the tale waits on ----

extern "C" VORLANE_API double interpreter_get_synchronous_action_call_actor_export(double interpreter) {
    library_context_enter();
    // There is one such call per interpreter, so these getters take no call index. A dead handle
    // reads the actor of no_action through the same path.
    return accessor_actor_id(waited_on(interpreter).actor);
}

extern "C" VORLANE_API const char* interpreter_get_synchronous_action_call_action_export(double interpreter) {
    library_context_enter();
    return accessor_text(waited_on(interpreter).action);
}

extern "C" VORLANE_API double
interpreter_get_synchronous_action_call_arguments_length_export(double interpreter) {
    library_context_enter();
    return static_cast<double>(waited_on(interpreter).arguments.size());
}

extern "C" VORLANE_API double interpreter_get_synchronous_action_call_argument_type_export(double interpreter,
                                                                                           double argument) {
    library_context_enter();
    // The address is that of a member of a lasting object, either the interpreter's record or
    // no_action, so it is not null and only the argument index can fail. This depends on waited_on
    // returning a reference and not a copy.
    return accessor_kind(accessor_argument(&waited_on(interpreter).arguments, argument));
}

extern "C" VORLANE_API double
interpreter_get_synchronous_action_call_argument_number_export(double interpreter, double argument) {
    library_context_enter();
    return accessor_number(accessor_argument(&waited_on(interpreter).arguments, argument));
}

extern "C" VORLANE_API const char*
interpreter_get_synchronous_action_call_argument_string_export(double interpreter, double argument) {
    library_context_enter();
    // The text is the one the argument holds, handed out without copying; a Number or an index
    // past the end gives the empty text.
    return accessor_string(accessor_argument(&waited_on(interpreter).arguments, argument));
}

extern "C" VORLANE_API double interpreter_get_synchronous_action_call_duration_export(double interpreter) {
    library_context_enter();
    return waited_on(interpreter).duration;
}
