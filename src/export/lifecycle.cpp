#include "interpreter/builtins.h"
#include "lexer/lexer.h"
#include "main/context.h"
#include "vorlane.h"

// Sets up the allocation context and fills the process-wide tables.
void vorlane_initialize() {
    library_context_initialize();
    define_keywords();
    define_builtin_functions();
}

extern "C" VORLANE_API void vorlane_initialize_export(void) { vorlane_initialize(); }

extern "C" VORLANE_API void vorlane_free(void) { library_context_release_scratch(); }
