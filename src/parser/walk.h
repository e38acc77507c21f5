#pragma once

// One walk over a tale's statements and everything nested in them, in source order, for whatever
// reads the tree as a whole (line ids, the story map, the analysis layer). A visitor supplies what it
// needs of these; a hook it lacks is skipped:
//
//     void statement(const AST_Node_Statement_Tale& statement); // every statement, before what it holds
//     void enter_option(const AST_Node_Statement_Tale_Dialogue& dialogue,
//                       const AST_Node_Statement_Tale_Dialogue_Option& option); // before its statements
//     void leave_option();
//     void enter_if(const AST_Node_Expression& condition); // an `if` block or an `if ... then`
//     void leave_if();
//
// The walk recurses once per level of nesting; the parser bounds how deep statements nest.
#include "parser/ast.h"

#include <span>
#include <variant>

template <typename Visitor>
void parser_walk_statements(std::span<const AST_Node_Statement_Tale> statements, Visitor& visitor);

template <typename Visitor>
void parser_walk_nested(const AST_Node_Expression& condition, std::span<const AST_Node_Statement_Tale> statements,
                        Visitor& visitor) {
    if constexpr (requires { visitor.enter_if(condition); }) visitor.enter_if(condition);
    parser_walk_statements(statements, visitor);
    if constexpr (requires { visitor.leave_if(); }) visitor.leave_if();
}

template <typename Visitor> void parser_walk_statement(const AST_Node_Statement_Tale& statement, Visitor& visitor) {
    if constexpr (requires { visitor.statement(statement); }) visitor.statement(statement);
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node)) {
        for (const AST_Node_Statement_Tale_Dialogue_Option& option : dialogue->options) {
            if constexpr (requires { visitor.enter_option(*dialogue, option); }) visitor.enter_option(*dialogue, option);
            parser_walk_statements(option.statements, visitor);
            if constexpr (requires { visitor.leave_option(); }) visitor.leave_option();
        }
    } else if (const auto* block = std::get_if<AST_Node_Statement_If>(&statement.node)) {
        parser_walk_nested(block->condition, block->statements, visitor);
    } else if (const auto* single = std::get_if<AST_Node_Statement_If_Then>(&statement.node)) {
        // The one statement is a list of one.
        std::span<const AST_Node_Statement_Tale> inner;
        if (single->statement != nullptr) inner = std::span<const AST_Node_Statement_Tale>(single->statement, 1);
        parser_walk_nested(single->condition, inner, visitor);
    }
}

template <typename Visitor>
void parser_walk_statements(std::span<const AST_Node_Statement_Tale> statements, Visitor& visitor) {
    for (const AST_Node_Statement_Tale& statement : statements) parser_walk_statement(statement, visitor);
}
