// The host's view of the globals, the execution state and the binding of functions and actors.
#include "interpreter/interpreter.h"
#include "main/context.h"
#include "main/handle.h"
#include "vorlane.h"

namespace {

[[nodiscard]] Interpreter& interpreter_of(double handle) { return *handle_to<Interpreter>(handle); }

[[nodiscard]] const char* text_of(const char* text) { return text != nullptr ? text : ""; }

// The name at `index` of the last snapshot, or null outside it.
[[nodiscard]] const char* snapshot_key(const Interpreter& interpreter, double index) {
    std::int64_t position = integer_from(index);
    if (position < 0 || position >= static_cast<std::int64_t>(interpreter.global_keys.size())) return nullptr;
    return interpreter.global_keys[static_cast<std::size_t>(position)];
}

} // namespace

extern "C" VORLANE_API double interpreter_get_number_of_global_symbols_export(double interpreter) {
    library_context_enter();
    return static_cast<double>(interpreter_snapshot_global_keys(interpreter_of(interpreter)));
}

extern "C" VORLANE_API const char* interpreter_get_global_key_export(double interpreter, double index) {
    library_context_enter();
    const char* key = snapshot_key(interpreter_of(interpreter), index);
    return key != nullptr ? key : "";
}

extern "C" VORLANE_API double interpreter_get_global_key_type_export(double interpreter, double index) {
    library_context_enter();
    Interpreter& record = interpreter_of(interpreter);
    const char* key = snapshot_key(record, index);
    const Vorlane_Value* value = key != nullptr ? interpreter_find_global(record, key) : nullptr;
    return static_cast<double>(value_ffi_type(value));
}

extern "C" VORLANE_API double interpreter_get_status_export(double interpreter) {
    library_context_enter();
    return static_cast<double>(interpreter_of(interpreter).status);
}

extern "C" VORLANE_API double interpreter_get_locking_statement_export(double interpreter) {
    library_context_enter();
    return static_cast<double>(interpreter_of(interpreter).locking_statement);
}

extern "C" VORLANE_API double interpreter_get_current_scope_id_export(double interpreter) {
    library_context_enter();
    const Interpreter& record = interpreter_of(interpreter);
    if (record.scopes.empty()) return 0.0;
    return static_cast<double>(record.scopes.back().statements.size());
}

extern "C" VORLANE_API double interpreter_get_wait_duration_export(double interpreter) {
    library_context_enter();
    return interpreter_of(interpreter).wait_duration;
}

extern "C" VORLANE_API double interpreter_is_executing_export(double interpreter) {
    library_context_enter();
    return interpreter_of(interpreter).scopes.empty() ? 0.0 : 1.0;
}

extern "C" VORLANE_API const char* interpreter_bind_function_export(double interpreter, const char* name,
                                                                   double id) {
    library_context_enter();
    return interpreter_bind_function(interpreter_of(interpreter), text_of(name), id);
}

extern "C" VORLANE_API const char* interpreter_bind_actor_export(double interpreter, const char* name, double id) {
    library_context_enter();
    return interpreter_bind_actor(interpreter_of(interpreter), text_of(name), id);
}

// Hosts may call these; they ignore their arguments and do nothing.

extern "C" VORLANE_API void interpreter_analise_code_export(double) { library_context_enter(); }

extern "C" VORLANE_API void interpreter_run(double) { library_context_enter(); }

extern "C" VORLANE_API void interpreter_print_global_symbols_export(double) { library_context_enter(); }

extern "C" VORLANE_API double interpreter_should_continue_getting_options_export(double) {
    library_context_enter();
    return 0.0;
}
