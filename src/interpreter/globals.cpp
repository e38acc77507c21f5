// The globals' look-up index; the host's reading and setting of globals, and the availability of lines
// and options. A host answers a function call by setting a global the script then reads.
#include "interpreter/interpreter.h"

#include "interpreter/messages.h"
#include "main/handle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <unordered_set>

namespace {

// FNV-1a over the name's bytes: names are short, one multiply a byte.
constexpr std::uint32_t fnv_offset = 2166136261u;
constexpr std::uint32_t fnv_prime = 16777619u;

// FNV-1a leaves names that differ in their last byte close together in the low bits the index
// uses; a final mix spreads them.
[[nodiscard]] constexpr std::uint32_t mix_hash(std::uint32_t hash) {
    hash ^= hash >> 16;
    hash *= 0x85ebca6bu;
    hash ^= hash >> 13;
    return hash;
}

[[nodiscard]] constexpr std::uint32_t fnv_step(std::uint32_t hash, char byte) {
    return (hash ^ static_cast<unsigned char>(byte)) * fnv_prime;
}

[[nodiscard]] std::uint32_t name_hash(std::string_view name) {
    std::uint32_t hash = fnv_offset;
    for (char byte : name)
        hash = fnv_step(hash, byte);
    return mix_hash(hash);
}

// `name` holds no NUL within its `length` bytes, nor does any indexed name. The global's entry, or
// null when no global has that name.
[[nodiscard]] const Global_Index_Entry* probe_index(const Script_Globals& script, const char* name,
                                                    std::size_t length, std::uint32_t hash) {
    const std::pmr::vector<Global_Index_Entry>& index = script.index;
    if (index.empty()) return nullptr;
    std::size_t mask = index.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Global_Index_Entry& entry = index[at];
        if (entry.name == nullptr) return nullptr;
        if (entry.name[0] == name[0] && std::strncmp(entry.name, name, length) == 0 &&
            entry.name[length] == '\0')
            return &entry;
    }
}

[[nodiscard]] Vorlane_Value* find_in_table(Interpreter& interpreter, std::string_view name) {
    auto found = interpreter.global_symbols.find(name);
    return found != interpreter.global_symbols.end() ? &found->second : nullptr;
}

// The global numbered `number`; one the declarations have not made yet is not found.
[[nodiscard]] Vorlane_Value* declared_global_number(Interpreter& interpreter, std::size_t number) {
    const Script_Globals& script = *interpreter.script_globals;
    if (interpreter.globals_declared < script.declaration_order.size() &&
        script.globals[number].declared >= interpreter.globals_declared)
        return nullptr;
    return &interpreter_global_value(interpreter, number);
}

[[nodiscard]] Vorlane_Value* declared_global(Interpreter& interpreter, const Global_Index_Entry* entry) {
    return entry != nullptr ? declared_global_number(interpreter, entry->number) : nullptr;
}

[[nodiscard]] const Global_Index_Entry* global_entry(const Script_Globals& script, const char* name) {
    std::uint32_t hash = fnv_offset;
    std::size_t length = 0;
    for (; name[length] != '\0'; length += 1)
        hash = fnv_step(hash, name[length]); // measured while hashed
    if (length == 0) return nullptr;
    return probe_index(script, name, length, mix_hash(hash));
}

// A tale or an enumeration: what the script alone decides, the same in every interpreter made from it.
// A variable that holds one (`var t = harbour`) is a variable all the same.
[[nodiscard]] bool is_fixed(std::string_view name, const Vorlane_Value& value) {
    if (const auto* tale = std::get_if<Vorlane_Tale>(&value)) return tale->name == name.data();
    if (const auto* enumeration = std::get_if<Vorlane_Enum>(&value)) return enumeration->name == name.data();
    return false;
}

// The parser's share of the globals, in the arena with the syntax tree it points into. Enumerations are
// copied there, so no interpreter owns what another reads.
[[nodiscard]] const Script_Globals* build_script_globals(Interpreter& interpreter) {
    std::pmr::memory_resource* arena = &context_scratch();
    void* memory = arena->allocate(sizeof(Script_Globals), alignof(Script_Globals));
    auto* script = new (memory) Script_Globals{
        .globals = std::pmr::vector<Script_Global>(arena),
        .declaration_order = std::pmr::vector<std::size_t>(arena),
        .index = std::pmr::vector<Global_Index_Entry>(arena),
    };
    std::size_t count = interpreter.global_symbols.size();
    script->globals.reserve(count);
    for (const auto& [name, value] : interpreter.global_symbols) {
        Script_Global global{.name = name.data(), .value = {}, .slot = -1, .declared = 0};
        if (!is_fixed(name, value)) {
            global.slot = static_cast<std::int64_t>(script->slots++);
        } else if (const auto* enumeration = std::get_if<Vorlane_Enum>(&value)) {
            void* map_memory =
                arena->allocate(sizeof(Vorlane_Enum_Field_Map), alignof(Vorlane_Enum_Field_Map));
            auto* copy = new (map_memory) Vorlane_Enum_Field_Map(*enumeration->field_map, arena);
            global.value = Vorlane_Enum{copy, enumeration->name};
        } else {
            global.value = value;
        }
        script->globals.push_back(global);
    }
    if (count == 0) return script;
    std::size_t size = 4;
    while (size * 3 < count * 4)
        size *= 2;
    script->index.assign(size, Global_Index_Entry{});
    std::size_t mask = size - 1;
    for (std::size_t number = 0; number < count; number += 1) {
        const char* name = script->globals[number].name;
        std::size_t at = name_hash(name) & mask;
        while (script->index[at].name != nullptr)
            at = (at + 1) & mask;
        script->index[at] = {name, static_cast<std::uint32_t>(number),
                             static_cast<std::int32_t>(script->globals[number].slot)};
    }
    script->declaration_order.reserve(count);
    for (std::size_t position = 0; position < interpreter.declaration_names.size(); position += 1) {
        std::size_t number = global_entry(*script, interpreter.declaration_names[position])->number;
        script->globals[number].declared = position;
        script->declaration_order.push_back(number);
    }
    return script;
}

} // namespace

Vorlane_Value& interpreter_global_value(Interpreter& interpreter, std::size_t number) {
    const Script_Global& global = interpreter.script_globals->globals[number];
    if (global.slot >= 0) return interpreter.global_values[static_cast<std::size_t>(global.slot)];
    if (!interpreter.rebound_globals.empty()) {
        auto rebound = interpreter.rebound_globals.find(number);
        if (rebound != interpreter.rebound_globals.end()) return rebound->second;
    }
    // Only a writer through `interpreter_find_global_for_writing` changes a global of any kind; every
    // other writer refuses a tale or an enumeration first.
    return const_cast<Vorlane_Value&>(global.value);
}

Vorlane_Value* interpreter_find_global(Interpreter& interpreter, std::string_view name) {
    if (interpreter.script_globals == nullptr) return find_in_table(interpreter, name);
    // No declared name is empty or holds a NUL.
    if (name.empty() || std::memchr(name.data(), '\0', name.size()) != nullptr) return nullptr;
    return declared_global(
        interpreter, probe_index(*interpreter.script_globals, name.data(), name.size(), name_hash(name)));
}

Vorlane_Value* interpreter_find_global(Interpreter& interpreter, const char* name) {
    if (name == nullptr) return nullptr;
    if (interpreter.script_globals == nullptr) return find_in_table(interpreter, name);
    return declared_global(interpreter, global_entry(*interpreter.script_globals, name));
}

const Vorlane_Value* interpreter_global_key_value(Interpreter& interpreter, double index) {
    if (interpreter_global_key(interpreter, index) == nullptr) return nullptr;
    return declared_global_number(interpreter, static_cast<std::size_t>(integer_from(index)));
}

Vorlane_Value* interpreter_find_global_for_writing(Interpreter& interpreter, std::string_view name) {
    Vorlane_Value* value = interpreter_find_global(interpreter, name);
    if (value == nullptr || interpreter.script_globals == nullptr) return value;
    const Global_Index_Entry* entry =
        probe_index(*interpreter.script_globals, name.data(), name.size(), name_hash(name));
    if (entry->slot >= 0) return value;
    std::size_t number = entry->number;
    return &interpreter.rebound_globals.try_emplace(number, *value).first->second;
}

void interpreter_complete_declared_globals(Interpreter& interpreter) {
    if (interpreter.declared_globals_complete) return;
    interpreter.declared_globals_complete = true;
    for (const Script_Global& global : interpreter.script_globals->globals) {
        if (global.slot < 0) interpreter.declared_globals.push_back({global.name, global.value});
    }
    std::sort(interpreter.declared_globals.begin(), interpreter.declared_globals.end(),
              [](const Declared_Global& a, const Declared_Global& b) { return a.name < b.name; });
}

namespace {

// The same tale or enumeration: a load puts back what the script declared.
[[nodiscard]] bool same_fixed_value(const Vorlane_Value& fixed, const Vorlane_Value& value) {
    if (fixed.index() != value.index()) return false;
    if (const auto* tale = std::get_if<Vorlane_Tale>(&fixed)) {
        const auto& other = *std::get_if<Vorlane_Tale>(&value);
        return tale->statements.data() == other.statements.data() && tale->name == other.name;
    }
    if (const auto* enumeration = std::get_if<Vorlane_Enum>(&fixed)) {
        const auto& other = *std::get_if<Vorlane_Enum>(&value);
        return enumeration->field_map == other.field_map && enumeration->name == other.name;
    }
    return false;
}

} // namespace

void interpreter_store_value(Interpreter& interpreter, Vorlane_Value* place, const Vorlane_Value& value) {
    const Script_Globals* script = interpreter.script_globals;
    if (script != nullptr && !script->globals.empty()) {
        const void* first = script->globals.data();
        const void* end = script->globals.data() + script->globals.size();
        std::less<const void*> before;
        if (!before(place, first) && before(place, end)) {
            auto number = static_cast<std::size_t>(
                (reinterpret_cast<const char*>(place) - static_cast<const char*>(first)) /
                static_cast<std::ptrdiff_t>(sizeof(Script_Global)));
            if (!same_fixed_value(script->globals[number].value, value))
                interpreter.rebound_globals.insert_or_assign(number, value);
            return;
        }
    }
    *place = value;
}

std::size_t interpreter_global_count(const Interpreter& interpreter) {
    return interpreter.script_globals != nullptr ? interpreter.script_globals->globals.size()
                                                 : interpreter.global_symbols.size();
}

void interpreter_share_globals(Interpreter& interpreter) {
    if (interpreter.script_globals != nullptr) return; // declared through the parser's share
    const Parser& parser = *interpreter.parser;
    if (parser.globals == nullptr) parser.globals = build_script_globals(interpreter);
    const Script_Globals& script = *parser.globals;
    interpreter.global_values.assign(script.slots, Vorlane_Value{});
    for (const Script_Global& global : script.globals) {
        if (global.slot < 0) continue;
        interpreter.global_values[static_cast<std::size_t>(global.slot)] =
            interpreter.global_symbols.find(std::string_view(global.name))->second;
    }
    interpreter.script_globals = &script;
    interpreter.globals_declared = script.declaration_order.size();
    // The table and the names are not read again: their memory goes back now.
    Global_Symbols(interpreter.memory).swap(interpreter.global_symbols);
    std::pmr::vector<const char*>(interpreter.memory).swap(interpreter.declaration_names);
}

const char* interpreter_intern_text(Interpreter& interpreter, std::string_view text) {
    auto found = interpreter.interned_texts.find(text);
    if (found == interpreter.interned_texts.end()) found = interpreter.interned_texts.emplace(text).first;
    return found->c_str();
}

namespace {

// The texts the interpreter holds: every String, action name and field name it can reach. Global
// names are left out: only declarations make globals, so their names are always token texts.
struct Held_Texts {
    std::pmr::unordered_set<const void*> texts;
};

void hold(Held_Texts& held, const void* text) {
    if (text != nullptr) held.texts.insert(text);
}

void hold_value(Held_Texts& held, const Vorlane_Value& value) {
    if (const char* const* text = std::get_if<const char*>(&value)) hold(held, *text);
    if (const auto* function = std::get_if<Vorlane_Function>(&value)) {
        if (const char* const* action = std::get_if<const char*>(function)) hold(held, *action);
    }
}

void hold_values(Held_Texts& held, std::span<const Vorlane_Value> values) {
    for (const Vorlane_Value& value : values)
        hold_value(held, value);
}

void hold_fields(Held_Texts& held, const Vorlane_Field_Map& fields) {
    for (const auto& [name, value] : fields) {
        hold(held, name.data());
        hold_value(held, value);
    }
}

void hold_action(Held_Texts& held, const Action_Call& call) {
    hold(held, call.action);
    hold_values(held, call.arguments);
}

void hold_everything(Held_Texts& held, const Interpreter& interpreter) {
    interpreter_each_global(const_cast<Interpreter&>(interpreter),
                            [&](std::string_view, const Vorlane_Value& value) { hold_value(held, value); });
    for (const Declared_Global& global : interpreter.declared_globals) {
        const Vorlane_Actor* const* actor = std::get_if<Vorlane_Actor*>(&global.value);
        if (actor == nullptr) continue;
        hold_fields(held, (*actor)->field_map);
        for (const auto& [position, name] : (*actor)->key_map)
            hold(held, name);
    }
    for (const Saved_Fields& saved : interpreter.saved_fields)
        hold_fields(held, saved.fields);
    for (const Function_Call& call : interpreter.function_calls) {
        hold_value(held, Vorlane_Value{call.function});
        hold_values(held, call.arguments);
    }
    for (const Action_Call& call : interpreter.asynchronous_action_calls)
        hold_action(held, call);
    hold_action(held, interpreter.synchronous_action_call);
    hold_values(held, interpreter.argument_stack);
    if (const Tale_Progress* progress = interpreter.progress) {
        hold_value(held, progress->await_answer);
        hold_value(held, Vorlane_Value{progress->awaited_call.function});
        hold_values(held, progress->awaited_call.arguments);
    }
    for (const char* key : interpreter.dialogue_actor_keys)
        hold(held, key);
    hold(held, interpreter.dialogue_field_cache.field_name.data());
}

// Fewer interned texts than this are never swept.
constexpr std::size_t least_sweep = 256;

// A sweep walks every global, so it waits for at least as many new texts as there are globals: each
// text set pays for a few steps of the walk at most.
[[nodiscard]] std::size_t sweep_threshold(const Interpreter& interpreter) {
    return std::max(
        {least_sweep, 2 * interpreter.interned_after_sweep, interpreter_global_count(interpreter)});
}

} // namespace

void interpreter_sweep_texts(Interpreter& interpreter) {
    Interned_Texts& texts = interpreter.interned_texts;
    if (texts.size() < sweep_threshold(interpreter)) return;
    Held_Texts held{std::pmr::unordered_set<const void*>(texts.size(), interpreter.memory)};
    hold_everything(held, interpreter);
    for (auto at = texts.begin(); at != texts.end();) {
        at = held.texts.contains(at->c_str()) ? std::next(at) : texts.erase(at);
    }
    interpreter.interned_after_sweep = texts.size();
}

const char* interpreter_set_global(Interpreter& interpreter, const char* name, const Vorlane_Value& value) {
    Vorlane_Value* global = interpreter_find_global(interpreter, name);
    if (global == nullptr) return message_set_global_not_declared(name);
    if (value_ffi_type(global) == Vorlane_FFI_Type::Other) return message_set_global_not_a_value(name);
    if (const char* const* text = std::get_if<const char*>(&value)) {
        // Swept before the global lets go of its text, so a text the host read from it stays valid
        // through this call.
        interpreter_sweep_texts(interpreter);
        *global = interpreter_intern_text(interpreter, *text != nullptr ? *text : "");
    } else {
        *global = value;
    }
    return "";
}

// A condition counts by the truth of numbers, as the if statements count theirs; a value of another
// kind fails with the value type check's line.
std::int64_t interpreter_condition_availability(Interpreter& interpreter,
                                                const AST_Node_Expression& condition) {
    if (std::holds_alternative<std::monostate>(condition.node)) return 1;
    Evaluation evaluation = interpreter_evaluate_expression(interpreter, condition);
    if (!evaluation.ok) return -1;
    auto [number, ok] = value_check<double>(evaluation.value);
    if (!ok) return -1;
    return value_number_is_true(number) ? 1 : 0;
}
