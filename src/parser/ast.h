#pragma once

#include "lexer/token.h"
#include "main/variant_index.h"

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

// The syntax tree. Every node lives in the scratch arena and is read-only once the parser is made;
// texts are the lexer's token texts or the script's own bytes, never copied; a sequence is a {pointer, count}
// view into the arena. In every union, variant 0 means no value and the others are numbered from 1 as
// declared.

// ---- Expressions ----

struct AST_Node_Unary_Expression;
struct AST_Node_Binary_Expression;
struct AST_Node_Function_Call_Expression;
struct AST_Node_Parenthesis_Expression;

enum class Unary_Expression_Type : std::int64_t {
    Logical_Negation = 0, // !
    Negation = 1,         // -
    Positive = 2,         // +
    Not = 3,              // not (level 2): the same as `!`, printed as written
};

struct AST_Node_Identifier_Expression {
    const char* identifier = nullptr;
};

// Variant 1 a text, variant 2 a number, as the token carried them: the empty string literal has none.
using AST_Node_Literal_Value = std::variant<std::monostate, const char*, double>;

struct AST_Node_Literal_Expression {
    AST_Node_Literal_Value value;
};

// Variants 1 to 4 and 6 refer to nodes of their own and are never null; 5 is held inline. A literal is
// a node of its own so that an expression takes 16 bytes: held inline, its value (itself a text or a
// number with a tag) would make every expression of the tree 24. Number literals of one value may
// share their node.
// No value marks an absent optional expression (a dialogue line without `if`, an action without `for`).
struct AST_Node_Expression {
    std::variant<std::monostate, const AST_Node_Unary_Expression*, const AST_Node_Binary_Expression*,
                 const AST_Node_Function_Call_Expression*, const AST_Node_Parenthesis_Expression*,
                 AST_Node_Identifier_Expression, const AST_Node_Literal_Expression*>
        node;
};
static_assert(sizeof(AST_Node_Expression) <= 2 * sizeof(void*), "a pointer or a text, and the tag");

struct AST_Node_Unary_Expression {
    Unary_Expression_Type operator_ = Unary_Expression_Type::Logical_Negation;
    AST_Node_Expression expression;
};

// `operation` is the operator's token kind; `Period` is member access. Level 2 adds `Percent` (the
// remainder), `Keyword_And` and `Keyword_Or`.
struct AST_Node_Binary_Expression {
    Token_Kind operation = Token_Kind::Invalid;
    AST_Node_Expression left;
    AST_Node_Expression right;
};

struct AST_Node_Function_Call_Expression {
    const char* identifier = nullptr;
    std::span<const AST_Node_Expression> arguments;
};

struct AST_Node_Parenthesis_Expression {
    AST_Node_Expression expression;
};

// ---- Tale statements ----

struct AST_Node_Statement_Tale;

// `target operation value`, at the top level and inside tales; `operation` is `Equal` or a compound kind.
struct AST_Node_Assignment_Variable {
    Token_Kind operation = Token_Kind::Invalid;
    AST_Node_Expression left;
    AST_Node_Expression right;
};

struct AST_Node_Assignment_Member_Variable {
    const char* identifier = nullptr;
    AST_Node_Expression expression;
};

// An item of the braces after an actor's name: `field = expression` (1) or a bare expression (2).
using AST_Node_Actor_Assignment_List_Value =
    std::variant<std::monostate, AST_Node_Assignment_Member_Variable, AST_Node_Expression>;

struct AST_Node_Actor {
    const char* identifier = nullptr;
    std::span<const AST_Node_Actor_Assignment_List_Value> assignment_list;
};

// `line` is the text as written, placeholders, doubled braces and all, where the script holds it: line
// ids and the string table read it, and a host is given its copy (`lexer_text_copy`). What level 2 adds
// to a line or an option (its pieces, tags, `once`) is an `AST_Node_Text_Extras` the parser keeps
// beside the tree, found by this text (`parser_text_extras`).
struct AST_Node_Statement_Tale_Dialogue_Option {
    Script_Text line;
    std::span<const AST_Node_Statement_Tale> statements;
    AST_Node_Expression condition;
};

struct AST_Node_Statement_Tale_Dialogue {
    AST_Node_Actor actor;
    Script_Text line;
    std::span<const AST_Node_Statement_Tale_Dialogue_Option> options;
    AST_Node_Expression condition;
};

struct AST_Node_Statement_Function_Call {
    const char* identifier = nullptr;
    std::span<const AST_Node_Expression> arguments;
};

// No syntax fills `tag`: the parser leaves it absent.
struct AST_Node_Async {
    const char* tag = nullptr;
};

struct AST_Node_Statement_Tale_Action {
    AST_Node_Actor actor;
    AST_Node_Statement_Function_Call function;
    AST_Node_Expression duration;
    std::optional<AST_Node_Async> async;
};

// What follows a block `if` (level 2): nothing; `else { ... }`, its statements in `else_statements`;
// or `else if ...`, `else_statements` holding exactly that one `AST_Node_Statement_If`, so a chain
// nests one `if` in the `else` of the one before.
enum class AST_Else_Kind : std::uint8_t {
    None = 0,
    Block = 1,
    If = 2,
};

struct AST_Node_Statement_If {
    AST_Node_Expression condition;
    std::span<const AST_Node_Statement_Tale> statements;
    std::span<const AST_Node_Statement_Tale> else_statements;
    AST_Else_Kind else_kind = AST_Else_Kind::None;
};

// `statement` is never null.
struct AST_Node_Statement_If_Then {
    AST_Node_Expression condition;
    const AST_Node_Statement_Tale* statement = nullptr;
};

struct AST_Node_Statement_Command_Jump {
    const char* label = nullptr;
};

// No syntax fills `tag`: the parser leaves it absent.
struct AST_Node_Statement_Command_Join {
    const char* tag = nullptr;
};

struct AST_Node_Statement_Command_Wait {
    AST_Node_Expression duration;
};

// `await f(args)` (level 2), `target` absent, or `target = await f(args)`: the call is queued as any
// call is and the tale waits for the host's answer, which the target receives. `call` is never null.
struct AST_Node_Statement_Await {
    AST_Node_Expression target;
    const AST_Node_Function_Call_Expression* call = nullptr;
};

// Variant 1 is the call of an expression statement; it is null when the expression was not a call.
// An action, the largest statement and a rare one in dialogue, is a node of its own (never null), so
// every other statement takes the room of a dialogue line.
struct AST_Node_Statement_Tale {
    std::variant<std::monostate, const AST_Node_Function_Call_Expression*, AST_Node_Assignment_Variable,
                 AST_Node_Statement_Tale_Dialogue, const AST_Node_Statement_Tale_Action*,
                 AST_Node_Statement_If, AST_Node_Statement_If_Then, AST_Node_Statement_Command_Jump,
                 AST_Node_Statement_Command_Join, AST_Node_Statement_Command_Wait, AST_Node_Statement_Await>
        node;
};

// ---- Level 2: what a line or an option adds ----

// A piece of a line's or an option's text: bytes as they show (`text`, a doubled brace already made
// one) when `value` is absent, otherwise a placeholder's expression.
struct AST_Node_Text_Part {
    const char* text = nullptr;
    AST_Node_Expression value;
};

// `parts` is empty when the text shows as written (no placeholder, no doubled brace). `tags` are the
// tags' texts without '#', in order; `tags_text` the same joined by one space ("" when none). `once`
// marks an option written `-> once`.
struct AST_Node_Text_Extras {
    std::span<const AST_Node_Text_Part> parts;
    std::span<const char* const> tags;
    const char* tags_text = "";
    bool once = false;
};

// ---- Declarations ----

struct AST_Node_Declaration_Variable {
    const char* identifier = nullptr;
    AST_Node_Expression expression;
};

struct AST_Node_Assignment_Enum {
    const char* identifier = nullptr;
    std::span<const char* const> fields;
};

// A function the host supplies: a name and one type name per parameter, no body.
struct AST_Node_Assignment_Function {
    const char* identifier = nullptr;
    std::span<const char* const> parameter_types;
};

struct AST_Node_Assignment_Actor {
    const char* identifier = nullptr;
    std::span<const AST_Node_Assignment_Member_Variable> members;
};

struct AST_Node_Assignment_Tale {
    const char* identifier = nullptr;
    std::span<const AST_Node_Statement_Tale> statements;
};

using AST_Node_Declaration =
    std::variant<std::monostate, AST_Node_Declaration_Variable, AST_Node_Assignment_Enum,
                 AST_Node_Assignment_Function, AST_Node_Assignment_Variable, AST_Node_Assignment_Actor,
                 AST_Node_Assignment_Tale>;

// The numbers the interpreter and the host rely on.
using AST_Node_Expression_Variant = decltype(AST_Node_Expression::node);
static_assert(variant_index_of<AST_Node_Expression_Variant, const AST_Node_Unary_Expression*>() == 1);
static_assert(variant_index_of<AST_Node_Expression_Variant, const AST_Node_Function_Call_Expression*>() == 3);
static_assert(variant_index_of<AST_Node_Expression_Variant, const AST_Node_Literal_Expression*>() == 6);
using AST_Node_Statement_Tale_Variant = decltype(AST_Node_Statement_Tale::node);
static_assert(variant_index_of<AST_Node_Statement_Tale_Variant, const AST_Node_Function_Call_Expression*>() ==
              1);
static_assert(variant_index_of<AST_Node_Statement_Tale_Variant, AST_Node_Statement_Tale_Dialogue>() == 3);
static_assert(variant_index_of<AST_Node_Statement_Tale_Variant, AST_Node_Statement_Command_Wait>() == 9);
static_assert(variant_index_of<AST_Node_Statement_Tale_Variant, AST_Node_Statement_Await>() == 10);

// The action a statement holds; null for every other statement.
[[nodiscard]] inline const AST_Node_Statement_Tale_Action*
ast_statement_action(const AST_Node_Statement_Tale_Variant& node) {
    const AST_Node_Statement_Tale_Action* const* action =
        std::get_if<const AST_Node_Statement_Tale_Action*>(&node);
    return action != nullptr ? *action : nullptr;
}
static_assert(variant_index_of<AST_Node_Actor_Assignment_List_Value, AST_Node_Expression>() == 2);
static_assert(variant_index_of<AST_Node_Declaration, AST_Node_Declaration_Variable>() == 1);
static_assert(variant_index_of<AST_Node_Declaration, AST_Node_Assignment_Tale>() == 6);
static_assert(variant_index_of<AST_Node_Literal_Value, double>() == 2);

// Nothing in the arena is ever destroyed.
static_assert(std::is_trivially_destructible_v<AST_Node_Statement_Tale>);
static_assert(std::is_trivially_destructible_v<AST_Node_Declaration>);
static_assert(std::is_trivially_destructible_v<AST_Node_Text_Extras>);
// The `else` fits in the room a dialogue line takes: a statement is no larger for it.
static_assert(sizeof(AST_Node_Statement_If) <= sizeof(AST_Node_Statement_Tale_Dialogue));
