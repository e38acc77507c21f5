// Dialogue lines as the tale engine meets them, and the host's choice of an option. A line may give its
// actor temporary field values in braces; the fields it changed are saved and put back when the tale
// moves past the line, or when the chosen option's statements end.
#include "interpreter/interpreter.h"

#include "interpreter/messages.h"
#include "main/text.h"

#include <cstring>

namespace {

[[nodiscard]] Vorlane_Value* global_named(Interpreter& interpreter, const char* name) {
    return name != nullptr ? interpreter_find_global(interpreter, name) : nullptr;
}

// The actor a name denotes now; null when it denotes nothing or something else.
[[nodiscard]] Vorlane_Actor* actor_named(Interpreter& interpreter, const char* name) {
    Vorlane_Value* global = global_named(interpreter, name);
    Vorlane_Actor* const* actor = global != nullptr ? std::get_if<Vorlane_Actor*>(global) : nullptr;
    return actor != nullptr ? *actor : nullptr;
}

// The field an item of the braces sets: the one named by `field = expression`, else the declared
// field at the item's position. Null when the actor has no such field: the item is then ignored.
struct Item_Target {
    Vorlane_Value* field = nullptr;
    std::string_view name;
    const AST_Node_Expression* expression = nullptr;
};

[[nodiscard]] Item_Target item_target(Vorlane_Actor& actor, const AST_Node_Actor_Assignment_List_Value& item,
                                      std::int64_t position) {
    std::string_view name;
    const AST_Node_Expression* expression = nullptr;
    if (const auto* member = std::get_if<AST_Node_Assignment_Member_Variable>(&item)) {
        if (member->identifier == nullptr) return {};
        name = member->identifier;
        expression = &member->expression;
    } else if (const auto* bare = std::get_if<AST_Node_Expression>(&item)) {
        auto key = actor.key_map.find(position);
        if (key == actor.key_map.end() || key->second == nullptr) return {};
        name = key->second;
        expression = bare;
    } else {
        return {};
    }
    auto field = actor.field_map.find(name);
    if (field == actor.field_map.end()) return {};
    return {&field->second, field->first, expression};
}

// Applies the items in order until one fails to evaluate; each field keeps, in `saved`, the value it
// had before the line first changed it.
void apply_items(Interpreter& interpreter, Vorlane_Actor& actor,
                 std::span<const AST_Node_Actor_Assignment_List_Value> items, Vorlane_Field_Map& saved) {
    for (std::size_t position = 0; position < items.size(); position += 1) {
        Item_Target target = item_target(actor, items[position], static_cast<std::int64_t>(position));
        if (target.field == nullptr) continue;
        Evaluation evaluation = interpreter_evaluate_expression(interpreter, *target.expression);
        if (!evaluation.ok) return;
        saved.try_emplace(target.name, *target.field);
        *target.field = evaluation.value;
    }
}

[[nodiscard]] const AST_Node_Statement_Tale_Dialogue_Option*
option_at(const AST_Node_Statement_Tale_Dialogue& dialogue, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(dialogue.options.size())) return nullptr;
    return &dialogue.options[static_cast<std::size_t>(index)];
}

// The text a level-2 line or option shows now, its pieces with each placeholder's value rendered as
// `print` renders it, into `built`; false when a placeholder failed.
bool build_text(Interpreter& interpreter, const AST_Node_Text_Extras& extras, std::pmr::string& built) {
    Text_Builder text;
    for (const AST_Node_Text_Part& part : extras.parts) {
        if (part.value.node.index() == 0) {
            text_append(text, text_or_empty(part.text));
            continue;
        }
        Evaluation value = interpreter_evaluate_expression(interpreter, part.value);
        if (!value.ok) return false;
        text_append_value(text, value.value);
    }
    built.assign(text.text);
    return true;
}

[[nodiscard]] const AST_Node_Text_Extras* placeholders_of(const Interpreter& interpreter, Script_Text line) {
    const AST_Node_Text_Extras* extras = parser_text_extras(*interpreter.parser, line);
    return extras != nullptr && !extras->parts.empty() ? extras : nullptr;
}

} // namespace

bool interpreter_build_dialogue_texts(Interpreter& interpreter,
                                      const AST_Node_Statement_Tale_Dialogue& dialogue) {
    if (parser_level(*interpreter.parser) < 2) return true;
    bool placeholders = placeholders_of(interpreter, dialogue.line) != nullptr;
    for (const AST_Node_Statement_Tale_Dialogue_Option& option : dialogue.options)
        placeholders = placeholders || placeholders_of(interpreter, option.line) != nullptr;
    if (!placeholders || interpreter.progress == nullptr) return true;
    // Built aside first: a failure leaves the texts of the line's last showing as they were. A text
    // without placeholders is kept empty and read from the tree.
    std::pmr::vector<std::pmr::string> texts(dialogue.options.size() + 1, &context_heap());
    auto build = [&](Script_Text line, std::pmr::string& built) {
        const AST_Node_Text_Extras* extras = placeholders_of(interpreter, line);
        return extras == nullptr || build_text(interpreter, *extras, built);
    };
    if (!build(dialogue.line, texts[0])) return false;
    for (std::size_t option = 0; option < dialogue.options.size(); option += 1)
        if (!build(dialogue.options[option].line, texts[option + 1])) return false;
    interpreter.progress->built_dialogues.insert_or_assign(&dialogue, std::move(texts));
    return true;
}

const char* interpreter_dialogue_text(const Interpreter& interpreter,
                                      const AST_Node_Statement_Tale_Dialogue& dialogue, std::int64_t option) {
    Script_Text written =
        option < 0 ? dialogue.line : dialogue.options[static_cast<std::size_t>(option)].line;
    if (interpreter.progress == nullptr || interpreter.progress->built_dialogues.empty())
        return parser_text_copy(*interpreter.parser, written);
    const auto& built_dialogues = interpreter.progress->built_dialogues;
    auto built = built_dialogues.find(&dialogue);
    if (built == built_dialogues.end() || placeholders_of(interpreter, written) == nullptr)
        return parser_text_copy(*interpreter.parser, written);
    return built->second[static_cast<std::size_t>(option + 1)].c_str();
}

Vorlane_Actor* interpreter_statement_actor(Interpreter& interpreter, const char* name) {
    Vorlane_Value* global = global_named(interpreter, name);
    if (global == nullptr) {
        message_not_declared(name);
        return nullptr;
    }
    auto [actor, ok] = value_check<Vorlane_Actor*>(*global);
    return ok ? actor : nullptr;
}

// Neither the line's condition nor its options' conditions are evaluated: every line reached stops the
// tale and every option is offered. A level-2 line's texts are built after its braces applied, so a
// placeholder sees the values they set; a placeholder that fails fails the line, whose fields are put
// back.
bool interpreter_execute_tale_dialogue_statement(Interpreter& interpreter,
                                                 const AST_Node_Statement_Tale_Dialogue& dialogue) {
    Vorlane_Actor* actor = interpreter_statement_actor(interpreter, dialogue.actor.identifier);
    if (actor == nullptr) return false;
    interpreter.locking_statement = Locking_Statement::Dialogue;
    std::span<const AST_Node_Actor_Assignment_List_Value> items = dialogue.actor.assignment_list;
    if (!items.empty()) {
        // Pushed before the items run, also when one of them fails: it holds what was applied so far.
        Saved_Fields& saved = interpreter.saved_fields.emplace_back(
            Saved_Fields{items.data(), Vorlane_Field_Map(&interpreter.saved_fields_memory)});
        apply_items(interpreter, *actor, items, saved.fields);
        if (interpreter.options.trace) {
            message_fields_old(saved.fields, *actor);
            message_fields_new(*actor);
        }
    }
    if (!interpreter_build_dialogue_texts(interpreter, dialogue)) {
        interpreter_restore_saved_fields(interpreter, dialogue);
        interpreter.locking_statement = Locking_Statement::None;
        return false;
    }
    return true;
}

// Only the map the line itself saved is taken back: a line that failed before saving, or whose map a
// jump has already restored, finds another on top and leaves it. When the name no longer denotes an
// actor (a host bound a function to it), the map is dropped and nothing else changes.
void interpreter_restore_saved_fields(Interpreter& interpreter,
                                      const AST_Node_Statement_Tale_Dialogue& dialogue) {
    std::span<const AST_Node_Actor_Assignment_List_Value> items = dialogue.actor.assignment_list;
    if (items.empty() || interpreter.saved_fields.empty()) return;
    if (interpreter.saved_fields.back().items != items.data()) return;
    if (Vorlane_Actor* actor = actor_named(interpreter, dialogue.actor.identifier)) {
        const Vorlane_Field_Map& saved = interpreter.saved_fields.back().fields;
        if (interpreter.options.trace) message_saved_fields_restored(saved, *actor);
        for (const auto& [name, value] : saved)
            actor->field_map.insert_or_assign(name, value);
    }
    interpreter.saved_fields.pop_back();
}

// The choice goes on as an advance's loop does when the option's statements end or fail inside it, so
// `locking_statement` always tells where the tale stands.
void interpreter_choose_dialogue_option(Interpreter& interpreter, std::int64_t index) {
    // Only a line the tale stopped on can be answered; a choice at any other time changes nothing.
    if (interpreter.locking_statement != Locking_Statement::Dialogue) return;
    const AST_Node_Statement_Tale* current = interpreter_current_statement(interpreter);
    if (current == nullptr) return;
    const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&current->node);
    if (dialogue == nullptr) return;
    interpreter.chosen_option = index;
    interpreter_begin_step(interpreter);
    const AST_Node_Statement_Tale_Dialogue_Option* option = option_at(*dialogue, index);
    // Taken at this line: the option's node, which belongs to this one dialogue statement wherever
    // and however often its tale reaches it, so it stays taken across visits of the tale.
    if (option != nullptr && interpreter.progress != nullptr &&
        interpreter_option_is_once(interpreter, *option))
        interpreter.progress->once_taken.insert(option);
    if (option == nullptr || option->statements.empty()) {
        interpreter_advance(interpreter);
        return;
    }
    // Copied before the push, which may move the stack the current statement is read from.
    AST_Node_Statement_Tale opener = *current;
    interpreter.locking_statement = Locking_Statement::None;
    interpreter_push_scope(interpreter, opener, option->statements);
    if (interpreter_execute_scope(interpreter).stopped) return;
    interpreter_advance_loop(interpreter);
}

const AST_Node_Statement_Tale_Dialogue* interpreter_current_dialogue(const Interpreter& interpreter) {
    const AST_Node_Statement_Tale* current = interpreter_current_statement(interpreter);
    return current != nullptr ? std::get_if<AST_Node_Statement_Tale_Dialogue>(&current->node) : nullptr;
}

Vorlane_Actor* interpreter_dialogue_actor(Interpreter& interpreter) {
    const AST_Node_Statement_Tale_Dialogue* dialogue = interpreter_current_dialogue(interpreter);
    if (dialogue == nullptr) return nullptr;
    Interpreter::Dialogue_Field_Cache& cache = interpreter.dialogue_field_cache;
    if (cache.dialogue != dialogue) {
        cache = {};
        cache.dialogue = dialogue;
        cache.speaker = global_named(interpreter, dialogue->actor.identifier);
    }
    Vorlane_Actor* const* actor =
        cache.speaker != nullptr ? std::get_if<Vorlane_Actor*>(cache.speaker) : nullptr;
    return actor != nullptr ? *actor : nullptr;
}

const Vorlane_Value* interpreter_dialogue_actor_field(Interpreter& interpreter, const char* name) {
    Vorlane_Actor* actor = interpreter_dialogue_actor(interpreter);
    if (actor == nullptr || name == nullptr) return nullptr;
    Interpreter::Dialogue_Field_Cache& cache = interpreter.dialogue_field_cache;
    if (cache.actor == actor && cache.field != nullptr) {
        std::string_view known = cache.field_name;
        if (std::strncmp(name, known.data(), known.size()) == 0 && name[known.size()] == '\0')
            return cache.field;
    }
    auto field = actor->field_map.find(name);
    if (field == actor->field_map.end()) return nullptr;
    cache.actor = actor;
    cache.field_name = field->first;
    cache.field = &field->second;
    return cache.field;
}

std::int64_t interpreter_snapshot_dialogue_actor_keys(Interpreter& interpreter) {
    interpreter.dialogue_actor_keys.clear();
    Vorlane_Actor* actor = interpreter_dialogue_actor(interpreter);
    if (actor == nullptr) return 0;
    interpreter.dialogue_actor_keys.reserve(actor->field_map.size());
    // Keys are views over NUL-terminated token texts, so their data is a text the host can read.
    for (const auto& [name, value] : actor->field_map)
        interpreter.dialogue_actor_keys.push_back(name.data());
    return static_cast<std::int64_t>(interpreter.dialogue_actor_keys.size());
}

bool interpreter_option_is_once(const Interpreter& interpreter,
                                const AST_Node_Statement_Tale_Dialogue_Option& option) {
    const AST_Node_Text_Extras* extras = parser_text_extras(*interpreter.parser, option.line);
    return extras != nullptr && extras->once;
}

bool interpreter_option_taken(const Interpreter& interpreter,
                              const AST_Node_Statement_Tale_Dialogue_Option& option) {
    return interpreter.progress != nullptr && interpreter.progress->once_taken.contains(&option);
}
