// The host's view of the dialogue line the tale stands on: the line, its options, the speaking actor
// and that actor's fields (with the line's temporary values in place).
#include "export/accessor.h"
#include "main/context.h"
#include "vorlane.h"

namespace {

[[nodiscard]] const AST_Node_Statement_Tale_Dialogue* dialogue_of(double interpreter) {
    const Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? interpreter_current_dialogue(*record) : nullptr;
}

// The dialogue actor's field `name`; null without a dialogue actor or such a field.
[[nodiscard]] const Vorlane_Value* field_of(double interpreter, const char* name) {
    Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? interpreter_dialogue_actor_field(*record, name) : nullptr;
}

// The tags of a level-2 line or option, "" when it has none.
[[nodiscard]] const char* tags_of(const Interpreter& record, Script_Text line) {
    const AST_Node_Text_Extras* extras = parser_text_extras(*record.parser, line);
    return extras != nullptr ? accessor_text(extras->tags_text) : "";
}

} // namespace

extern "C" VORLANE_API const char* interpreter_get_dialogue_line_export(double interpreter) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    const AST_Node_Statement_Tale_Dialogue* dialogue =
        record != nullptr ? interpreter_current_dialogue(*record) : nullptr;
    return dialogue != nullptr ? accessor_text(interpreter_dialogue_text(*record, *dialogue, -1)) : "";
}

extern "C" VORLANE_API double interpreter_get_number_of_options_export(double interpreter) {
    library_context_enter();
    const AST_Node_Statement_Tale_Dialogue* dialogue = dialogue_of(interpreter);
    return dialogue != nullptr ? static_cast<double>(dialogue->options.size()) : 0.0;
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_option_export(double interpreter, double option) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    const AST_Node_Statement_Tale_Dialogue* dialogue =
        record != nullptr ? interpreter_current_dialogue(*record) : nullptr;
    if (dialogue == nullptr) return "";
    const AST_Node_Statement_Tale_Dialogue_Option* chosen = accessor_element(dialogue->options, option);
    if (chosen == nullptr) return "";
    return accessor_text(interpreter_dialogue_text(*record, *dialogue, chosen - dialogue->options.data()));
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_tags_export(double interpreter) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    const AST_Node_Statement_Tale_Dialogue* dialogue =
        record != nullptr ? interpreter_current_dialogue(*record) : nullptr;
    return dialogue != nullptr ? tags_of(*record, dialogue->line) : "";
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_option_tags_export(double interpreter,
                                                                               double option) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    const AST_Node_Statement_Tale_Dialogue* dialogue =
        record != nullptr ? interpreter_current_dialogue(*record) : nullptr;
    if (dialogue == nullptr) return "";
    const AST_Node_Statement_Tale_Dialogue_Option* chosen = accessor_element(dialogue->options, option);
    return chosen != nullptr ? tags_of(*record, chosen->line) : "";
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_actor_identifier_export(double interpreter) {
    library_context_enter();
    const AST_Node_Statement_Tale_Dialogue* dialogue = dialogue_of(interpreter);
    return dialogue != nullptr ? accessor_text(dialogue->actor.identifier) : "";
}

extern "C" VORLANE_API double interpreter_get_dialogue_actor_number_of_keys_export(double interpreter) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? static_cast<double>(interpreter_snapshot_dialogue_actor_keys(*record)) : 0.0;
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_actor_field_key_export(double interpreter,
                                                                                   double key) {
    library_context_enter();
    const Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return "";
    std::span<const char* const> keys(record->dialogue_actor_keys);
    const char* const* name = accessor_element(keys, key);
    return name != nullptr ? accessor_text(*name) : "";
}

extern "C" VORLANE_API double interpreter_get_dialogue_actor_field_value_type_export(double interpreter,
                                                                                     const char* field) {
    library_context_enter();
    return accessor_kind(field_of(interpreter, field));
}

extern "C" VORLANE_API double interpreter_get_dialogue_actor_field_value_number_export(double interpreter,
                                                                                       const char* field) {
    library_context_enter();
    return accessor_number(field_of(interpreter, field));
}

extern "C" VORLANE_API const char*
interpreter_get_dialogue_actor_field_value_string_export(double interpreter, const char* field) {
    library_context_enter();
    return accessor_string(field_of(interpreter, field));
}
