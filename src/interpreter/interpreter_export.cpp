#include "interpreter/interpreter.h"

#include "main/context.h"
#include "main/handle.h"
#include "vorlane.h"

namespace {

[[nodiscard]] const char* text_of(const char* text) { return text != nullptr ? text : ""; }

} // namespace

extern "C" VORLANE_API double interpreter_create_export(double parser_handle, const char* options) {
    library_context_enter();
    const Parser* parser = handle_to<const Parser>(parser_handle);
    if (parser == nullptr) return 0.0;
    return handle_from(interpreter_create(*parser, options));
}

extern "C" VORLANE_API const char* interpreter_start_tale_export(double interpreter, const char* name) {
    library_context_enter();
    return interpreter_start_tale(*handle_to<Interpreter>(interpreter), text_of(name));
}

extern "C" VORLANE_API double interpreter_advance_export(double interpreter) {
    library_context_enter();
    interpreter_advance(*handle_to<Interpreter>(interpreter));
    return 0.0;
}

extern "C" VORLANE_API void interpreter_choose_dialogue_option_export(double interpreter, double option) {
    library_context_enter();
    interpreter_choose_dialogue_option(*handle_to<Interpreter>(interpreter), integer_from(option));
}
