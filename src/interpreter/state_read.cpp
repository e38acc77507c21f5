// Loading a saved state (see state_write.cpp for its text): everything is read and checked against
// what the script and the host could have produced before any of it is put in place, so a refused
// load changes nothing.
#include "interpreter/state.h"

#include "interpreter/builtins.h"
#include "interpreter/messages.h"
#include "main/context.h"
#include "main/json5.h"
#include "main/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// What the statements of the script can give, gathered in one walk over the syntax tree when a load
// begins: the shapes of the actions they can queue, the argument counts of the host calls, and which
// stops they can make.
struct Action_Shape {
    bool instant = false;     // queued as a call at once: any action statement
    bool synchronous = false; // with a duration, without `async`
    bool background = false;  // with a duration and `async`
};

struct Script_Facts {
    // By action name and argument count, as "<count> <name>".
    std::pmr::unordered_map<std::pmr::string, Action_Shape> actions;
    std::pmr::unordered_set<std::size_t> call_arities; // of calls that are not built-ins
    bool has_dialogue = false;
    bool has_join = false;
    bool has_wait = false;
    bool has_synchronous_action = false;
    bool has_await = false;
    bool level_2 = false; // `visits` is a built-in only at level 2
};

[[nodiscard]] std::pmr::string action_key(std::pmr::memory_resource* memory, std::string_view name,
                                          std::size_t arguments) {
    std::pmr::string key(std::to_string(arguments), memory);
    key.push_back(' ');
    key.append(name);
    return key;
}

void gather_expression(Script_Facts& facts, const AST_Node_Expression& expression) {
    switch (expression.node.index()) {
    case 1: gather_expression(facts, (*std::get_if<1>(&expression.node))->expression); return;
    case 2: {
        const AST_Node_Binary_Expression& binary = **std::get_if<2>(&expression.node);
        gather_expression(facts, binary.left);
        gather_expression(facts, binary.right);
        return;
    }
    case 3: {
        const AST_Node_Function_Call_Expression& call = **std::get_if<3>(&expression.node);
        const Builtin_Function* builtin = builtin_function_find(call.identifier);
        if (builtin != nullptr && *builtin == Builtin_Function::Visits && !facts.level_2) builtin = nullptr;
        if (builtin == nullptr) facts.call_arities.insert(call.arguments.size());
        for (const AST_Node_Expression& argument : call.arguments)
            gather_expression(facts, argument);
        return;
    }
    case 4: gather_expression(facts, (*std::get_if<4>(&expression.node))->expression); return;
    default: return;
    }
}

void gather_items(Script_Facts& facts, std::span<const AST_Node_Actor_Assignment_List_Value> items) {
    for (const AST_Node_Actor_Assignment_List_Value& item : items) {
        if (const auto* member = std::get_if<AST_Node_Assignment_Member_Variable>(&item))
            gather_expression(facts, member->expression);
        if (const auto* bare = std::get_if<AST_Node_Expression>(&item)) gather_expression(facts, *bare);
    }
}

void gather_statements(Script_Facts& facts, const Parser& parser,
                       std::span<const AST_Node_Statement_Tale> statements);

// The expressions of a level-2 line's or option's placeholders.
void gather_placeholders(Script_Facts& facts, const Parser& parser, Script_Text line) {
    if (const AST_Node_Text_Extras* extras = parser_text_extras(parser, line)) {
        for (const AST_Node_Text_Part& part : extras->parts)
            gather_expression(facts, part.value);
    }
}

void gather_statement(Script_Facts& facts, const Parser& parser, const AST_Node_Statement_Tale& statement) {
    const auto& node = statement.node;
    if (const auto* call = std::get_if<1>(&node)) {
        if (*call != nullptr) gather_expression(facts, AST_Node_Expression{*call});
    } else if (const auto* assignment = std::get_if<AST_Node_Assignment_Variable>(&node)) {
        gather_expression(facts, assignment->left);
        gather_expression(facts, assignment->right);
    } else if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&node)) {
        facts.has_dialogue = true;
        gather_items(facts, dialogue->actor.assignment_list);
        gather_expression(facts, dialogue->condition);
        gather_placeholders(facts, parser, dialogue->line);
        for (const AST_Node_Statement_Tale_Dialogue_Option& option : dialogue->options) {
            gather_expression(facts, option.condition);
            gather_placeholders(facts, parser, option.line);
            gather_statements(facts, parser, option.statements);
        }
    } else if (const auto* action = ast_statement_action(node)) {
        gather_items(facts, action->actor.assignment_list);
        for (const AST_Node_Expression& argument : action->function.arguments)
            gather_expression(facts, argument);
        gather_expression(facts, action->duration);
        bool timed = !std::holds_alternative<std::monostate>(action->duration.node);
        Action_Shape& shape = facts.actions[action_key(facts.actions.get_allocator().resource(),
                                                       text_or_empty(action->function.identifier),
                                                       action->function.arguments.size())];
        shape.instant = true;
        if (timed && action->async.has_value()) shape.background = true;
        if (timed && !action->async.has_value()) shape.synchronous = facts.has_synchronous_action = true;
    } else if (const auto* block = std::get_if<AST_Node_Statement_If>(&node)) {
        gather_expression(facts, block->condition);
        gather_statements(facts, parser, block->statements);
        gather_statements(facts, parser, block->else_statements);
    } else if (const auto* one = std::get_if<AST_Node_Statement_If_Then>(&node)) {
        gather_expression(facts, one->condition);
        if (one->statement != nullptr) gather_statement(facts, parser, *one->statement);
    } else if (std::holds_alternative<AST_Node_Statement_Command_Join>(node)) {
        facts.has_join = true;
    } else if (const auto* wait = std::get_if<AST_Node_Statement_Command_Wait>(&node)) {
        facts.has_wait = true;
        gather_expression(facts, wait->duration);
    } else if (const auto* awaited = std::get_if<AST_Node_Statement_Await>(&node)) {
        facts.has_await = true;
        gather_expression(facts, awaited->target);
        if (awaited->call != nullptr) gather_expression(facts, AST_Node_Expression{awaited->call});
    }
}

void gather_statements(Script_Facts& facts, const Parser& parser,
                       std::span<const AST_Node_Statement_Tale> statements) {
    for (const AST_Node_Statement_Tale& statement : statements)
        gather_statement(facts, parser, statement);
}

void gather_script(Script_Facts& facts, const Parser& parser) {
    for (const AST_Node_Declaration& declaration : arena_array_view(parser.declarations)) {
        if (const auto* variable = std::get_if<AST_Node_Declaration_Variable>(&declaration)) {
            gather_expression(facts, variable->expression);
        } else if (const auto* assignment = std::get_if<AST_Node_Assignment_Variable>(&declaration)) {
            gather_expression(facts, assignment->left);
            gather_expression(facts, assignment->right);
        } else if (const auto* actor = std::get_if<AST_Node_Assignment_Actor>(&declaration)) {
            for (const AST_Node_Assignment_Member_Variable& member : actor->members)
                gather_expression(facts, member.expression);
        } else if (const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration)) {
            gather_statements(facts, parser, tale->statements);
        }
    }
}

// Everything a load would change, read and checked in full before any of it is put in place. Texts are
// NUL-terminated copies in the load's own memory until they are interned.
struct Staged_Field {
    Vorlane_Value* slot = nullptr;
    Vorlane_Value value;
};

struct Staged_Saved_Fields {
    const AST_Node_Actor_Assignment_List_Value* items = nullptr;
    std::pmr::vector<std::pair<const char*, Vorlane_Value>> fields;
};

struct Staged_Actor {
    Vorlane_Actor* actor = nullptr;
    double id = 0;
};

struct Staged_Call {
    Vorlane_Function function;
    Vorlane_Actor* actor = nullptr;
    std::pmr::vector<Vorlane_Value> arguments;
};

struct Staged_Action {
    Vorlane_Actor* actor = nullptr;
    const char* action = nullptr;
    std::pmr::vector<Vorlane_Value> arguments;
    double duration = 0;
};

struct Staged_State {
    std::pmr::memory_resource* memory = nullptr;
    std::int64_t status = 0;
    std::int64_t locking_statement = 0;
    double wait_duration = 0;
    std::int64_t chosen_option = 0;
    std::pmr::vector<Staged_Field> fields; // globals, then actor fields
    std::size_t global_fields = 0;
    // Whether the globals, the actors and each actor's fields came in the order of their names, as a
    // save writes them: then none came twice.
    bool in_order = true;
    // The staged slots in address order with their place in `fields`, sorted when needed.
    std::pmr::vector<std::pair<const Vorlane_Value*, std::size_t>> slot_order;
    std::pmr::vector<Staged_Actor> actors;
    std::pmr::vector<Scope> scopes;
    std::pmr::vector<Staged_Saved_Fields> saved_fields;
    std::pmr::vector<Staged_Call> calls;
    Staged_Action synchronous;
    std::pmr::vector<Staged_Action> background;
    // Level 2: the visit counts by declared tale name, the once-only options taken, the host's answer.
    std::pmr::vector<std::pair<std::string_view, std::int64_t>> visits;
    std::pmr::vector<const AST_Node_Statement_Tale_Dialogue_Option*> once_taken;
    Vorlane_Value answer;
    // The line's and its options' texts as built when the tale reached it; none when not given.
    std::pmr::vector<const char*> line_texts;
    bool has_line_texts = false;
    // The call the tale awaits as the await queued it; none when not given or null.
    Staged_Call awaited;
    bool has_awaited = false;
};

struct Reader {
    Interpreter& interpreter;
    Staged_State& state;
    Script_Facts& facts;
    const char* failure = nullptr; // what is malformed, once something is
    // A state carried over from an edited version of the script: the synchronous action performed
    // last, when the tale no longer waits on it, and the duration of the last wait may be of
    // statements the edit took out; they are cleared then, as they would be had they never run.
    bool carried = false;
    // Every field name of every declared actor, gathered when a saved map needs it.
    std::pmr::unordered_map<std::string_view, const char*> field_names{state.memory};
};

bool fail(Reader& reader, const char* what) {
    if (reader.failure == nullptr) reader.failure = what;
    return false;
}

[[nodiscard]] const Json5_Value* member(const Json5_Value& object, std::string_view key) {
    if (object.kind != Json5_Kind::Object) return nullptr;
    for (const Json5_Member& entry : object.members) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

[[nodiscard]] const Json5_Value* member_of_kind(const Json5_Value& object, std::string_view key,
                                                Json5_Kind kind) {
    const Json5_Value* value = member(object, key);
    return value != nullptr && value->kind == kind ? value : nullptr;
}

bool read_integer(Reader& reader, const Json5_Value* value, std::int64_t& integer, const char* what) {
    if (value == nullptr || value->kind != Json5_Kind::Number || !value->is_integer || !value->fits_int64) {
        return fail(reader, what);
    }
    integer = value->integer;
    return true;
}

bool read_number(Reader& reader, const Json5_Value* value, double& number, const char* what) {
    if (value != nullptr && value->kind == Json5_Kind::Number) {
        number = value->number;
        return true;
    }
    if (value != nullptr && value->kind == Json5_Kind::String) {
        if (value->string == "NaN")
            number = std::nan("");
        else if (value->string == "Infinity")
            number = INFINITY;
        else if (value->string == "-Infinity")
            number = -INFINITY;
        else if (value->string == "-0")
            number = -0.0;
        else
            return fail(reader, what);
        return true;
    }
    return fail(reader, what);
}

[[nodiscard]] const char* staged_copy(Reader& reader, std::string_view bytes) {
    auto* copy = static_cast<char*>(reader.state.memory->allocate(bytes.size() + 1, 1));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    return copy;
}

// A NUL-terminated copy in the load's memory; a text with a NUL inside is refused, as no value holds one.
bool read_text(Reader& reader, const Json5_Value* value, const char*& text, const char* what) {
    if (value == nullptr || value->kind != Json5_Kind::String) return fail(reader, what);
    if (value->string.find('\0') != std::string_view::npos) return fail(reader, what);
    text = staged_copy(reader, value->string);
    return true;
}

[[nodiscard]] int hex_digit(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

// The bytes of a text that is not UTF-8, two lower-case hexadecimal digits each.
bool read_bytes(Reader& reader, const Json5_Value* value, const char*& text, const char* what) {
    if (value == nullptr || value->kind != Json5_Kind::String || value->string.size() % 2 != 0)
        return fail(reader, what);
    std::pmr::string bytes(reader.state.memory);
    bytes.reserve(value->string.size() / 2);
    for (std::size_t at = 0; at < value->string.size(); at += 2) {
        int high = hex_digit(value->string[at]);
        int low = hex_digit(value->string[at + 1]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return fail(reader, what);
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    text = staged_copy(reader, bytes);
    return true;
}

[[nodiscard]] const Vorlane_Value* declared(Reader& reader, std::string_view name) {
    const auto& declared = reader.interpreter.declared_globals;
    auto found = std::lower_bound(
        declared.begin(), declared.end(), name,
        [](const Declared_Global& global, std::string_view key) { return global.name < key; });
    return found != declared.end() && found->name == name ? &found->value : nullptr;
}

// The actor, enumeration or tale declared under `name` itself (a variable holding one names another).
[[nodiscard]] Vorlane_Actor* declared_actor(Reader& reader, std::string_view name) {
    const Vorlane_Value* found = declared(reader, name);
    Vorlane_Actor* const* actor = found != nullptr ? std::get_if<Vorlane_Actor*>(found) : nullptr;
    return actor != nullptr && text_or_empty((*actor)->name) == name ? *actor : nullptr;
}

[[nodiscard]] const Vorlane_Enum* declared_enum(Reader& reader, std::string_view name) {
    const Vorlane_Value* found = declared(reader, name);
    const auto* enumeration = found != nullptr ? std::get_if<Vorlane_Enum>(found) : nullptr;
    return enumeration != nullptr && text_or_empty(enumeration->name) == name ? enumeration : nullptr;
}

[[nodiscard]] const Vorlane_Tale* declared_tale(Reader& reader, std::string_view name) {
    const Vorlane_Value* found = declared(reader, name);
    const auto* tale = found != nullptr ? std::get_if<Vorlane_Tale>(found) : nullptr;
    return tale != nullptr && text_or_empty(tale->name) == name ? tale : nullptr;
}

bool read_actor_name(Reader& reader, const Json5_Value* value, Vorlane_Actor*& actor, const char* what) {
    if (value != nullptr && value->kind == Json5_Kind::Null) {
        actor = nullptr;
        return true;
    }
    if (value == nullptr || value->kind != Json5_Kind::String) return fail(reader, what);
    actor = declared_actor(reader, value->string);
    return actor != nullptr || fail(reader, what);
}

// The ids a bind can give: a double truncated toward zero into a signed 64-bit integer.
[[nodiscard]] bool bindable_id(std::int64_t id) {
    if (id == INT64_MAX) return true;
    auto number = static_cast<double>(id);
    return number < 9223372036854775808.0 && static_cast<std::int64_t>(number) == id;
}

// A value as the script can hold it: no action name, which only a queued call carries.
bool read_value(Reader& reader, const Json5_Value* json, Vorlane_Value& value) {
    constexpr const char* what = "a value is malformed";
    if (json == nullptr) return fail(reader, what);
    if (json->kind == Json5_Kind::Null) {
        value = Vorlane_Value{};
        return true;
    }
    if (json->kind != Json5_Kind::Object || json->members.size() != 1) return fail(reader, what);
    std::string_view tag = json->members[0].key;
    const Json5_Value* payload = &json->members[0].value;
    if (tag == "number") {
        double number = 0;
        if (!read_number(reader, payload, number, what)) return false;
        value = number;
        return true;
    }
    if (tag == "string" || tag == "bytes") {
        const char* text = nullptr;
        if (!(tag == "string" ? read_text(reader, payload, text, what)
                              : read_bytes(reader, payload, text, what)))
            return false;
        value = text;
        return true;
    }
    if (tag == "function") {
        std::int64_t id = 0;
        if (!read_integer(reader, payload, id, what)) return false;
        if (!bindable_id(id)) return fail(reader, "a function id is not one a bind gives");
        value = Vorlane_Function{id};
        return true;
    }
    if (payload->kind != Json5_Kind::String) return fail(reader, what);
    if (tag == "actor") {
        Vorlane_Actor* actor = nullptr;
        if (!read_actor_name(reader, payload, actor, what)) return false;
        value = actor;
        return true;
    }
    if (tag == "enum") {
        const Vorlane_Enum* enumeration = declared_enum(reader, payload->string);
        if (enumeration == nullptr) return fail(reader, what);
        value = *enumeration;
        return true;
    }
    if (tag == "tale") {
        const Vorlane_Tale* tale = declared_tale(reader, payload->string);
        if (tale == nullptr) return fail(reader, what);
        value = *tale;
        return true;
    }
    return fail(reader, what);
}

bool read_arguments(Reader& reader, const Json5_Value* json, std::pmr::vector<Vorlane_Value>& arguments) {
    if (json == nullptr || json->kind != Json5_Kind::Array) return fail(reader, "arguments are malformed");
    arguments.reserve(json->elements.size());
    for (const Json5_Value& element : json->elements) {
        Vorlane_Value value;
        if (!read_value(reader, &element, value)) return false;
        if (value_ffi_type(&value) == Vorlane_FFI_Type::Other) return fail(reader, "arguments are malformed");
        arguments.push_back(value);
    }
    return true;
}

bool stage_slot(Reader& reader, Vorlane_Value* slot, const Json5_Value* json) {
    Staged_Field field{slot, {}};
    if (!read_value(reader, json, field.value)) return false;
    reader.state.fields.push_back(field);
    return true;
}

// What a global may hold, by what it held when the declarations had run (null: a Number or a String).
// An assignment gives a Number or String global any value; nothing but a bind, which makes it a
// function, changes a global of another kind.
[[nodiscard]] bool global_may_hold(const Vorlane_Value* declared_value, const Vorlane_Value& value) {
    if (declared_value == nullptr || std::holds_alternative<Vorlane_Function>(value)) return true;
    if (declared_value->index() != value.index()) return false;
    if (const auto* actor = std::get_if<Vorlane_Actor*>(&value))
        return *actor == *std::get_if<Vorlane_Actor*>(declared_value);
    if (const auto* tale = std::get_if<Vorlane_Tale>(&value))
        return tale->statements.data() == std::get_if<Vorlane_Tale>(declared_value)->statements.data();
    if (const auto* enumeration = std::get_if<Vorlane_Enum>(&value))
        return enumeration->field_map == std::get_if<Vorlane_Enum>(declared_value)->field_map;
    return true; // nil
}

// Every global the script declared, each once, and no other.
bool read_globals(Reader& reader, const Json5_Value& root) {
    const Json5_Value* globals = member_of_kind(root, "globals", Json5_Kind::Object);
    if (globals == nullptr) return fail(reader, "the globals are malformed");
    if (globals->members.size() != interpreter_global_count(reader.interpreter)) {
        return fail(reader, "the globals are not the script's");
    }
    reader.state.fields.reserve(globals->members.size());
    std::string_view previous;
    for (const Json5_Member& entry : globals->members) {
        if (&entry != globals->members.data() && !(previous < entry.key)) reader.state.in_order = false;
        previous = entry.key;
        Vorlane_Value* slot = interpreter_find_global(reader.interpreter, entry.key);
        if (slot == nullptr) return fail(reader, "the globals are not the script's");
        if (!stage_slot(reader, slot, &entry.value)) return false;
        if (!global_may_hold(declared(reader, entry.key), reader.state.fields.back().value))
            return fail(reader, "a global holds a kind of value it cannot take");
    }
    reader.state.global_fields = reader.state.fields.size();
    return true;
}

[[nodiscard]] std::size_t declared_actor_count(const Interpreter& interpreter) {
    std::size_t count = 0;
    for (const auto& [name, value] : interpreter.declared_globals) {
        Vorlane_Actor* const* actor = std::get_if<Vorlane_Actor*>(&value);
        if (actor != nullptr && text_or_empty((*actor)->name) == name) count += 1;
    }
    return count;
}

// Every declared actor with all its fields; fields are never added, so each must be one it has.
[[nodiscard]] bool same_json(const Json5_Value& a, const Json5_Value& b) {
    if (a.kind != b.kind || a.string != b.string || a.elements.size() != b.elements.size() ||
        a.members.size() != b.members.size()) {
        return false;
    }
    if (a.kind == Json5_Kind::Number && std::memcmp(&a.number, &b.number, sizeof a.number) != 0) return false;
    for (std::size_t index = 0; index < a.elements.size(); index += 1) {
        if (!same_json(a.elements[index], b.elements[index])) return false;
    }
    for (std::size_t index = 0; index < a.members.size(); index += 1) {
        if (a.members[index].key != b.members[index].key ||
            !same_json(a.members[index].value, b.members[index].value))
            return false;
    }
    return true;
}

// A save made before each actor was written once gave an actor held by a variable a second, identical
// entry right after its first: such a repeat is passed over, so those saves load.
[[nodiscard]] bool repeats_the_one_before(const Json5_Value& actors, const Json5_Member& entry) {
    if (&entry == actors.members.data()) return false;
    const Json5_Member& before = *(&entry - 1);
    return before.key == entry.key && same_json(before.value, entry.value);
}

bool read_actors(Reader& reader, const Json5_Value& root) {
    const Json5_Value* actors = member_of_kind(root, "actors", Json5_Kind::Object);
    if (actors == nullptr) return fail(reader, "the actors are malformed");
    std::size_t repeats = 0;
    for (const Json5_Member& entry : actors->members)
        repeats += repeats_the_one_before(*actors, entry) ? 1 : 0;
    if (actors->members.size() - repeats != declared_actor_count(reader.interpreter))
        return fail(reader, "the actors are not the script's");
    reader.state.actors.reserve(actors->members.size());
    for (const Json5_Member& entry : actors->members) {
        if (repeats_the_one_before(*actors, entry)) continue;
        Vorlane_Actor* actor = declared_actor(reader, entry.key);
        if (actor == nullptr) return fail(reader, "the actors are not the script's");
        if (&entry != actors->members.data() && !((&entry - 1)->key < entry.key))
            reader.state.in_order = false;
        Staged_Actor staged{actor, 0};
        if (!read_number(reader, member(entry.value, "id"), staged.id, "an actor is malformed")) return false;
        const Json5_Value* fields = member_of_kind(entry.value, "fields", Json5_Kind::Object);
        if (fields == nullptr || fields->members.size() != actor->field_map.size()) {
            return fail(reader, "an actor's fields are not the script's");
        }
        for (const Json5_Member& field : fields->members) {
            if (&field != fields->members.data() && !((&field - 1)->key < field.key))
                reader.state.in_order = false;
            auto slot = actor->field_map.find(field.key);
            if (slot == actor->field_map.end()) return fail(reader, "an actor's fields are not the script's");
            if (!stage_slot(reader, &slot->second, &field.value)) return false;
        }
        reader.state.actors.push_back(staged);
    }
    return true;
}

void sort_slots(Staged_State& state) {
    state.slot_order.reserve(state.fields.size());
    for (std::size_t index = 0; index < state.fields.size(); index += 1)
        state.slot_order.emplace_back(state.fields[index].slot, index);
    std::sort(state.slot_order.begin(), state.slot_order.end());
}

// No global, actor or field is given twice. Names in order cannot repeat; otherwise the slots are
// sorted rather than hashed, since they are many and scattered.
bool check_slots(Reader& reader) {
    Staged_State& state = reader.state;
    if (state.in_order) return true;
    std::pmr::vector<const Vorlane_Actor*> actors(state.memory);
    actors.reserve(state.actors.size());
    for (const Staged_Actor& actor : state.actors)
        actors.push_back(actor.actor);
    std::sort(actors.begin(), actors.end());
    if (std::adjacent_find(actors.begin(), actors.end()) != actors.end())
        return fail(reader, "the actors are not the script's");
    sort_slots(state);
    for (std::size_t index = 1; index < state.slot_order.size(); index += 1) {
        if (state.slot_order[index].first != state.slot_order[index - 1].first) continue;
        return fail(reader, state.slot_order[index].second < state.global_fields
                                ? "the globals are not the script's"
                                : "an actor's fields are not the script's");
    }
    return true;
}

// A statement a tale can stand on between two steps: one that stopped it or one that failed. A call
// statement does neither.
[[nodiscard]] bool can_stand_on(const AST_Node_Statement_Tale& statement) {
    return statement.node.index() >= 2;
}

// A step that used up its statement budget stands on the last statement it ran, whatever it was, with
// nothing to wait on; a call statement is stood on only so.
[[nodiscard]] bool can_stand_on(const AST_Node_Statement_Tale& statement, bool after_a_bound) {
    return can_stand_on(statement) || (after_a_bound && statement.node.index() == 1);
}

// A scope's index stands inside its list, or at -1 before its first statement (where a step used up
// its statement budget, or below a tale the host started there); a scope with an option or if scope
// above stands on the opener.
bool read_scopes(Reader& reader, const Json5_Value& root) {
    constexpr const char* what = "the scopes are malformed";
    const Json5_Value* scopes = member_of_kind(root, "scopes", Json5_Kind::Array);
    if (scopes == nullptr) return fail(reader, what);
    reader.state.scopes.reserve(scopes->elements.size());
    for (const Json5_Value& entry : scopes->elements) {
        Scope scope;
        if (const Json5_Value* tale_name = member_of_kind(entry, "tale", Json5_Kind::String)) {
            const Vorlane_Tale* tale = declared_tale(reader, tale_name->string);
            if (tale == nullptr) return fail(reader, what);
            scope.statements = tale->statements;
            if (!reader.state.scopes.empty()) {
                // Below a tale the host started: where the tale below stood, a bound's stop included.
                const Scope& below = reader.state.scopes.back();
                if (below.index >= 0 &&
                    !can_stand_on(below.statements[static_cast<std::size_t>(below.index)], true))
                    return fail(reader, "a scope stands on a statement no tale rests on");
            }
        } else {
            std::int64_t branch = 0;
            if (!read_integer(reader, member(entry, "branch"), branch, what)) return false;
            if (reader.state.scopes.empty() || reader.state.scopes.back().index < 0)
                return fail(reader, what);
            const Scope& below = reader.state.scopes.back();
            scope.statement = below.statements[static_cast<std::size_t>(below.index)];
            if (!state_branch_statements(scope.statement, branch, scope.statements))
                return fail(reader, what);
        }
        if (!read_integer(reader, member(entry, "index"), scope.index, what)) return false;
        if (scope.index < -1 || scope.index >= static_cast<std::int64_t>(scope.statements.size())) {
            return fail(reader, what);
        }
        reader.state.scopes.push_back(scope);
    }
    if (!reader.state.scopes.empty()) {
        const Scope& innermost = reader.state.scopes.back();
        bool after_a_bound =
            reader.state.locking_statement == static_cast<std::int64_t>(Locking_Statement::None);
        if (innermost.index >= 0 &&
            !can_stand_on(innermost.statements[static_cast<std::size_t>(innermost.index)], after_a_bound))
            return fail(reader, "a scope stands on a statement no tale rests on");
    }
    return true;
}

bool read_any_line_path(Reader& reader, const Json5_Value* path,
                        const AST_Node_Statement_Tale_Dialogue*& line, const char* what);

// The line a path leads to, when it is a line with braces.
bool read_line_path(Reader& reader, const Json5_Value* path, const AST_Node_Statement_Tale_Dialogue*& line) {
    constexpr const char* what = "a saved line's path is malformed";
    if (!read_any_line_path(reader, path, line, what)) return false;
    if (line->actor.assignment_list.empty()) return fail(reader, what);
    return true;
}

// The value a global will hold once the load is in place.
[[nodiscard]] const Vorlane_Value* staged_global(Reader& reader, const char* name) {
    Vorlane_Value* slot = name != nullptr ? interpreter_find_global(reader.interpreter, name) : nullptr;
    if (slot == nullptr) return nullptr;
    if (reader.state.slot_order.empty()) sort_slots(reader.state);
    const auto& order = reader.state.slot_order;
    auto staged =
        std::lower_bound(order.begin(), order.end(), slot,
                         [](const auto& entry, const Vorlane_Value* key) { return entry.first < key; });
    return staged != order.end() && staged->first == slot ? &reader.state.fields[staged->second].value : slot;
}

// The text of the field `name` that the line's items set on `actor`; null when they set no such field.
[[nodiscard]] const char* item_field(const Vorlane_Actor& actor, const AST_Node_Statement_Tale_Dialogue& line,
                                     std::string_view name) {
    std::span<const AST_Node_Actor_Assignment_List_Value> items = line.actor.assignment_list;
    for (std::size_t position = 0; position < items.size(); position += 1) {
        std::string_view target;
        if (const auto* member = std::get_if<AST_Node_Assignment_Member_Variable>(&items[position])) {
            target = text_or_empty(member->identifier);
        } else if (std::holds_alternative<AST_Node_Expression>(items[position])) {
            auto key = actor.key_map.find(static_cast<std::int64_t>(position));
            if (key != actor.key_map.end()) target = text_or_empty(key->second);
        }
        if (target.empty() || target != name) continue;
        auto field = actor.field_map.find(name);
        return field != actor.field_map.end() ? field->first.data() : nullptr;
    }
    return nullptr;
}

// For a line whose speaker no longer names an actor (a bind made it a function): its map is dropped
// when the line is passed, so its names need only be fields of some declared actor.
[[nodiscard]] const char* any_actor_field(Reader& reader, std::string_view name) {
    if (reader.field_names.empty()) {
        for (const auto& [global, value] : reader.interpreter.declared_globals) {
            Vorlane_Actor* const* actor = std::get_if<Vorlane_Actor*>(&value);
            if (actor == nullptr) continue;
            for (const auto& [field, field_value] : (*actor)->field_map)
                reader.field_names.try_emplace(field, field.data());
        }
    }
    auto found = reader.field_names.find(name);
    return found != reader.field_names.end() ? found->second : nullptr;
}

// Each saved map belongs to a line a scope stands on, one map to a scope, in the order of the scopes,
// and holds only fields the line's items set on its actor.
bool read_saved_fields(Reader& reader, const Json5_Value& root) {
    const Json5_Value* list = member_of_kind(root, "saved_fields", Json5_Kind::Array);
    if (list == nullptr) return fail(reader, "the saved fields are malformed");
    const std::pmr::vector<Scope>& scopes = reader.state.scopes;
    std::size_t next_scope = 0;
    for (const Json5_Value& entry : list->elements) {
        Staged_Saved_Fields saved{
            nullptr, std::pmr::vector<std::pair<const char*, Vorlane_Value>>(reader.state.memory)};
        const AST_Node_Statement_Tale_Dialogue* line = nullptr;
        if (!read_line_path(reader, member(entry, "line"), line)) return false;
        saved.items = line->actor.assignment_list.data();
        for (;; next_scope += 1) {
            if (next_scope == scopes.size())
                return fail(reader, "a saved line is not one the tale stands on");
            const Scope& scope = scopes[next_scope];
            if (scope.index < 0) continue;
            const auto* standing = std::get_if<AST_Node_Statement_Tale_Dialogue>(
                &scope.statements[static_cast<std::size_t>(scope.index)].node);
            if (standing != nullptr && standing->actor.assignment_list.data() == saved.items) break;
        }
        next_scope += 1;
        const Json5_Value* fields = member_of_kind(entry, "fields", Json5_Kind::Object);
        if (fields == nullptr) return fail(reader, "the saved fields are malformed");
        const Vorlane_Value* speaker = staged_global(reader, line->actor.identifier);
        Vorlane_Actor* const* actor = speaker != nullptr ? std::get_if<Vorlane_Actor*>(speaker) : nullptr;
        saved.fields.reserve(fields->members.size());
        for (const Json5_Member& field : fields->members) {
            const char* name =
                actor != nullptr ? item_field(**actor, *line, field.key) : any_actor_field(reader, field.key);
            if (name == nullptr) return fail(reader, "the saved fields are not the script's");
            for (const auto& [earlier, value] : saved.fields) {
                if (earlier == name) return fail(reader, "the saved fields are not the script's");
            }
            Vorlane_Value value;
            if (!read_value(reader, &field.value, value)) return false;
            saved.fields.emplace_back(name, value);
        }
        reader.state.saved_fields.push_back(std::move(saved));
    }
    return true;
}

[[nodiscard]] const Action_Shape* action_shape(Reader& reader, const char* name, std::size_t arguments) {
    if (name == nullptr) return nullptr;
    auto found = reader.facts.actions.find(action_key(reader.state.memory, name, arguments));
    return found != reader.facts.actions.end() ? &found->second : nullptr;
}

bool read_action(Reader& reader, const Json5_Value* json, Staged_Action& action) {
    constexpr const char* what = "an action is malformed";
    if (json == nullptr || json->kind != Json5_Kind::Object) return fail(reader, what);
    if (!read_actor_name(reader, member(*json, "actor"), action.actor, what)) return false;
    const Json5_Value* name = member(*json, "action");
    if (name != nullptr && name->kind == Json5_Kind::Null) {
        action.action = nullptr;
    } else if (!read_text(reader, name, action.action, what)) {
        return false;
    }
    if (!read_arguments(reader, member(*json, "arguments"), action.arguments)) return false;
    return read_number(reader, member(*json, "duration"), action.duration, what);
}

// One queued call: an instant action an action statement of the script queued for its actor, or a
// call of a host function the script reached through a bound function value.
bool read_call(Reader& reader, const Json5_Value& entry, Staged_Call& call, const char* what) {
    const Json5_Value* function = member_of_kind(entry, "function", Json5_Kind::Object);
    if (function == nullptr || function->members.size() != 1) return fail(reader, what);
    if (!read_actor_name(reader, member(entry, "actor"), call.actor, what)) return false;
    if (!read_arguments(reader, member(entry, "arguments"), call.arguments)) return false;
    const Json5_Member& tagged = function->members[0];
    if (tagged.key == "action") {
        const char* name = nullptr;
        if (!read_text(reader, &tagged.value, name, what)) return false;
        if (call.actor == nullptr || action_shape(reader, name, call.arguments.size()) == nullptr)
            return fail(reader, "a queued call is not one the script makes");
        call.function = Vorlane_Function{std::in_place_index<2>, name};
        return true;
    }
    Vorlane_Value value;
    if (!read_value(reader, function, value)) return false;
    const auto* staged = std::get_if<Vorlane_Function>(&value);
    const auto* id = staged != nullptr ? std::get_if<std::int64_t>(staged) : nullptr;
    if (id == nullptr || *id == vorlane_function_unbound || call.actor != nullptr ||
        !reader.facts.call_arities.contains(call.arguments.size())) {
        return fail(reader, "a queued call is not one the script makes");
    }
    call.function = *staged;
    return true;
}

bool read_calls(Reader& reader, const Json5_Value& root) {
    constexpr const char* what = "the function calls are malformed";
    const Json5_Value* calls = member_of_kind(root, "function_calls", Json5_Kind::Array);
    if (calls == nullptr) return fail(reader, what);
    reader.state.calls.reserve(calls->elements.size());
    for (const Json5_Value& entry : calls->elements) {
        Staged_Call call{{}, nullptr, std::pmr::vector<Vorlane_Value>(reader.state.memory)};
        if (!read_call(reader, entry, call, what)) return false;
        reader.state.calls.push_back(std::move(call));
    }
    return true;
}

// An action a statement performs has an actor, a name and a positive duration; the synchronous action
// of an interpreter that never performed one is empty.
bool read_actions(Reader& reader, const Json5_Value& root) {
    constexpr const char* impossible = "an action is not one the script performs";
    Staged_Action& synchronous = reader.state.synchronous;
    synchronous.arguments = std::pmr::vector<Vorlane_Value>(reader.state.memory);
    if (!read_action(reader, member(root, "synchronous_action"), synchronous)) return false;
    bool empty = synchronous.actor == nullptr && synchronous.action == nullptr &&
                 synchronous.arguments.empty() && synchronous.duration == 0 &&
                 !std::signbit(synchronous.duration);
    if (!empty) {
        const Action_Shape* shape = action_shape(reader, synchronous.action, synchronous.arguments.size());
        bool possible = synchronous.actor != nullptr && shape != nullptr && shape->synchronous &&
                        synchronous.duration > 0;
        bool waited_on = reader.state.locking_statement ==
                         static_cast<std::int64_t>(Locking_Statement::Synchronous_Action);
        if (!possible && reader.carried && !waited_on) {
            synchronous =
                Staged_Action{nullptr, nullptr, std::pmr::vector<Vorlane_Value>(reader.state.memory), 0};
        } else if (!possible) {
            return fail(reader, impossible);
        }
    }
    const Json5_Value* background = member_of_kind(root, "background_actions", Json5_Kind::Array);
    if (background == nullptr) return fail(reader, "the background actions are malformed");
    reader.state.background.reserve(background->elements.size());
    for (const Json5_Value& entry : background->elements) {
        Staged_Action action{nullptr, nullptr, std::pmr::vector<Vorlane_Value>(reader.state.memory), 0};
        if (!read_action(reader, &entry, action)) return false;
        const Action_Shape* shape = action_shape(reader, action.action, action.arguments.size());
        if (action.actor == nullptr || shape == nullptr || !shape->background || !(action.duration > 0))
            return fail(reader, impossible);
        reader.state.background.push_back(std::move(action));
    }
    return true;
}

// ---- What a level-2 state adds ----

// Each tale a visit count names is declared, each once, with a count of at least 1.
bool read_visits(Reader& reader, const Json5_Value& root) {
    const Json5_Value* visits = member_of_kind(root, "visits", Json5_Kind::Object);
    if (visits == nullptr) return fail(reader, "the visits are malformed");
    reader.state.visits.reserve(visits->members.size());
    for (const Json5_Member& entry : visits->members) {
        const Vorlane_Tale* tale = declared_tale(reader, entry.key);
        if (tale == nullptr) return fail(reader, "a visited tale is not one the script declares");
        std::int64_t count = 0;
        if (!read_integer(reader, &entry.value, count, "a visit count is malformed")) return false;
        if (count < 1) return fail(reader, "a visit count is malformed");
        reader.state.visits.emplace_back(text_or_empty(tale->name), count);
    }
    // A save writes them in the order of the names; any other order is sorted to find a repeat.
    auto& visited = reader.state.visits;
    auto by_name = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(visited.begin(), visited.end(), by_name))
        std::sort(visited.begin(), visited.end(), by_name);
    auto same_name = [](const auto& a, const auto& b) { return a.first == b.first; };
    if (std::adjacent_find(visited.begin(), visited.end(), same_name) != visited.end())
        return fail(reader, "a visited tale is given twice");
    return true;
}

// The line a path leads to, any line: its tale, then index, branch, index, ...
bool read_any_line_path(Reader& reader, const Json5_Value* path,
                        const AST_Node_Statement_Tale_Dialogue*& line, const char* what) {
    if (path == nullptr || path->kind != Json5_Kind::Array || path->elements.size() < 2 ||
        path->elements.size() % 2 != 0 || path->elements[0].kind != Json5_Kind::String) {
        return fail(reader, what);
    }
    const Vorlane_Tale* tale = declared_tale(reader, path->elements[0].string);
    if (tale == nullptr) return fail(reader, what);
    std::span<const AST_Node_Statement_Tale> statements = tale->statements;
    const AST_Node_Statement_Tale* statement = nullptr;
    for (std::size_t step = 1; step < path->elements.size(); step += 2) {
        std::int64_t index = 0;
        if (!read_integer(reader, &path->elements[step], index, what)) return false;
        if (index < 0 || index >= static_cast<std::int64_t>(statements.size())) return fail(reader, what);
        statement = &statements[static_cast<std::size_t>(index)];
        if (step + 1 == path->elements.size()) break;
        std::int64_t branch = 0;
        if (!read_integer(reader, &path->elements[step + 1], branch, what)) return false;
        if (!state_branch_statements(*statement, branch, statements)) return fail(reader, what);
    }
    line = statement != nullptr ? std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement->node) : nullptr;
    return line != nullptr || fail(reader, what);
}

// Each option taken is a once-only option of the script, named by its line, its index there and its
// id, each once.
bool read_once_taken(Reader& reader, const Json5_Value& root) {
    constexpr const char* what = "a taken option is malformed";
    const Json5_Value* taken = member_of_kind(root, "once_taken", Json5_Kind::Array);
    if (taken == nullptr) return fail(reader, "the taken options are malformed");
    const Line_Table& table = interpreter_line_table(reader.interpreter);
    reader.state.once_taken.reserve(taken->elements.size());
    for (const Json5_Value& entry : taken->elements) {
        const AST_Node_Statement_Tale_Dialogue* line = nullptr;
        if (!read_any_line_path(reader, member(entry, "line"), line, what)) return false;
        std::int64_t index = 0;
        if (!read_integer(reader, member(entry, "option"), index, what)) return false;
        if (index < 0 || index >= static_cast<std::int64_t>(line->options.size())) return fail(reader, what);
        const AST_Node_Statement_Tale_Dialogue_Option& option =
            line->options[static_cast<std::size_t>(index)];
        const Json5_Value* id = member_of_kind(entry, "id", Json5_Kind::String);
        auto known = table.ids.find(&option);
        if (id == nullptr || known == table.ids.end() || id->string != known->second)
            return fail(reader, "a taken option's id is not the script's");
        if (!interpreter_option_is_once(reader.interpreter, option))
            return fail(reader, "a taken option is not a once-only option");
        reader.state.once_taken.push_back(&option);
    }
    std::pmr::vector<const AST_Node_Statement_Tale_Dialogue_Option*> sorted(reader.state.once_taken,
                                                                            reader.state.memory);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return fail(reader, "a taken option is given twice");
    return true;
}

// The host answers with a Number or a String; null before it answers.
bool read_answer(Reader& reader, const Json5_Value& root) {
    const Json5_Value* answer = member(root, "answer");
    if (answer == nullptr) return fail(reader, "the answer is malformed");
    if (!read_value(reader, answer, reader.state.answer)) return false;
    if (!std::holds_alternative<std::monostate>(reader.state.answer) &&
        value_ffi_type(&reader.state.answer) == Vorlane_FFI_Type::Other)
        return fail(reader, "the answer is malformed");
    return true;
}

// Whether the text of a level-2 line or option has placeholders, so that the tale built it.
[[nodiscard]] bool has_placeholders(const Reader& reader, Script_Text text) {
    const AST_Node_Text_Extras* extras = parser_text_extras(*reader.interpreter.parser, text);
    return extras != nullptr && !extras->parts.empty();
}

// The built texts belong to the line the tale stopped on, one whose texts have placeholders: its own
// and one for each option.
bool read_line_texts(Reader& reader, const Json5_Value& root) {
    constexpr const char* what = "the line's texts are malformed";
    const Json5_Value* texts = member(root, "line_texts");
    if (texts == nullptr) return fail(reader, what);
    if (texts->kind == Json5_Kind::Null) return true;
    if (texts->kind != Json5_Kind::Array) return fail(reader, what);
    const Staged_State& state = reader.state;
    const AST_Node_Statement_Tale_Dialogue* line = nullptr;
    if (!state.scopes.empty() && state.scopes.back().index >= 0) {
        const Scope& innermost = state.scopes.back();
        line = std::get_if<AST_Node_Statement_Tale_Dialogue>(
            &innermost.statements[static_cast<std::size_t>(innermost.index)].node);
    }
    bool built = line != nullptr && has_placeholders(reader, line->line);
    for (std::size_t option = 0; line != nullptr && option < line->options.size() && !built; option += 1)
        built = has_placeholders(reader, line->options[option].line);
    if (!built || state.locking_statement != static_cast<std::int64_t>(Locking_Statement::Dialogue) ||
        texts->elements.size() != line->options.size() + 1)
        return fail(reader, "the line's texts are not those of the line the tale stands on");
    reader.state.line_texts.reserve(texts->elements.size());
    for (std::size_t index = 0; index < texts->elements.size(); index += 1) {
        Vorlane_Value value;
        if (!read_value(reader, &texts->elements[index], value)) return false;
        const char* const* text = std::get_if<const char*>(&value);
        if (text == nullptr) return fail(reader, what);
        // A text without placeholders shows as written.
        Script_Text written = index == 0 ? line->line : line->options[index - 1].line;
        if (!has_placeholders(reader, written) && std::string_view(*text) != script_text_view(written))
            return fail(reader, "the line's texts are not those of the line the tale stands on");
        reader.state.line_texts.push_back(*text);
    }
    reader.state.has_line_texts = true;
    return true;
}

// The call the tale awaits, a host function's call as the queue holds one. A state written before the
// library recorded it has no such part and loads as one whose tale awaits no recorded call.
bool read_awaited(Reader& reader, const Json5_Value& root) {
    const Json5_Value* awaited = member(root, "awaited");
    if (awaited == nullptr || awaited->kind == Json5_Kind::Null) return true;
    constexpr const char* what = "the awaited call is malformed";
    if (awaited->kind != Json5_Kind::Object) return fail(reader, what);
    Staged_Call& call = reader.state.awaited;
    if (!read_call(reader, *awaited, call, what)) return false;
    if (!std::holds_alternative<std::int64_t>(call.function)) return fail(reader, what);
    reader.state.has_awaited = true;
    return true;
}

bool read_level_2(Reader& reader, const Json5_Value& root) {
    if (!reader.facts.level_2) return true;
    return read_visits(reader, root) && read_once_taken(reader, root) && read_answer(reader, root) &&
           read_line_texts(reader, root) && read_awaited(reader, root);
}

// The awaited call belongs to the await the tale stopped on, a call of a host function with as many
// arguments. One carried from an edited script whose await now reads otherwise is dropped, as the
// call would not be the one the tale awaits.
bool check_awaited(Reader& reader) {
    Staged_State& state = reader.state;
    if (!state.has_awaited) return true;
    const AST_Node_Statement_Await* awaited = nullptr;
    if (state.locking_statement == static_cast<std::int64_t>(Locking_Statement::Awaiting) &&
        !state.scopes.empty() && state.scopes.back().index >= 0) {
        const Scope& innermost = state.scopes.back();
        awaited = std::get_if<AST_Node_Statement_Await>(
            &innermost.statements[static_cast<std::size_t>(innermost.index)].node);
    }
    bool matches = awaited != nullptr && awaited->call != nullptr &&
                   builtin_function_for(reader.interpreter, awaited->call->identifier) == nullptr &&
                   awaited->call->arguments.size() == state.awaited.arguments.size();
    if (matches) return true;
    if (reader.carried) {
        state.has_awaited = false;
        return true;
    }
    return fail(reader, "the awaited call is not one the tale awaits");
}

// Every tale a scope runs was entered at least as often as it has scopes: each start and each jump
// counts one visit and pushes one tale scope.
bool check_visits(Reader& reader) {
    if (!reader.facts.level_2) return true;
    for (const Scope& scope : reader.state.scopes) {
        if (!std::holds_alternative<std::monostate>(scope.statement.node)) continue;
        std::int64_t scopes = 0;
        for (const Scope& other : reader.state.scopes) {
            if (std::holds_alternative<std::monostate>(other.statement.node) &&
                other.statements.data() == scope.statements.data() &&
                other.statements.size() == scope.statements.size())
                scopes += 1;
        }
        const AST_Node_Assignment_Tale* tale = state_tale_of(reader.interpreter, scope.statements);
        std::string_view name = tale != nullptr ? text_or_empty(tale->identifier) : "";
        std::int64_t visits = 0;
        for (const auto& [visited, count] : reader.state.visits) {
            if (visited == name) visits = count;
        }
        if (visits < scopes) return fail(reader, "the visits disagree with the scopes");
    }
    return true;
}

// The parts of a state, each once and no other; a level-2 state has five more, and only it has them.
constexpr std::size_t level_2_state_keys = 5;
constexpr std::array<std::string_view, 19> state_keys = {"format",
                                                         "version",
                                                         "script",
                                                         "status",
                                                         "locking_statement",
                                                         "wait_duration",
                                                         "chosen_option",
                                                         "globals",
                                                         "actors",
                                                         "scopes",
                                                         "saved_fields",
                                                         "function_calls",
                                                         "synchronous_action",
                                                         "background_actions",
                                                         "visits",
                                                         "once_taken",
                                                         "answer",
                                                         "line_texts",
                                                         "awaited"};

bool read_keys(Reader& reader, const Json5_Value& root) {
    std::array<bool, state_keys.size()> seen{};
    auto keys_end = reader.facts.level_2 ? state_keys.end() : state_keys.end() - level_2_state_keys;
    for (const Json5_Member& entry : root.members) {
        auto known = std::find(state_keys.begin(), keys_end, entry.key);
        if (known == keys_end) return fail(reader, "the state has a part that is not a state's");
        auto index = static_cast<std::size_t>(known - state_keys.begin());
        if (seen[index]) return fail(reader, "a part of the state is given twice");
        seen[index] = true;
    }
    return true;
}

bool read_header(Reader& reader, const Json5_Value& root) {
    if (root.kind != Json5_Kind::Object) return fail(reader, "the text is not a saved state");
    const Json5_Value* format = member_of_kind(root, "format", Json5_Kind::String);
    if (format == nullptr || format->string != state_format_name)
        return fail(reader, "the text is not a saved state");
    std::int64_t version = 0;
    if (!read_integer(reader, member(root, "version"), version, "the format version is malformed"))
        return false;
    // A level-2 script writes only level-2 states, and a level-1 script never does.
    bool known_version = reader.facts.level_2
                             ? version == state_format_level_2_version
                             : version == state_format_version || version == state_format_first_version;
    if (!known_version) return fail(reader, "the state is of another format version");
    const Json5_Value* script = member_of_kind(root, "script", Json5_Kind::String);
    if (script == nullptr || script->string != state_fingerprint_text(reader.interpreter)) {
        return fail(reader, "the state is from another script");
    }
    if (!read_keys(reader, root)) return false;
    constexpr const char* what = "the execution state is malformed";
    Staged_State& state = reader.state;
    if (!read_integer(reader, member(root, "status"), state.status, what)) return false;
    if (!read_integer(reader, member(root, "locking_statement"), state.locking_statement, what)) return false;
    if (!read_number(reader, member(root, "wait_duration"), state.wait_duration, what)) return false;
    if (!read_integer(reader, member(root, "chosen_option"), state.chosen_option, what)) return false;
    bool known_stop = (state.locking_statement >= 0 && state.locking_statement <= 4) ||
                      (reader.facts.level_2 &&
                       state.locking_statement == static_cast<std::int64_t>(Locking_Statement::Awaiting));
    if (state.status < 0 || state.status > 1 || !known_stop) return fail(reader, what);
    return true;
}

// Whether the tale standing on `statement` must have stopped there, as no failure can leave it there:
// a join, a wait for a number written out, a line whose speaker is an actor declared as one (such a
// global only ever becomes a function, so it was an actor when the line ran) and whose texts hold no
// placeholder (which may fail to evaluate).
[[nodiscard]] bool stops_whenever_reached(Reader& reader, const AST_Node_Statement_Tale& statement) {
    if (std::holds_alternative<AST_Node_Statement_Command_Join>(statement.node)) return true;
    if (const auto* wait = std::get_if<AST_Node_Statement_Command_Wait>(&statement.node)) {
        const auto* literal = std::get_if<const AST_Node_Literal_Expression*>(&wait->duration.node);
        return literal != nullptr && std::holds_alternative<double>((*literal)->value);
    }
    if (const auto* line = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node)) {
        const Parser& parser = *reader.interpreter.parser;
        auto placeholders = [&](Script_Text text) {
            const AST_Node_Text_Extras* extras = parser_text_extras(parser, text);
            return extras != nullptr && !extras->parts.empty();
        };
        if (placeholders(line->line)) return false;
        for (const AST_Node_Statement_Tale_Dialogue_Option& option : line->options)
            if (placeholders(option.line)) return false;
        const Vorlane_Value* declared_value = declared(reader, text_or_empty(line->actor.identifier));
        const Vorlane_Value* speaker = staged_global(reader, line->actor.identifier);
        return declared_value != nullptr && std::holds_alternative<Vorlane_Actor*>(*declared_value) &&
               speaker != nullptr && std::holds_alternative<Vorlane_Actor*>(*speaker);
    }
    return false;
}

[[nodiscard]] Locking_Statement stop_of(const AST_Node_Statement_Tale& statement) {
    switch (statement.node.index()) {
    case 3: return Locking_Statement::Dialogue;
    case 4: return Locking_Statement::Synchronous_Action;
    case 8: return Locking_Statement::Join;
    case 9: return Locking_Statement::Wait;
    case 10: return Locking_Statement::Awaiting;
    default: return Locking_Statement::None;
    }
}

// The execution state agrees with the scopes and with what the statements can do. A tale ends only
// with its last scope. A stop is made by a statement of its kind; the tale stands on that statement,
// or the host started another tale above it whose first step failed, leaving the stop as it was. A
// statement no failure can leave the tale on is stood on only as its stop. Only a wait statement sets
// the duration.
bool check_execution(Reader& reader) {
    const Staged_State& state = reader.state;
    if (state.status == static_cast<std::int64_t>(Interpreter_Status::Ended) && !state.scopes.empty())
        return fail(reader, "the status disagrees with the scopes");
    auto locking = static_cast<Locking_Statement>(state.locking_statement);
    const Script_Facts& facts = reader.facts;
    bool possible = locking == Locking_Statement::None ||
                    (locking == Locking_Statement::Dialogue && facts.has_dialogue) ||
                    (locking == Locking_Statement::Join && facts.has_join) ||
                    (locking == Locking_Statement::Wait && facts.has_wait) ||
                    (locking == Locking_Statement::Synchronous_Action && facts.has_synchronous_action) ||
                    (locking == Locking_Statement::Awaiting && facts.has_await);
    if (!possible) return fail(reader, "the stop is not one the script makes");
    if (locking == Locking_Statement::Synchronous_Action && state.synchronous.actor == nullptr)
        return fail(reader, "the stop disagrees with the synchronous action");
    if (!state.scopes.empty() && state.scopes.back().index >= 0) {
        const Scope& innermost = state.scopes.back();
        const AST_Node_Statement_Tale& statement =
            innermost.statements[static_cast<std::size_t>(innermost.index)];
        if (stop_of(statement) != locking && stops_whenever_reached(reader, statement))
            return fail(reader, "the stop disagrees with the statement the tale stands on");
    }
    if (!std::holds_alternative<std::monostate>(state.answer) && locking != Locking_Statement::Awaiting)
        return fail(reader, "the state holds an answer while the tale awaits no call");
    if (!check_visits(reader) || !check_awaited(reader)) return false;
    if (!facts.has_wait && reader.carried) reader.state.wait_duration = 0;
    if (!facts.has_wait && (state.wait_duration != 0 || std::signbit(state.wait_duration)))
        return fail(reader, "the wait duration is not one the script gives");
    return true;
}

// ---- Putting a staged state in place ----

[[nodiscard]] Vorlane_Value settled(Interpreter& interpreter, const Vorlane_Value& value) {
    if (const char* const* text = std::get_if<const char*>(&value))
        return interpreter_intern_text(interpreter, *text);
    if (const auto* function = std::get_if<Vorlane_Function>(&value)) {
        if (const auto* action = std::get_if<const char*>(function)) {
            return Vorlane_Function{std::in_place_index<2>, interpreter_intern_text(interpreter, *action)};
        }
    }
    return value;
}

[[nodiscard]] Vorlane_Arguments settled_arguments(Interpreter& interpreter,
                                                  const std::pmr::vector<Vorlane_Value>& staged) {
    Vorlane_Arguments arguments(interpreter.argument_stack.get_allocator());
    if (staged.empty()) return arguments;
    arguments.reserve(staged.size());
    for (const Vorlane_Value& value : staged)
        arguments.push_back(settled(interpreter, value));
    return arguments;
}

[[nodiscard]] Action_Call settled_action(Interpreter& interpreter, const Staged_Action& staged) {
    const char* action =
        staged.action != nullptr ? interpreter_intern_text(interpreter, staged.action) : nullptr;
    return Action_Call{staged.actor, action, settled_arguments(interpreter, staged.arguments),
                       staged.duration};
}

[[nodiscard]] bool same_value(const Vorlane_Value& left, const Vorlane_Value& right) {
    if (left.index() != right.index()) return false;
    if (const char* const* text = std::get_if<const char*>(&left))
        return std::string_view(text_or_empty(*text)) == text_or_empty(*std::get_if<const char*>(&right));
    if (const double* number = std::get_if<double>(&left)) {
        double other = *std::get_if<double>(&right);
        return std::memcmp(number, &other, sizeof other) == 0;
    }
    return std::holds_alternative<std::monostate>(left); // arguments are Numbers and Strings
}

[[nodiscard]] bool same_call(const Function_Call& call, const Vorlane_Function& function,
                             std::span<const Vorlane_Value> arguments) {
    if (call.actor != nullptr || call.function != function || call.arguments.size() != arguments.size())
        return false;
    for (std::size_t index = 0; index < arguments.size(); index += 1) {
        if (!same_value(call.arguments[index], arguments[index])) return false;
    }
    return true;
}

// The tale awaits the call again: the host performs it once more unless the saved queue still held it.
void queue_awaited_again(Interpreter& interpreter, const Staged_Call& staged) {
    Tale_Progress& progress = *interpreter.progress;
    progress.awaited_statement = interpreter_current_await(interpreter);
    progress.awaited_call.function = staged.function;
    progress.awaited_call.actor = nullptr;
    progress.awaited_call.arguments = settled_arguments(interpreter, staged.arguments);
    bool queued = std::any_of(
        interpreter.function_calls.begin(), interpreter.function_calls.end(), [&](const Function_Call& call) {
            return same_call(call, progress.awaited_call.function, progress.awaited_call.arguments);
        });
    if (!queued) {
        interpreter.function_calls.push_back(Function_Call{
            progress.awaited_call.function,
            Vorlane_Arguments(progress.awaited_call.arguments, interpreter.argument_stack.get_allocator()),
            nullptr});
    }
}

// A level-2 line the tale stands on shows its texts as they were built when the tale reached it. A
// state without them (carried from an edited script) has them built from the values just loaded; the
// host calls in its placeholders were made when the line was reached, so those the building queues
// again are taken back.
void commit_line_texts(Interpreter& interpreter, const Staged_State& state) {
    auto& built_dialogues = interpreter.progress->built_dialogues;
    built_dialogues.clear();
    const AST_Node_Statement_Tale_Dialogue* line = interpreter_current_dialogue(interpreter);
    if (line == nullptr || interpreter.locking_statement != Locking_Statement::Dialogue) return;
    if (state.has_line_texts) {
        std::pmr::vector<std::pmr::string> texts(&context_heap());
        texts.reserve(state.line_texts.size());
        for (const char* text : state.line_texts)
            texts.emplace_back(text);
        built_dialogues.insert_or_assign(line, std::move(texts));
    } else {
        std::size_t queued = interpreter.function_calls.size();
        (void)interpreter_build_dialogue_texts(interpreter, *line);
        interpreter.function_calls.resize(queued);
    }
}

void commit(Interpreter& interpreter, const Staged_State& state) {
    for (const Staged_Field& field : state.fields)
        interpreter_store_value(interpreter, field.slot, settled(interpreter, field.value));
    for (const Staged_Actor& actor : state.actors)
        actor.actor->id = actor.id;
    interpreter.scopes.assign(state.scopes.begin(), state.scopes.end());
    interpreter.saved_fields.clear();
    for (const Staged_Saved_Fields& staged : state.saved_fields) {
        Saved_Fields& saved = interpreter.saved_fields.emplace_back(
            Saved_Fields{staged.items, Vorlane_Field_Map(&interpreter.saved_fields_memory)});
        for (const auto& [name, value] : staged.fields) {
            saved.fields.insert_or_assign(name, settled(interpreter, value));
        }
    }
    interpreter_function_calls_clear(interpreter);
    for (const Staged_Call& call : state.calls) {
        Vorlane_Value function = settled(interpreter, Vorlane_Value{call.function});
        interpreter.function_calls.push_back(Function_Call{*std::get_if<Vorlane_Function>(&function),
                                                           settled_arguments(interpreter, call.arguments),
                                                           call.actor});
    }
    interpreter.synchronous_action_call = settled_action(interpreter, state.synchronous);
    interpreter_asynchronous_action_calls_clear(interpreter);
    for (const Staged_Action& action : state.background) {
        interpreter.asynchronous_action_calls.push_back(settled_action(interpreter, action));
    }
    interpreter.status = static_cast<Interpreter_Status>(state.status);
    interpreter.locking_statement = static_cast<Locking_Statement>(state.locking_statement);
    interpreter.wait_duration = state.wait_duration;
    interpreter.chosen_option = state.chosen_option;
    if (Tale_Progress* progress = interpreter.progress) {
        progress->tale_visits.clear();
        for (const auto& [tale, count] : state.visits)
            progress->tale_visits.emplace(tale, count);
        progress->once_taken.clear();
        progress->once_taken.insert(state.once_taken.begin(), state.once_taken.end());
        progress->await_answer = settled(interpreter, state.answer);
        progress->awaited_statement = nullptr;
        progress->awaited_call.function = Vorlane_Function{};
        progress->awaited_call.arguments.clear();
        if (state.has_awaited) queue_awaited_again(interpreter, state.awaited);
    }
    if (interpreter.progress != nullptr) commit_line_texts(interpreter, state);
}

// Reads and checks the whole state, then puts it in place; nothing changes when it is refused.
const char* load_checked(Interpreter& interpreter, const Json5_Value& root, bool carried,
                         std::pmr::monotonic_buffer_resource& memory, std::string_view note) {
    Staged_State state{
        .memory = &memory,
        .fields = std::pmr::vector<Staged_Field>(&memory),
        .slot_order = std::pmr::vector<std::pair<const Vorlane_Value*, std::size_t>>(&memory),
        .actors = std::pmr::vector<Staged_Actor>(&memory),
        .scopes = std::pmr::vector<Scope>(&memory),
        .saved_fields = std::pmr::vector<Staged_Saved_Fields>(&memory),
        .calls = std::pmr::vector<Staged_Call>(&memory),
        .synchronous = Staged_Action{},
        .background = std::pmr::vector<Staged_Action>(&memory),
        .visits = std::pmr::vector<std::pair<std::string_view, std::int64_t>>(&memory),
        .once_taken = std::pmr::vector<const AST_Node_Statement_Tale_Dialogue_Option*>(&memory),
        .answer = Vorlane_Value{},
        .line_texts = std::pmr::vector<const char*>(&memory),
        .awaited = Staged_Call{{}, nullptr, std::pmr::vector<Vorlane_Value>(&memory)},
    };
    Script_Facts facts{
        .actions = std::pmr::unordered_map<std::pmr::string, Action_Shape>(&memory),
        .call_arities = std::pmr::unordered_set<std::size_t>(&memory),
    };
    facts.level_2 = interpreter_is_level_2(interpreter);
    Reader reader{interpreter, state, facts};
    reader.carried = carried;
    bool ok = read_header(reader, root);
    if (ok) gather_script(facts, *interpreter.parser);
    ok = ok && read_globals(reader, root) && read_actors(reader, root) && check_slots(reader) &&
         read_scopes(reader, root) && read_saved_fields(reader, root) && read_calls(reader, root) &&
         read_actions(reader, root) && read_level_2(reader, root) && check_execution(reader);
    if (!ok) return message_load_state(reader.failure != nullptr ? reader.failure : "the text is malformed");
    commit(interpreter, state);
    return note.empty() ? "" : message_load_state_carried(note);
}

} // namespace

namespace {

// Whether `root` is a state of the present format from another version of the script: one to carry
// into this script before it is read.
[[nodiscard]] bool from_an_edited_script(Interpreter& interpreter, const Json5_Value& root) {
    if (root.kind != Json5_Kind::Object) return false;
    const Json5_Value* format = member_of_kind(root, "format", Json5_Kind::String);
    const Json5_Value* version = member(root, "version");
    const Json5_Value* script = member_of_kind(root, "script", Json5_Kind::String);
    return format != nullptr && format->string == state_format_name && version != nullptr &&
           version->kind == Json5_Kind::Number && version->fits_int64 &&
           (version->integer == state_format_version || version->integer == state_format_level_2_version) &&
           script != nullptr && script->string != state_fingerprint_text(interpreter);
}

} // namespace

const char* interpreter_load_state(Interpreter& interpreter, const char* text, State_Load_Policy policy) {
    interpreter_complete_declared_globals(interpreter);
    std::pmr::monotonic_buffer_resource memory(&context_heap());
    Json5_Result parsed = json5_parse(text != nullptr ? text : "", memory, {.raw_bytes_in_strings = true});
    if (!parsed.ok) {
        std::string reason = "the text is not JSON (";
        reason += json5_error_name(parsed.error);
        Json5_Position position = json5_position(text != nullptr ? text : "", parsed.error_at);
        reason += " at " + std::to_string(position.line) + ":" + std::to_string(position.column) + ")";
        return message_load_state(reason);
    }
    std::pmr::string note(&memory);
    if (from_an_edited_script(interpreter, parsed.value)) {
        std::pmr::string carried(&memory);
        std::pmr::string failure(&memory);
        if (!state_migrate(interpreter, parsed.value, policy, memory, carried, note, failure))
            return message_load_state(failure);
        // The carried text is read as any state is; it lives in `memory` until the load ends.
        const char* carried_text = carried.c_str();
        parsed = json5_parse(carried_text, memory, {.raw_bytes_in_strings = true});
        if (!parsed.ok) return message_load_state("the text is malformed");
        return load_checked(interpreter, parsed.value, true, memory, note);
    }
    return load_checked(interpreter, parsed.value, false, memory, note);
}
