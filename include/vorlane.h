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

#ifdef __cplusplus
}
#endif

#endif
