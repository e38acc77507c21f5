// The kind of the value a global holds, by name: what a host needs to bind exactly the script's
// functions and actors without knowing the script.
#include "export/accessor.h"
#include "main/context.h"
#include "vorlane.h"

extern "C" VORLANE_API const char* interpreter_get_global_kind_export(double interpreter, const char* name) {
    library_context_enter();
    Interpreter* record = handle_to<Interpreter>(interpreter);
    if (record == nullptr) return ""; // no interpreter declares anything
    const Vorlane_Value* value = interpreter_find_global(*record, accessor_text(name));
    return value != nullptr ? value_kind_name(*value) : "";
}
