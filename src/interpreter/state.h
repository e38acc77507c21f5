#pragma once

// What the writer and the reader of saved states share: the format's name and version, the script's
// fingerprint, and the paths into the syntax tree by which a state names the statement lists it runs.
//
// A path names a statement by its tale, then the statement's index in each enclosing list with the
// branch taken between them: -1 for the statements of an if block or an if-then statement, -2 for
// those of its `else`, the option's index for the statements of a chosen option.
#include "interpreter/interpreter.h"
#include "main/json5.h"

#include <memory_resource>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

inline constexpr std::int64_t state_format_version = 2;
// A state of a level-2 script: version 2 and, after its parts, the visit counts, the once-only options
// taken and the host's answer to the call the tale awaits. A level-1 script's states stay version 2.
inline constexpr std::int64_t state_format_level_2_version = 3;
// The first version: without the ids by which a state finds its places in an edited script.
inline constexpr std::int64_t state_format_first_version = 1;
inline constexpr std::string_view state_format_name = "vorlane-state";
inline constexpr std::int64_t state_branch_block = -1;
// Level 2: the statements of an if block's `else` (for `else if`, the list of that one if statement).
inline constexpr std::int64_t state_branch_else = -2;

// The script's fingerprint as sixteen hexadecimal digits, measured once per interpreter.
[[nodiscard]] std::string state_fingerprint_text(Interpreter& interpreter);

// The tale whose own statements are `statements`; null for a nested list.
[[nodiscard]] const AST_Node_Assignment_Tale*
state_tale_of(const Interpreter& interpreter, std::span<const AST_Node_Statement_Tale> statements);

// The statements a branch of `statement` runs; false when the statement has no such branch.
[[nodiscard]] bool state_branch_statements(const AST_Node_Statement_Tale& statement, std::int64_t branch,
                                           std::span<const AST_Node_Statement_Tale>& statements);

// The branch of `opener` whose statements a scope runs.
[[nodiscard]] std::int64_t state_branch_of(const AST_Node_Statement_Tale& opener,
                                           std::span<const AST_Node_Statement_Tale> statements);

// JSON texts as a save writes them: a string with its escapes, a value of the state, a number.
void state_write_string(std::pmr::string& text, std::string_view string);
void state_write_value(std::pmr::string& text, const Vorlane_Value& value);
void state_write_number(std::pmr::string& text, double number);

// Rewrites a saved state of an edited version of the script (`root`, of the present format) into a
// state of this one, in `text`; false with `failure` when a place it stood on is gone (and the policy
// does not restart its tale) or the script is another altogether. `note` tells of tales restarted.
[[nodiscard]] bool state_migrate(Interpreter& interpreter, const Json5_Value& root, State_Load_Policy policy,
                                 std::pmr::memory_resource& memory, std::pmr::string& text,
                                 std::pmr::string& note, std::pmr::string& failure);

// The once-only options taken, as a level-2 save writes them.
void state_write_once_taken(
    std::pmr::string& text, Interpreter& interpreter,
    const std::pmr::unordered_set<const AST_Node_Statement_Tale_Dialogue_Option*>& taken);

// The scopes as a save writes them, places and option ids included.
void state_write_scopes(std::pmr::string& text, Interpreter& interpreter, std::span<const Scope> scopes);

// A place a saved state can stand on (a line, an option, an action, a wait or a join) and whether a
// state standing there loads into an edited script.
struct State_Place {
    std::string kind; // "line", "option", "action", "wait", "join", "await" (level 2)
    std::string id;
    std::string tale;
    std::string speaker;
    std::string text;               // a line's or option's text, an action's or awaited function's name
    std::vector<std::int64_t> path; // index, branch, index, ...; an option's ends with its branch
};

// The places of `edited`'s earlier version `original` that a state could not find in `edited`.
[[nodiscard]] std::vector<State_Place> state_lost_places(Interpreter& original, Interpreter& edited);
