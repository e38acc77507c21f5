#pragma once

#include "main/variant_index.h"
#include "parser/ast.h"

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

// The run-time values. Texts (names, String values) are token texts of the syntax tree and are never
// copied; maps are keyed by the content of the name, not by the identity of its text. Everything a
// value refers to lives on the heap and is never freed one by one.

struct Vorlane_Actor;

// An enumeration: each member name to its position in the declaration, counting from 0. The map is
// never changed after the declaration, so every copy of the value shares it.
using Vorlane_Enum_Field_Map = std::pmr::unordered_map<std::string_view, std::int64_t>;

struct Vorlane_Enum {
    const Vorlane_Enum_Field_Map* field_map = nullptr;
    const char* name = nullptr; // the declared name, for messages
};

// 1: the id of the host function a declared name is bound to (-1: declared, not bound);
// 2: the name of an actor action, only ever inside a queued call.
using Vorlane_Function = std::variant<std::monostate, std::int64_t, const char*>;
static_assert(variant_index_of<Vorlane_Function, std::int64_t>() == 1);
static_assert(variant_index_of<Vorlane_Function, const char*>() == 2);

inline constexpr std::int64_t vorlane_function_unbound = -1;

struct Vorlane_Tale {
    std::span<const AST_Node_Statement_Tale> statements; // into the syntax tree
    const char* name = nullptr;                          // the declared name, for messages
};

// Nil, enumeration, function, Number, String, actor (shared by reference), tale.
using Vorlane_Value = std::variant<std::monostate, Vorlane_Enum, Vorlane_Function, double, const char*,
                                   Vorlane_Actor*, Vorlane_Tale>;
static_assert(variant_index_of<Vorlane_Value, Vorlane_Enum>() == 1);
static_assert(variant_index_of<Vorlane_Value, Vorlane_Function>() == 2);
static_assert(variant_index_of<Vorlane_Value, double>() == 3);
static_assert(variant_index_of<Vorlane_Value, const char*>() == 4);
static_assert(variant_index_of<Vorlane_Value, Vorlane_Actor*>() == 5);
static_assert(variant_index_of<Vorlane_Value, Vorlane_Tale>() == 6);

using Vorlane_Field_Map = std::pmr::unordered_map<std::string_view, Vorlane_Value>;

// Always on the heap; every actor value refers to the same record, so a field change is seen by all.
struct Vorlane_Actor {
    Vorlane_Field_Map field_map;
    std::pmr::unordered_map<std::int64_t, const char*> key_map; // position in the declaration -> field name
    double id = 0;                                              // the number the host knows the actor by
    const char* name = nullptr;                                 // the declared name, for messages
};

// An argument sequence: Numbers and Strings only. A queued record owns its sequence.
using Vorlane_Arguments = std::pmr::vector<Vorlane_Value>;

// The kind code a host sees for a value.
enum class Vorlane_FFI_Type : std::int64_t {
    Number = 0,
    String = 1,
    Other = 2,
};

// Number and String have their codes; every other variant, nil and a missing value are `Other`.
[[nodiscard]] Vorlane_FFI_Type value_ffi_type(const Vorlane_Value* value);

// The name of a value's kind as hosts read it: "number", "string", "actor", "function", "tale",
// "enum", or "nil" for the value a missing actor field gives.
[[nodiscard]] const char* value_kind_name(const Vorlane_Value& value);

// Truth of a number: true when the value truncated toward zero is not 0 (NaN and the infinities are true).
[[nodiscard]] bool value_number_is_true(double number);

// The one value type check: the payload when `value` holds a `Payload`; otherwise it prints
// "Value(<value>) is not of type <name>" and the caller fails.
template <typename Payload> struct Value_Check {
    Payload payload{};
    bool ok = false;
};

template <typename Payload> inline constexpr std::string_view value_type_name = "";
template <> inline constexpr std::string_view value_type_name<double> = "f64";
template <> inline constexpr std::string_view value_type_name<const char*> = "cstring";
template <> inline constexpr std::string_view value_type_name<Vorlane_Actor*> = "^Vorlane_Actor";
template <> inline constexpr std::string_view value_type_name<Vorlane_Tale> = "Vorlane_Tale";

void value_report_type_mismatch(const Vorlane_Value& value, std::string_view type_name);

template <typename Payload> [[nodiscard]] Value_Check<Payload> value_check(const Vorlane_Value& value) {
    static_assert(!value_type_name<Payload>.empty(), "a checked kind has a type name");
    if (const Payload* payload = std::get_if<Payload>(&value)) return {*payload, true};
    value_report_type_mismatch(value, value_type_name<Payload>);
    return {};
}
