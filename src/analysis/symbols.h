#pragma once

// The names of a script as an editor needs them: each declaration with where it stands and what it
// holds, each use of a declared name, the jumps, the blocks that fold, and what the text before a
// cursor asks to be completed. All of it is read from the tokens of `source.h`, declaration by
// declaration, so a script with errors keeps every declaration the errors leave readable: a stray
// byte drops nothing, a tale without its closing brace ends where the next declaration starts.
#include "analysis.h"
#include "source.h"

#include <cstdint>
#include <string>
#include <vector>

// An actor's field with the text of its initial value, or a member of an enumeration (no value).
struct Symbol_Field {
    std::string name;
    std::string value;
    std::int64_t token = -1;
};

struct Symbol {
    std::string name;
    Declaration_Kind kind = Declaration_Kind::Variable;
    std::int64_t keyword_token = -1; // `var`, `actor`, `tale`...
    std::int64_t name_token = -1;    // -1 while the name is not written yet
    std::int64_t last_token = -1;    // the last token the declaration spans
    std::string text;                // a variable's or function's declaration, as written on one line
    std::vector<Symbol_Field> fields;
    std::int64_t lines = 0; // a tale's dialogue lines, those of its options included
    bool owner = true;      // false for a later declaration of a name declared already
};

// A name token that means a declared name (its declaration included) or, with `field` set, an
// actor's field or an enumeration's member after `Name.` or in the actor's own braces.
struct Symbol_Use {
    std::int64_t token = -1;
    std::int64_t symbol = -1; // the declaration that owns the name
    std::int64_t field = -1;
};

struct Symbol_Jump {
    std::int64_t tale = -1;   // the tale the jump stands in
    std::int64_t target = -1; // the token naming where it goes
};

// Lines from 1.
struct Symbol_Fold {
    std::int64_t first_line = 0;
    std::int64_t last_line = 0;
};

struct Script_Symbols {
    std::vector<Symbol> symbols;  // in source order
    std::vector<Symbol_Use> uses; // in source order
    std::vector<Symbol_Jump> jumps;
    std::vector<Symbol_Fold> folds; // tales, option blocks and other braces, options, over several lines
};

[[nodiscard]] Script_Symbols analysis_symbols(const Source_Text& source);

// The owning declaration of `name`, or -1.
[[nodiscard]] std::int64_t analysis_symbol_named(const Script_Symbols& symbols, std::string_view name);

// The use at token `token`, or null.
[[nodiscard]] const Symbol_Use* analysis_use_at(const Script_Symbols& symbols, std::int64_t token);

enum class Completion_Place : std::int64_t {
    Nothing = 0,     // inside a string or a comment, or where no name can stand
    Tale_Name = 1,   // after `jump`, and at level 2 inside `visits(`
    Statement = 2,   // a statement starts inside a tale: actors and the statement keywords
    Declaration = 3, // a declaration starts: the declaration keywords
    Member = 4,      // after `Name.`: the actor's fields or the enumeration's members
    Expression = 5,  // a value: the declared names
    Option = 6,      // at level 2, after an option's `->`: `once` and `if`
    Operator = 7,    // at level 2, after a value in a condition, an assignment or braces: `and`, `or`
};

struct Completion_Context {
    Completion_Place place = Completion_Place::Nothing;
    std::int64_t symbol = -1; // for `Member`, the actor or enumeration
    bool level_2 = false;     // the script is read at language level 2
    bool after_block = false; // for `Statement`, just after a closing brace, where `else` may follow
};

// What the text before byte `offset` asks for; a name being typed there does not count.
[[nodiscard]] Completion_Context
analysis_completion_context(const Source_Text& source, const Script_Symbols& symbols, std::int64_t offset);
