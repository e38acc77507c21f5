// Actor actions as the tale engine meets them. Queuing them for the host (at once, while the tale
// waits, or in the background) is not built yet: an action statement passes without effect.
#include "interpreter/interpreter.h"

Action_Outcome interpreter_execute_tale_action_statement(Interpreter&, const AST_Node_Statement_Tale_Action&) {
    return Action_Outcome::Continue;
}
