#include "interpreter/interpreter.h"

#include "interpreter/messages.h"
#include "main/context.h"
#include "main/handle.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Initial room of the stacks and snapshots.
constexpr std::size_t initial_scopes = 8;

// A name-introducing declaration first checks that its name is new; on a repeat it prints
// "<name> was already declared." and the earlier global stays as it is.
[[nodiscard]] bool name_is_new(Interpreter& interpreter, const char* name) {
    if (interpreter_find_global(interpreter, name) == nullptr) return true;
    message_already_declared(name);
    return false;
}

// The first interpreter made from a parser declares into its table. A later one knows the globals the
// declarations make, in the order they make them, from the parser's share: it sets its own slot, and
// keeps nothing of a tale or an enumeration. The declarations make the same globals every time (their
// values are written in the script; a host function cannot be bound yet).
void store_global(Interpreter& interpreter, const char* name, const Vorlane_Value& value) {
    const Script_Globals* script = interpreter.script_globals;
    if (script == nullptr) {
        interpreter.global_symbols.emplace(name, value);
        interpreter.declaration_names.push_back(name);
        return;
    }
    if (interpreter.globals_declared >= script->declaration_order.size()) return;
    const Script_Global& global = script->globals[script->declaration_order[interpreter.globals_declared]];
    if (global.name != name) return;
    if (global.slot >= 0) interpreter.global_values[static_cast<std::size_t>(global.slot)] = value;
    interpreter.globals_declared += 1;
}

// var <name> = <expression>
void declare_variable(Interpreter& interpreter, const AST_Node_Declaration_Variable& declaration) {
    Evaluation evaluation = interpreter_evaluate_expression(interpreter, declaration.expression);
    if (!evaluation.ok) return;
    store_global(interpreter, declaration.identifier, evaluation.value);
}

// enum <name> { <member>, ... }: each member to its position; a repeated member keeps the later one.
void declare_enum(Interpreter& interpreter, const AST_Node_Assignment_Enum& declaration) {
    if (interpreter.script_globals != nullptr) { // the parser holds the members
        store_global(interpreter, declaration.identifier, {});
        return;
    }
    std::pmr::memory_resource& heap = *interpreter.memory;
    void* memory = heap.allocate(sizeof(Vorlane_Enum_Field_Map), alignof(Vorlane_Enum_Field_Map));
    auto* field_map = new (memory) Vorlane_Enum_Field_Map(declaration.fields.size(), &heap);
    interpreter.enumerations.push_back(field_map);
    for (std::size_t position = 0; position < declaration.fields.size(); position += 1) {
        (*field_map)[declaration.fields[position]] = static_cast<std::int64_t>(position);
    }
    store_global(interpreter, declaration.identifier, Vorlane_Enum{field_map, declaration.identifier});
}

// function <name>(<types>): declared but not bound until the host binds it.
void declare_function(Interpreter& interpreter, const AST_Node_Assignment_Function& declaration) {
    store_global(interpreter, declaration.identifier, Vorlane_Function{vorlane_function_unbound});
}

// actor <name> { <field> = <expression>, ... }: the first member that fails abandons the declaration.
void declare_actor(Interpreter& interpreter, const AST_Node_Assignment_Actor& declaration) {
    std::pmr::memory_resource& heap = *interpreter.memory;
    std::size_t count = declaration.members.size();
    void* memory = heap.allocate(sizeof(Vorlane_Actor), alignof(Vorlane_Actor));
    auto* actor = new (memory) Vorlane_Actor{
        .field_map = Vorlane_Field_Map(count, &heap),
        .key_map = std::pmr::unordered_map<std::int64_t, const char*>(count, &heap),
        .id = 0,
        .name = declaration.identifier,
    };
    interpreter.actors.push_back(actor);
    for (std::size_t position = 0; position < count; position += 1) {
        const AST_Node_Assignment_Member_Variable& member = declaration.members[position];
        Evaluation evaluation = interpreter_evaluate_expression(interpreter, member.expression);
        // The half-built record stays in `actors` until the interpreter ends.
        if (!evaluation.ok) return;
        actor->field_map[member.identifier] = evaluation.value;
        actor->key_map[static_cast<std::int64_t>(position)] = member.identifier;
    }
    store_global(interpreter, declaration.identifier, actor);
}

// tale <name> { <statements> }: nothing in it runs until the host starts it.
void declare_tale(Interpreter& interpreter, const AST_Node_Assignment_Tale& declaration) {
    Vorlane_Tale tale{declaration.statements, declaration.identifier};
    store_global(interpreter, declaration.identifier, tale);
}

// A top-level assignment runs as a tale's would, trace line included; its outcome is not used.
void execute_top_level_assignment(Interpreter& interpreter, const AST_Node_Assignment_Variable& assignment) {
    (void)interpreter_execute_assignment(interpreter, assignment);
}

template <typename T> constexpr std::size_t declaration_kind = variant_index_of<AST_Node_Declaration, T>();

} // namespace

void interpreter_execute_global_statement(Interpreter& interpreter, const AST_Node_Declaration& declaration) {
    static_assert(std::variant_size_v<AST_Node_Declaration> == 7, "a kind of declaration has no case");
    const char* name = parser_declared_name(declaration);
    if (name != nullptr && !name_is_new(interpreter, name)) return;
    switch (declaration.index()) {
    case declaration_kind<std::monostate>: break;
    case declaration_kind<AST_Node_Declaration_Variable>:
        declare_variable(interpreter, *std::get_if<AST_Node_Declaration_Variable>(&declaration));
        break;
    case declaration_kind<AST_Node_Assignment_Enum>:
        declare_enum(interpreter, *std::get_if<AST_Node_Assignment_Enum>(&declaration));
        break;
    case declaration_kind<AST_Node_Assignment_Function>:
        declare_function(interpreter, *std::get_if<AST_Node_Assignment_Function>(&declaration));
        break;
    case declaration_kind<AST_Node_Assignment_Variable>:
        execute_top_level_assignment(interpreter, *std::get_if<AST_Node_Assignment_Variable>(&declaration));
        break;
    case declaration_kind<AST_Node_Assignment_Actor>:
        declare_actor(interpreter, *std::get_if<AST_Node_Assignment_Actor>(&declaration));
        break;
    case declaration_kind<AST_Node_Assignment_Tale>:
        declare_tale(interpreter, *std::get_if<AST_Node_Assignment_Tale>(&declaration));
        break;
    }
}

Interpreter* interpreter_create(const Parser& parser, const char* options_text) {
    Interpreter_Options options;
    if (!interpreter_options_read(options_text, options)) return nullptr;

    std::pmr::memory_resource* heap = &context_heap();
    void* memory = heap->allocate(sizeof(Interpreter), alignof(Interpreter));
    auto* interpreter = new (memory) Interpreter{
        .global_symbols = Global_Symbols(heap),
        .scopes = std::pmr::vector<Scope>(heap),
        .dialogue_actor_keys = std::pmr::vector<const char*>(heap),
        .function_calls = std::pmr::vector<Function_Call>(heap),
        .asynchronous_action_calls = std::pmr::vector<Action_Call>(heap),
        .synchronous_action_call = Action_Call{.arguments = Vorlane_Arguments(heap)},
        .parser = &parser,
        .options = options,
        .argument_stack = std::pmr::vector<Vorlane_Value>(heap),
    };
    interpreter->scopes.reserve(initial_scopes);
    if (parser_level(parser) >= 2) {
        void* progress = heap->allocate(sizeof(Tale_Progress), alignof(Tale_Progress));
        interpreter->progress = new (progress) Tale_Progress{
            .tale_visits = std::pmr::unordered_map<std::string_view, std::int64_t>(heap),
            .once_taken = std::pmr::unordered_set<const AST_Node_Statement_Tale_Dialogue_Option*>(heap),
            .awaited_call = Function_Call{Vorlane_Function{}, Vorlane_Arguments(heap), nullptr},
            .built_dialogues = std::pmr::unordered_map<const AST_Node_Statement_Tale_Dialogue*,
                                                       std::pmr::vector<std::pmr::string>>(heap),
        };
    }
    if (const Script_Globals* script = parser.globals) {
        interpreter->script_globals = script;
        interpreter->global_values.assign(script->slots, Vorlane_Value{});
    }

    for (const AST_Node_Declaration& declaration : arena_array_view(parser.declarations)) {
        interpreter_execute_global_statement(*interpreter, declaration);
    }
    interpreter_share_globals(*interpreter);
    // The globals that hold neither a Number nor a String once the declarations have run, sorted by
    // name: no assignment can change them, only a bind. Those with a slot are kept now; the tales and
    // enumerations, the same in every interpreter on the script, join them on the first save or load
    // (interpreter_complete_declared_globals).
    for (const Script_Global& global : interpreter->script_globals->globals) {
        if (global.slot < 0) continue;
        const Vorlane_Value& value = interpreter->global_values[static_cast<std::size_t>(global.slot)];
        if (value_ffi_type(&value) == Vorlane_FFI_Type::Other)
            interpreter->declared_globals.push_back({global.name, value});
    }
    std::sort(interpreter->declared_globals.begin(), interpreter->declared_globals.end(),
              [](const Declared_Global& a, const Declared_Global& b) { return a.name < b.name; });
    interpreter->declared_globals.shrink_to_fit();
    interpreter->handle = handle_register(Handle_Kind::Interpreter, interpreter);
    if (interpreter->handle == 0.0) {
        interpreter_destroy(interpreter);
        return nullptr;
    }
    return interpreter;
}

void interpreter_destroy(Interpreter* interpreter) {
    std::pmr::memory_resource* memory = interpreter->memory;
    for (Vorlane_Actor* actor : interpreter->actors) {
        actor->~Vorlane_Actor();
        memory->deallocate(actor, sizeof(Vorlane_Actor), alignof(Vorlane_Actor));
    }
    for (Vorlane_Enum_Field_Map* field_map : interpreter->enumerations) {
        field_map->~Vorlane_Enum_Field_Map();
        memory->deallocate(field_map, sizeof(Vorlane_Enum_Field_Map), alignof(Vorlane_Enum_Field_Map));
    }
    if (Tale_Progress* progress = interpreter->progress) {
        progress->~Tale_Progress();
        memory->deallocate(progress, sizeof(Tale_Progress), alignof(Tale_Progress));
    }
    interpreter->~Interpreter();
    memory->deallocate(interpreter, sizeof(Interpreter), alignof(Interpreter));
}

void interpreter_destroy_all() {
    for (std::uint64_t index = 0; index < handle_count(Handle_Kind::Interpreter); index += 1)
        interpreter_destroy(static_cast<Interpreter*>(handle_record_at(Handle_Kind::Interpreter, index)));
}
