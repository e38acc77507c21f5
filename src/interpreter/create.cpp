#include "interpreter/interpreter.h"

#include "interpreter/messages.h"
#include "main/context.h"

#include <algorithm>
#include <new>

namespace {

// Initial room of the stacks and snapshots.
constexpr std::size_t initial_scopes = 8;

// Every name-introducing declaration first checks that its name is new; on a repeat it prints
// "<name> was already declared." and the earlier global stays as it is.
[[nodiscard]] bool name_is_new(Interpreter& interpreter, const char* name) {
    if (interpreter_find_global(interpreter, name) == nullptr) return true;
    message_already_declared(name);
    return false;
}

void store_global(Interpreter& interpreter, const char* name, const Vorlane_Value& value) {
    interpreter.global_symbols.emplace(name, value);
}

// var <name> = <expression>
void declare_variable(Interpreter& interpreter, const AST_Node_Declaration_Variable& declaration) {
    if (!name_is_new(interpreter, declaration.identifier)) return;
    Evaluation evaluation = interpreter_evaluate_expression(interpreter, declaration.expression);
    if (!evaluation.ok) return;
    store_global(interpreter, declaration.identifier, evaluation.value);
}

// enum <name> { <member>, ... }: each member to its position; a repeated member keeps the later one.
void declare_enum(Interpreter& interpreter, const AST_Node_Assignment_Enum& declaration) {
    if (!name_is_new(interpreter, declaration.identifier)) return;
    std::pmr::memory_resource& heap = context_heap();
    void* memory = heap.allocate(sizeof(Vorlane_Enum_Field_Map), alignof(Vorlane_Enum_Field_Map));
    auto* field_map = new (memory) Vorlane_Enum_Field_Map(declaration.fields.size(), &heap);
    for (std::size_t position = 0; position < declaration.fields.size(); position += 1) {
        (*field_map)[declaration.fields[position]] = static_cast<std::int64_t>(position);
    }
    store_global(interpreter, declaration.identifier, Vorlane_Enum{field_map, declaration.identifier});
}

// function <name>(<types>): declared but not bound until the host binds it.
void declare_function(Interpreter& interpreter, const AST_Node_Assignment_Function& declaration) {
    if (!name_is_new(interpreter, declaration.identifier)) return;
    store_global(interpreter, declaration.identifier, Vorlane_Function{vorlane_function_unbound});
}

// actor <name> { <field> = <expression>, ... }: the first member that fails abandons the declaration.
void declare_actor(Interpreter& interpreter, const AST_Node_Assignment_Actor& declaration) {
    if (!name_is_new(interpreter, declaration.identifier)) return;
    std::pmr::memory_resource& heap = context_heap();
    std::size_t count = declaration.members.size();
    void* memory = heap.allocate(sizeof(Vorlane_Actor), alignof(Vorlane_Actor));
    auto* actor = new (memory) Vorlane_Actor{
        .field_map = Vorlane_Field_Map(count, &heap),
        .key_map = std::pmr::unordered_map<std::int64_t, const char*>(count, &heap),
        .id = 0,
        .name = declaration.identifier,
    };
    for (std::size_t position = 0; position < count; position += 1) {
        const AST_Node_Assignment_Member_Variable& member = declaration.members[position];
        Evaluation evaluation = interpreter_evaluate_expression(interpreter, member.expression);
        // The half-built record is left on the heap: nothing is freed one by one.
        if (!evaluation.ok) return;
        actor->field_map[member.identifier] = evaluation.value;
        actor->key_map[static_cast<std::int64_t>(position)] = member.identifier;
    }
    store_global(interpreter, declaration.identifier, actor);
}

// tale <name> { <statements> }: nothing in it runs until the host starts it.
void declare_tale(Interpreter& interpreter, const AST_Node_Assignment_Tale& declaration) {
    if (!name_is_new(interpreter, declaration.identifier)) return;
    Vorlane_Tale tale{declaration.statements, declaration.identifier};
    store_global(interpreter, declaration.identifier, tale);
}

// A top-level assignment runs as a tale's would, trace line included; its outcome is not used.
void execute_top_level_assignment(Interpreter& interpreter, const AST_Node_Assignment_Variable& assignment) {
    (void)interpreter_execute_assignment(interpreter, assignment);
}

} // namespace

Vorlane_Value* interpreter_find_global(Interpreter& interpreter, std::string_view name) {
    auto found = interpreter.global_symbols.find(name);
    return found != interpreter.global_symbols.end() ? &found->second : nullptr;
}

void interpreter_execute_global_statement(Interpreter& interpreter, const AST_Node_Declaration& declaration) {
    switch (declaration.index()) {
    case 0: break;
    case 1: declare_variable(interpreter, *std::get_if<1>(&declaration)); break;
    case 2: declare_enum(interpreter, *std::get_if<2>(&declaration)); break;
    case 3: declare_function(interpreter, *std::get_if<3>(&declaration)); break;
    case 4: execute_top_level_assignment(interpreter, *std::get_if<4>(&declaration)); break;
    case 5: declare_actor(interpreter, *std::get_if<5>(&declaration)); break;
    case 6: declare_tale(interpreter, *std::get_if<6>(&declaration)); break;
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
        .global_keys = std::pmr::vector<const char*>(heap),
        .dialogue_actor_keys = std::pmr::vector<const char*>(heap),
        .function_calls = std::pmr::vector<Function_Call>(heap),
        .asynchronous_action_calls = std::pmr::vector<Action_Call>(heap),
        .synchronous_action_call = Action_Call{.arguments = Vorlane_Arguments(heap)},
        .parser = &parser,
        .options = options,
        .argument_stack = std::pmr::vector<Vorlane_Value>(heap),
    };
    interpreter->scopes.reserve(initial_scopes);

    for (const AST_Node_Declaration& declaration : arena_array_view(parser.declarations)) {
        interpreter_execute_global_statement(*interpreter, declaration);
    }
    // Actors and enumerations as the declarations left them, sorted by name.
    for (const auto& [name, value] : interpreter->global_symbols) {
        if (std::holds_alternative<Vorlane_Actor*>(value) || std::holds_alternative<Vorlane_Enum>(value))
            interpreter->declared_globals.push_back({name, value});
    }
    std::sort(interpreter->declared_globals.begin(), interpreter->declared_globals.end(),
              [](const Declared_Global& a, const Declared_Global& b) { return a.name < b.name; });
    interpreter->declared_globals.shrink_to_fit();
    return interpreter;
}
