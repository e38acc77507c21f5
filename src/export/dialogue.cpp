// The host's view of the dialogue line the tale stands on: the line, its options, the speaking actor
// and that actor's fields (with the line's temporary values in place).
#include "export/accessor.h"
#include "main/context.h"
#include "vorlane.h"

namespace {

// The interpreter and the line it stands on; `dialogue` is null without either.
struct Standing_Line {
    // Can be set while `dialogue` is null: a live interpreter need not stand on a line.
    const Interpreter* record = nullptr;
    // Set only when `record` is set too, so a caller that has tested this one may dereference
    // both.
    const AST_Node_Statement_Tale_Dialogue* dialogue = nullptr;
};

// Finds both parts with one handle lookup, for the getters that need the interpreter as well as
// the line to produce a text.
[[nodiscard]] Standing_Line line_of(double interpreter) {
    const Interpreter* record = accessor_live_interpreter(interpreter);
    return {record, record != nullptr ? interpreter_current_dialogue(*record) : nullptr};
}

// For getters that read the syntax tree alone; a dead handle and an interpreter without a line
// both come out as null.
[[nodiscard]] const AST_Node_Statement_Tale_Dialogue* dialogue_of(double interpreter) {
    return line_of(interpreter).dialogue;
}

// Option `option` of the line; null without a line or such an option.
[[nodiscard]] const AST_Node_Statement_Tale_Dialogue_Option* option_of(const Standing_Line& line,
                                                                       double option) {
    return line.dialogue != nullptr ? accessor_element(line.dialogue->options, option) : nullptr;
}

// The dialogue actor's field `name`; null without a dialogue actor or such a field.
[[nodiscard]] const Vorlane_Value* field_of(double interpreter, const char* name) {
    Interpreter* record = accessor_live_interpreter(interpreter);
    return record != nullptr ? interpreter_dialogue_actor_field(*record, name) : nullptr;
}

// The tags of a level-2 line or option, "" when it has none.
[[nodiscard]] const char* tags_of(const Interpreter& record, Script_Text line) {
    // The tags are not kept in the line's own node but looked up in this interpreter's parser by
    // the line's text. Both missing extras and extras with null tags end as the empty text.
    const AST_Node_Text_Extras* extras = parser_text_extras(*record.parser, line);
    return extras != nullptr ? accessor_text(extras->tags_text) : "";
}

} // namespace

extern "C" VORLANE_API const char* interpreter_get_dialogue_line_export(double interpreter) {
    library_context_enter();
    Standing_Line line = line_of(interpreter);
    // The -1 asks for the text of the line itself; the option getter passes an option's position
    // in the same place.
    return line.dialogue != nullptr
               ? accessor_text(interpreter_dialogue_text(*line.record, *line.dialogue, -1))
               : "";
}

extern "C" VORLANE_API double interpreter_get_number_of_options_export(double interpreter) {
    library_context_enter();
    const AST_Node_Statement_Tale_Dialogue* dialogue = dialogue_of(interpreter);
    // 0 stands for a line without options and for no line at all.
    return dialogue != nullptr ? static_cast<double>(dialogue->options.size()) : 0.0;
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_option_export(double interpreter, double option) {
    library_context_enter();
    Standing_Line line = line_of(interpreter);
    const AST_Node_Statement_Tale_Dialogue_Option* chosen = option_of(line, option);
    // This one test also covers a dead handle and a missing line, since option_of gives null for
    // both. Past it, `line.record` and `line.dialogue` are both set.
    if (chosen == nullptr) return "";
    // The position is recovered from the element's address instead of the host's double, so it is
    // the whole number that has passed the range check. For the third option the subtraction gives
    // 2.
    return accessor_text(
        interpreter_dialogue_text(*line.record, *line.dialogue, chosen - line.dialogue->options.data()));
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_tags_export(double interpreter) {
    library_context_enter();
    Standing_Line line = line_of(interpreter);
    return line.dialogue != nullptr ? tags_of(*line.record, line.dialogue->line) : "";
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_option_tags_export(double interpreter,
                                                                               double option) {
    library_context_enter();
    Standing_Line line = line_of(interpreter);
    const AST_Node_Statement_Tale_Dialogue_Option* chosen = option_of(line, option);
    // An option is found only on a line of a live interpreter, so `record` needs no test of its
    // own.
    return chosen != nullptr ? tags_of(*line.record, chosen->line) : "";
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_actor_identifier_export(double interpreter) {
    library_context_enter();
    const AST_Node_Statement_Tale_Dialogue* dialogue = dialogue_of(interpreter);
    // The identifier comes from the line's node as the script was parsed, not from the actor's
    // fields.
    return dialogue != nullptr ? accessor_text(dialogue->actor.identifier) : "";
}

extern "C" VORLANE_API double interpreter_get_dialogue_actor_number_of_keys_export(double interpreter) {
    library_context_enter();
    Interpreter* record = accessor_live_interpreter(interpreter);
    // More than a count: it has the interpreter take a snapshot of the keys, which is why the
    // record is not const here. Call it before asking for keys by index, and again once the tale
    // stands on another line.
    return record != nullptr ? static_cast<double>(interpreter_snapshot_dialogue_actor_keys(*record)) : 0.0;
}

extern "C" VORLANE_API const char* interpreter_get_dialogue_actor_field_key_export(double interpreter,
                                                                                   double key) {
    library_context_enter();
    // Reads the keys already gathered and takes no new snapshot, so the indices hold still while
    // the host walks through them. It does not check that they belong to the present line.
    const Interpreter* record = accessor_live_interpreter(interpreter);
    if (record == nullptr) return "";
    std::span<const char* const> keys(record->dialogue_actor_keys);
    // The elements are themselves pointers, hence the double one: a null `name` means no such
    // index, while a null `*name` is turned into the empty text below.
    const char* const* name = accessor_element(keys, key);
    return name != nullptr ? accessor_text(*name) : "";
}

extern "C" VORLANE_API double interpreter_get_dialogue_actor_field_value_type_export(double interpreter,
                                                                                     const char* field) {
    library_context_enter();
    // The value is looked up by name on each call, independent of the key snapshot, so it shows
    // the field as it is now.
    return accessor_kind(field_of(interpreter, field));
}

extern "C" VORLANE_API double interpreter_get_dialogue_actor_field_value_number_export(double interpreter,
                                                                                       const char* field) {
    library_context_enter();
    // A field that holds a String, or does not exist, also gives 0; the type getter tells these
    // from a real 0.
    return accessor_number(field_of(interpreter, field));
}

extern "C" VORLANE_API const char*
interpreter_get_dialogue_actor_field_value_string_export(double interpreter, const char* field) {
    library_context_enter();
    return accessor_string(field_of(interpreter, field));
}
