#include "interpreter/builtins.h"
#include "interpreter/interpreter.h"
#include "interpreter/messages.h"
#include "main/context.h"
#include "main/handle.h"
#include "vorlane.h"

// Sets up the allocation context and fills the process-wide tables.
void vorlane_initialize() {
    library_context_initialize();
    define_builtin_functions();
}

extern "C" VORLANE_API void vorlane_initialize_export(void) {
    vorlane_initialize();
}

// Ends every lexer, parser and interpreter: the interpreters give their memory back, every handle
// given so far stops naming anything, and the arena and the refusal messages are released.
extern "C" VORLANE_API void vorlane_free(void) {
    library_context_enter();
    interpreter_destroy_all();
    handle_release_all();
    messages_release();
    library_context_release_scratch();
}
