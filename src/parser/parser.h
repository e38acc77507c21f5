#pragma once

#include "lexer/lexer.h"
#include "lexer/report.h"
#include "main/arena.h"
#include "main/output.h"
#include "parser/ast.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <variant>

// ---- Errors and the parser record ----

// A token that cannot stand where it was found; recording one makes the status `Fatal`.
struct Parser_Unexpected_Token {
    Token token;
};

// What a missing-token error asks for: the kind `expected` alone, an expression (which no single
// kind names), or `expected` or a comma (after an argument).
enum class Parser_Wanted : std::int64_t {
    Kind = 0,
    Expression = 1,
    Kind_Or_Comma = 2,
};

// A required token was missing: `got` was found instead (the end token when the input had ended),
// right after `current`, the token consumed last. Parsing goes on.
struct Parser_Non_Expected_Token {
    Token_Kind expected = Token_Kind::Invalid;
    Token got;
    Token current;
    Parser_Wanted wanted = Parser_Wanted::Kind;
};

// What is wrong inside the text of a level-2 line or option (its braces and placeholders).
enum class Parser_Text_Problem : std::int64_t {
    Unclosed_Brace = 0,    // a '{' with no '}' after it in the text
    Lone_Brace = 1,        // a '}' that closes nothing and is not doubled
    Invalid_Character = 2, // a byte no token starts with, inside a placeholder
    Invalid_Number = 3,    // a number with more than one period, inside a placeholder
};

// A fault inside a line's or option's text; `token` stands at the offending byte (a number's first),
// with kind `Invalid`. `byte` is the invalid character, `length` the invalid number's. Parsing goes on.
struct Parser_Text_Error {
    Token token;
    Parser_Text_Problem problem = Parser_Text_Problem::Unclosed_Brace;
    std::uint8_t byte = 0;
    std::int64_t length = 0;
    const char* number = nullptr; // the invalid number's text, not NUL-terminated
};

using Parser_Error =
    std::variant<std::monostate, Parser_Unexpected_Token, Parser_Non_Expected_Token, Parser_Text_Error>;
static_assert(variant_index_of<Parser_Error, Parser_Unexpected_Token>() == 1);
static_assert(variant_index_of<Parser_Error, Parser_Non_Expected_Token>() == 2);
static_assert(variant_index_of<Parser_Error, Parser_Text_Error>() == 3);

// The kind of the error recorded last; never back to `Ok` once an error is recorded.
enum class Parser_Status : std::int64_t {
    Ok = 0,
    Recoverable = 1,
    Fatal = 2,
};

// The deepest level a node may sit at, counting a declaration as level 0 and each operand, each
// expression of a statement and each statement of a block one level below its parent. The parser,
// the printer and the evaluator recurse over the tree; this keeps them within a 1 MiB stack.
inline constexpr std::int64_t parser_maximum_depth = 256;

// Where nodes come from: the scratch arena unless `allocate` is set; a source that runs dry returns null.
struct Parser_Node_Memory {
    void* (*allocate)(void* state, std::size_t size, std::size_t alignment) = nullptr;
    void* state = nullptr;
};

// Every parsing procedure returns its node with a success flag; on failure the node is dropped and
// the caller fails in turn, up to the declaration loop.
template <typename Node> struct Parsed {
    Node node{};
    bool ok = false;
};

// The level-2 additions of one line or option, by where its text starts in the script (`line`).
struct Parser_Text_Extras_Entry {
    const char* line = nullptr;
    const AST_Node_Text_Extras* extras = nullptr;
};

// What only the script decides of its globals, built by the first interpreter made from the parser
// and read by every later one (src/interpreter).
struct Script_Globals;

struct Parser {
    const Lexer* lexer = nullptr;
    // Stands for every token past the end of the list: kind `Invalid`, no value, at the end of the
    // text (see `parser_end_token`).
    Token end_token{};
    std::int64_t cursor = 0; // index of the current token; only grows
    // A large script's tokens, once passed over, hold the tree: the tree takes their memory from
    // `reuse_cursor` up to `reuse_end`, which moves on at `release_at` (see `parser_release_passed_tokens`);
    // what lies too far ahead of the tree goes back to the system, up to `released_to` (an offset in the
    // token array). Null where the tokens stay as they are.
    std::int64_t release_at = 0;
    char* reuse_cursor = nullptr;
    char* reuse_end = nullptr;
    std::size_t released_to = 0;
    Parser_Status status = Parser_Status::Ok;
    Arena_Array<AST_Node_Declaration> declarations;
    Arena_Array<Parser_Error> errors;

    // The working state of the parse.
    Parser_Node_Memory node_memory;
    std::int64_t depth = 0;         // level of the node being parsed
    bool allocation_failed = false; // a node could not be allocated: parsing stops
    // Nodes are cut from blocks of the arena, so most nodes cost a pointer bump.
    char* node_cursor = nullptr;
    char* node_end = nullptr;
    // Memory the lexer left unused (`lexer_take_spares`), each span what is left of it, taken in order
    // before the arena where the passed tokens have no room: fresh blocks of the arena would each cost
    // page faults of their own.
    Lexer_Spares spares{};

    // A sequence is gathered on top of its stack while it is parsed and copied to the arena at its
    // exact size when it ends; a nested sequence gathers above the one holding it. Reserving for each
    // sequence would leave most of every reservation unused in the arena. Each declaration starts
    // with the stacks empty, so a failed parse leaves nothing behind.
    // The common statements are built straight in their place on the stack (see `gather_statement`).
    Arena_Array<AST_Node_Statement_Tale> gathered_statements;
    Arena_Array<AST_Node_Statement_Tale_Dialogue_Option> gathered_options;
    Arena_Array<AST_Node_Expression> gathered_arguments;
    Arena_Array<AST_Node_Actor_Assignment_List_Value> gathered_items;
    Arena_Array<AST_Node_Assignment_Member_Variable> gathered_members;
    Arena_Array<const char*> gathered_names;

    // Level 2: the extras of every line and option that has any, sorted by text address once parsed
    // (see `parser_text_extras`); the name cache the placeholders' scans share, made at the first.
    Arena_Array<Parser_Text_Extras_Entry> text_extras;
    Lexer_Fragment_Names* fragment_names = nullptr;

    // The number literal last made in each slot, by its value, for the next of that value to share.
    std::array<const AST_Node_Literal_Expression*, 64> number_literals{};

    // Set once, by the first interpreter created from the parser; in the arena with the tree.
    mutable const Script_Globals* globals = nullptr;
};

// The language level of the script parsed: 1, or 2 for a script that opted in.
[[nodiscard]] inline std::int64_t parser_level(const Parser& parser) {
    return parser.lexer->level;
}

// The level-2 additions of the line or option whose text is `line`; null when it has none (always at
// level 1).
[[nodiscard]] const AST_Node_Text_Extras* parser_text_extras(const Parser& parser, Script_Text line);

// A NUL-terminated copy of a line's or option's text as written (see `lexer_text_copy`).
[[nodiscard]] inline const char* parser_text_copy(const Parser& parser, Script_Text line) {
    return lexer_text_copy(*parser.lexer, line);
}

// Copies what was gathered on `stack` above `base` into the arena and takes it off the stack. A list
// written empty (`{}`, `()`) does not come here: the grammar returns it as `{nullptr, 0}`, so empty
// lists share that address and cannot be told apart by it. Only a list the input ended in before its
// first item gets a byte of its own here.
template <typename T>
[[nodiscard]] std::span<const T> parser_take_gathered(Arena_Array<T>& stack, std::int64_t base) {
    std::int64_t count = stack.count - base;
    stack.count = base;
    if (count <= 0) return {static_cast<const T*>(context_scratch().allocate(1, alignof(T))), 0};
    void* memory = context_scratch().allocate(static_cast<std::size_t>(count) * sizeof(T), alignof(T));
    std::memcpy(memory, stack.data + base, static_cast<std::size_t>(count) * sizeof(T));
    return {static_cast<const T*>(memory), static_cast<std::size_t>(count)};
}

// ---- Cursor ----

// Stands for the token before the first: kind `Invalid`, no value, position (0, 0).
inline constexpr Token parser_empty_token{};

// The empty token placed at the end of the text: on its last line that is not empty (line 1 for a
// text without one), at the column after that line's last byte. An error at the end of the input
// names the place where more was needed.
[[nodiscard]] Token parser_end_token(const Lexer& lexer);

// The token at `cursor + offset`; the end token past the list, the empty token before it. Inline:
// every grammar rule peeks several times per token.
[[nodiscard]] inline const Token& parser_peek(const Parser& parser, std::int64_t offset = 0) {
    std::int64_t index = parser.cursor + offset;
    std::span<const Token> tokens = parser.lexer->tokens;
    // One comparison for both ends: a negative index reads as a large unsigned one.
    if (static_cast<std::uint64_t>(index) >= tokens.size()) [[unlikely]]
        return index < 0 ? parser_empty_token : parser.end_token;
    return tokens[static_cast<std::size_t>(index)];
}
// Moves `count` tokens on and returns the last one passed over (the end token past the end).
inline const Token& parser_advance(Parser& parser, std::int64_t count = 1) {
    parser.cursor += count;
    return parser_peek(parser, -1);
}

// A large script's tokens are released as the parse passes them, between declarations and between
// the statements of a tale (never inside a statement, which may refer to its tokens): the tree grows
// into the memory they held, and what it does not soon need goes back to the system.
void parser_release_passed_tokens(Parser& parser);

// Memory for the tree, a block of nodes or a sequence: from the tokens passed over where there is room,
// then from the lexer's spares, otherwise from the arena.
[[nodiscard]] void* parser_tree_memory(Parser& parser, std::size_t size, std::size_t alignment);

// `parser_take_gathered` for the long lists of a large script, in memory from `parser_tree_memory`.
template <typename T>
[[nodiscard]] std::span<const T> parser_take_gathered(Parser& parser, Arena_Array<T>& stack,
                                                      std::int64_t base) {
    std::int64_t count = stack.count - base;
    if (count <= 0) return parser_take_gathered(stack, base);
    stack.count = base;
    void* memory = parser_tree_memory(parser, static_cast<std::size_t>(count) * sizeof(T), alignof(T));
    std::memcpy(memory, stack.data + base, static_cast<std::size_t>(count) * sizeof(T));
    return {static_cast<const T*>(memory), static_cast<std::size_t>(count)};
}
inline void parser_release_when_due(Parser& parser) {
    if (parser.cursor >= parser.release_at) [[unlikely]]
        parser_release_passed_tokens(parser);
}

// While a token before the end token is left: the loop condition of every list the grammar gathers.
[[nodiscard]] inline bool parser_tokens_remain(const Parser& parser) {
    return parser.cursor - 1 < static_cast<std::int64_t>(parser.lexer->tokens.size());
}

[[nodiscard]] inline bool parser_is_at(const Parser& parser, Token_Kind kind) {
    return parser_peek(parser).essence.kind == kind;
}
[[nodiscard]] inline bool parser_is_at_offset(const Parser& parser, std::int64_t offset, Token_Kind kind) {
    return parser_peek(parser, offset).essence.kind == kind;
}

// The text a token carries; null for a token without one.
[[nodiscard]] inline const char* parser_token_text(const Token& token) {
    const auto* text = std::get_if<const char*>(&token.essence.value);
    return text != nullptr ? *text : nullptr;
}

// The text of a tag, or a NUL-terminated copy of a string literal's; "" for a token without one.
[[nodiscard]] inline const char* parser_copied_text(const Parser& parser, const Token& token) {
    if (const auto* literal = std::get_if<Script_Text>(&token.essence.value))
        return lexer_text_copy(*parser.lexer, *literal);
    const char* text = parser_token_text(token);
    return text != nullptr ? text : "";
}

// The text of a line or an option: where its string literal's text starts in the script, which every
// string literal's token carries.
[[nodiscard]] inline Script_Text parser_line_text(const Token& token) {
    const auto* literal = std::get_if<Script_Text>(&token.essence.value);
    return literal != nullptr ? *literal : Script_Text{};
}

struct Parser_Expectation {
    Token token;
    bool ok = false;
};
// Consumes the current token when it is of `kind`; otherwise records a missing `kind` and stays put.
[[nodiscard]] Parser_Expectation parser_expect(Parser& parser, Token_Kind kind);

// Appends `error`; the status follows the kind of the error recorded last.
void parser_error(Parser& parser, const Parser_Error& error);
// Records that the token just consumed could not stand there: `wanted` (with `expected`) was needed
// after the token before it. Parsing goes on as after a missing token.
void parser_expected_before_consumed(Parser& parser, Token_Kind expected, Parser_Wanted wanted);
void parser_push(Parser& parser, const AST_Node_Declaration& declaration);

// The record names the failure line shows.
template <typename Node> inline constexpr const char* ast_node_name = "AST_Node";
template <>
inline constexpr const char* ast_node_name<AST_Node_Unary_Expression> = "AST_Node_Unary_Expression";
template <>
inline constexpr const char* ast_node_name<AST_Node_Binary_Expression> = "AST_Node_Binary_Expression";
template <>
inline constexpr const char* ast_node_name<AST_Node_Function_Call_Expression> =
    "AST_Node_Function_Call_Expression";
template <>
inline constexpr const char* ast_node_name<AST_Node_Parenthesis_Expression> =
    "AST_Node_Parenthesis_Expression";
template <>
inline constexpr const char* ast_node_name<AST_Node_Literal_Expression> = "AST_Node_Literal_Expression";
template <> inline constexpr const char* ast_node_name<AST_Node_Statement_Tale> = "AST_Node_Statement_Tale";
template <>
inline constexpr const char* ast_node_name<AST_Node_Statement_Tale_Action> = "AST_Node_Statement_Tale_Action";

// Memory for one node from a fresh block (or from the parser's own source when it has one); on
// failure prints "FATAL ERROR: Could not allocate new node '<name>'", marks the
// parser so that it stops, and returns null.
[[nodiscard]] void* parser_allocate(Parser& parser, std::size_t size, std::size_t alignment,
                                    const char* name);

// One zero-initialised node, or null (see `parser_allocate`).
template <typename Node> [[nodiscard]] Node* allocate_node(Parser& parser) {
    static_assert(std::is_trivially_destructible_v<Node>, "nodes are never destroyed");
    static_assert(alignof(Node) <= alignof(std::max_align_t));
    auto at =
        (reinterpret_cast<std::uintptr_t>(parser.node_cursor) + alignof(Node) - 1) & ~(alignof(Node) - 1);
    void* memory = nullptr;
    if (parser.node_cursor != nullptr &&
        at + sizeof(Node) <= reinterpret_cast<std::uintptr_t>(parser.node_end)) {
        parser.node_cursor = reinterpret_cast<char*>(at + sizeof(Node));
        memory = reinterpret_cast<void*>(at);
    } else {
        memory = parser_allocate(parser, sizeof(Node), alignof(Node), ast_node_name<Node>);
    }
    return memory != nullptr ? new (memory) Node{} : nullptr;
}

// ---- Grammar ----

// An expression with its height: 1 for a leaf, one more than its highest operand otherwise.
struct Parsed_Expression {
    AST_Node_Expression expression;
    std::int64_t height = 0;
    bool ok = false;
};

[[nodiscard]] Parsed_Expression parser_parse_expression(Parser& parser, std::int64_t min_precedence);

struct Parsed_Arguments {
    std::span<const AST_Node_Expression> arguments;
    std::int64_t height = 0; // of the highest argument
    bool ok = false;
};
// Entered after a `(`; consumes the closing `)`.
[[nodiscard]] Parsed_Arguments parser_parse_function_arguments(Parser& parser);
// Entered after a `{`; consumes the closing `}`.
[[nodiscard]] Parsed<std::span<const AST_Node_Statement_Tale>> parser_parse_tale_statements(Parser& parser);

// Parses declarations until the tokens run out or an error stops the parse.
void parser_parse_declarations(Parser& parser);

// Reads the options and parses the whole token list; null when the options cannot be read (the
// reason is printed) or the record cannot be allocated.
[[nodiscard]] Parser* parser_create(const Lexer& lexer, const char* options_text);

// The binding power of an infix token as the expression grammar climbs it, 0 for every token that
// continues no expression; and the power a unary operator's operand is parsed at. For whatever reads
// the tokens again the way the parser did.
[[nodiscard]] std::int64_t parser_infix_precedence(Token_Kind kind);
inline constexpr std::int64_t parser_unary_operand_precedence = 49;

// `=`, `+=`, `-=`, `*=` and `/=`: the operators of an assignment.
[[nodiscard]] inline bool parser_is_assignment_operator(Token_Kind kind) {
    switch (kind) {
    case Token_Kind::Equal:
    case Token_Kind::Plus_Equal:
    case Token_Kind::Minus_Equal:
    case Token_Kind::Star_Equal:
    case Token_Kind::Slash_Equal: return true;
    default: return false;
    }
}

// The name a declaration introduces; null for a top-level assignment, which introduces none. The
// interpreter refuses a name already taken; the writers' tools give a name to its first declaration.
[[nodiscard]] const char* parser_declared_name(const AST_Node_Declaration& declaration);

// The wording of syntax errors, shared by the coloured reports and the diagnostic records.
// A kind as reports name it: "an identifier", "the jump keyword", "'='" (its text in yellow when coloured).
void parser_describe_kind(Text_Builder& builder, Token_Kind kind, Message_Style style);
// What a missing-token error asked for: its kind, "an expression", or "',' or ')'".
void parser_describe_expected(Text_Builder& builder, const Parser_Non_Expected_Token& error,
                              Message_Style style);
// "Expected <what the error asked for>, got <what was found>"
void parser_message_expected(Text_Builder& builder, const Parser_Non_Expected_Token& error,
                             Message_Style style);
// "Unexpected token."
void parser_message_unexpected(Text_Builder& builder);

// "Unclosed '{' in the text (write '{{' for a brace)", "Unmatched '}' in the text (write '}}' for a
// brace)", or the lexical message for a fault inside a placeholder.
void parser_message_text(Text_Builder& builder, const Parser_Text_Error& error, Message_Style style);

// Prints the syntax errors as reports; true when there are none.
bool parser_report_errors(const Parser& parser);

// Prints the tree as indented, source-like text under a banner.
void parser_print(const Parser& parser);

// Appends one assignment as the printer writes it: the indent of `depth`, left, " ", the operator,
// " ", right, a line end. The interpreter's "Doing: " trace line uses it too.
void parser_print_assignment(Text_Builder& builder, const AST_Node_Assignment_Variable& assignment,
                             std::int64_t depth);
// [<target> = ]await <name>(<arguments>) and a newline, as a tale's listing shows it unindented.
void parser_print_await(Text_Builder& builder, const AST_Node_Statement_Await& await);
