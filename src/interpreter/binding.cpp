#include "interpreter/interpreter.h"

#include "interpreter/messages.h"
#include "main/handle.h"

std::int64_t interpreter_snapshot_global_keys(Interpreter& interpreter) {
    interpreter.global_keys = interpreter_global_count(interpreter);
    return static_cast<std::int64_t>(interpreter.global_keys);
}

// Keys are NUL-terminated token texts, so each is a text the host can read.
const char* interpreter_global_key(const Interpreter& interpreter, double index) {
    std::int64_t position = integer_from(index); // as every accessor takes an index
    if (position < 0 || position >= static_cast<std::int64_t>(interpreter.global_keys)) return nullptr;
    return interpreter.script_globals->globals[static_cast<std::size_t>(position)].name;
}

// Whatever the global held, it becomes a function bound to the id truncated toward zero.
const char* interpreter_bind_function(Interpreter& interpreter, const char* name, double id) {
    Vorlane_Value* global =
        name != nullptr ? interpreter_find_global_for_writing(interpreter, std::string_view(name)) : nullptr;
    if (global == nullptr) return message_bind_function_not_declared(name);
    *global = Vorlane_Function{integer_from(id)};
    return "";
}

// The id is stored as given, not truncated. A global that is not an actor is refused.
const char* interpreter_bind_actor(Interpreter& interpreter, const char* name, double id) {
    Vorlane_Value* global = interpreter_find_global(interpreter, name);
    if (global == nullptr) return message_bind_actor_not_declared(name);
    Vorlane_Actor* const* actor = std::get_if<Vorlane_Actor*>(global);
    if (actor == nullptr) return message_bind_actor_not_an_actor(name);
    (*actor)->id = id;
    return "";
}
