#pragma once

// What the accessor wrappers share: the handle to its record, an index into a sequence, and the
// neutral answers (0, -1, kind 2, the empty text) given where a host asks for something that is not
// there, so a stale index or a dead handle never reads out of bounds or freed memory.
#include "interpreter/interpreter.h"
#include "interpreter/messages.h"
#include "main/handle.h"

#include <span>

// The live interpreter the handle names; null for 0, NaN, an infinity, a fraction, a negative or
// out-of-range number, another kind's handle or one that `vorlane_free` ended.
[[nodiscard]] inline Interpreter* accessor_live_interpreter(double handle) {
    return handle_to<Interpreter>(handle);
}

// The element at `index`, or null outside the sequence.
template <typename Element>
[[nodiscard]] const Element* accessor_element(std::span<const Element> sequence, double index) {
    std::int64_t position = integer_from(index);
    if (position < 0 || position >= static_cast<std::int64_t>(sequence.size())) return nullptr;
    return &sequence[static_cast<std::size_t>(position)];
}

[[nodiscard]] inline const Vorlane_Value* accessor_argument(const Vorlane_Arguments* arguments,
                                                            double index) {
    return arguments != nullptr ? accessor_element(std::span<const Vorlane_Value>(*arguments), index)
                                : nullptr;
}

[[nodiscard]] inline double accessor_kind(const Vorlane_Value* value) {
    return static_cast<double>(value_ffi_type(value));
}

// A Number's value; 0 for anything else.
[[nodiscard]] inline double accessor_number(const Vorlane_Value* value) {
    const double* number = value != nullptr ? std::get_if<double>(value) : nullptr;
    return number != nullptr ? *number : 0.0;
}

// A String's text; the empty text for anything else.
[[nodiscard]] inline const char* accessor_string(const Vorlane_Value* value) {
    const char* const* text = value != nullptr ? std::get_if<const char*>(value) : nullptr;
    return text != nullptr && *text != nullptr ? *text : "";
}

[[nodiscard]] inline const char* accessor_text(const char* text) {
    return text != nullptr ? text : "";
}

// The number the host knows an actor by; -1 for no actor.
[[nodiscard]] inline double accessor_actor_id(const Vorlane_Actor* actor) {
    return actor != nullptr ? actor->id : -1.0;
}
