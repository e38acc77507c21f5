// The host's view of the globals, the execution state and the binding of functions and actors.
#include "export/accessor.h"
#include "main/context.h"
#include "main/text.h"
#include "vorlane.h"

namespace {

// The name at `index` of the last snapshot, or null outside it.
[[nodiscard]] const char* snapshot_key(const Interpreter& interpreter, double index) {
    // The index is truncated toward zero and checked against the count the last snapshot stored,
    // so after a snapshot of 3 globals, 0 to 2 name a key, 1.9 reads key 1 and 3 gives null.
    return interpreter_global_key(interpreter, index);
}

} // namespace

// Call this before reading keys: it stores the count that bounds the key lookup, which is why it
// needs a writable interpreter.
extern "C" VORLANE_API double interpreter_get_number_of_global_symbols_export(double interpreter) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? static_cast<double>(interpreter_snapshot_global_keys(*record)) : 0.0;
}

extern "C" VORLANE_API const char* interpreter_get_global_key_export(double interpreter, double index) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    return text_or_empty(record != nullptr ? snapshot_key(*record, index) : nullptr);
}

// With no live interpreter the answer is the kind accessor_kind gives for a null value, not a
// plain 0.
extern "C" VORLANE_API double interpreter_get_global_key_type_export(double interpreter, double index) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return accessor_kind(nullptr);
    return static_cast<double>(value_ffi_type(interpreter_global_key_value(*record, index)));
}

extern "C" VORLANE_API double interpreter_get_status_export(double interpreter) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? static_cast<double>(record->status) : 0.0;
}

// The enumerator goes out as its number: a tale stopped at an await of a host function gives 6.
extern "C" VORLANE_API double interpreter_get_locking_statement_export(double interpreter) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? static_cast<double>(record->locking_statement) : 0.0;
}

// The result is the number of statements in the innermost scope, not a unique id: two scopes of 4
// statements both give 4. The emptiness check must come first, since back() on an empty sequence
// is undefined.
extern "C" VORLANE_API double interpreter_get_current_scope_id_export(double interpreter) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr || record->scopes.empty()) return 0.0;
    return static_cast<double>(record->scopes.back().statements.size());
}

// Handed out as stored, with no scaling.
extern "C" VORLANE_API double interpreter_get_wait_duration_export(double interpreter) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? record->wait_duration : 0.0;
}

// Judged by the scope stack alone, not by status or locking_statement, so a tale stopped at an
// await still counts while its scope is on the stack.
extern "C" VORLANE_API double interpreter_is_executing_export(double interpreter) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr && !record->scopes.empty() ? 1.0 : 0.0;
}

// An empty text means success, anything else is the message to show. An id of 7.9 binds 7, and
// calls already queued keep the id they copied when they were made.
extern "C" VORLANE_API const char* interpreter_bind_function_export(double interpreter, const char* name,
                                                                    double id) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return message_no_interpreter;
    return interpreter_bind_function(*record, accessor_text(name), id);
}

// Also gives an empty text on success, but an id of 7.9 stays 7.9. It is written through the actor
// pointer, so queued calls that point to this actor see the new id.
extern "C" VORLANE_API const char* interpreter_bind_actor_export(double interpreter, const char* name,
                                                                 double id) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return message_no_interpreter;
    return interpreter_bind_actor(*record, accessor_text(name), id);
}

// Hosts may call these; they ignore their arguments and do nothing.

extern "C" VORLANE_API void interpreter_analise_code_export(double) {
    library_context_enter();
}

extern "C" VORLANE_API void interpreter_run(double) {
    library_context_enter();
}

extern "C" VORLANE_API void interpreter_print_global_symbols_export(double) {
    library_context_enter();
}

// The constant 0 ends at once a host loop that runs while the answer is nonzero.
extern "C" VORLANE_API double interpreter_should_continue_getting_options_export(double) {
    library_context_enter();
    return 0.0;
}
