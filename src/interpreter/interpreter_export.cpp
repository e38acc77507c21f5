/*
 * Turns calls from the host, which carry handles and numbers as doubles, into calls on live
 * records. Each entry point enters the library context before it resolves a handle, and a handle
 * that resolves to nothing ends the call with a neutral answer.
 */
#include "interpreter/interpreter.h"

#include "interpreter/messages.h"

#include "main/context.h"
#include "main/handle.h"
#include "main/text.h"
#include "vorlane.h"

extern "C" VORLANE_API double interpreter_create_export(double parser_handle, const char* options) {
    library_context_enter();
    const Parser* parser = handle_to<const Parser>(parser_handle);
    if (parser == nullptr) return 0.0;
    Interpreter* interpreter = interpreter_create(*parser, options);
    // A failed creation gives the same 0.0 as a dead parser handle, so the result does not tell
    // the two apart.
    return interpreter != nullptr ? interpreter->handle : 0.0;
}

extern "C" VORLANE_API const char* interpreter_start_tale_export(double interpreter, const char* name) {
    library_context_enter();
    Interpreter* record = handle_to<Interpreter>(interpreter);
    return record != nullptr ? interpreter_start_tale(*record, text_or_empty(name)) : message_no_interpreter;
}

extern "C" VORLANE_API double interpreter_advance_export(double interpreter) {
    library_context_enter();
    if (Interpreter* record = handle_to<Interpreter>(interpreter)) interpreter_advance(*record);
    // The result is 0.0 whether or not the handle named an interpreter, so it says nothing about
    // progress.
    return 0.0;
}

extern "C" VORLANE_API void interpreter_choose_dialogue_option_export(double interpreter, double option) {
    library_context_enter();
    if (Interpreter* record = handle_to<Interpreter>(interpreter))
        interpreter_choose_dialogue_option(*record, integer_from(option));
}
