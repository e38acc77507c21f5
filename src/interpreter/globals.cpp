// The globals' look-up index; the host's reading and setting of globals, and the availability of lines
// and options. A host answers a function call by setting a global the script then reads.
#include "interpreter/interpreter.h"

#include "interpreter/messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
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
    for (char byte : name) hash = fnv_step(hash, byte);
    return mix_hash(hash);
}

// `name` holds no NUL within its `length` bytes, nor does any indexed name.
[[nodiscard]] Vorlane_Value* probe_index(const Interpreter& interpreter, const char* name, std::size_t length,
                                         std::uint32_t hash) {
    const std::pmr::vector<Global_Index_Entry>& index = interpreter.global_index;
    std::size_t mask = index.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Global_Index_Entry& entry = index[at];
        if (entry.name == nullptr) return nullptr;
        if (entry.name[0] == name[0] && std::strncmp(entry.name, name, length) == 0 && entry.name[length] == '\0')
            return entry.value;
    }
}

[[nodiscard]] Vorlane_Value* find_in_table(Interpreter& interpreter, std::string_view name) {
    auto found = interpreter.global_symbols.find(name);
    return found != interpreter.global_symbols.end() ? &found->second : nullptr;
}

} // namespace

Vorlane_Value* interpreter_find_global(Interpreter& interpreter, std::string_view name) {
    if (interpreter.global_index.empty()) return find_in_table(interpreter, name);
    // No declared name is empty or holds a NUL.
    if (name.empty() || std::memchr(name.data(), '\0', name.size()) != nullptr) return nullptr;
    return probe_index(interpreter, name.data(), name.size(), name_hash(name));
}

Vorlane_Value* interpreter_find_global(Interpreter& interpreter, const char* name) {
    if (name == nullptr) return nullptr;
    if (interpreter.global_index.empty()) return find_in_table(interpreter, name);
    std::uint32_t hash = fnv_offset;
    std::size_t length = 0;
    for (; name[length] != '\0'; length += 1) hash = fnv_step(hash, name[length]); // measured while hashed
    if (length == 0) return nullptr;
    return probe_index(interpreter, name, length, mix_hash(hash));
}

void interpreter_index_globals(Interpreter& interpreter) {
    std::size_t count = interpreter.global_symbols.size();
    if (count == 0) return;
    std::size_t size = 4;
    while (size * 3 < count * 4) size *= 2;
    interpreter.global_index.assign(size, Global_Index_Entry{});
    std::size_t mask = size - 1;
    for (auto& [name, value] : interpreter.global_symbols) {
        std::uint32_t hash = name_hash(name);
        std::size_t at = hash & mask;
        while (interpreter.global_index[at].name != nullptr) at = (at + 1) & mask;
        interpreter.global_index[at] = {name.data(), &value};
    }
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
    for (const Vorlane_Value& value : values) hold_value(held, value);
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
    for (const auto& [name, value] : interpreter.global_symbols) hold_value(held, value);
    for (const Declared_Global& global : interpreter.declared_globals) {
        const Vorlane_Actor* const* actor = std::get_if<Vorlane_Actor*>(&global.value);
        if (actor == nullptr) continue;
        hold_fields(held, (*actor)->field_map);
        for (const auto& [position, name] : (*actor)->key_map) hold(held, name);
    }
    for (const Saved_Fields& saved : interpreter.saved_fields) hold_fields(held, saved.fields);
    for (const Function_Call& call : interpreter.function_calls) {
        hold_value(held, Vorlane_Value{call.function});
        hold_values(held, call.arguments);
    }
    for (const Action_Call& call : interpreter.asynchronous_action_calls) hold_action(held, call);
    hold_action(held, interpreter.synchronous_action_call);
    hold_values(held, interpreter.argument_stack);
    for (const char* key : interpreter.dialogue_actor_keys) hold(held, key);
    hold(held, interpreter.dialogue_field_cache.field_name.data());
    if (interpreter.line_table != nullptr) {
        for (const auto& [node, id] : interpreter.line_table->ids) hold(held, id);
    }
}

// Fewer interned texts than this are never swept.
constexpr std::size_t least_sweep = 256;

// A sweep walks every global, so it waits for at least as many new texts as there are globals: each
// text set pays for a few steps of the walk at most.
[[nodiscard]] std::size_t sweep_threshold(const Interpreter& interpreter) {
    return std::max({least_sweep, 2 * interpreter.interned_after_sweep, interpreter.global_symbols.size()});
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
