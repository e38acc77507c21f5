#include "interpreter/value.h"

#include "interpreter/messages.h"

#include <cmath>

Vorlane_FFI_Type value_ffi_type(const Vorlane_Value* value) {
    if (value == nullptr) return Vorlane_FFI_Type::Other;
    if (std::holds_alternative<double>(*value)) return Vorlane_FFI_Type::Number;
    if (std::holds_alternative<const char*>(*value)) return Vorlane_FFI_Type::String;
    return Vorlane_FFI_Type::Other;
}

const char* value_kind_name(const Vorlane_Value& value) {
    static_assert(std::variant_size_v<Vorlane_Value> == 7, "a kind name for every variant");
    switch (value.index()) {
    case variant_index_of<Vorlane_Value, Vorlane_Enum>(): return "enum";
    case variant_index_of<Vorlane_Value, Vorlane_Function>(): return "function";
    case variant_index_of<Vorlane_Value, double>(): return "number";
    case variant_index_of<Vorlane_Value, const char*>(): return "string";
    case variant_index_of<Vorlane_Value, Vorlane_Actor*>(): return "actor";
    case variant_index_of<Vorlane_Value, Vorlane_Tale>(): return "tale";
    default: return "nil";
    }
}

// Truncation is done in floating point, so NaN, the infinities and numbers beyond 64-bit integers are
// simply not 0 (a conversion to an integer would be undefined for them).
bool value_number_is_true(double number) {
    return std::trunc(number) != 0.0;
}

void value_report_type_mismatch(const Vorlane_Value& value, std::string_view type_name) {
    message_value_type(value, type_name);
}
