#include "parser/parser.h"

#include <cstdint>

namespace {

Parsed<AST_Node_Statement_Tale> parser_parse_tale_statement(Parser& parser);

// Parses one statement straight into the next place on the statement stack: a statement record built
// elsewhere and copied in, stored in pieces and reloaded whole, stalls on every statement. The place
// is taken before the statement is parsed, so the lists nested in it gather above it. Should they grow
// the stack meanwhile, the statement was written to the old block, which the arena keeps, and is
// copied up. False when the statement failed.
bool gather_statement(Parser& parser) {
    Arena_Array<Parsed<AST_Node_Statement_Tale>>& stack = parser.gathered_statements;
    if (stack.count == stack.capacity) arena_array_reserve(stack, stack.capacity < 8 ? 8 : stack.capacity * 2);
    std::int64_t index = stack.count;
    stack.count += 1;
    Parsed<AST_Node_Statement_Tale>* place = stack.data + index;
    new (place) Parsed<AST_Node_Statement_Tale>(parser_parse_tale_statement(parser));
    if (stack.data + index != place) stack.data[index] = *place;
    return stack.data[index].ok;
}

// The statements gathered above `base`, copied to the arena at their exact size and taken off the stack.
std::span<const AST_Node_Statement_Tale> take_gathered_statements(Parser& parser, std::int64_t base) {
    Arena_Array<Parsed<AST_Node_Statement_Tale>>& stack = parser.gathered_statements;
    std::int64_t count = stack.count - base;
    stack.count = base;
    // A list written `{}` never comes here (it is `{nullptr, 0}`); one the input ended in does.
    if (count <= 0) return {static_cast<const AST_Node_Statement_Tale*>(context_scratch().allocate(1, alignof(AST_Node_Statement_Tale))), 0};
    auto* list = static_cast<AST_Node_Statement_Tale*>(context_scratch().allocate(
        static_cast<std::size_t>(count) * sizeof(AST_Node_Statement_Tale), alignof(AST_Node_Statement_Tale)));
    for (std::int64_t at = 0; at < count; at += 1) new (list + at) AST_Node_Statement_Tale(stack.data[base + at].node);
    return {list, static_cast<std::size_t>(count)};
}

// expression_statement -> expression [('=' | '+=' | '-=' | '*=' | '/=') expression]
// Without an assignment operator it is a call statement, its call absent when the expression is no call.
Parsed<AST_Node_Statement_Tale> parse_expression_statement(Parser& parser) {
    Parsed_Expression target = parser_parse_expression(parser, 0);
    if (!target.ok) return {};
    if (parser_is_assignment_operator(parser_peek(parser).essence.kind)) {
        Token_Kind operation = parser_advance(parser).essence.kind;
        Parsed_Expression value = parser_parse_expression(parser, 0);
        if (!value.ok) return {};
        return {{AST_Node_Assignment_Variable{operation, target.expression, value.expression}}, true};
    }
    const auto* call = std::get_if<const AST_Node_Function_Call_Expression*>(&target.expression.node);
    const AST_Node_Function_Call_Expression* statement_call = call != nullptr ? *call : nullptr;
    return {{statement_call}, true};
}

// assignment_list -> '}' | (identifier '=' expression | expression) (',' ...)* '}'
Parsed<std::span<const AST_Node_Actor_Assignment_List_Value>> parser_parse_assignment_list(Parser& parser) {
    if (parser_is_at(parser, Token_Kind::Curly_Right)) {
        parser_advance(parser);
        return {{}, true};
    }
    std::int64_t base = parser.gathered_items.count;
    while (parser_tokens_remain(parser)) {
        if (parser_is_at(parser, Token_Kind::Identifier) &&
            parser_peek(parser, 1).essence.kind == Token_Kind::Equal) {
            const Token& field = parser_peek(parser);
            parser_advance(parser, 2);
            Parsed_Expression value = parser_parse_expression(parser, 0);
            if (!value.ok) return {};
            arena_array_push(parser.gathered_items,
                             AST_Node_Actor_Assignment_List_Value{AST_Node_Assignment_Member_Variable{
                                 parser_token_text(field), value.expression}});
        } else {
            Parsed_Expression value = parser_parse_expression(parser, 0);
            if (!value.ok) return {};
            arena_array_push(parser.gathered_items, AST_Node_Actor_Assignment_List_Value{value.expression});
        }
        const Token& separator = parser_advance(parser);
        if (separator.essence.kind == Token_Kind::Comma) continue;
        if (separator.essence.kind == Token_Kind::Curly_Right) break;
        parser_error(parser, Parser_Unexpected_Token{separator});
        return {};
    }
    return {parser_take_gathered(parser.gathered_items, base), true};
}

// action -> identifier '(' function_arguments ['for' expression ['async']]
// A missing '(' is recorded and the arguments are read all the same.
Parsed<AST_Node_Statement_Tale> parse_action(Parser& parser, const AST_Node_Actor& actor) {
    const Token& name = parser_advance(parser);
    (void)parser_expect(parser, Token_Kind::Parentheses_Left);
    Parsed_Arguments arguments = parser_parse_function_arguments(parser);
    if (!arguments.ok) return {};
    AST_Node_Statement_Tale_Action action{
        actor, {parser_token_text(name), arguments.arguments}, {}, std::nullopt};
    if (parser_is_at(parser, Token_Kind::Keyword_For)) {
        parser_advance(parser);
        Parsed_Expression duration = parser_parse_expression(parser, 0);
        if (!duration.ok) return {};
        action.duration = duration.expression;
        if (parser_is_at(parser, Token_Kind::Keyword_Async)) {
            parser_advance(parser);
            action.async = AST_Node_Async{};
        }
    }
    return {{action}, true};
}

// dialogue_option -> '->' ['if' expression 'then'] string statement*
// dialogue_options -> dialogue_option+ '}'
Parsed<std::span<const AST_Node_Statement_Tale_Dialogue_Option>>
parser_parse_tale_dialogue_options(Parser& parser) {
    std::int64_t base = parser.gathered_options.count;
    while (parser_tokens_remain(parser)) {
        if (!parser_expect(parser, Token_Kind::Arrow_Right).ok) return {};
        AST_Node_Statement_Tale_Dialogue_Option option;
        if (parser_is_at(parser, Token_Kind::Keyword_If)) {
            parser_advance(parser);
            Parsed_Expression condition = parser_parse_expression(parser, 0);
            if (!condition.ok) return {};
            option.condition = condition.expression;
            if (!parser_expect(parser, Token_Kind::Keyword_Then).ok) return {};
        }
        auto [text, written] = parser_expect(parser, Token_Kind::String_Literal);
        if (!written) return {};
        option.line = parser_line_text(text);
        if (!parser_is_at(parser, Token_Kind::Arrow_Right)) {
            std::int64_t statements_base = parser.gathered_statements.count;
            while (parser_tokens_remain(parser) && !parser_is_at(parser, Token_Kind::Curly_Right) &&
                   !parser_is_at(parser, Token_Kind::Arrow_Right)) {
                if (!gather_statement(parser)) return {};
            }
            option.statements = take_gathered_statements(parser, statements_base);
        }
        arena_array_push(parser.gathered_options, option);
        if (parser_is_at(parser, Token_Kind::Curly_Right)) {
            parser_advance(parser);
            break;
        }
    }
    return {parser_take_gathered(parser.gathered_options, base), true};
}

// dialogue -> string ['if' expression] ['{' (dialogue_options | '}')]
Parsed<AST_Node_Statement_Tale> parse_dialogue(Parser& parser, const AST_Node_Actor& actor) {
    AST_Node_Statement_Tale_Dialogue dialogue{actor, parser_line_text(parser_advance(parser)), {}, {}};
    if (parser_is_at(parser, Token_Kind::Keyword_If)) {
        parser_advance(parser);
        Parsed_Expression condition = parser_parse_expression(parser, 0);
        if (!condition.ok) return {};
        dialogue.condition = condition.expression;
    }
    if (parser_is_at(parser, Token_Kind::Curly_Left)) {
        parser_advance(parser);
        if (parser_is_at(parser, Token_Kind::Curly_Right)) {
            parser_advance(parser);
        } else {
            auto [options, ok] = parser_parse_tale_dialogue_options(parser);
            if (!ok) return {};
            dialogue.options = options;
        }
    }
    return {{dialogue}, true};
}

// actor_statement -> identifier ['{' assignment_list] ':' (action | dialogue | expression_statement)
// Before anything but a name or a string, the actor is dropped and an expression statement read.
Parsed<AST_Node_Statement_Tale> parse_actor_statement(Parser& parser) {
    AST_Node_Actor actor{parser_token_text(parser_advance(parser)), {}};
    if (parser_advance(parser).essence.kind == Token_Kind::Curly_Left) {
        auto [list, ok] = parser_parse_assignment_list(parser);
        if (!ok) return {};
        actor.assignment_list = list;
        if (!parser_expect(parser, Token_Kind::Colon).ok) return {};
    }
    switch (parser_peek(parser).essence.kind) {
    case Token_Kind::Identifier: return parse_action(parser, actor);
    case Token_Kind::String_Literal: return parse_dialogue(parser, actor);
    default: return parse_expression_statement(parser);
    }
}

// conditional -> 'if' expression ('then' statement | '{' tale_statements)
Parsed<AST_Node_Statement_Tale> parse_conditional(Parser& parser) {
    parser_advance(parser);
    Parsed_Expression condition = parser_parse_expression(parser, 0);
    if (!condition.ok) return {};
    if (parser_is_at(parser, Token_Kind::Keyword_Then)) {
        parser_advance(parser);
        auto [inner, ok] = parser_parse_tale_statement(parser);
        if (!ok) return {};
        auto* statement = allocate_node<AST_Node_Statement_Tale>(parser);
        if (statement == nullptr) return {};
        *statement = inner;
        return {{AST_Node_Statement_If_Then{condition.expression, statement}}, true};
    }
    if (!parser_expect(parser, Token_Kind::Curly_Left).ok) return {};
    auto [statements, ok] = parser_parse_tale_statements(parser);
    if (!ok) return {};
    return {{AST_Node_Statement_If{condition.expression, statements}}, true};
}

// jump -> 'jump' identifier
Parsed<AST_Node_Statement_Tale> parse_jump(Parser& parser) {
    parser_advance(parser);
    auto [label, named] = parser_expect(parser, Token_Kind::Identifier);
    if (!named) return {};
    return {{AST_Node_Statement_Command_Jump{parser_token_text(label)}}, true};
}

// wait -> 'wait' expression
Parsed<AST_Node_Statement_Tale> parse_wait(Parser& parser) {
    parser_advance(parser);
    Parsed_Expression duration = parser_parse_expression(parser, 0);
    if (!duration.ok) return {};
    return {{AST_Node_Statement_Command_Wait{duration.expression}}, true};
}

// statement -> actor_statement | conditional | jump | 'join' | wait | expression_statement
// A statement is always inside a block: at the end of the input, the block's '}' is missing.
Parsed<AST_Node_Statement_Tale> parse_statement_at_depth(Parser& parser) {
    const Token& first = parser_peek(parser);
    Token_Kind next = parser_peek(parser, 1).essence.kind;
    switch (first.essence.kind) {
    case Token_Kind::Invalid: (void)parser_expect(parser, Token_Kind::Curly_Right); return {};
    case Token_Kind::Identifier:
        if (next == Token_Kind::Colon || next == Token_Kind::Curly_Left) return parse_actor_statement(parser);
        return parse_expression_statement(parser);
    case Token_Kind::Keyword_If: return parse_conditional(parser);
    case Token_Kind::Keyword_Jump: return parse_jump(parser);
    case Token_Kind::Keyword_Join: parser_advance(parser); return {{AST_Node_Statement_Command_Join{}}, true};
    case Token_Kind::Keyword_Wait: return parse_wait(parser);
    default: return parse_expression_statement(parser);
    }
}

// Records the token that would start a node past the depth limit as unexpected.
template <typename Result> Result too_deep(Parser& parser) {
    parser_error(parser, Parser_Unexpected_Token{parser_peek(parser)});
    return {};
}

// A statement sits one level below what holds it; one past the limit is an unexpected token.
// The result is built in place (one prvalue, one named return): a copy of the statement record,
// stored in pieces and reloaded whole, stalls on every statement.
Parsed<AST_Node_Statement_Tale> parser_parse_tale_statement(Parser& parser) {
    parser.depth += 1;
    Parsed<AST_Node_Statement_Tale> statement = parser.depth > parser_maximum_depth
                                                    ? too_deep<Parsed<AST_Node_Statement_Tale>>(parser)
                                                    : parse_statement_at_depth(parser);
    parser.depth -= 1;
    return statement;
}

} // namespace

// tale_statements -> '}' | statement+ '}'
Parsed<std::span<const AST_Node_Statement_Tale>> parser_parse_tale_statements(Parser& parser) {
    if (parser_is_at(parser, Token_Kind::Curly_Right)) {
        parser_advance(parser);
        return {{}, true};
    }
    std::int64_t base = parser.gathered_statements.count;
    while (parser_tokens_remain(parser)) {
        if (!gather_statement(parser)) return {};
        if (parser_is_at(parser, Token_Kind::Curly_Right)) {
            parser_advance(parser);
            break;
        }
    }
    return {take_gathered_statements(parser, base), true};
}
