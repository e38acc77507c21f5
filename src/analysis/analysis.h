#pragma once

// The analysis layer: what the writers' tools know about a script, read from the library's own lexer
// and parser without printing anything. Everything here is plain C++ values (texts copied out of the
// scratch arena), so a tool includes this header and `vorlane.h` and nothing of the library's inside.
// It is not exported from the shared library.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// ---- Declarations ----

enum class Declaration_Kind : std::int64_t {
    Variable = 0,
    Enumeration = 1,
    Function = 2,
    Actor = 3,
    Tale = 4,
};

// "variable", "enum", "function", "actor", "tale"
[[nodiscard]] std::string_view analysis_declaration_kind_name(Declaration_Kind kind);

// A name a declaration claims. A name declared twice belongs to its first declaration, as the
// interpreter keeps that one; the later ones are not listed.
struct Declared_Name {
    std::string name;
    Declaration_Kind kind = Declaration_Kind::Variable;
};

// ---- Diagnostics ----

enum class Diagnostic_Severity : std::int64_t {
    Error = 1,
    Warning = 2,
};

// One finding. `line` and `column` (from 1, in bytes) are the first byte of what it covers, in the
// text as an editor shows it: the whole token (a string from its opening quote, a number from its
// first digit, a character of several bytes as one), and for a token missing at the end of the input
// the byte just after the last token; `end_line` and `end_column` are the position just past the
// last byte it covers. `code` is stable:
// "L001" an invalid character, "L002" an invalid number, "P001" an unexpected token, "P002" a missing
// token (semantic checks take "V001" on). `message` is the report's wording without colour;
// `expected` and `found` are token kind names (`Equal`, `Number_Literal`), empty where there are none.
struct Diagnostic {
    std::string file;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t end_line = 0;
    std::int64_t end_column = 0;
    Diagnostic_Severity severity = Diagnostic_Severity::Error;
    std::string code;
    std::string message;
    std::string expected;
    std::string found;
    std::string hint; // a warning's suggestion ("did you mean 'wait'?"), empty where it has none
};

// "lexical", "syntax" or "semantic", by the diagnostic's code.
[[nodiscard]] std::string_view analysis_diagnostic_category(const Diagnostic& diagnostic);

// ---- The story outline ----

// A `jump` inside a tale, with the rows of the options and `if`s around it, outermost first: an
// option as its text in quotes (after `if <condition> then` when it has one), an `if` as
// `if <condition>`.
struct Story_Jump {
    std::string from;
    std::string to;
    std::vector<std::string> rows;
};

// A tale that owns its name, with the number of dialogue lines anywhere in it, and whether the play can
// end in it: some path through it reaches its end, or a jump to a declaration that is not a tale
// (which ends the play), without jumping to a tale. No condition is known and every option is
// offered, so an `if` may be passed by and any option taken; a jump to an undeclared name fails and
// the tale goes on.
struct Story_Tale {
    std::string name;
    std::int64_t lines = 0;
    bool can_end = false;
};

// Tales in source order, jumps in source order.
struct Story_Outline {
    std::vector<Story_Tale> tales;
    std::vector<Story_Jump> jumps;
};

// The tales a play can come to: those of `roots` that the outline holds, and every tale a jump of a
// reached tale names, however deeply the jump sits in blocks and options.
[[nodiscard]] std::set<std::string> analysis_reachable_tales(const Story_Outline& story,
                                                             const std::vector<std::string>& roots);

// The tales no jump of another tale names, in source order: the only places a play can begin.
[[nodiscard]] std::vector<std::string> analysis_entry_tales(const Story_Outline& story);

// ---- Checks ----

// What the checker needs beyond the script: where a play starts and which tales the game starts itself.
struct Check_Options {
    std::string start_tale = "main";
    std::vector<std::string> entries;
};

// Windows line endings: the lexer reports every carriage return. This takes the carriage return of
// each CR LF out of `source` (every position stays where it was, as each stood at a line's end) and
// gives one error, code "L003", at the first of them instead: "Windows line endings (CR LF) on 63
// lines: save the file with LF line endings". Nothing when the text has none.
[[nodiscard]] std::optional<Diagnostic> analysis_take_out_cr_lf(std::string& source, std::string_view file);

// ---- One script ----

struct Script_Analysis {
    bool parsed = false;                     // false when the library could not make a lexer or parser at all
    std::vector<Diagnostic> diagnostics;     // lexical errors, then syntax errors, as the library found them
    std::vector<Declared_Name> declarations; // in source order
    Story_Outline story;
    // The checker's warnings (codes "V001"...), in the order of their places, when they were asked
    // for; none for a script with a syntax error, whose later names are lost.
    std::vector<Diagnostic> warnings;
};

// Lexes and parses `source` quietly and reads what the tools need. What the library made for it stays
// in the scratch arena until `vorlane_free`, which the caller calls when it likes; the result owns its
// texts and outlives that.
// With `checks`, the checker runs too.
[[nodiscard]] Script_Analysis analysis_analyse(std::string_view source, std::string_view file,
                                               const Check_Options* checks = nullptr);

// Every record of a script as the check and the language server give them: the line-ending error
// (if any), the lexical and syntax errors and the checker's warnings, sorted by line and column (at
// one place, in the order they were found).
[[nodiscard]] std::vector<Diagnostic> analysis_findings(const Script_Analysis& analysis,
                                                        const std::optional<Diagnostic>& line_endings);

// ---- The tools' output ----

// With `plain` set, what the library prints loses its colour sequences: for the command when its
// output is no terminal (or colour is turned off). The library itself stays coloured by default.
void analysis_set_plain_output(bool plain);
// With `quiet` set, what the library prints to standard output is dropped: for a command that runs a
// script's declarations only to read what they made (the string table), not to show their messages.
void analysis_set_quiet_output(bool quiet);
