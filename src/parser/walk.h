#pragma once

// One walk over a tale's statements and everything nested in them, in source order, for whatever
// reads the tree as a whole (line ids, the story map, the analysis layer, finding a line for a saved
// state). A visitor supplies what it needs of these hooks; one it lacks is skipped:
//
//     statement(const AST_Node_Statement_Tale& statement)         // every statement, before what it holds
//     enter_statement(const AST_Node_Statement_Tale& statement,
//                     std::size_t index)                          // the same, with its place in its list
//     leave_statement()                                           // after what it holds
//     enter_option(const AST_Node_Statement_Tale_Dialogue& dialogue,
//                  const AST_Node_Statement_Tale_Dialogue_Option& option) // before the option's statements
//     leave_option()
//     enter_if(const AST_Node_Expression& condition)              // an `if` block or an `if ... then`
//     leave_if()
//     enter_else(const AST_Node_Statement_If& conditional)        // the `else` of a block `if` (level 2),
//     leave_else()                                                // after its `if` block; an `else if`
//                                                                 // holds a list of that one `if`
//
// A hook returns nothing, or a truth value: false stops the whole walk at once, and no leave hook runs
// after that, so what the visitor gathered on the way down (a path) stays as it was. The walk returns
// false when a hook stopped it. It recurses once per level of nesting, which the parser bounds.
#include "parser/ast.h"

#include <cstddef>
#include <span>
#include <type_traits>
#include <variant>

// Calls `hook` when the visitor has it; true unless it asked to stop.
template <typename Hook> [[nodiscard]] bool parser_walk_hook(Hook&& hook) {
    if constexpr (std::is_void_v<decltype(hook())>) {
        hook();
        return true;
    } else {
        return static_cast<bool>(hook());
    }
}

#define VORLANE_WALK_HOOK(visitor, call)                                                                     \
    [&] {                                                                                                    \
        if constexpr (requires { visitor.call; }) {                                                          \
            return parser_walk_hook([&] { return visitor.call; });                                           \
        } else {                                                                                             \
            return true;                                                                                     \
        }                                                                                                    \
    }()

// False when a hook stopped the walk.
template <typename Visitor>
bool parser_walk_statements(std::span<const AST_Node_Statement_Tale> statements, Visitor& visitor);

template <typename Visitor>
[[nodiscard]] bool parser_walk_nested(const AST_Node_Expression& condition,
                                      std::span<const AST_Node_Statement_Tale> statements, Visitor& visitor) {
    if (!VORLANE_WALK_HOOK(visitor, enter_if(condition))) return false;
    if (!parser_walk_statements(statements, visitor)) return false;
    return VORLANE_WALK_HOOK(visitor, leave_if());
}

template <typename Visitor>
[[nodiscard]] bool parser_walk_statement(const AST_Node_Statement_Tale& statement, std::size_t index,
                                         Visitor& visitor) {
    if (!VORLANE_WALK_HOOK(visitor, statement(statement))) return false;
    if (!VORLANE_WALK_HOOK(visitor, enter_statement(statement, index))) return false;
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node)) {
        for (const AST_Node_Statement_Tale_Dialogue_Option& option : dialogue->options) {
            if (!VORLANE_WALK_HOOK(visitor, enter_option(*dialogue, option))) return false;
            if (!parser_walk_statements(option.statements, visitor)) return false;
            if (!VORLANE_WALK_HOOK(visitor, leave_option())) return false;
        }
    } else if (const auto* block = std::get_if<AST_Node_Statement_If>(&statement.node)) {
        if (!parser_walk_nested(block->condition, block->statements, visitor)) return false;
        if (block->else_kind != AST_Else_Kind::None) {
            if (!VORLANE_WALK_HOOK(visitor, enter_else(*block))) return false;
            if (!parser_walk_statements(block->else_statements, visitor)) return false;
            if (!VORLANE_WALK_HOOK(visitor, leave_else())) return false;
        }
    } else if (const auto* single = std::get_if<AST_Node_Statement_If_Then>(&statement.node)) {
        // The one statement is a list of one.
        std::span<const AST_Node_Statement_Tale> inner;
        if (single->statement != nullptr)
            inner = std::span<const AST_Node_Statement_Tale>(single->statement, 1);
        if (!parser_walk_nested(single->condition, inner, visitor)) return false;
    }
    return VORLANE_WALK_HOOK(visitor, leave_statement());
}

template <typename Visitor>
bool parser_walk_statements(std::span<const AST_Node_Statement_Tale> statements, Visitor& visitor) {
    for (std::size_t index = 0; index < statements.size(); index += 1) {
        if (!parser_walk_statement(statements[index], index, visitor)) return false;
    }
    return true;
}

#undef VORLANE_WALK_HOOK
