// Saving and loading the run-time state. The state is one JSON text; where the record holds addresses
// (scopes, the lines that saved actor fields, actors, tales, enumerations) the text holds names and
// paths into the script, so it loads into any interpreter created from the same script text:
//
//   {"format": "vorlane-state", "version": 1, "script": "<FNV-1a of the script text, hex>",
//    "status": 0, "locking_statement": 1, "wait_duration": 0, "chosen_option": 0,
//    "globals": {"<name>": <value>, ...},
//    "actors": {"<name>": {"id": 3, "fields": {"<field>": <value>, ...}}, ...},
//    "scopes": [{"tale": "main", "index": 4}, {"branch": 1, "index": 0}, ...],
//    "saved_fields": [{"line": ["main", 4, 1, 0], "fields": {...}}, ...],
//    "function_calls": [{"function": <value>, "actor": "<name>" or null, "arguments": [<value>, ...]}],
//    "synchronous_action": <action>, "background_actions": [<action>, ...]}
//
// A value is null (nil) or an object of one member: {"number": 1.5}, {"string": "..."},
// {"actor": "<name>"}, {"enum": "<name>"}, {"tale": "<name>"}, {"function": <id>}, {"action": "<name>"}.
// Numbers that JSON cannot write are the texts "NaN", "Infinity", "-Infinity" and "-0". An action is
// {"actor": ..., "action": "<name>", "arguments": [...], "duration": <number>}.
// A scope below the first names the branch its opener took: -1 for an if block or an if-then
// statement, the option's index for the statements of a chosen option; its opener is the statement
// the scope below stands on. A line's path is its tale, then the statement index in each enclosing
// list with the branch taken between them.
#include "interpreter/interpreter.h"

#include "interpreter/messages.h"
#include "main/json5.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::int64_t state_format_version = 1;
constexpr std::string_view state_format_name = "vorlane-state";
constexpr std::int64_t branch_block = -1;

[[nodiscard]] std::string_view text_of(const char* text) {
    return text != nullptr ? text : "";
}

[[nodiscard]] std::uint64_t script_fingerprint(const Interpreter& interpreter) {
    std::uint64_t hash = 14695981039346656037ull;
    const Lexer* lexer = interpreter.parser != nullptr ? interpreter.parser->lexer : nullptr;
    for (const char* byte = lexer != nullptr ? lexer->source : ""; *byte != '\0'; ++byte) {
        hash ^= static_cast<unsigned char>(*byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

[[nodiscard]] std::string fingerprint_text(const Interpreter& interpreter) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(script_fingerprint(interpreter)));
    return text;
}

// ---- Finding the script's parts ----

[[nodiscard]] const AST_Node_Assignment_Tale* tale_named(const Interpreter& interpreter,
                                                         std::string_view name) {
    for (const AST_Node_Declaration& declaration : arena_array_view(interpreter.parser->declarations)) {
        const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
        if (tale != nullptr && text_of(tale->identifier) == name) return tale;
    }
    return nullptr;
}

[[nodiscard]] bool same_span(std::span<const AST_Node_Statement_Tale> a,
                             std::span<const AST_Node_Statement_Tale> b) {
    return a.data() == b.data() && a.size() == b.size();
}

[[nodiscard]] const AST_Node_Assignment_Tale* tale_of(const Interpreter& interpreter,
                                                      std::span<const AST_Node_Statement_Tale> statements) {
    for (const AST_Node_Declaration& declaration : arena_array_view(interpreter.parser->declarations)) {
        const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
        if (tale != nullptr && same_span(tale->statements, statements)) return tale;
    }
    return nullptr;
}

// The statements a branch of `statement` runs; false when the statement has no such branch.
[[nodiscard]] bool branch_statements(const AST_Node_Statement_Tale& statement, std::int64_t branch,
                                     std::span<const AST_Node_Statement_Tale>& statements) {
    if (const auto* block = std::get_if<AST_Node_Statement_If>(&statement.node)) {
        if (branch != branch_block) return false;
        statements = block->statements;
        return true;
    }
    if (const auto* one = std::get_if<AST_Node_Statement_If_Then>(&statement.node)) {
        if (branch != branch_block || one->statement == nullptr) return false;
        statements = std::span<const AST_Node_Statement_Tale>(one->statement, 1);
        return true;
    }
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node)) {
        if (branch < 0 || branch >= static_cast<std::int64_t>(dialogue->options.size())) return false;
        statements = dialogue->options[static_cast<std::size_t>(branch)].statements;
        return true;
    }
    return false;
}

// The branch of `opener` whose statements a scope runs.
[[nodiscard]] std::int64_t branch_of(const AST_Node_Statement_Tale& opener,
                                     std::span<const AST_Node_Statement_Tale> statements) {
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&opener.node)) {
        for (std::size_t option = 0; option < dialogue->options.size(); option += 1) {
            if (same_span(dialogue->options[option].statements, statements))
                return static_cast<std::int64_t>(option);
        }
    }
    return branch_block;
}

// Depth-first search for the dialogue line whose braces are `items`; `path` holds index, branch,
// index, ... down to it.
bool find_line(std::span<const AST_Node_Statement_Tale> statements,
               const AST_Node_Actor_Assignment_List_Value* items, std::pmr::vector<std::int64_t>& path) {
    for (std::size_t index = 0; index < statements.size(); index += 1) {
        const AST_Node_Statement_Tale& statement = statements[index];
        path.push_back(static_cast<std::int64_t>(index));
        const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node);
        if (dialogue != nullptr && dialogue->actor.assignment_list.data() == items) return true;
        std::int64_t branches = dialogue != nullptr ? static_cast<std::int64_t>(dialogue->options.size()) : 0;
        for (std::int64_t branch = branch_block; branch < branches; branch += 1) {
            std::span<const AST_Node_Statement_Tale> inner;
            if (!branch_statements(statement, branch, inner)) continue;
            path.push_back(branch);
            if (find_line(inner, items, path)) return true;
            path.pop_back();
        }
        path.pop_back();
    }
    return false;
}

// ---- Writing ----

struct Writer {
    std::pmr::string& text;
};

void write_raw(Writer& writer, std::string_view raw) {
    writer.text.append(raw);
}

void write_string(Writer& writer, std::string_view string) {
    std::pmr::string& text = writer.text;
    text.push_back('"');
    for (char byte : string) {
        auto code = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            text.push_back('\\');
            text.push_back(byte);
        } else if (code < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            text.append(escape);
        } else {
            text.push_back(byte);
        }
    }
    text.push_back('"');
}

void write_integer(Writer& writer, std::int64_t integer) {
    write_raw(writer, std::to_string(integer));
}

// The shortest digits that read back as the same double; what JSON has no numbers for goes as a text.
void write_number(Writer& writer, double number) {
    if (std::isnan(number)) return write_string(writer, "NaN");
    if (std::isinf(number)) return write_string(writer, number > 0 ? "Infinity" : "-Infinity");
    if (number == 0 && std::signbit(number)) return write_string(writer, "-0");
    char digits[40];
    auto written = std::to_chars(digits, digits + sizeof digits, number);
    writer.text.append(digits, written.ptr);
}

void write_key(Writer& writer, std::string_view key) {
    write_string(writer, key);
    write_raw(writer, ":");
}

void write_tagged(Writer& writer, std::string_view tag, std::string_view name) {
    write_raw(writer, "{");
    write_key(writer, tag);
    write_string(writer, name);
    write_raw(writer, "}");
}

void write_value(Writer& writer, const Vorlane_Value& value) {
    switch (value.index()) {
    case 0: write_raw(writer, "null"); return;
    case 1: write_tagged(writer, "enum", text_of(std::get_if<Vorlane_Enum>(&value)->name)); return;
    case 2: {
        const Vorlane_Function& function = *std::get_if<Vorlane_Function>(&value);
        if (const auto* action = std::get_if<const char*>(&function)) {
            write_tagged(writer, "action", text_of(*action));
            return;
        }
        write_raw(writer, "{\"function\":");
        const auto* id = std::get_if<std::int64_t>(&function);
        if (id != nullptr) {
            write_integer(writer, *id);
        } else {
            write_raw(writer, "null");
        }
        write_raw(writer, "}");
        return;
    }
    case 3:
        write_raw(writer, "{\"number\":");
        write_number(writer, *std::get_if<double>(&value));
        write_raw(writer, "}");
        return;
    case 4: write_tagged(writer, "string", text_of(*std::get_if<const char*>(&value))); return;
    case 5: write_tagged(writer, "actor", text_of((*std::get_if<Vorlane_Actor*>(&value))->name)); return;
    case 6: write_tagged(writer, "tale", text_of(std::get_if<Vorlane_Tale>(&value)->name)); return;
    }
}

// Written in the order of the names, so the same state is always the same text.
void write_field_map(Writer& writer, const Vorlane_Field_Map& fields) {
    std::pmr::vector<const Vorlane_Field_Map::value_type*> entries(&context_heap());
    entries.reserve(fields.size());
    for (const auto& entry : fields)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    write_raw(writer, "{");
    for (std::size_t index = 0; index < entries.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_key(writer, entries[index]->first);
        write_value(writer, entries[index]->second);
    }
    write_raw(writer, "}");
}

// Every global, in the order of the names.
void write_globals(Writer& writer, const Interpreter& interpreter) {
    struct Entry {
        std::string_view name;
        const Vorlane_Value* value = nullptr;
    };
    std::pmr::vector<Entry> entries(&context_heap());
    entries.reserve(interpreter_global_count(interpreter));
    interpreter_each_global(const_cast<Interpreter&>(interpreter), [&](std::string_view name, const Vorlane_Value& value) {
        entries.push_back({name, &value});
    });
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    write_raw(writer, "{");
    for (std::size_t index = 0; index < entries.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_key(writer, entries[index].name);
        write_value(writer, *entries[index].value);
    }
    write_raw(writer, "}");
}

void write_arguments(Writer& writer, const Vorlane_Arguments& arguments) {
    write_raw(writer, "[");
    for (std::size_t index = 0; index < arguments.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_value(writer, arguments[index]);
    }
    write_raw(writer, "]");
}

void write_actor_name(Writer& writer, const Vorlane_Actor* actor) {
    if (actor == nullptr) return write_raw(writer, "null");
    write_string(writer, text_of(actor->name));
}

void write_action(Writer& writer, const Action_Call& call) {
    write_raw(writer, "{\"actor\":");
    write_actor_name(writer, call.actor);
    write_raw(writer, ",\"action\":");
    if (call.action != nullptr) {
        write_string(writer, call.action);
    } else {
        write_raw(writer, "null");
    }
    write_raw(writer, ",\"arguments\":");
    write_arguments(writer, call.arguments);
    write_raw(writer, ",\"duration\":");
    write_number(writer, call.duration);
    write_raw(writer, "}");
}

void write_scopes(Writer& writer, const Interpreter& interpreter) {
    write_raw(writer, "[");
    for (std::size_t index = 0; index < interpreter.scopes.size(); index += 1) {
        const Scope& scope = interpreter.scopes[index];
        if (index > 0) write_raw(writer, ",");
        write_raw(writer, "{");
        if (std::holds_alternative<std::monostate>(scope.statement.node)) {
            const AST_Node_Assignment_Tale* tale = tale_of(interpreter, scope.statements);
            write_key(writer, "tale");
            write_string(writer, tale != nullptr ? text_of(tale->identifier) : "");
        } else {
            write_key(writer, "branch");
            write_integer(writer, branch_of(scope.statement, scope.statements));
        }
        write_raw(writer, ",\"index\":");
        write_integer(writer, scope.index);
        write_raw(writer, "}");
    }
    write_raw(writer, "]");
}

// The path of the line whose braces are `items`: its tale's name, then index, branch, index, ...
void write_line_path(Writer& writer, const Interpreter& interpreter,
                     const AST_Node_Actor_Assignment_List_Value* items) {
    std::pmr::vector<std::int64_t> path(&context_heap());
    for (const AST_Node_Declaration& declaration : arena_array_view(interpreter.parser->declarations)) {
        const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
        if (tale == nullptr || !find_line(tale->statements, items, path)) continue;
        write_raw(writer, "[");
        write_string(writer, text_of(tale->identifier));
        for (std::int64_t step : path) {
            write_raw(writer, ",");
            write_integer(writer, step);
        }
        write_raw(writer, "]");
        return;
    }
    write_raw(writer, "null");
}

void write_state(Writer& writer, const Interpreter& interpreter) {
    write_raw(writer, "{\"format\":");
    write_string(writer, state_format_name);
    write_raw(writer, ",\"version\":");
    write_integer(writer, state_format_version);
    write_raw(writer, ",\"script\":");
    write_string(writer, fingerprint_text(interpreter));
    write_raw(writer, ",\"status\":");
    write_integer(writer, static_cast<std::int64_t>(interpreter.status));
    write_raw(writer, ",\"locking_statement\":");
    write_integer(writer, static_cast<std::int64_t>(interpreter.locking_statement));
    write_raw(writer, ",\"wait_duration\":");
    write_number(writer, interpreter.wait_duration);
    write_raw(writer, ",\"chosen_option\":");
    write_integer(writer, interpreter.chosen_option);

    write_raw(writer, ",\n\"globals\":");
    write_globals(writer, interpreter);
    write_raw(writer, ",\n\"actors\":{");
    std::pmr::vector<Vorlane_Actor*> actors(&context_heap());
    for (const auto& [name, value] : interpreter.declared_globals) {
        if (Vorlane_Actor* const* actor = std::get_if<Vorlane_Actor*>(&value)) actors.push_back(*actor);
    }
    std::sort(actors.begin(), actors.end(), [](const Vorlane_Actor* a, const Vorlane_Actor* b) {
        return text_of(a->name) < text_of(b->name);
    });
    for (std::size_t index = 0; index < actors.size(); index += 1) {
        Vorlane_Actor* const* actor = &actors[index];
        if (index > 0) write_raw(writer, ",");
        write_key(writer, text_of((*actor)->name));
        write_raw(writer, "{\"id\":");
        write_number(writer, (*actor)->id);
        write_raw(writer, ",\"fields\":");
        write_field_map(writer, (*actor)->field_map);
        write_raw(writer, "}");
    }
    write_raw(writer, "},\n\"scopes\":");
    write_scopes(writer, interpreter);
    write_raw(writer, ",\n\"saved_fields\":[");
    for (std::size_t index = 0; index < interpreter.saved_fields.size(); index += 1) {
        const Saved_Fields& saved = interpreter.saved_fields[index];
        if (index > 0) write_raw(writer, ",");
        write_raw(writer, "{\"line\":");
        write_line_path(writer, interpreter, saved.items);
        write_raw(writer, ",\"fields\":");
        write_field_map(writer, saved.fields);
        write_raw(writer, "}");
    }
    write_raw(writer, "],\n\"function_calls\":[");
    for (std::size_t index = 0; index < interpreter.function_calls.size(); index += 1) {
        const Function_Call& call = interpreter.function_calls[index];
        if (index > 0) write_raw(writer, ",");
        write_raw(writer, "{\"function\":");
        write_value(writer, Vorlane_Value{call.function});
        write_raw(writer, ",\"actor\":");
        write_actor_name(writer, call.actor);
        write_raw(writer, ",\"arguments\":");
        write_arguments(writer, call.arguments);
        write_raw(writer, "}");
    }
    write_raw(writer, "],\n\"synchronous_action\":");
    write_action(writer, interpreter.synchronous_action_call);
    write_raw(writer, ",\n\"background_actions\":[");
    for (std::size_t index = 0; index < interpreter.asynchronous_action_calls.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_action(writer, interpreter.asynchronous_action_calls[index]);
    }
    write_raw(writer, "]}\n");
}

// ---- Reading ----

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
    std::pmr::vector<Staged_Field> fields; // globals and actor fields
    std::pmr::vector<Staged_Actor> actors;
    std::pmr::vector<Scope> scopes;
    std::pmr::vector<Staged_Saved_Fields> saved_fields;
    std::pmr::vector<Staged_Call> calls;
    Staged_Action synchronous;
    std::pmr::vector<Staged_Action> background;
};

struct Reader {
    Interpreter& interpreter;
    Staged_State& state;
    const char* failure = nullptr; // what is malformed, once something is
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

// A NUL-terminated copy in the load's memory; a text with a NUL inside is refused, as no value holds one.
bool read_text(Reader& reader, const Json5_Value* value, const char*& text, const char* what) {
    if (value == nullptr || value->kind != Json5_Kind::String) return fail(reader, what);
    if (value->string.find('\0') != std::string_view::npos) return fail(reader, what);
    auto* copy = static_cast<char*>(reader.state.memory->allocate(value->string.size() + 1, 1));
    if (!value->string.empty()) std::memcpy(copy, value->string.data(), value->string.size());
    copy[value->string.size()] = '\0';
    text = copy;
    return true;
}

[[nodiscard]] const Vorlane_Value* declared(Reader& reader, std::string_view name) {
    const auto& declared = reader.interpreter.declared_globals;
    auto found = std::lower_bound(declared.begin(), declared.end(), name,
                                  [](const Declared_Global& global, std::string_view key) { return global.name < key; });
    return found != declared.end() && found->name == name ? &found->value : nullptr;
}

bool read_actor_name(Reader& reader, const Json5_Value* value, Vorlane_Actor*& actor, const char* what) {
    if (value != nullptr && value->kind == Json5_Kind::Null) {
        actor = nullptr;
        return true;
    }
    if (value == nullptr || value->kind != Json5_Kind::String) return fail(reader, what);
    const Vorlane_Value* found = declared(reader, value->string);
    Vorlane_Actor* const* record = found != nullptr ? std::get_if<Vorlane_Actor*>(found) : nullptr;
    if (record == nullptr) return fail(reader, what);
    actor = *record;
    return true;
}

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
    if (tag == "string") {
        const char* text = nullptr;
        if (!read_text(reader, payload, text, what)) return false;
        value = text;
        return true;
    }
    if (tag == "function") {
        if (payload->kind == Json5_Kind::Null) {
            value = Vorlane_Function{};
            return true;
        }
        std::int64_t id = 0;
        if (!read_integer(reader, payload, id, what)) return false;
        value = Vorlane_Function{id};
        return true;
    }
    if (tag == "action") {
        const char* name = nullptr;
        if (!read_text(reader, payload, name, what)) return false;
        value = Vorlane_Function{std::in_place_index<2>, name};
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
        const Vorlane_Value* found = declared(reader, payload->string);
        if (found == nullptr || !std::holds_alternative<Vorlane_Enum>(*found)) return fail(reader, what);
        value = *found;
        return true;
    }
    if (tag == "tale") {
        const AST_Node_Assignment_Tale* tale = tale_named(reader.interpreter, payload->string);
        if (tale == nullptr) return fail(reader, what);
        value = Vorlane_Tale{tale->statements, tale->identifier};
        return true;
    }
    return fail(reader, what);
}

bool read_arguments(Reader& reader, const Json5_Value* json, std::pmr::vector<Vorlane_Value>& arguments) {
    if (json == nullptr || json->kind != Json5_Kind::Array) return fail(reader, "arguments are malformed");
    for (const Json5_Value& element : json->elements) {
        Vorlane_Value value;
        if (!read_value(reader, &element, value)) return false;
        if (value_ffi_type(&value) == Vorlane_FFI_Type::Other) return fail(reader, "arguments are malformed");
        arguments.push_back(value);
    }
    return true;
}

// Every global the script declared, each once, and no other.
bool read_globals(Reader& reader, const Json5_Value& root) {
    const Json5_Value* globals = member_of_kind(root, "globals", Json5_Kind::Object);
    if (globals == nullptr) return fail(reader, "the globals are malformed");
    if (globals->members.size() != interpreter_global_count(reader.interpreter)) {
        return fail(reader, "the globals are not the script's");
    }
    std::size_t first = reader.state.fields.size();
    for (const Json5_Member& entry : globals->members) {
        Vorlane_Value* slot = interpreter_find_global_for_writing(reader.interpreter, entry.key);
        if (slot == nullptr) return fail(reader, "the globals are not the script's");
        for (std::size_t index = first; index < reader.state.fields.size(); index += 1) {
            if (reader.state.fields[index].slot == slot)
                return fail(reader, "the globals are not the script's");
        }
        Staged_Field field{slot, {}};
        if (!read_value(reader, &entry.value, field.value)) return false;
        reader.state.fields.push_back(field);
    }
    return true;
}

// Every declared actor with all its fields; fields are never added, so each must be one it has.
bool read_actors(Reader& reader, const Json5_Value& root) {
    const Json5_Value* actors = member_of_kind(root, "actors", Json5_Kind::Object);
    if (actors == nullptr) return fail(reader, "the actors are malformed");
    std::size_t declared_actors = 0;
    for (const auto& [name, value] : reader.interpreter.declared_globals) {
        if (std::holds_alternative<Vorlane_Actor*>(value)) declared_actors += 1;
    }
    if (actors->members.size() != declared_actors) return fail(reader, "the actors are not the script's");
    for (const Json5_Member& entry : actors->members) {
        const Vorlane_Value* found = declared(reader, entry.key);
        Vorlane_Actor* const* record = found != nullptr ? std::get_if<Vorlane_Actor*>(found) : nullptr;
        if (record == nullptr) return fail(reader, "the actors are not the script's");
        for (const Staged_Actor& staged : reader.state.actors) {
            if (staged.actor == *record) return fail(reader, "the actors are not the script's");
        }
        Staged_Actor staged{*record, 0};
        if (!read_number(reader, member(entry.value, "id"), staged.id, "an actor is malformed")) return false;
        const Json5_Value* fields = member_of_kind(entry.value, "fields", Json5_Kind::Object);
        if (fields == nullptr || fields->members.size() != (*record)->field_map.size()) {
            return fail(reader, "an actor's fields are not the script's");
        }
        std::size_t first = reader.state.fields.size();
        for (const Json5_Member& field : fields->members) {
            auto slot = (*record)->field_map.find(field.key);
            if (slot == (*record)->field_map.end())
                return fail(reader, "an actor's fields are not the script's");
            for (std::size_t index = first; index < reader.state.fields.size(); index += 1) {
                if (reader.state.fields[index].slot == &slot->second) {
                    return fail(reader, "an actor's fields are not the script's");
                }
            }
            Staged_Field staged_field{&slot->second, {}};
            if (!read_value(reader, &field.value, staged_field.value)) return false;
            reader.state.fields.push_back(staged_field);
        }
        reader.state.actors.push_back(staged);
    }
    return true;
}

// A scope's index may stand at the end of its list, or at -1 before its first statement (where a step
// used up its statement budget, or below a tale the host started there); a scope with an option or if
// scope above stands on the opener.
bool read_scopes(Reader& reader, const Json5_Value& root) {
    constexpr const char* what = "the scopes are malformed";
    const Json5_Value* scopes = member_of_kind(root, "scopes", Json5_Kind::Array);
    if (scopes == nullptr) return fail(reader, what);
    for (const Json5_Value& entry : scopes->elements) {
        Scope scope;
        if (const Json5_Value* tale_name = member_of_kind(entry, "tale", Json5_Kind::String)) {
            const AST_Node_Assignment_Tale* tale = tale_named(reader.interpreter, tale_name->string);
            if (tale == nullptr) return fail(reader, what);
            scope.statements = tale->statements;
        } else {
            std::int64_t branch = 0;
            if (!read_integer(reader, member(entry, "branch"), branch, what)) return false;
            if (reader.state.scopes.empty()) return fail(reader, what);
            const Scope& below = reader.state.scopes.back();
            if (below.index < 0 || below.index >= static_cast<std::int64_t>(below.statements.size())) {
                return fail(reader, what);
            }
            scope.statement = below.statements[static_cast<std::size_t>(below.index)];
            if (!branch_statements(scope.statement, branch, scope.statements)) return fail(reader, what);
        }
        if (!read_integer(reader, member(entry, "index"), scope.index, what)) return false;
        if (scope.index < -1 || scope.index > static_cast<std::int64_t>(scope.statements.size())) {
            return fail(reader, what);
        }
        reader.state.scopes.push_back(scope);
    }
    return true;
}

// The line a path leads to, when it is a line with braces.
bool read_line_path(Reader& reader, const Json5_Value* path,
                    const AST_Node_Actor_Assignment_List_Value*& items) {
    constexpr const char* what = "a saved line's path is malformed";
    if (path == nullptr || path->kind != Json5_Kind::Array || path->elements.size() < 2 ||
        path->elements.size() % 2 != 0 || path->elements[0].kind != Json5_Kind::String) {
        return fail(reader, what);
    }
    const AST_Node_Assignment_Tale* tale = tale_named(reader.interpreter, path->elements[0].string);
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
        if (!branch_statements(*statement, branch, statements)) return fail(reader, what);
    }
    const auto* dialogue =
        statement != nullptr ? std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement->node) : nullptr;
    if (dialogue == nullptr || dialogue->actor.assignment_list.empty()) return fail(reader, what);
    items = dialogue->actor.assignment_list.data();
    return true;
}

// A line saves only fields its actor has, and putting them back never adds one: the name must be a
// field of a declared actor. Its text is that field's own.
[[nodiscard]] const char* declared_field_name(Reader& reader, std::string_view name) {
    for (const auto& [global, value] : reader.interpreter.declared_globals) {
        Vorlane_Actor* const* actor = std::get_if<Vorlane_Actor*>(&value);
        if (actor == nullptr) continue;
        auto field = (*actor)->field_map.find(name);
        if (field != (*actor)->field_map.end()) return field->first.data();
    }
    return nullptr;
}

bool read_saved_fields(Reader& reader, const Json5_Value& root) {
    const Json5_Value* list = member_of_kind(root, "saved_fields", Json5_Kind::Array);
    if (list == nullptr) return fail(reader, "the saved fields are malformed");
    for (const Json5_Value& entry : list->elements) {
        Staged_Saved_Fields saved{
            nullptr, std::pmr::vector<std::pair<const char*, Vorlane_Value>>(reader.state.memory)};
        if (!read_line_path(reader, member(entry, "line"), saved.items)) return false;
        const Json5_Value* fields = member_of_kind(entry, "fields", Json5_Kind::Object);
        if (fields == nullptr) return fail(reader, "the saved fields are malformed");
        for (const Json5_Member& field : fields->members) {
            const char* name = declared_field_name(reader, field.key);
            if (name == nullptr) return fail(reader, "the saved fields are not the script's");
            Vorlane_Value value;
            if (!read_value(reader, &field.value, value)) return false;
            saved.fields.emplace_back(name, value);
        }
        reader.state.saved_fields.push_back(std::move(saved));
    }
    return true;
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

bool read_calls(Reader& reader, const Json5_Value& root) {
    constexpr const char* what = "the function calls are malformed";
    const Json5_Value* calls = member_of_kind(root, "function_calls", Json5_Kind::Array);
    if (calls == nullptr) return fail(reader, what);
    for (const Json5_Value& entry : calls->elements) {
        Staged_Call call{{}, nullptr, std::pmr::vector<Vorlane_Value>(reader.state.memory)};
        Vorlane_Value function;
        if (!read_value(reader, member(entry, "function"), function)) return false;
        const Vorlane_Function* staged = std::get_if<Vorlane_Function>(&function);
        if (staged == nullptr) return fail(reader, what);
        call.function = *staged;
        if (!read_actor_name(reader, member(entry, "actor"), call.actor, what)) return false;
        if (!read_arguments(reader, member(entry, "arguments"), call.arguments)) return false;
        reader.state.calls.push_back(std::move(call));
    }
    return true;
}

bool read_actions(Reader& reader, const Json5_Value& root) {
    reader.state.synchronous.arguments = std::pmr::vector<Vorlane_Value>(reader.state.memory);
    if (!read_action(reader, member(root, "synchronous_action"), reader.state.synchronous)) return false;
    const Json5_Value* background = member_of_kind(root, "background_actions", Json5_Kind::Array);
    if (background == nullptr) return fail(reader, "the background actions are malformed");
    for (const Json5_Value& entry : background->elements) {
        Staged_Action action{nullptr, nullptr, std::pmr::vector<Vorlane_Value>(reader.state.memory), 0};
        if (!read_action(reader, &entry, action)) return false;
        reader.state.background.push_back(std::move(action));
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
    if (version != state_format_version) return fail(reader, "the state is of another format version");
    const Json5_Value* script = member_of_kind(root, "script", Json5_Kind::String);
    if (script == nullptr || script->string != fingerprint_text(reader.interpreter)) {
        return fail(reader, "the state is from another script");
    }
    constexpr const char* what = "the execution state is malformed";
    Staged_State& state = reader.state;
    if (!read_integer(reader, member(root, "status"), state.status, what)) return false;
    if (!read_integer(reader, member(root, "locking_statement"), state.locking_statement, what)) return false;
    if (!read_number(reader, member(root, "wait_duration"), state.wait_duration, what)) return false;
    if (!read_integer(reader, member(root, "chosen_option"), state.chosen_option, what)) return false;
    if (state.status < 0 || state.status > 1 || state.locking_statement < 0 || state.locking_statement > 4) {
        return fail(reader, what);
    }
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

void commit(Interpreter& interpreter, const Staged_State& state) {
    for (const Staged_Field& field : state.fields)
        *field.slot = settled(interpreter, field.value);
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
}

} // namespace

const char* interpreter_save_state(Interpreter& interpreter) {
    interpreter_complete_declared_globals(interpreter);
    interpreter.saved_state.clear();
    Writer writer{interpreter.saved_state};
    write_state(writer, interpreter);
    return interpreter.saved_state.c_str();
}

const char* interpreter_load_state(Interpreter& interpreter, const char* text) {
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
    Staged_State state{
        .memory = &memory,
        .fields = std::pmr::vector<Staged_Field>(&memory),
        .actors = std::pmr::vector<Staged_Actor>(&memory),
        .scopes = std::pmr::vector<Scope>(&memory),
        .saved_fields = std::pmr::vector<Staged_Saved_Fields>(&memory),
        .calls = std::pmr::vector<Staged_Call>(&memory),
        .synchronous = Staged_Action{},
        .background = std::pmr::vector<Staged_Action>(&memory),
    };
    Reader reader{interpreter, state};
    const Json5_Value& root = parsed.value;
    bool ok = read_header(reader, root) && read_globals(reader, root) && read_actors(reader, root) &&
              read_scopes(reader, root) && read_saved_fields(reader, root) && read_calls(reader, root) &&
              read_actions(reader, root);
    if (!ok) return message_load_state(reader.failure != nullptr ? reader.failure : "the text is malformed");
    commit(interpreter, state);
    return "";
}
