#pragma once

// What the writer and the reader of saved states share: the format's name and version, the script's
// fingerprint, and the paths into the syntax tree by which a state names the statement lists it runs.
//
// A path names a statement by its tale, then the statement's index in each enclosing list with the
// branch taken between them: -1 for the statements of an if block or an if-then statement, the
// option's index for the statements of a chosen option.
#include "interpreter/interpreter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::int64_t state_format_version = 1;
inline constexpr std::string_view state_format_name = "vorlane-state";
inline constexpr std::int64_t state_branch_block = -1;

// The script's fingerprint as sixteen hexadecimal digits, measured once per interpreter.
[[nodiscard]] std::string state_fingerprint_text(Interpreter& interpreter);

// The tale whose own statements are `statements`; null for a nested list.
[[nodiscard]] const AST_Node_Assignment_Tale* state_tale_of(const Interpreter& interpreter,
                                                            std::span<const AST_Node_Statement_Tale> statements);

// The statements a branch of `statement` runs; false when the statement has no such branch.
[[nodiscard]] bool state_branch_statements(const AST_Node_Statement_Tale& statement, std::int64_t branch,
                                           std::span<const AST_Node_Statement_Tale>& statements);

// The branch of `opener` whose statements a scope runs.
[[nodiscard]] std::int64_t state_branch_of(const AST_Node_Statement_Tale& opener,
                                           std::span<const AST_Node_Statement_Tale> statements);
