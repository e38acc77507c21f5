/*
 * Vorlane: a run-time for branching game dialogue.
 *
 * Every export takes and returns only doubles and NUL-terminated UTF-8 strings.
 * A handle is the address of a library record converted to a double; 0.0 means no object.
 * Indices, counts and codes travel as doubles (truncated toward zero on entry);
 * truth values are 1.0 and 0.0. Strings passed in are only read; strings returned
 * belong to the library. Text output (reports, listings) goes to standard output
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
/* Releases every lexer and parser (and the interpreters built on them) at once; tables stay valid. */
VORLANE_API void vorlane_free(void);

/* ---- Lexer ----------------------------------------------------------------------------------- */

/* Scans `source` (kept by reference: keep it alive while reporting) with JSON5 `options`
 * (null or "" for defaults). Returns a lexer handle, or 0.0 when the options cannot be read. */
VORLANE_API double lexer_create_export(const char* source, const char* options);
/* Prints the lexer's errors as coloured reports; returns 1.0 when it has none, 0.0 otherwise. */
VORLANE_API double lexer_report_errors_export(double lexer);
/* Prints one line per token: its kind name padded to 18 characters, ": ", its value. */
VORLANE_API void lexer_print_tokens_export(double lexer);

/* ---- Parser ---------------------------------------------------------------------------------- */

/* Parses all of `lexer`'s tokens with JSON5 `options` (null or "" for defaults). Returns a parser
 * handle, also when syntax errors were found, or 0.0 when the options cannot be read. */
VORLANE_API double parser_create_export(double lexer, const char* options);
/* Prints the parser's syntax errors as coloured reports; returns 1.0 when it has none, 0.0 otherwise. */
VORLANE_API double parser_report_errors_export(double parser);
/* Prints the syntax tree as indented, source-like text under a banner line. */
VORLANE_API void parser_print_export(double parser);

/* ---- Interpreter ----------------------------------------------------------------------------- */

/* Creates an interpreter on `parser` (keep it alive while the interpreter is used) with JSON5
 * `options` (null or "" for defaults) and executes the script's declarations in source order.
 * Returns an interpreter handle, or 0.0 when the options cannot be read. */
VORLANE_API double interpreter_create_export(double parser, const char* options);
/* Starts the tale `name` (above any tale already running) and runs its first step. Returns "" on
 * success, else a message; a message stays valid until vorlane_free. */
VORLANE_API const char* interpreter_start_tale_export(double interpreter, const char* name);
/* Moves past the statement the tale stands on and runs to the next stop or the end; returns 0.0.
 * Call only while interpreter_is_executing_export gives 1.0. */
VORLANE_API double interpreter_advance_export(double interpreter);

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
/* What the tale is stopped on: 0 nothing, 1 dialogue, 2 join, 3 wait, 4 synchronous action. */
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

#ifdef __cplusplus
}
#endif

#endif
