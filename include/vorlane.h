/*
 * Vorlane: a run-time for branching game dialogue.
 *
 * Every export takes and returns only doubles and NUL-terminated UTF-8 strings.
 * A handle is an opaque nonzero whole number naming a lexer, parser or interpreter; 0.0 means
 * no object. A handle that names no live object of the export's kind (0.0, NaN, an infinity,
 * a negative, fractional or unknown number, another kind's handle, one ended by vorlane_free)
 * gets the export's neutral answer and changes nothing: reports return 0.0 ("there are errors")
 * and print nothing, creates return 0.0, commands that return a text return "The handle is not
 * a live interpreter.", and accessors answer as for an interpreter with nothing running
 * (0, -1 for ids and actors, kind 2, "").
 * Indices, counts and codes travel as doubles (truncated toward zero on entry);
 * truth values are 1.0 and 0.0. Strings passed in are only read; strings returned
 * belong to the library. A returned text that the host set (interpreter_set_global_string_export,
 * interpreter_answer_function_call_string_export) or a loaded state carried stays valid while the
 * interpreter holds it, in a global, an actor field or a queued call, and after that until the next
 * interpreter_set_global_string_export, interpreter_answer_function_call_string_export or
 * interpreter_load_state_export on that interpreter; other returned texts stay valid as the
 * export says. Text output (reports, listings) goes to standard output
 * and is flushed before an export returns.
 */
#ifndef VORLANE_H
#define VORLANE_H

#if defined(_WIN32)
#if defined(VORLANE_BUILDING)
#define VORLANE_API __declspec(dllexport)
#else
#define VORLANE_API __declspec(dllimport)
#endif
#else
#define VORLANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Lifecycle ------------------------------------------------------------------------------- */

/* Sets up memory and fills the keyword and built-in tables; call once before anything else. */
VORLANE_API void vorlane_initialize_export(void);
/* Ends every lexer, parser and interpreter at once and gives back their memory; their handles name
 * nothing afterwards. Tables stay valid. */
VORLANE_API void vorlane_free(void);

/* ---- Lexer ----------------------------------------------------------------------------------- */

/* Scans `source` (kept by reference: keep it alive while reporting) with JSON5 `options`
 * (null or "" for defaults). Returns a lexer handle, or 0.0 when the options cannot be read. */
VORLANE_API double lexer_create_export(const char* source, const char* options);
/* Prints the lexer's errors as coloured reports; returns 1.0 when it has none, 0.0 otherwise (and for a
 * handle that names no lexer). */
VORLANE_API double lexer_report_errors_export(double lexer);
/* Prints one line per token: its kind name padded to 18 characters, ": ", its value. */
VORLANE_API void lexer_print_tokens_export(double lexer);

/* ---- Parser ---------------------------------------------------------------------------------- */

/* Parses all of `lexer`'s tokens with JSON5 `options` (null or "" for defaults). Returns a parser
 * handle, also when syntax errors were found, or 0.0 when the options cannot be read. */
VORLANE_API double parser_create_export(double lexer, const char* options);
/* Prints the parser's syntax errors as coloured reports; returns 1.0 when it has none, 0.0 otherwise (and
 * for a handle that names no parser). */
VORLANE_API double parser_report_errors_export(double parser);
/* Prints the syntax tree as indented, source-like text under a banner line. */
VORLANE_API void parser_print_export(double parser);

/* ---- Interpreter ----------------------------------------------------------------------------- */

/* Creates an interpreter on `parser` (keep it alive while the interpreter is used) with JSON5
 * `options` (null or "" for defaults) and executes the script's declarations in source order.
 * Returns an interpreter handle, or 0.0 when the options cannot be read. */
VORLANE_API double interpreter_create_export(double parser, const char* options);
/* Starts the tale `name` (above any tale already running) and runs its first step. Returns "" on
 * success, else a message; a message stays valid until vorlane_free, and the same refusal returns the
 * same text. */
VORLANE_API const char* interpreter_start_tale_export(double interpreter, const char* name);
/* Moves past the statement the tale stands on and runs to the next stop or the end; returns 0.0.
 * Call only while interpreter_is_executing_export gives 1.0. */
VORLANE_API double interpreter_advance_export(double interpreter);
/* Answers the dialogue line the tale stands on with its option `option` (from 0): an option's
 * statements run, then the tale goes on after the line to its next stop or its end. */
VORLANE_API void interpreter_choose_dialogue_option_export(double interpreter, double option);

/* ---- Function calls -------------------------------------------------------------------------- */

/* Calls `call` are indexed from 0, oldest first; arguments from 0. A call with actor -1 is a host
 * function (read its id), any other is an instant action of that actor (read its name). Returned
 * texts stay valid until vorlane_free (texts the host set: see the top). Outside the queue: -1 for
 * ids and actors, 0, kind 2, "". */

/* The number of queued calls. */
VORLANE_API double interpreter_get_number_of_function_calls_export(double interpreter);
/* The id the host bound to the called function (-1 for an action). */
VORLANE_API double interpreter_get_function_call_id_export(double interpreter, double call);
/* The name of the instant action ("" for a host function). */
VORLANE_API const char* interpreter_get_function_call_name_export(double interpreter, double call);
/* The acting actor's number, or -1 for a host function call. */
VORLANE_API double interpreter_get_function_call_actor_export(double interpreter, double call);
/* The number of arguments of `call`. */
VORLANE_API double interpreter_get_function_call_arguments_length_export(double interpreter, double call);
/* The kind of an argument: 0 Number, 1 String, 2 anything else. */
VORLANE_API double interpreter_get_function_call_argument_type_export(double interpreter, double call,
                                                                      double argument);
/* A Number argument's value (0.0 for another kind). */
VORLANE_API double interpreter_get_function_call_argument_number_export(double interpreter, double call,
                                                                        double argument);
/* A String argument's text ("" for another kind). */
VORLANE_API const char* interpreter_get_function_call_argument_string_export(double interpreter, double call,
                                                                             double argument);
/* Empties the queue; later calls start again at index 0. */
VORLANE_API void interpreter_function_calls_clear_export(double interpreter);

/* ---- Action calls ---------------------------------------------------------------------------- */

/* Actions with a positive duration. Background actions `call` are indexed from 0 in the order the tale
 * started them until one is deleted; arguments from 0. Durations are in millionths of a second when
 * written with seconds(). Returned texts stay valid until vorlane_free (texts the host set: see the
 * top). Outside the list, or before any synchronous action: -1 for actors, 0, kind 2, "". */

/* The number of background actions. */
VORLANE_API double interpreter_get_asynchronous_action_calls_length_export(double interpreter);
/* The number of the actor performing background action `call`. */
VORLANE_API double interpreter_get_asynchronous_action_call_actor_export(double interpreter, double call);
/* The name of background action `call`. */
VORLANE_API const char* interpreter_get_asynchronous_action_call_action_export(double interpreter,
                                                                               double call);
/* The number of arguments of background action `call`. */
VORLANE_API double interpreter_get_asynchronous_action_call_arguments_length_export(double interpreter,
                                                                                    double call);
/* The kind of an argument: 0 Number, 1 String, 2 anything else. */
VORLANE_API double interpreter_get_asynchronous_action_call_argument_type_export(double interpreter,
                                                                                 double call,
                                                                                 double argument);
/* A Number argument's value (0.0 for another kind). */
VORLANE_API double interpreter_get_asynchronous_action_call_argument_number_export(double interpreter,
                                                                                   double call,
                                                                                   double argument);
/* A String argument's text ("" for another kind). */
VORLANE_API const char* interpreter_get_asynchronous_action_call_argument_string_export(double interpreter,
                                                                                        double call,
                                                                                        double argument);
/* The duration of background action `call`. */
VORLANE_API double interpreter_get_asynchronous_action_call_duration_export(double interpreter, double call);
/* Removes background action `call`; the last one takes its index. */
VORLANE_API void interpreter_asynchronous_action_calls_delete_call_export(double interpreter, double call);
/* Removes every background action. */
VORLANE_API void interpreter_asynchronous_action_calls_clear_export(double interpreter);
/* The number of the actor performing the action the tale waits on (locking statement 4). */
VORLANE_API double interpreter_get_synchronous_action_call_actor_export(double interpreter);
/* The name of the action the tale waits on. */
VORLANE_API const char* interpreter_get_synchronous_action_call_action_export(double interpreter);
/* The number of arguments of the action the tale waits on. */
VORLANE_API double interpreter_get_synchronous_action_call_arguments_length_export(double interpreter);
/* The kind of an argument: 0 Number, 1 String, 2 anything else. */
VORLANE_API double interpreter_get_synchronous_action_call_argument_type_export(double interpreter,
                                                                                double argument);
/* A Number argument's value (0.0 for another kind). */
VORLANE_API double interpreter_get_synchronous_action_call_argument_number_export(double interpreter,
                                                                                  double argument);
/* A String argument's text ("" for another kind). */
VORLANE_API const char* interpreter_get_synchronous_action_call_argument_string_export(double interpreter,
                                                                                       double argument);
/* The duration of the action the tale waits on. */
VORLANE_API double interpreter_get_synchronous_action_call_duration_export(double interpreter);

/* ---- Dialogue and actor ---------------------------------------------------------------------- */

/* The dialogue line the tale stands on (locking statement 1) and its speaking actor. Options and keys
 * are indexed from 0. Returned texts stay valid until vorlane_free (texts the host set: see the top).
 * Without such a line, or outside the options or keys: 0, kind 2, "". */

/* The spoken line. */
VORLANE_API const char* interpreter_get_dialogue_line_export(double interpreter);
/* The number of options, every one written whatever its condition. */
VORLANE_API double interpreter_get_number_of_options_export(double interpreter);
/* The text of option `option`. */
VORLANE_API const char* interpreter_get_dialogue_option_export(double interpreter, double option);
/* The speaking actor's name as the line writes it. */
VORLANE_API const char* interpreter_get_dialogue_actor_identifier_export(double interpreter);
/* Takes a snapshot of the speaking actor's field names (in no fixed order) and returns their number. */
VORLANE_API double interpreter_get_dialogue_actor_number_of_keys_export(double interpreter);
/* The field name at `key` of the last snapshot. */
VORLANE_API const char* interpreter_get_dialogue_actor_field_key_export(double interpreter, double key);
/* The kind of the speaking actor's field `field`: 0 Number, 1 String, 2 anything else or no such field. */
VORLANE_API double interpreter_get_dialogue_actor_field_value_type_export(double interpreter,
                                                                          const char* field);
/* The value of a Number field (0.0 for another kind). */
VORLANE_API double interpreter_get_dialogue_actor_field_value_number_export(double interpreter,
                                                                            const char* field);
/* The text of a String field ("" for another kind). */
VORLANE_API const char* interpreter_get_dialogue_actor_field_value_string_export(double interpreter,
                                                                                 const char* field);

/* ---- Globals --------------------------------------------------------------------------------- */

/* Rebuilds the snapshot of global names and returns their number (the order stays the same for the
 * interpreter's life). */
VORLANE_API double interpreter_get_number_of_global_symbols_export(double interpreter);
/* The name at `index` of the last snapshot ("" outside it); valid until vorlane_free. */
VORLANE_API const char* interpreter_get_global_key_export(double interpreter, double index);
/* The kind of the global at `index` of the last snapshot: 0 Number, 1 String, 2 anything else. */
VORLANE_API double interpreter_get_global_key_type_export(double interpreter, double index);

/* ---- Execution state ------------------------------------------------------------------------- */

/* 0.0 while a started tale runs, 1.0 once it has ended. */
VORLANE_API double interpreter_get_status_export(double interpreter);
/* What the tale is stopped on: 0 nothing, 1 dialogue, 2 join, 3 wait, 4 synchronous action, 6 a call
 * the host is awaited to answer (level 2). */
VORLANE_API double interpreter_get_locking_statement_export(double interpreter);
/* The number of statements of the innermost running statement list (0.0 when none runs). */
VORLANE_API double interpreter_get_current_scope_id_export(double interpreter);
/* The duration of the last wait statement, in millionths of a second when written with seconds(). */
VORLANE_API double interpreter_get_wait_duration_export(double interpreter);
/* 1.0 while a tale is running or waiting for the host, else 0.0. */
VORLANE_API double interpreter_is_executing_export(double interpreter);

/* ---- Binding --------------------------------------------------------------------------------- */

/* Binds the global `name` to the host function `id` (truncated toward zero; -1 unbinds). Returns ""
 * on success, else a message that stays valid until vorlane_free. */
VORLANE_API const char* interpreter_bind_function_export(double interpreter, const char* name, double id);
/* Gives the actor `name` the number `id` (kept as given) by which the host knows it. Returns "" on
 * success, else a message that stays valid until vorlane_free. */
VORLANE_API const char* interpreter_bind_actor_export(double interpreter, const char* name, double id);

/* ---- Do nothing ------------------------------------------------------------------------------ */

/* Ignores its argument and changes nothing. */
VORLANE_API void interpreter_analise_code_export(double interpreter);
/* Ignores its argument and changes nothing. */
VORLANE_API void interpreter_run(double interpreter);
/* Ignores its argument and prints nothing. */
VORLANE_API void interpreter_print_global_symbols_export(double interpreter);
/* Ignores its argument and returns 0.0. */
VORLANE_API double interpreter_should_continue_getting_options_export(double interpreter);

/* ---- Availability, globals by name, saved state, line ids ------------------------------------ */

/* Conditions count by the truth of numbers: 1 no condition or true, 0 false, -1 when evaluating fails
 * (the usual message is printed) or without such a line or option (nothing is evaluated then).
 * Evaluating may queue host calls, as any expression does. The library still offers every line and
 * option, whatever these give. Globals are named by `name`; returned texts stay valid until
 * vorlane_free unless said otherwise (texts the host set: see the top). */

/* The condition of the dialogue line the tale stands on. */
VORLANE_API double interpreter_get_dialogue_condition_export(double interpreter);
/* The `if ... then` condition of option `option` (from 0) of that line; 0 for a once-only option
 * (level 2) already chosen at this line, its condition not evaluated. */
VORLANE_API double interpreter_get_dialogue_option_condition_export(double interpreter, double option);
/* The kind of a global: 0 Number, 1 String, 2 anything else or not declared. */
VORLANE_API double interpreter_get_global_type_export(double interpreter, const char* name);
/* A Number global's value (0.0 for another kind). */
VORLANE_API double interpreter_get_global_number_export(double interpreter, const char* name);
/* A String global's text ("" for another kind). */
VORLANE_API const char* interpreter_get_global_string_export(double interpreter, const char* name);
/* Sets a global that holds a Number or a String to `value`. Returns "", else a message and nothing
 * changes (the name is not declared, or the global holds something else). */
VORLANE_API const char* interpreter_set_global_number_export(double interpreter, const char* name,
                                                             double value);
/* The same with a copy of `text`; the interpreter keeps one copy of each distinct text it holds and
 * lets go of a text nothing holds any more (see the top of this header for how long a text lives). */
VORLANE_API const char* interpreter_set_global_string_export(double interpreter, const char* name,
                                                             const char* text);
/* The whole run-time state as JSON text, with a format version and the script's fingerprint; valid
 * until the next save on this interpreter. */
VORLANE_API const char* interpreter_save_state_export(double interpreter);
/* Restores a saved state onto an interpreter created from the same script text. Returns "", else a
 * message and nothing changes (malformed, of another format version, or from another script). A state
 * of an edited version of the script loads as interpreter_load_state_into_edited_script_export with
 * the policy "strict" does. */
VORLANE_API const char* interpreter_load_state_export(double interpreter, const char* text);
/* The stable id of the dialogue line the tale stands on, "<tale>.<hash>" ("" without one). */
VORLANE_API const char* interpreter_get_dialogue_line_id_export(double interpreter);
/* The stable id of option `option` of that line ("" outside the options). */
VORLANE_API const char* interpreter_get_dialogue_option_id_export(double interpreter, double option);
/* Every line and option of the script as CSV: id,tale,speaker,kind,text (RFC 4180, CRLF). */
VORLANE_API const char* interpreter_get_string_table_export(double interpreter);

/* ---- Global kinds ---------------------------------------------------------------------------- */

/* The kind of the value the global `name` holds ("number", "string", "actor", "function", "tale", "enum",
 * "nil" for a field an actor lacked), or "" for a name not declared; the text is static. */
VORLANE_API const char* interpreter_get_global_kind_export(double interpreter, const char* name);

/* ---- Saves across script edits -------------------------------------------------------------- */

/* Loads a state saved from this script or from an edited version of it. Globals and actor fields are
 * matched by name (a saved value is taken where it is of the kind the global or field holds now; new
 * ones keep what they hold, removed ones are dropped); each running statement list is found by the id
 * of the statement it stood on, or else at the same position when the statement there is of the same
 * kind and speaker. `policy` is "strict" (or "" or null): a place that is gone refuses the load with a
 * message that names it, as interpreter_load_state_export does; or "restart_tale": the tale of the
 * innermost place that is gone starts again from the top (stopped on nothing: advance it) and the
 * text returned, "Loaded state: ...", says so. Returns "" when loaded as saved; any text beginning
 * "Can't load state: " means nothing changed. */
VORLANE_API const char* interpreter_load_state_into_edited_script_export(double interpreter, const char* text,
                                                                         const char* policy);

/* ---- Level 2 ------------------------------------------------------------------------------- */

/* The tags of the dialogue line the tale stands on, without '#', separated by one space ("" when it
 * has none, or without a line). The text stays valid until vorlane_free. */
VORLANE_API const char* interpreter_get_dialogue_tags_export(double interpreter);
/* The tags of option `option` of that line, in the same form ("" outside the options). */
VORLANE_API const char* interpreter_get_dialogue_option_tags_export(double interpreter, double option);

/* Answers the call an `await` waits on (locking statement 6) with a number; the next advance hands it
 * to the script (`x = await f()` receives it; advancing without an answer gives 0). Returns "", or,
 * when the tale awaits no call, a message, and the answer is ignored. A second answer before the
 * advance replaces the first. */
VORLANE_API const char* interpreter_answer_function_call_export(double interpreter, double value);
/* The same with a copy of `text`. */
VORLANE_API const char* interpreter_answer_function_call_string_export(double interpreter, const char* text);

#ifdef __cplusplus
}
#endif

#endif
