// Dialogue lines as the tale engine meets them. The engine stops on a line, and restores the actor
// fields a line changed when the tale moves past it or when the chosen option's statements end.
// Temporary field values from the braces after the actor's name are not applied yet, so a line
// saves nothing and there is nothing to restore.
#include "interpreter/interpreter.h"

void interpreter_execute_tale_dialogue_statement(Interpreter& interpreter,
                                                 const AST_Node_Statement_Tale_Dialogue&) {
    interpreter.locking_statement = Locking_Statement::Dialogue;
}

void interpreter_pop_old_actor_value(Interpreter&, const char*, std::int64_t) {}
