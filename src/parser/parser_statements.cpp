#include "parser/parser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

// ---- Expressions ----

namespace {

constexpr std::int64_t call_precedence = 50;
// A unary operand takes calls but no binary operator: `-a * b` is `(-a) * b`, while `-f(x)` negates
// the call `f(x)` instead of calling something named by the `-`.
constexpr std::int64_t unary_operand_precedence = call_precedence - 1;

// The binding power of an infix token; 0 for every token that continues no expression.
[[nodiscard]] std::int64_t precedence_of(Token_Kind kind) {
    switch (kind) {
    case Token_Kind::Parentheses_Left: return call_precedence;
    case Token_Kind::Period: return 40;
    case Token_Kind::Star:
    case Token_Kind::Slash:
    case Token_Kind::Percent: return 30;
    case Token_Kind::Plus:
    case Token_Kind::Minus: return 20;
    case Token_Kind::Lesser_Than:
    case Token_Kind::Greater_Than:
    case Token_Kind::Lesser_Than_Equal:
    case Token_Kind::Greater_Than_Equal: return 10;
    case Token_Kind::Equal_Equal:
    case Token_Kind::Exclamation_Equal: return 5;
    case Token_Kind::Keyword_And: return 3;
    case Token_Kind::Keyword_Or: return 2;
    default: return 0;
    }
}

// While an expression is parsed it travels as two machine words, returned in registers: the node's
// payload and its variant index, the literal's own index and the height packed into the second. It
// becomes an `AST_Node_Expression` once, where the tree keeps it. A record of three words built in
// pieces on the stack and reloaded whole would stall at every operand.
struct Expression_Value {
    std::uint64_t payload = 0; // the node's address, the identifier's text, the literal's text or number
    std::uint64_t packed =
        0; // bits 0-7 the variant index (0: the parse failed), 8-15 the literal's, 16- the height
};

[[nodiscard]] constexpr bool expression_ok(Expression_Value value) {
    return (value.packed & 0xFF) != 0;
}
[[nodiscard]] constexpr std::int64_t expression_height(Expression_Value value) {
    return static_cast<std::int64_t>(value.packed >> 16);
}

template <typename Node> [[nodiscard]] Expression_Value node_value(const Node* node, std::int64_t height) {
    using Variant = decltype(AST_Node_Expression::node);
    constexpr std::uint64_t index = variant_index_of<Variant, const Node*>();
    return {reinterpret_cast<std::uintptr_t>(node), index | static_cast<std::uint64_t>(height) << 16};
}

[[nodiscard]] Expression_Value identifier_value(const char* text) {
    using Variant = decltype(AST_Node_Expression::node);
    constexpr std::uint64_t index = variant_index_of<Variant, AST_Node_Identifier_Expression>();
    return {reinterpret_cast<std::uintptr_t>(text), index | std::uint64_t{1} << 16};
}

// A literal keeps the token's value as the token carried it. Scripts write the same few numbers over
// and over (0, 1, 2): a number literal shares the node of the last one of its value in its slot.
[[nodiscard]] Expression_Value literal_value(Parser& parser, const Token_Value& value) {
    const auto* number = std::get_if<double>(&value);
    const AST_Node_Literal_Expression** shared = nullptr;
    if (number != nullptr) {
        auto bits = std::bit_cast<std::uint64_t>(*number);
        shared = &parser.number_literals[(bits ^ bits >> 29 ^ bits >> 47) % parser.number_literals.size()];
        if (*shared != nullptr &&
            std::bit_cast<std::uint64_t>(*std::get_if<double>(&(*shared)->value)) == bits)
            return node_value(*shared, 1);
    }
    auto* node = allocate_node<AST_Node_Literal_Expression>(parser);
    if (node == nullptr) return {};
    // A string in an expression keeps a copy of its own: few are written, and the evaluator reads them
    // as NUL-terminated texts.
    if (const auto* text = std::get_if<Script_Text>(&value);
        text != nullptr && !script_text_view(*text).empty())
        node->value.emplace<const char*>(arena_copy_text(script_text_view(*text)));
    if (number != nullptr) {
        node->value.emplace<double>(*number);
        *shared = node;
    }
    return node_value<AST_Node_Literal_Expression>(node, 1);
}

template <typename T>
constexpr std::size_t expression_kind = variant_index_of<AST_Node_Expression_Variant, T>();

// Writes the expression where the tree keeps it.
void store_expression(AST_Node_Expression& out, Expression_Value value) {
    using Unary = const AST_Node_Unary_Expression*;
    using Binary = const AST_Node_Binary_Expression*;
    using Call = const AST_Node_Function_Call_Expression*;
    using Parenthesis = const AST_Node_Parenthesis_Expression*;
    using Literal = const AST_Node_Literal_Expression*;
    static_assert(std::variant_size_v<AST_Node_Expression_Variant> == 7, "a kind of expression has no case");
    auto& node = out.node;
    switch (value.packed & 0xFF) {
    case expression_kind<Unary>: node.emplace<Unary>(reinterpret_cast<Unary>(value.payload)); break;
    case expression_kind<Binary>: node.emplace<Binary>(reinterpret_cast<Binary>(value.payload)); break;
    case expression_kind<Call>: node.emplace<Call>(reinterpret_cast<Call>(value.payload)); break;
    case expression_kind<Parenthesis>:
        node.emplace<Parenthesis>(reinterpret_cast<Parenthesis>(value.payload));
        break;
    case expression_kind<AST_Node_Identifier_Expression>:
        node.emplace<AST_Node_Identifier_Expression>(
            AST_Node_Identifier_Expression{reinterpret_cast<const char*>(value.payload)});
        break;
    case expression_kind<Literal>: node.emplace<Literal>(reinterpret_cast<Literal>(value.payload)); break;
    default: node.emplace<std::monostate>(); break;
    }
}

Expression_Value parse_expression_value(Parser& parser, std::int64_t min_precedence);

// function_arguments -> ')' | expression (',' expression)* ')'
// An argument followed by anything else is recorded as a missing ',' or ')' and fails the list.
Parsed_Arguments parse_function_arguments(Parser& parser) {
    if (parser_is_at(parser, Token_Kind::Parentheses_Right)) {
        parser_advance(parser);
        return {{}, 0, true};
    }
    std::int64_t base = parser.gathered_arguments.count;
    std::int64_t height = 0;
    while (parser_tokens_remain(parser)) {
        Expression_Value argument = parse_expression_value(parser, 0);
        if (!expression_ok(argument)) return {};
        Arena_Array<AST_Node_Expression>& gathered = parser.gathered_arguments;
        if (gathered.count == gathered.capacity)
            arena_array_reserve(gathered, gathered.capacity < 8 ? 8 : gathered.capacity * 2);
        store_expression(*new (gathered.data + gathered.count) AST_Node_Expression, argument);
        gathered.count += 1;
        height = std::max(height, expression_height(argument));
        Token_Kind separator = parser_advance(parser).essence.kind;
        if (separator == Token_Kind::Comma) continue;
        if (separator == Token_Kind::Parentheses_Right) break;
        parser_expected_before_consumed(parser, Token_Kind::Parentheses_Right, Parser_Wanted::Kind_Or_Comma);
        return {};
    }
    return {parser_take_gathered(parser, parser.gathered_arguments, base), height, true};
}

// parenthesis -> '(' expression ')'; a missing ')' is recorded and the node made all the same.
Expression_Value parse_parenthesis(Parser& parser) {
    Expression_Value inner = parse_expression_value(parser, 0);
    if (!expression_ok(inner)) return {};
    (void)parser_expect(parser, Token_Kind::Parentheses_Right);
    auto* node = allocate_node<AST_Node_Parenthesis_Expression>(parser);
    if (node == nullptr) return {};
    store_expression(node->expression, inner);
    return node_value(node, expression_height(inner) + 1);
}

// unary -> ('!' | 'not' | '-' | '+') operand
Expression_Value parse_unary(Parser& parser, Unary_Expression_Type type) {
    Expression_Value operand = parse_expression_value(parser, unary_operand_precedence);
    if (!expression_ok(operand)) return {};
    auto* node = allocate_node<AST_Node_Unary_Expression>(parser);
    if (node == nullptr) return {};
    node->operator_ = type;
    store_expression(node->expression, operand);
    return node_value(node, expression_height(operand) + 1);
}

// prefix -> parenthesis | unary | identifier | string | number
// Any other first token, the end token included, is recorded as a missing expression and fails the
// expression; it stays consumed.
Expression_Value parse_prefix(Parser& parser) {
    const Token& first = parser_advance(parser);
    switch (first.essence.kind) {
    case Token_Kind::Parentheses_Left: return parse_parenthesis(parser);
    case Token_Kind::Minus: return parse_unary(parser, Unary_Expression_Type::Negation);
    case Token_Kind::Plus: return parse_unary(parser, Unary_Expression_Type::Positive);
    case Token_Kind::Exclamation: return parse_unary(parser, Unary_Expression_Type::Logical_Negation);
    case Token_Kind::Keyword_Not: return parse_unary(parser, Unary_Expression_Type::Not);
    case Token_Kind::Identifier: return identifier_value(parser_token_text(first));
    case Token_Kind::String_Literal:
    case Token_Kind::Number_Literal: return literal_value(parser, first.essence.value);
    default:
        parser_expected_before_consumed(parser, Token_Kind::Invalid, Parser_Wanted::Expression);
        return {};
    }
}

// call -> first_token '(' function_arguments, the name being the text of the expression's first token.
// What was parsed so far is replaced, so `f(x)(y)` is the call `f(y)`. A first token that gives no
// name (a number, a parenthesis) makes the `(` unexpected.
Expression_Value parse_call(Parser& parser, const Token& first, const Token& opening) {
    Token_Kind kind = first.essence.kind;
    if (kind != Token_Kind::Identifier && kind != Token_Kind::String_Literal) {
        parser_error(parser, Parser_Unexpected_Token{opening});
        return {};
    }
    Parsed_Arguments arguments = parse_function_arguments(parser);
    if (!arguments.ok) return {};
    auto* node = allocate_node<AST_Node_Function_Call_Expression>(parser);
    if (node == nullptr) return {};
    node->identifier = parser_copied_text(parser, first);
    node->arguments = arguments.arguments;
    return node_value(node, arguments.height + 1);
}

// binary -> left operator expression, the right side bound at the operator's own precedence, so every
// operator is left-associative. A left side this deep already would take the tree past the limit.
Expression_Value parse_binary(Parser& parser, Expression_Value left, const Token& operation,
                              std::int64_t precedence) {
    if (parser.depth + expression_height(left) > parser_maximum_depth) {
        parser_error(parser, Parser_Unexpected_Token{operation});
        return {};
    }
    Expression_Value right = parse_expression_value(parser, precedence);
    if (!expression_ok(right)) return {};
    auto* node = allocate_node<AST_Node_Binary_Expression>(parser);
    if (node == nullptr) return {};
    node->operation = operation.essence.kind;
    store_expression(node->left, left);
    store_expression(node->right, right);
    return node_value(node, std::max(expression_height(left), expression_height(right)) + 1);
}

// expression -> prefix (infix)*, climbing: an infix token binds while its precedence is above
// `min_precedence`.
Expression_Value parse_expression_at_depth(Parser& parser, std::int64_t min_precedence) {
    const Token& first = parser_peek(parser);
    Expression_Value expression = parse_prefix(parser);
    while (expression_ok(expression)) {
        const Token& operation = parser_peek(parser);
        std::int64_t precedence = precedence_of(operation.essence.kind);
        if (precedence <= min_precedence) break;
        parser_advance(parser);
        if (operation.essence.kind == Token_Kind::Parentheses_Left) {
            expression = parse_call(parser, first, operation);
        } else {
            expression = parse_binary(parser, expression, operation, precedence);
        }
    }
    return expression;
}

// A name, a string or a number: an expression of one token.
[[nodiscard]] constexpr bool is_leaf(Token_Kind kind) {
    return kind == Token_Kind::Identifier || kind == Token_Kind::String_Literal ||
           kind == Token_Kind::Number_Literal;
}

// The expression made of `token` alone, a leaf.
Expression_Value leaf_value(Parser& parser, const Token& token) {
    if (token.essence.kind == Token_Kind::Identifier) return identifier_value(parser_token_text(token));
    return literal_value(parser, token.essence.value);
}

// The longest run of leaves joined by binary operators that the fast climb takes (`flat_expression`).
constexpr std::int64_t flat_operand_limit = 8;

// The leaves of a flat expression, read and joined by `flat_expression`, or a count of 0 when the
// expression at the cursor is not one.
struct Flat_Expression {
    const Token* tokens = nullptr; // the first leaf; operators and leaves alternate from it
    std::int64_t operands = 0;
};

// Whether the expression at `at` is leaves joined by binary operators (no parenthesis, call or unary
// operator) that ends before a token continuing no expression at `min_precedence`; `end` is the end
// of the tokens.
[[nodiscard]] Flat_Expression find_flat_expression_at(const Parser& parser, const Token* at, const Token* end,
                                                      std::int64_t min_precedence) {
    const Token* start = at;
    std::int64_t operands = 0;
    while (at < end && is_leaf(at->essence.kind)) {
        operands += 1;
        Token_Kind after = at + 1 < end ? at[1].essence.kind : parser.end_token.essence.kind;
        if (precedence_of(after) <= min_precedence) return {start, operands};
        if (after == Token_Kind::Parentheses_Left || operands == flat_operand_limit) return {};
        at += 2;
    }
    return {};
}

// A flat expression at the cursor, so short and so far from the depth limit that the climb could not
// fail on it.
[[nodiscard]] Flat_Expression find_flat_expression(const Parser& parser, std::int64_t min_precedence) {
    if (parser.depth + flat_operand_limit + 1 > parser_maximum_depth) return {};
    std::span<const Token> tokens = parser.lexer->tokens;
    return find_flat_expression_at(parser, tokens.data() + parser.cursor, tokens.data() + tokens.size(),
                                   min_precedence);
}

// Joins a flat expression as the climb does: each operator binds the operands on its left that bind
// tighter or as tight, so every operator is left-associative. The nodes are made in the order the
// climb makes them.
Expression_Value flat_expression(Parser& parser, Flat_Expression flat) {
    parser.cursor += 2 * flat.operands - 1;
    Expression_Value first = leaf_value(parser, flat.tokens[0]);
    if (flat.operands == 1 || !expression_ok(first)) return first;
    if (flat.operands == 2) {
        Expression_Value second = leaf_value(parser, flat.tokens[2]);
        if (!expression_ok(second)) return {};
        auto* node = allocate_node<AST_Node_Binary_Expression>(parser);
        if (node == nullptr) return {};
        node->operation = flat.tokens[1].essence.kind;
        store_expression(node->left, first);
        store_expression(node->right, second);
        return node_value(node, std::max(expression_height(first), expression_height(second)) + 1);
    }
    std::array<Expression_Value, flat_operand_limit> values;
    std::array<Token_Kind, flat_operand_limit> operators;
    std::array<std::int64_t, flat_operand_limit> precedences;
    std::size_t pending = 0; // operators waiting for their right side
    values[0] = first;
    auto reduce = [&] {
        pending -= 1;
        auto* node = allocate_node<AST_Node_Binary_Expression>(parser);
        if (node == nullptr) return false;
        Expression_Value left = values[pending];
        Expression_Value right = values[pending + 1];
        node->operation = operators[pending];
        store_expression(node->left, left);
        store_expression(node->right, right);
        values[pending] = node_value(node, std::max(expression_height(left), expression_height(right)) + 1);
        return true;
    };
    for (std::int64_t operand = 1; operand < flat.operands; operand += 1) {
        auto at = static_cast<std::size_t>(2 * operand);
        Token_Kind operation = flat.tokens[at - 1].essence.kind;
        std::int64_t precedence = precedence_of(operation);
        while (pending > 0 && precedences[pending - 1] >= precedence)
            if (!reduce()) return {};
        operators[pending] = operation;
        precedences[pending] = precedence;
        pending += 1;
        values[pending] = leaf_value(parser, flat.tokens[at]);
        if (!expression_ok(values[pending])) return {};
    }
    while (pending > 0)
        if (!reduce()) return {};
    return values[0];
}

// An expression sits one level below what holds it, each operand one level below its operator; an
// expression that would start past the limit is an unexpected token.
[[gnu::noinline]] Expression_Value parse_expression_climbing(Parser& parser, std::int64_t min_precedence) {
    parser.depth += 1;
    Expression_Value expression{};
    if (parser.depth > parser_maximum_depth) {
        parser_error(parser, Parser_Unexpected_Token{parser_peek(parser)});
    } else {
        expression = parse_expression_at_depth(parser, min_precedence);
    }
    parser.depth -= 1;
    return expression;
}

// Most operands are a leaf that nothing after it continues, most expressions a few leaves and binary
// operators: they are made without the climb.
Expression_Value parse_expression_value(Parser& parser, std::int64_t min_precedence) {
    if (parser.depth < parser_maximum_depth) [[likely]] {
        const Token& first = parser_peek(parser);
        if (is_leaf(first.essence.kind) &&
            precedence_of(parser_peek(parser, 1).essence.kind) <= min_precedence) {
            parser.cursor += 1;
            return leaf_value(parser, first);
        }
        Flat_Expression flat = find_flat_expression(parser, min_precedence);
        if (flat.operands > 0) return flat_expression(parser, flat);
    }
    return parse_expression_climbing(parser, min_precedence);
}

} // namespace

Parsed_Expression parser_parse_expression(Parser& parser, std::int64_t min_precedence) {
    Parsed_Expression parsed;
    Expression_Value expression = parse_expression_value(parser, min_precedence);
    if (!expression_ok(expression)) return parsed;
    store_expression(parsed.expression, expression);
    parsed.height = expression_height(expression);
    parsed.ok = true;
    return parsed;
}

// An action's arguments, parsed as a call's are.
Parsed_Arguments parser_parse_function_arguments(Parser& parser) {
    return parse_function_arguments(parser);
}

// ---- Tale statements ----

namespace {

Parsed<AST_Node_Statement_Tale> parser_parse_tale_statement(Parser& parser);

std::span<const AST_Node_Statement_Tale> take_gathered_statements(Parser& parser, std::int64_t base);

// ---- The common statements ----

// Most statements of a story take a few shapes: a line `Name: "text"` (with a block of plain options
// or none), an assignment of a flat expression to a name, and `if <flat> then` one of those. They are
// told from their tokens before any is consumed and built as the grammar builds them, node for node
// and in the same order, without its peeks and records. Anything else, an error included, and
// anything near the depth limit, is left to the grammar.
// How far from the depth limit a common statement must start: its expressions, and the statement
// after `then` with its own, sit well within it.
constexpr std::int64_t common_statement_margin = 2 * flat_operand_limit + 8;

// The options of a line when each is `-> "text"` with nothing after it: their count, or 0 when they
// are written otherwise. `at` stands after the `{`; `end` is the end of the tokens.
[[nodiscard]] std::int64_t count_plain_options(const Token* at, const Token* end) {
    std::int64_t options = 0;
    while (at + 2 < end && at[0].essence.kind == Token_Kind::Arrow_Right &&
           at[1].essence.kind == Token_Kind::String_Literal) {
        options += 1;
        Token_Kind after = at[2].essence.kind;
        if (after == Token_Kind::Curly_Right) return options;
        if (after != Token_Kind::Arrow_Right) return 0;
        at += 2;
    }
    return 0;
}

enum class Common : std::uint8_t {
    None = 0,   // not a common statement: nothing was consumed or made
    Built = 1,  // the statement is in place
    Failed = 2, // a node could not be allocated
};

Common common_statement(Parser& parser, const Token* tokens, const Token* end, AST_Node_Statement_Tale& place,
                        bool check_only);

// `Name: "text"` with, at level 1, a block of plain options or nothing after it: what else may follow
// a line (a condition, tags, an option with more) is left to the grammar. Its text is taken as the
// grammar takes it (`parse_dialogue`).
Common common_line(Parser& parser, const Token* tokens, const Token* end, AST_Node_Statement_Tale& place,
                   bool check_only) {
    if (tokens[2].essence.kind != Token_Kind::String_Literal) return Common::None;
    Token_Kind after = tokens[3].essence.kind;
    if (parser_level(parser) != 1 || after == Token_Kind::Keyword_If) return Common::None;
    std::int64_t options = after == Token_Kind::Curly_Left ? count_plain_options(tokens + 4, end) : 0;
    if (after == Token_Kind::Curly_Left && options == 0) return Common::None;
    if (check_only) return Common::Built;
    auto& dialogue = place.node.emplace<AST_Node_Statement_Tale_Dialogue>();
    dialogue.actor.identifier = parser_token_text(tokens[0]);
    dialogue.line = parser_line_text(tokens[2]);
    parser.cursor += 3;
    if (options > 0) {
        // As the grammar does, the last option, which ends the block, gets an empty list of statements
        // of its own, before the options get their memory. Their count is known: they are written
        // there at once rather than gathered.
        std::span<const AST_Node_Statement_Tale> last =
            take_gathered_statements(parser, parser.gathered_statements.count);
        auto* list = static_cast<AST_Node_Statement_Tale_Dialogue_Option*>(parser_tree_memory(
            parser, static_cast<std::size_t>(options) * sizeof(AST_Node_Statement_Tale_Dialogue_Option),
            alignof(AST_Node_Statement_Tale_Dialogue_Option)));
        for (std::int64_t option = 0; option < options; option += 1) {
            auto* plain = new (list + option) AST_Node_Statement_Tale_Dialogue_Option;
            plain->line = parser_line_text(tokens[5 + 2 * option]);
            if (option + 1 == options) plain->statements = last;
        }
        parser.cursor += 2 + 2 * options;
        dialogue.options = {list, static_cast<std::size_t>(options)};
    }
    return Common::Built;
}

// `name op <flat expression>`, the operator one of an assignment's (`= await` is left to the grammar).
Common common_assignment(Parser& parser, const Token* tokens, const Token* end,
                         AST_Node_Statement_Tale& place, bool check_only) {
    Token_Kind operation = tokens[1].essence.kind;
    if (operation == Token_Kind::Equal && tokens[2].essence.kind == Token_Kind::Keyword_Await)
        return Common::None;
    Flat_Expression flat = find_flat_expression_at(parser, tokens + 2, end, 0);
    if (flat.operands == 0) return Common::None;
    if (check_only) return Common::Built;
    parser.cursor += 2;
    Expression_Value value = flat_expression(parser, flat);
    if (!expression_ok(value)) return Common::Failed;
    auto& assignment = place.node.emplace<AST_Node_Assignment_Variable>();
    assignment.operation = operation;
    assignment.left.node.emplace<AST_Node_Identifier_Expression>(
        AST_Node_Identifier_Expression{parser_token_text(tokens[0])});
    store_expression(assignment.right, value);
    return Common::Built;
}

// `if <flat expression> then` a common line or assignment.
Common common_conditional(Parser& parser, const Token* tokens, const Token* end,
                          AST_Node_Statement_Tale& place, bool check_only) {
    Flat_Expression flat = find_flat_expression_at(parser, tokens + 1, end, 0);
    if (flat.operands == 0) return Common::None;
    const Token* then = flat.tokens + 2 * flat.operands - 1;
    if (then >= end || then->essence.kind != Token_Kind::Keyword_Then) return Common::None;
    if (then[1].essence.kind == Token_Kind::Keyword_If) return Common::None;
    if (common_statement(parser, then + 1, end, place, true) == Common::None) return Common::None;
    if (check_only) return Common::Built;
    parser.cursor += 1;
    Expression_Value condition = flat_expression(parser, flat);
    if (!expression_ok(condition)) return Common::Failed;
    parser.cursor += 1;
    AST_Node_Statement_Tale inner;
    if (common_statement(parser, then + 1, end, inner, false) != Common::Built) return Common::Failed;
    auto* statement = allocate_node<AST_Node_Statement_Tale>(parser);
    if (statement == nullptr) return Common::Failed;
    *statement = inner;
    auto& conditional = place.node.emplace<AST_Node_Statement_If_Then>();
    store_expression(conditional.condition, condition);
    conditional.statement = statement;
    return Common::Built;
}

// A common statement at `tokens` (the cursor), `end` the end of the tokens; built in `place` unless
// `check_only`, in which case nothing is consumed or made and the answer is whether it would be.
inline Common common_statement(Parser& parser, const Token* tokens, const Token* end,
                               AST_Node_Statement_Tale& place, bool check_only) {
    if (end - tokens < 4) return Common::None;
    Token_Kind first = tokens[0].essence.kind;
    Token_Kind second = tokens[1].essence.kind;
    if (first == Token_Kind::Identifier) {
        if (second == Token_Kind::Colon) return common_line(parser, tokens, end, place, check_only);
        if (parser_is_assignment_operator(second))
            return common_assignment(parser, tokens, end, place, check_only);
        return Common::None;
    }
    if (first == Token_Kind::Keyword_If) return common_conditional(parser, tokens, end, place, check_only);
    return Common::None;
}

// Parses one statement into the next place on the statement stack. The common ones are built there;
// the place is taken before the statement is parsed, so the lists nested in it gather above it. False
// when the statement failed.
// The tokens for `gather_statement` in a block at the parser's depth, the same for all its statements.
[[nodiscard]] std::span<const Token> common_tokens(const Parser& parser) {
    if (parser.depth + common_statement_margin > parser_maximum_depth) return {};
    return parser.lexer->tokens;
}

// `tokens` are the lexer's tokens when the common statements may be built here (far enough from the
// depth limit), otherwise empty.
bool gather_statement(Parser& parser, std::span<const Token> tokens) {
    Arena_Array<AST_Node_Statement_Tale>& stack = parser.gathered_statements;
    if (stack.count == stack.capacity)
        arena_array_reserve(stack, stack.capacity < 8 ? 8 : stack.capacity * 2);
    std::int64_t index = stack.count;
    stack.count += 1;
    AST_Node_Statement_Tale* place = new (stack.data + index) AST_Node_Statement_Tale;
    if (!tokens.empty()) {
        Common common = common_statement(parser, tokens.data() + parser.cursor, tokens.data() + tokens.size(),
                                         *place, false);
        if (common != Common::None) return common == Common::Built;
    }
    Parsed<AST_Node_Statement_Tale> statement = parser_parse_tale_statement(parser);
    if (!statement.ok) return false;
    // Nested lists may have grown the stack meanwhile.
    stack.data[index] = statement.node;
    return true;
}

// The statements gathered above `base`, copied to the arena at their exact size and taken off the stack.
std::span<const AST_Node_Statement_Tale> take_gathered_statements(Parser& parser, std::int64_t base) {
    return parser_take_gathered(parser, parser.gathered_statements, base);
}

// await -> 'await' call, `await` consumed; any other expression after it is an unexpected token.
Parsed<AST_Node_Statement_Tale> parse_await(Parser& parser, const AST_Node_Expression& target) {
    const Token& first = parser_peek(parser);
    Parsed_Expression call = parser_parse_expression(parser, 0);
    if (!call.ok) return {};
    const auto* node = std::get_if<const AST_Node_Function_Call_Expression*>(&call.expression.node);
    if (node == nullptr) {
        parser_error(parser, Parser_Unexpected_Token{first});
        return {};
    }
    return {{AST_Node_Statement_Await{target, *node}}, true};
}

// expression_statement -> expression [('=' | '+=' | '-=' | '*=' | '/=') expression]
//                       | expression '=' await
// Without an assignment operator it is a call statement, its call absent when the expression is no call.
Parsed<AST_Node_Statement_Tale> parse_expression_statement(Parser& parser) {
    // Most are an assignment to a name: the target is that name alone.
    const Token& first = parser_peek(parser);
    Token_Kind assigning = parser_peek(parser, 1).essence.kind;
    if (first.essence.kind == Token_Kind::Identifier && parser_is_assignment_operator(assigning) &&
        parser.depth < parser_maximum_depth &&
        (assigning != Token_Kind::Equal || !parser_is_at_offset(parser, 2, Token_Kind::Keyword_Await))) {
        parser.cursor += 2;
        Expression_Value value = parse_expression_value(parser, 0);
        if (!expression_ok(value)) return {};
        Parsed<AST_Node_Statement_Tale> statement{{AST_Node_Assignment_Variable{assigning, {}, {}}}, true};
        auto* assignment = std::get_if<AST_Node_Assignment_Variable>(&statement.node.node);
        assignment->left.node.emplace<AST_Node_Identifier_Expression>(
            AST_Node_Identifier_Expression{parser_token_text(first)});
        store_expression(assignment->right, value);
        return statement;
    }
    Parsed_Expression target = parser_parse_expression(parser, 0);
    if (!target.ok) return {};
    if (parser_is_assignment_operator(parser_peek(parser).essence.kind)) {
        Token_Kind operation = parser_advance(parser).essence.kind;
        if (operation == Token_Kind::Equal && parser_is_at(parser, Token_Kind::Keyword_Await)) {
            parser_advance(parser);
            return parse_await(parser, target.expression);
        }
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

// ---- Level 2: texts with placeholders, tags ----

void text_error(Parser& parser, std::int64_t offset, Parser_Text_Problem problem) {
    Token at{};
    at.offset = static_cast<std::uint32_t>(offset);
    parser_error(parser, Parser_Text_Error{at, problem, 0, 0, nullptr});
}

// The lexical errors of a placeholder as errors of the text, each at its byte.
void placeholder_lexical_errors(Parser& parser, std::span<const Lexer_Error> errors) {
    const Lexer& lexer = *parser.lexer;
    auto offset_of = [&](const std::array<std::int64_t, 2>& position) {
        return lexer.line_starts.data[position[1] - 1] + position[0] - 1;
    };
    for (const Lexer_Error& error : errors) {
        Token at{};
        if (const auto* unknown = std::get_if<Lexer_Error_Unknown_Character>(&error)) {
            at.offset = static_cast<std::uint32_t>(offset_of(unknown->position));
            parser_error(parser, Parser_Text_Error{at, Parser_Text_Problem::Invalid_Character, unknown->char_,
                                                   0, nullptr});
        } else if (const auto* number = std::get_if<Lexer_Error_Invalid_Number_Format>(&error)) {
            at.offset = static_cast<std::uint32_t>(offset_of(number->position));
            parser_error(parser, Parser_Text_Error{at, Parser_Text_Problem::Invalid_Number, 0,
                                                   number->token_len, number->number});
        }
    }
}

// placeholder -> '{' expression '}', the bytes [start, end) of the script between the braces. They are
// scanned on their own and parsed as the tokens of the script would be, behind the '{' and before the
// '}', so a fault names its place in the file. False when the placeholder holds no expression.
bool parse_placeholder(Parser& parser, std::int64_t start, std::int64_t end, AST_Node_Expression& value) {
    Lexer_Fragment fragment = lexer_scan_fragment(*parser.lexer, start, end, parser.fragment_names);
    if (!fragment.errors.empty()) {
        placeholder_lexical_errors(parser, fragment.errors);
        return false;
    }
    Arena_Array<Token> tokens;
    arena_array_reserve(tokens, static_cast<std::int64_t>(fragment.tokens.size()) + 1);
    Token opening{};
    opening.essence.kind = Token_Kind::Curly_Left;
    opening.offset = static_cast<std::uint32_t>(start - 1);
    arena_array_push(tokens, opening);
    for (const Token& token : fragment.tokens)
        arena_array_push(tokens, token);

    Lexer placeholder = *parser.lexer;
    placeholder.tokens = arena_array_view(tokens);
    const Lexer* script = parser.lexer;
    std::int64_t cursor = parser.cursor;
    Token end_token = parser.end_token;
    parser.lexer = &placeholder;
    parser.cursor = 1;
    parser.end_token = Token{};
    parser.end_token.essence.kind = Token_Kind::Curly_Right;
    parser.end_token.offset = static_cast<std::uint32_t>(end);
    Parsed_Expression parsed = parser_parse_expression(parser, 0);
    if (parsed.ok && parser.cursor < tokens.count) {
        parser_error(parser, Parser_Unexpected_Token{parser_peek(parser)});
        parsed.ok = false;
    }
    parser.lexer = script;
    parser.cursor = cursor;
    parser.end_token = end_token;
    if (parsed.ok) value = parsed.expression;
    return parsed.ok;
}

// text -> (byte | '{{' | '}}' | placeholder)*: the pieces of a line's or option's text; none when it
// shows as written. A '{' without a '}' after it and a lone '}' are recorded and taken as bytes.
std::span<const AST_Node_Text_Part> parse_text_parts(Parser& parser, const Token& token) {
    Script_Text literal = parser_line_text(token);
    std::string_view text = script_text_view(literal);
    auto length = static_cast<std::int64_t>(text.size());
    if (text.find_first_of("{}") == std::string_view::npos || token.offset == token_no_offset) return {};
    std::int64_t base = literal.start - parser.lexer->source;
    Arena_Array<AST_Node_Text_Part> parts;
    arena_array_reserve(parts, 4);
    std::string bytes;
    auto flush = [&] {
        if (bytes.empty()) return;
        arena_array_push(parts, AST_Node_Text_Part{arena_copy_text(bytes), {}});
        bytes.clear();
    };
    for (std::int64_t at = 0; at < length; at += 1) {
        char byte = text[static_cast<std::size_t>(at)];
        if ((byte == '{' || byte == '}') && at + 1 < length &&
            text[static_cast<std::size_t>(at + 1)] == byte) {
            bytes += byte;
            at += 1;
        } else if (byte == '{') {
            std::size_t closing = text.find('}', static_cast<std::size_t>(at + 1));
            if (closing == std::string_view::npos) {
                text_error(parser, base + at, Parser_Text_Problem::Unclosed_Brace);
                bytes.append(text.substr(static_cast<std::size_t>(at)));
                break;
            }
            flush();
            auto close = static_cast<std::int64_t>(closing);
            AST_Node_Text_Part part{"", {}};
            if (parse_placeholder(parser, base + at + 1, base + close, part.value))
                arena_array_push(parts, part);
            at = close;
        } else if (byte == '}') {
            text_error(parser, base + at, Parser_Text_Problem::Lone_Brace);
            bytes += byte;
        } else {
            bytes += byte;
        }
    }
    flush();
    return arena_array_view(parts);
}

// tags -> tag*: their texts, gathered on the names' stack.
std::span<const char* const> parse_tags(Parser& parser) {
    if (!parser_is_at(parser, Token_Kind::Tag)) return {};
    std::int64_t base = parser.gathered_names.count;
    while (parser_is_at(parser, Token_Kind::Tag))
        arena_array_push(parser.gathered_names, parser_copied_text(parser, parser_advance(parser)));
    return parser_take_gathered(parser.gathered_names, base);
}

// Keeps what level 2 adds to a line or option, when it adds anything, under where its text starts in
// the script (an empty text's start too is its own: its closing quote).
void record_text_extras(Parser& parser, Script_Text line, std::span<const AST_Node_Text_Part> parts,
                        std::span<const char* const> tags, bool once) {
    if (parts.empty() && tags.empty() && !once) return;
    std::string joined;
    for (const char* tag : tags) {
        if (!joined.empty()) joined += ' ';
        joined += tag;
    }
    auto* extras = arena_new<AST_Node_Text_Extras>();
    *extras = {parts, tags, arena_copy_text(joined), once};
    arena_array_push(parser.text_extras, Parser_Text_Extras_Entry{line.start, extras});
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
    auto* node = allocate_node<AST_Node_Statement_Tale_Action>(parser);
    if (node == nullptr) return {};
    *node = action;
    return {{node}, true};
}

// dialogue_option -> '->' ['once'] ['if' expression 'then'] string tag* statement*
// dialogue_options -> dialogue_option+ '}'
// `once` and tags are level 2; at level 1 no token of theirs exists.
Parsed<std::span<const AST_Node_Statement_Tale_Dialogue_Option>>
parser_parse_tale_dialogue_options(Parser& parser) {
    std::int64_t base = parser.gathered_options.count;
    while (parser_tokens_remain(parser)) {
        if (!parser_expect(parser, Token_Kind::Arrow_Right).ok) return {};
        AST_Node_Statement_Tale_Dialogue_Option option;
        bool once = false;
        if (parser_is_at(parser, Token_Kind::Keyword_Once)) {
            parser_advance(parser);
            once = true;
        }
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
        if (parser_level(parser) == 2) {
            std::span<const AST_Node_Text_Part> parts = parse_text_parts(parser, text);
            record_text_extras(parser, option.line, parts, parse_tags(parser), once);
        }
        if (!parser_is_at(parser, Token_Kind::Arrow_Right)) {
            std::int64_t statements_base = parser.gathered_statements.count;
            while (parser_tokens_remain(parser) && !parser_is_at(parser, Token_Kind::Curly_Right) &&
                   !parser_is_at(parser, Token_Kind::Arrow_Right)) {
                if (!gather_statement(parser, common_tokens(parser))) return {};
            }
            option.statements = take_gathered_statements(parser, statements_base);
        }
        arena_array_push(parser.gathered_options, option);
        if (parser_is_at(parser, Token_Kind::Curly_Right)) {
            parser_advance(parser);
            break;
        }
    }
    return {parser_take_gathered(parser, parser.gathered_options, base), true};
}

// dialogue -> string ['if' expression] tag* ['{' (dialogue_options | '}')]
// Tags are level 2.
Parsed<AST_Node_Statement_Tale> parse_dialogue(Parser& parser, const AST_Node_Actor& actor) {
    const Token& text = parser_advance(parser);
    AST_Node_Statement_Tale_Dialogue dialogue{actor, parser_line_text(text), {}, {}};
    std::span<const AST_Node_Text_Part> parts;
    if (parser_level(parser) == 2) parts = parse_text_parts(parser, text);
    if (parser_is_at(parser, Token_Kind::Keyword_If)) {
        parser_advance(parser);
        Parsed_Expression condition = parser_parse_expression(parser, 0);
        if (!condition.ok) return {};
        dialogue.condition = condition.expression;
    }
    if (parser_level(parser) == 2)
        record_text_extras(parser, dialogue.line, parts, parse_tags(parser), false);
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

Parsed<AST_Node_Statement_Tale> parse_conditional(Parser& parser, bool block_only);

// else -> 'else' ('{' tale_statements | conditional), `else` consumed; level 2. The `if` after
// `else` takes the block form.
bool parse_else(Parser& parser, AST_Node_Statement_If& conditional) {
    if (parser_is_at(parser, Token_Kind::Keyword_If)) {
        parser.depth += 1;
        bool deep = parser.depth > parser_maximum_depth;
        if (deep) parser_error(parser, Parser_Unexpected_Token{parser_peek(parser)});
        Parsed<AST_Node_Statement_Tale> next =
            deep ? Parsed<AST_Node_Statement_Tale>{} : parse_conditional(parser, true);
        parser.depth -= 1;
        if (!next.ok) return false;
        auto* statement = allocate_node<AST_Node_Statement_Tale>(parser);
        if (statement == nullptr) return false;
        *statement = next.node;
        conditional.else_statements = {statement, 1};
        conditional.else_kind = AST_Else_Kind::If;
        return true;
    }
    if (!parser_expect(parser, Token_Kind::Curly_Left).ok) return false;
    auto [statements, ok] = parser_parse_tale_statements(parser);
    if (!ok) return false;
    conditional.else_statements = statements;
    conditional.else_kind = AST_Else_Kind::Block;
    return true;
}

// conditional -> 'if' expression ('then' statement | '{' tale_statements [else])
// After `else` only the block form is read.
Parsed<AST_Node_Statement_Tale> parse_conditional(Parser& parser, bool block_only) {
    parser_advance(parser);
    Parsed_Expression condition = parser_parse_expression(parser, 0);
    if (!condition.ok) return {};
    if (!block_only && parser_is_at(parser, Token_Kind::Keyword_Then)) {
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
    AST_Node_Statement_If conditional{condition.expression, statements, {}, AST_Else_Kind::None};
    if (parser_is_at(parser, Token_Kind::Keyword_Else)) {
        parser_advance(parser);
        if (!parse_else(parser, conditional)) return {};
    }
    return {{conditional}, true};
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

// statement -> actor_statement | conditional | jump | 'join' | wait | 'await' call | expression_statement
// A statement is always inside a block: at the end of the input, the block's '}' is missing.
Parsed<AST_Node_Statement_Tale> parse_statement_at_depth(Parser& parser) {
    const Token& first = parser_peek(parser);
    Token_Kind next = parser_peek(parser, 1).essence.kind;
    switch (first.essence.kind) {
    case Token_Kind::Invalid: (void)parser_expect(parser, Token_Kind::Curly_Right); return {};
    case Token_Kind::Identifier:
        if (next == Token_Kind::Colon && parser_is_at_offset(parser, 2, Token_Kind::String_Literal)) {
            // A line, its actor without an assignment list: the most common statement of all.
            AST_Node_Actor actor{parser_token_text(first), {}};
            parser.cursor += 2;
            return parse_dialogue(parser, actor);
        }
        if (next == Token_Kind::Colon || next == Token_Kind::Curly_Left) return parse_actor_statement(parser);
        return parse_expression_statement(parser);
    case Token_Kind::Keyword_If: return parse_conditional(parser, false);
    case Token_Kind::Keyword_Jump: return parse_jump(parser);
    case Token_Kind::Keyword_Join: parser_advance(parser); return {{AST_Node_Statement_Command_Join{}}, true};
    case Token_Kind::Keyword_Wait: return parse_wait(parser);
    case Token_Kind::Keyword_Await: parser_advance(parser); return parse_await(parser, {});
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
    std::span<const Token> tokens = common_tokens(parser);
    while (parser_tokens_remain(parser)) {
        // A tale's own statements: nothing up the stack refers to a token.
        if (parser.depth == 0) parser_release_when_due(parser);
        if (!gather_statement(parser, tokens)) return {};
        if (parser_is_at(parser, Token_Kind::Curly_Right)) {
            parser_advance(parser);
            break;
        }
    }
    return {take_gathered_statements(parser, base), true};
}

std::int64_t parser_infix_precedence(Token_Kind kind) {
    return precedence_of(kind);
}
static_assert(parser_unary_operand_precedence == unary_operand_precedence);
