#pragma once

#include "interpreter/value.h"
#include "main/output.h"
#include "parser/ast.h"

#include <initializer_list>
#include <span>
#include <string_view>

// Every text the interpreter prints or hands to the host is written here. Printed lines are built in
// one reusable buffer, so printing keeps no memory; the texts handed to the host are kept once each
// (the same message is the same text), until `vorlane_free`.

// A value as every message shows it: a Number in the number format, a String as its text, "nil", a
// function as its id or action name, and "enum E", "actor A", "tale T" for the records.
void text_append_value(Text_Builder& builder, const Vorlane_Value& value);

// Fills each "%v" of `format` with the next value, in order.
void text_append_values(Text_Builder& builder, std::string_view format,
                        std::span<const Vorlane_Value> values);

// The same formatting, into the library's one NUL-terminated copy of that text (valid until
// `vorlane_free`).
[[nodiscard]] const char* dll_format_string(std::string_view format,
                                            std::initializer_list<Vorlane_Value> values);
// Releases the texts handed to the host; `vorlane_free` calls it.
void messages_release();

// ---- Printed lines ----

// "Value(<value>) is not of type <type_name>"
void message_value_type(const Vorlane_Value& value, std::string_view type_name);
// "<name> was already declared."
void message_already_declared(const char* name);
// "<name> was not declared."
void message_not_declared(const char* name);
// "'<name>' was not defined."
void message_not_defined(const char* name);
// "'<name>' is not a function."
void message_not_a_function(const char* name);
// "'<name>' was not binded to any function."
void message_not_bound(const char* name);
// "Cannot pass <value> as an argument to a function call." with no line end: the next output goes on
// on the same line.
void message_cannot_pass(const Vorlane_Value& value);
// "Can't compare: equality"
void message_cannot_compare_equality();
// "Can't compare: inequality"
void message_cannot_compare_inequality();
// "Doing: " and the assignment as the tree printer writes it at the top level, which ends the line.
void message_doing(const AST_Node_Assignment_Variable& assignment);
void message_doing_await(const AST_Node_Statement_Await& await);
// "\"<line>\" is popping: ", ending in a blank and no line end, when the tale passes a dialogue line.
void message_dialogue_popping(std::string_view line);
// The fields a dialogue line saved ("Old: "), the actor's fields after the line applied its values
// ("New: ") and the saved fields being put back ("Retrieving old actor value: "), each ending the line.
// A field map is written "{<name> = <value>, ...}" in the order the actor declares its fields.
void message_fields_old(const Vorlane_Field_Map& saved, const Vorlane_Actor& actor);
void message_fields_new(const Vorlane_Actor& actor);
void message_saved_fields_restored(const Vorlane_Field_Map& saved, const Vorlane_Actor& actor);
// `print`: the prefix (when there are arguments), each argument and a blank, then the line end.
void message_print(const char* prefix, std::span<const Vorlane_Value> arguments);

// "Tale '<name>' ran <bound> statements in one step (maximum_statements_per_step); it goes on at the
// next advance."
void message_statement_bound(const char* name, std::int64_t bound);

// ---- Texts handed to the host ----

[[nodiscard]] const char* message_tale_not_declared(const char* name);
[[nodiscard]] const char* message_not_a_tale(const char* name);
[[nodiscard]] const char* message_bind_function_not_declared(const char* name);
[[nodiscard]] const char* message_bind_actor_not_declared(const char* name);
[[nodiscard]] const char* message_bind_actor_not_an_actor(const char* name);
[[nodiscard]] const char* message_set_global_not_declared(const char* name);
[[nodiscard]] const char* message_set_global_not_a_value(const char* name);
// An answer given while the tale awaits no call: ignored.
inline constexpr const char* message_answer_not_awaited = "Can't answer: the tale awaits no call.";
// The refusal of every command export given a handle that names no live interpreter.
inline constexpr const char* message_no_interpreter = "The handle is not a live interpreter.";
// "Can't load state: <reason>"
[[nodiscard]] const char* message_load_state(std::string_view reason);
// A state carried into an edited script whose tale restarted: "Loaded state: " and what happened.
[[nodiscard]] const char* message_load_state_carried(std::string_view what);
