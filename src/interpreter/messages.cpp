/*
 * Composes printed lines and texts for the host by appending pieces to one shared line buffer. A
 * printed line ends with a flush, while a text for the host is copied into a table and the buffer
 * is cleared, so equal texts share one pointer. Since both paths append to whatever the buffer
 * holds, a message has to be finished before another one begins.
 */
#include "interpreter/messages.h"

#include "interpreter/interpreter.h"
#include "main/never_destroyed.h"
#include "main/platform.h"
#include "main/text.h"
#include "parser/parser.h"

namespace {

// The texts handed to the host, one copy of each: a refusal repeated a million times returns the same
// text and takes nothing more. They stay until `vorlane_free` (messages_release).
struct Message_Table {
    // The host holds pointers into these strings, so the container has to keep its elements in
    // place while it grows.
    Interned_Texts texts{&platform_heap()};
};

[[nodiscard]] Message_Table& message_table() {
    return never_destroyed<Message_Table>();
}

// The line buffer's text as a message, which empties the buffer.
[[nodiscard]] const char* intern_line(Text_Builder& builder) {
    Interned_Texts& texts = message_table().texts;
    // The view borrows the buffer's bytes, so the lookup and the insertion both come before the
    // clear. A text already in the table is found without making a second copy.
    auto found = texts.find(std::string_view(builder.text));
    if (found == texts.end()) found = texts.emplace(std::string_view(builder.text)).first;
    builder.text.clear();
    return found->c_str();
}

// The one buffer every printed line is built in: it keeps its room, so printing allocates nothing
// once it has grown to the longest line.
Text_Builder line_buffer;

// A null name leaves the kind alone with no blank after it: "actor" instead of "actor A".
void append_named(Text_Builder& builder, std::string_view kind, const char* name) {
    text_append(builder, kind);
    if (name == nullptr) return;
    text_append(builder, " ");
    text_append(builder, name);
}

void append_function(Text_Builder& builder, const Vorlane_Function& function) {
    if (const auto* id = std::get_if<std::int64_t>(&function)) {
        text_append_integer(builder, *id);
    } else if (const auto* action = std::get_if<const char*>(&function)) {
        text_append(builder, text_or_empty(*action));
    } else {
        text_append(builder, "nil");
    }
}

// Prints "<format with the values filled in>" and a line end.
void print_line(std::string_view format, std::initializer_list<Vorlane_Value> values) {
    // The values of the initializer list live until the caller's full expression ends, so a span
    // over them holds for this call.
    text_append_values(line_buffer, format, {values.begin(), values.size()});
    text_append(line_buffer, "\n");
    text_flush(line_buffer);
}

// Whether the field named at `position` was named at an earlier position too (a declaration may
// repeat a name; its one field is written once).
[[nodiscard]] bool named_before(const Vorlane_Actor& actor, std::int64_t position, std::string_view name) {
    // Positions with no entry or a null name are passed over. For the names hp, mp, hp, position 2
    // finds hp at 0 and answers true, while position 0 has nothing before it and answers false.
    for (std::int64_t earlier = 0; earlier < position; earlier += 1) {
        auto key = actor.key_map.find(earlier);
        if (key != actor.key_map.end() && key->second != nullptr && name == key->second) return true;
    }
    return false;
}

// Every field of `fields` is a declared field of the actor (a dialogue line sets no other), so walking
// the declaration writes them all.
void append_field_map(Text_Builder& builder, const Vorlane_Field_Map& fields, const Vorlane_Actor& actor) {
    text_append(builder, "{");
    bool first = true;
    // The map is looked up by position because the positions carry the declaration order. This
    // relies on them running from 0 to size - 1: an entry with a higher number would not be
    // reached.
    for (std::int64_t position = 0; position < static_cast<std::int64_t>(actor.key_map.size());
         position += 1) {
        auto key = actor.key_map.find(position);
        if (key == actor.key_map.end() || key->second == nullptr) continue;
        std::string_view name = key->second;
        auto field = fields.find(name);
        if (field == fields.end() || named_before(actor, position, name)) continue;
        // The separator depends on what has been written, not on the position, so skipped fields
        // leave no stray comma. If the first declared field is absent from the map, the output
        // still starts "{b = ".
        if (!first) text_append(builder, ", ");
        first = false;
        text_append(builder, name);
        text_append(builder, " = ");
        text_append_value(builder, field->second);
    }
    text_append(builder, "}");
}

// "<label> <field map>" and a line end.
void print_field_map(std::string_view label, const Vorlane_Field_Map& fields, const Vorlane_Actor& actor) {
    text_append(line_buffer, label);
    text_append(line_buffer, " ");
    append_field_map(line_buffer, fields, actor);
    text_append(line_buffer, "\n");
    text_flush(line_buffer);
}

// A null name becomes an empty text, so the message keeps its shape, as in "'' is not a tale." The
// value holds the pointer and not a copy, so the name has to outlive the formatting.
[[nodiscard]] Vorlane_Value name_value(const char* name) {
    return Vorlane_Value{name != nullptr ? name : ""};
}

} // namespace

void text_append_value(Text_Builder& builder, const Vorlane_Value& value) {
    // The case numbers are the positions of the alternatives in Vorlane_Value, so reordering that
    // variant means renumbering here. The index has already settled which alternative is held,
    // which is why the get_if results are dereferenced without a check.
    switch (value.index()) {
    case 0: text_append(builder, "nil"); break;
    case 1: append_named(builder, "enum", std::get_if<Vorlane_Enum>(&value)->name); break;
    case 2: append_function(builder, *std::get_if<Vorlane_Function>(&value)); break;
    case 3: text_append_number(builder, *std::get_if<double>(&value)); break;
    case 4: text_append(builder, text_or_empty(*std::get_if<const char*>(&value))); break;
    // This alternative is itself a pointer, and it is followed as it is, so an actor value must
    // point at a record.
    case 5: append_named(builder, "actor", (*std::get_if<Vorlane_Actor*>(&value))->name); break;
    case 6: append_named(builder, "tale", std::get_if<Vorlane_Tale>(&value)->name); break;
    }
}

void text_append_values(Text_Builder& builder, std::string_view format,
                        std::span<const Vorlane_Value> values) {
    std::size_t next = 0;
    // Each round writes the text before the next marker, then one value, and cuts both off the
    // format. "'%v' is not a tale." with the name Intro gives the quote, then Intro, then the
    // rest. Values go straight to the builder and are not scanned again, so a "%v" inside a name
    // stays as text.
    while (!format.empty()) {
        std::size_t at = format.find("%v");
        if (at == std::string_view::npos) {
            text_append(builder, format);
            return;
        }
        text_append(builder, format.substr(0, at));
        // A marker with no value left is removed and writes nothing; values beyond the last marker
        // are ignored.
        if (next < values.size()) text_append_value(builder, values[next]);
        next += 1;
        format.remove_prefix(at + 2);
    }
}

const char* dll_format_string(std::string_view format, std::initializer_list<Vorlane_Value> values) {
    // Unlike print_line, this adds no line end and flushes nothing: interning is what empties the
    // buffer.
    text_append_values(line_buffer, format, {values.begin(), values.size()});
    return intern_line(line_buffer);
}

void messages_release() {
    // Swapping with an empty table also gives up the table's own storage, once `none` goes out of
    // scope. Both tables use the platform heap, as a swap needs equal allocators. Pointers handed
    // out earlier are invalid from here on.
    Interned_Texts none(&platform_heap());
    message_table().texts.swap(none);
}

void message_value_type(const Vorlane_Value& value, std::string_view type_name) {
    // The type name is a view, which need not end in a zero byte, while a text value is a C
    // string, so this line is built by hand and not through "%v".
    text_append(line_buffer, "Value(");
    text_append_value(line_buffer, value);
    text_append(line_buffer, ") is not of type ");
    text_append(line_buffer, type_name);
    text_append(line_buffer, "\n");
    text_flush(line_buffer);
}

void message_already_declared(const char* name) {
    print_line("%v was already declared.", {name_value(name)});
}

void message_not_declared(const char* name) {
    print_line("%v was not declared.", {name_value(name)});
}

void message_not_defined(const char* name) {
    print_line("'%v' was not defined.", {name_value(name)});
}

void message_not_a_function(const char* name) {
    print_line("'%v' is not a function.", {name_value(name)});
}

void message_not_bound(const char* name) {
    print_line("'%v' was not binded to any function.", {name_value(name)});
}

void message_cannot_pass(const Vorlane_Value& value) {
    // The caller's value is viewed in place as a span of one. Going through print_line would end
    // the line.
    text_append_values(line_buffer, "Cannot pass %v as an argument to a function call.", {&value, 1});
    text_flush(line_buffer);
}

void message_cannot_compare_equality() {
    print_line("Can't compare: equality", {});
}

void message_cannot_compare_inequality() {
    print_line("Can't compare: inequality", {});
}

void message_doing(const AST_Node_Assignment_Variable& assignment) {
    // The tree printer appends to the same buffer, so the label and the assignment leave in one
    // flush.
    text_append(line_buffer, "Doing: ");
    parser_print_assignment(line_buffer, assignment, 0);
    text_flush(line_buffer);
}

void message_doing_await(const AST_Node_Statement_Await& await) {
    text_append(line_buffer, "Doing: ");
    parser_print_await(line_buffer, await);
    text_flush(line_buffer);
}

void message_dialogue_popping(std::string_view line) {
    text_append(line_buffer, "\"");
    // The line is appended as plain text, so a "%v" in the dialogue is not taken for a marker.
    text_append(line_buffer, line);
    text_append(line_buffer, "\" is popping: ");
    text_flush(line_buffer);
}

void message_fields_old(const Vorlane_Field_Map& saved, const Vorlane_Actor& actor) {
    print_field_map("Old:", saved, actor);
}

void message_fields_new(const Vorlane_Actor& actor) {
    // Here the actor gives both the values and their order; for a saved map it gives only the
    // order.
    print_field_map("New:", actor.field_map, actor);
}

void message_saved_fields_restored(const Vorlane_Field_Map& saved, const Vorlane_Actor& actor) {
    print_field_map("Retrieving old actor value:", saved, actor);
}

void message_print(const char* prefix, std::span<const Vorlane_Value> arguments) {
    // With no arguments the prefix is dropped too and a bare line end remains. The prefix "> "
    // with the texts a and b gives "> a b ", with a blank before the line end.
    if (!arguments.empty()) text_append(line_buffer, text_or_empty(prefix));
    for (const Vorlane_Value& argument : arguments) {
        text_append_value(line_buffer, argument);
        text_append(line_buffer, " ");
    }
    text_append(line_buffer, "\n");
    text_flush(line_buffer);
}

void message_statement_bound(const char* name, std::int64_t bound) {
    text_append(line_buffer, "Tale '");
    text_append(line_buffer, text_or_empty(name));
    text_append(line_buffer, "' ran ");
    // A Vorlane_Value holds a 64-bit integer only as a function id, so the bound is appended
    // directly.
    text_append_integer(line_buffer, bound);
    text_append(line_buffer,
                " statements in one step (maximum_statements_per_step); it goes on at the next advance.\n");
    text_flush(line_buffer);
}

const char* message_tale_not_declared(const char* name) {
    // The name is copied into the kept text, so the caller's string is needed only during the
    // call. Each different name adds one more text to the table.
    return dll_format_string("Tale '%v' was not declared.", {name_value(name)});
}

const char* message_not_a_tale(const char* name) {
    return dll_format_string("'%v' is not a tale.", {name_value(name)});
}

const char* message_bind_function_not_declared(const char* name) {
    return dll_format_string("Can't bind to function '%v': This function was not declared",
                             {name_value(name)});
}

const char* message_bind_actor_not_declared(const char* name) {
    return dll_format_string("Can't bind to actor '%v': This actor was not declared", {name_value(name)});
}

const char* message_bind_actor_not_an_actor(const char* name) {
    return dll_format_string("Can't bind to actor '%v': This global is not an actor", {name_value(name)});
}

const char* message_set_global_not_declared(const char* name) {
    return dll_format_string("Can't set global '%v': This global was not declared", {name_value(name)});
}

const char* message_set_global_not_a_value(const char* name) {
    return dll_format_string("Can't set global '%v': This global holds neither a Number nor a String",
                             {name_value(name)});
}

const char* message_load_state_carried(std::string_view what) {
    // Both load texts append their view without a format, so a "%v" within it stays as written.
    text_append(line_buffer, "Loaded state: ");
    text_append(line_buffer, what);
    return intern_line(line_buffer);
}

const char* message_load_state(std::string_view reason) {
    text_append(line_buffer, "Can't load state: ");
    text_append(line_buffer, reason);
    return intern_line(line_buffer);
}
