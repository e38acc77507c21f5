#include "parser/parser.h"

#include "main/handle.h"
#include "main/options.h"
#include "main/output.h"
#include "main/platform.h"
#include "vorlane.h"

#include <algorithm>

namespace {

constexpr std::int64_t initial_declarations = 512;
constexpr std::int64_t initial_errors = 8;

[[nodiscard]] std::int64_t token_count(const Parser& parser) {
    return static_cast<std::int64_t>(parser.lexer->tokens.size());
}

// The text of a name token; every identifier and keyword carries one.
[[nodiscard]] const char* token_text(const Token& token) {
    const auto* text = std::get_if<const char*>(&token.essence.value);
    return text != nullptr ? *text : "";
}

// declaration_variable -> 'var' identifier '=' expression
Parsed<AST_Node_Declaration> parse_variable(Parser& parser) {
    parser_advance(parser);
    auto [name, named] = parser_expect(parser, Token_Kind::Identifier);
    if (!named) return {};
    if (!parser_expect(parser, Token_Kind::Equal).ok) return {};
    Parsed_Expression value = parser_parse_expression(parser, 0);
    if (!value.ok) return {};
    return {AST_Node_Declaration_Variable{token_text(name), value.expression}, true};
}

// enum_body -> '}' | identifier (',' identifier)* '}'
// A member followed by anything but ',' or '}' is recorded as unexpected and the body goes on after it.
Parsed<std::span<const char* const>> parse_enum_body(Parser& parser) {
    if (parser_is_at(parser, Token_Kind::Curly_Right)) {
        parser_advance(parser);
        return {{}, true};
    }
    std::int64_t base = parser.gathered_names.count;
    while (parser_tokens_remain(parser)) {
        auto [field, named] = parser_expect(parser, Token_Kind::Identifier);
        if (!named) return {};
        arena_array_push(parser.gathered_names, token_text(field));
        const Token& separator = parser_advance(parser);
        if (separator.essence.kind == Token_Kind::Comma) continue;
        if (separator.essence.kind == Token_Kind::Curly_Right) break;
        parser_error(parser, Parser_Unexpected_Token{separator});
    }
    return {parser_take_gathered(parser.gathered_names, base), true};
}

// assignment_enum -> 'enum' identifier '{' enum_body
Parsed<AST_Node_Declaration> parse_enum(Parser& parser) {
    parser_advance(parser);
    auto [name, named] = parser_expect(parser, Token_Kind::Identifier);
    if (!named) return {};
    if (!parser_expect(parser, Token_Kind::Curly_Left).ok) return {};
    auto [fields, ok] = parse_enum_body(parser);
    if (!ok) return {};
    return {AST_Node_Assignment_Enum{token_text(name), fields}, true};
}

// function_parameter_types -> ')' | identifier (',' identifier)* ')'
Parsed<std::span<const char* const>> parser_parse_function_parameter_types(Parser& parser) {
    if (parser_is_at(parser, Token_Kind::Parentheses_Right)) {
        parser_advance(parser);
        return {{}, true};
    }
    std::int64_t base = parser.gathered_names.count;
    while (true) {
        auto [type, named] = parser_expect(parser, Token_Kind::Identifier);
        if (!named) return {};
        arena_array_push(parser.gathered_names, token_text(type));
        if (parser_is_at(parser, Token_Kind::Parentheses_Right)) {
            parser_advance(parser);
            return {parser_take_gathered(parser.gathered_names, base), true};
        }
        if (!parser_expect(parser, Token_Kind::Comma).ok) return {};
    }
}

// assignment_function -> 'function' identifier '(' function_parameter_types
Parsed<AST_Node_Declaration> parse_function(Parser& parser) {
    parser_advance(parser);
    auto [name, named] = parser_expect(parser, Token_Kind::Identifier);
    if (!named) return {};
    if (!parser_expect(parser, Token_Kind::Parentheses_Left).ok) return {};
    auto [types, ok] = parser_parse_function_parameter_types(parser);
    if (!ok) return {};
    return {AST_Node_Assignment_Function{token_text(name), types}, true};
}

// assignment_variable -> expression ('=' | '+=' | '-=' | '*=' | '/=') expression
// The token after the target is taken whatever it is, so a call alone is an unexpected token.
Parsed<AST_Node_Declaration> parse_assignment(Parser& parser) {
    Parsed_Expression target = parser_parse_expression(parser, 0);
    if (!target.ok) return {};
    const Token& operation = parser_advance(parser);
    if (!parser_is_assignment_operator(operation.essence.kind)) {
        parser_error(parser, Parser_Unexpected_Token{operation});
        return {};
    }
    Parsed_Expression value = parser_parse_expression(parser, 0);
    if (!value.ok) return {};
    return {AST_Node_Assignment_Variable{operation.essence.kind, target.expression, value.expression}, true};
}

// actor_members -> '}' | (identifier '=' expression [','])+ '}'
// Commas between members are optional; one trailing comma is accepted.
Parsed<std::span<const AST_Node_Assignment_Member_Variable>> parser_parse_actor_members(Parser& parser) {
    if (parser_is_at(parser, Token_Kind::Curly_Right)) {
        parser_advance(parser);
        return {{}, true};
    }
    std::int64_t base = parser.gathered_members.count;
    while (parser_tokens_remain(parser)) {
        auto [field, named] = parser_expect(parser, Token_Kind::Identifier);
        if (!named) return {};
        if (!parser_expect(parser, Token_Kind::Equal).ok) return {};
        Parsed_Expression value = parser_parse_expression(parser, 0);
        if (!value.ok) return {};
        arena_array_push(parser.gathered_members,
                         AST_Node_Assignment_Member_Variable{token_text(field), value.expression});
        if (parser_is_at(parser, Token_Kind::Comma)) {
            parser_advance(parser);
            if (parser_is_at(parser, Token_Kind::Curly_Right)) {
                parser_advance(parser);
                break;
            }
        } else if (parser_is_at(parser, Token_Kind::Curly_Right)) {
            parser_advance(parser);
            break;
        }
    }
    return {parser_take_gathered(parser.gathered_members, base), true};
}

// assignment_actor -> 'actor' identifier '{' actor_members
Parsed<AST_Node_Declaration> parse_actor(Parser& parser) {
    parser_advance(parser);
    auto [name, named] = parser_expect(parser, Token_Kind::Identifier);
    if (!named) return {};
    if (!parser_expect(parser, Token_Kind::Curly_Left).ok) return {};
    auto [members, ok] = parser_parse_actor_members(parser);
    if (!ok) return {};
    return {AST_Node_Assignment_Actor{token_text(name), members}, true};
}

// assignment_tale -> 'tale' identifier '{' tale_statements
Parsed<AST_Node_Declaration> parse_tale(Parser& parser) {
    parser_advance(parser);
    auto [name, named] = parser_expect(parser, Token_Kind::Identifier);
    if (!named) return {};
    if (!parser_expect(parser, Token_Kind::Curly_Left).ok) return {};
    auto [statements, ok] = parser_parse_tale_statements(parser);
    if (!ok) return {};
    return {AST_Node_Assignment_Tale{token_text(name), statements}, true};
}

// declaration -> declaration_variable | assignment_enum | assignment_function | assignment_variable
//              | assignment_actor | assignment_tale
Parsed<AST_Node_Declaration> parser_parse_declaration(Parser& parser) {
    const Token& first = parser_peek(parser);
    switch (first.essence.kind) {
    case Token_Kind::Keyword_Var: return parse_variable(parser);
    case Token_Kind::Keyword_Enum: return parse_enum(parser);
    case Token_Kind::Keyword_Function: return parse_function(parser);
    case Token_Kind::Identifier: return parse_assignment(parser);
    case Token_Kind::Keyword_Actor: return parse_actor(parser);
    case Token_Kind::Keyword_Tale: return parse_tale(parser);
    default: parser_error(parser, Parser_Unexpected_Token{first}); return {};
    }
}

} // namespace

Token parser_end_token(const Lexer& lexer) {
    // Just past the last byte of the last line that has any, or the first byte of an empty text.
    Token end{};
    end.offset = 0;
    std::span<const std::uint32_t> starts = arena_array_view(lexer.line_starts);
    std::int64_t line_end = lexer.index; // the text's length once scanned
    for (std::size_t line = starts.size(); line > 0; line -= 1) {
        std::int64_t start = starts[line - 1];
        if (line_end > start) {
            end.offset = line_end < static_cast<std::int64_t>(token_no_offset)
                             ? static_cast<std::uint32_t>(line_end)
                             : token_no_offset;
            break;
        }
        line_end = start - 1; // the newline before this line
    }
    return end;
}

Parser_Expectation parser_expect(Parser& parser, Token_Kind kind) {
    const Token& found = parser_peek(parser);
    if (found.essence.kind == kind) {
        parser_advance(parser);
        return {found, true};
    }
    parser_error(parser, Parser_Non_Expected_Token{kind, found, parser_peek(parser, -1)});
    return {found, false};
}

void parser_expected_before_consumed(Parser& parser, Token_Kind expected, Parser_Wanted wanted) {
    parser_error(parser, Parser_Non_Expected_Token{expected, parser_peek(parser, -1), parser_peek(parser, -2),
                                                   wanted});
}

void parser_error(Parser& parser, const Parser_Error& error) {
    arena_array_push(parser.errors, error);
    if (std::holds_alternative<Parser_Unexpected_Token>(error)) {
        parser.status = Parser_Status::Fatal;
    } else if (std::holds_alternative<Parser_Non_Expected_Token>(error) ||
               std::holds_alternative<Parser_Text_Error>(error)) {
        parser.status = Parser_Status::Recoverable;
    }
}

void parser_push(Parser& parser, const AST_Node_Declaration& declaration) {
    arena_array_push(parser.declarations, declaration);
}

namespace {

// `size` bytes of the tokens passed over, or null when they have not that much room left.
void* take_passed_tokens(Parser& parser, std::size_t size, std::size_t alignment) {
    if (parser.reuse_cursor == nullptr) return nullptr;
    auto at = (reinterpret_cast<std::uintptr_t>(parser.reuse_cursor) + alignment - 1) & ~(alignment - 1);
    if (at + size > reinterpret_cast<std::uintptr_t>(parser.reuse_end)) return nullptr;
    // From here on the tokens are the tree's: a reader has them scanned again.
    parser.lexer->tokens_released = true;
    parser.reuse_cursor = reinterpret_cast<char*>(at + size);
    return reinterpret_cast<void*>(at);
}

// `size` bytes of the first of the lexer's spares with that much room left, or null.
void* take_spare(Parser& parser, std::size_t size, std::size_t alignment) {
    for (std::span<char>& spare : parser.spares) {
        if (spare.empty()) continue;
        auto begin = reinterpret_cast<std::uintptr_t>(spare.data());
        auto end = begin + spare.size();
        auto at = (begin + alignment - 1) & ~(alignment - 1);
        if (at > end || end - at < size) continue;
        spare = {reinterpret_cast<char*>(at + size), static_cast<std::size_t>(end - at - size)};
        return reinterpret_cast<void*>(at);
    }
    return nullptr;
}

// What the tree left of each spare in the large page it reached goes back: resident, and of no use
// once the parse is over. The pages past it were never touched.
void release_unused_spares(Parser& parser) {
    constexpr std::uintptr_t unit = platform_discard_unit;
    for (std::span<char>& spare : parser.spares) {
        if (spare.empty()) continue;
        auto begin = reinterpret_cast<std::uintptr_t>(spare.data());
        auto page_end = reinterpret_cast<std::uintptr_t>(platform_large_page_end(spare.data()));
        std::uintptr_t first = (begin + unit - 1) / unit * unit;
        std::uintptr_t last = std::min(page_end, begin + spare.size()) / unit * unit;
        if (last > first) (void)platform_discard(reinterpret_cast<void*>(first), last - first);
    }
}

} // namespace

void* parser_tree_memory(Parser& parser, std::size_t size, std::size_t alignment) {
    void* memory =
        parser.node_memory.allocate == nullptr ? take_passed_tokens(parser, size, alignment) : nullptr;
    if (memory == nullptr) memory = take_spare(parser, size, alignment);
    return memory != nullptr ? memory : context_scratch().allocate(size, alignment);
}

void* parser_allocate(Parser& parser, std::size_t size, std::size_t alignment, const char* name) {
    const Parser_Node_Memory& memory = parser.node_memory;
    void* node = nullptr;
    if (memory.allocate != nullptr) {
        node = memory.allocate(memory.state, size, alignment);
    } else {
        // No script needs more node memory than 64 bytes a token: a small script takes a small block.
        constexpr std::size_t node_block_size = 64 * 1024;
        std::size_t tokens = parser.lexer != nullptr ? parser.lexer->tokens.size() : 0;
        std::size_t block = std::max(
            size, parser.node_cursor == nullptr ? std::min(node_block_size, 64 * tokens) : node_block_size);
        node = parser_tree_memory(parser, block, alignof(std::max_align_t));
        parser.node_cursor = static_cast<char*>(node) + size;
        parser.node_end = static_cast<char*>(node) + block;
    }
    if (node == nullptr) {
        output_print("FATAL ERROR: Could not allocate new node '%s'\n", name);
        parser.allocation_failed = true;
    }
    return node;
}

// There is no resynchronisation: after a missing token the next declaration starts at the token found
// instead; once any error is recorded no declaration is stored, though later errors are still found.
void parser_parse_declarations(Parser& parser) {
    while (parser.cursor < token_count(parser)) {
        parser_release_when_due(parser);
        parser.depth = 0;
        parser.gathered_statements.count = 0;
        parser.gathered_options.count = 0;
        parser.gathered_arguments.count = 0;
        parser.gathered_items.count = 0;
        parser.gathered_members.count = 0;
        parser.gathered_names.count = 0;
        auto [declaration, ok] = parser_parse_declaration(parser);
        if (parser.allocation_failed) break;
        if (parser.status == Parser_Status::Ok) {
            // A silent failure leaves an entry with no value, which consumers skip.
            parser_push(parser, ok ? declaration : AST_Node_Declaration{});
        } else if (parser.status == Parser_Status::Fatal) {
            break;
        }
    }
}

void parser_release_passed_tokens(Parser& parser) {
    // The tokens just before the cursor stay: an error names the two before it.
    constexpr std::int64_t kept = 16;
    constexpr auto tokens_per_unit = static_cast<std::int64_t>(platform_discard_unit / sizeof(Token));
    // The tree's next few blocks stay resident; past them, the passed tokens go back to the system.
    constexpr std::size_t reserve = 4 * platform_discard_unit;
    constexpr std::uintptr_t large = platform_large_block;
    parser.release_at = parser.cursor + tokens_per_unit;
    if (parser.reuse_cursor == nullptr) return;
    const auto* base = reinterpret_cast<const char*>(parser.lexer->tokens.data());
    auto passed = static_cast<std::size_t>(std::max<std::int64_t>(parser.cursor - kept, 0)) * sizeof(Token);
    parser.reuse_end = const_cast<char*>(base) + passed;
    auto tree = static_cast<std::size_t>(parser.reuse_cursor - base);
    std::size_t from = std::max(parser.released_to, tree + reserve);
    if (passed <= from) return;
    // Where the tree, at the pace it has kept so far, will reach, only whole large pages go back:
    // given back in part, a large page is split, and the tree would fault the rest in again page by
    // small page. Past that, whole units go back as soon as they are passed.
    auto total = static_cast<double>(parser.lexer->tokens.size_bytes());
    auto reach =
        static_cast<std::size_t>(static_cast<double>(tree) / static_cast<double>(passed) * total) + reserve;
    auto start = reinterpret_cast<std::uintptr_t>(base);
    std::uintptr_t first = start + from;
    std::uintptr_t last = start + passed;
    if (from < reach) first = (first + large - 1) / large * large;
    if (passed <= reach) last = last / large * large;
    if (last > first) parser.released_to = lexer_release_tokens(*parser.lexer, first - start, last - start);
}

Parser* parser_create(const Lexer& lexer, const char* options_text) {
    Parser_Options options;
    if (!parser_options_read(options_text, options)) return nullptr;
    // A parser made before on this lexer may have released its tokens.
    (void)lexer_tokens(lexer);

    void* memory = context_scratch().allocate(sizeof(Parser), alignof(Parser));
    if (memory == nullptr) {
        output_write_error("Could not allocate parser.\n");
        return nullptr;
    }
    Parser* parser = new (memory) Parser{};
    parser->lexer = &lexer;
    parser->end_token = parser_end_token(lexer);
    arena_array_reserve(parser->errors, initial_errors);
    arena_array_reserve(parser->declarations, initial_declarations);
    parser->release_at = static_cast<std::int64_t>(platform_discard_unit / sizeof(Token));
    if (lexer_tokens_releasable(lexer)) {
        parser->reuse_cursor = reinterpret_cast<char*>(const_cast<Token*>(lexer.tokens.data()));
        parser->reuse_end = parser->reuse_cursor;
    }
    parser->spares = lexer_take_spares(lexer);
    parser_parse_declarations(*parser);
    std::sort(parser->text_extras.data, parser->text_extras.data + parser->text_extras.count,
              [](const Parser_Text_Extras_Entry& left, const Parser_Text_Extras_Entry& right) {
                  return std::less<const char*>()(left.line, right.line);
              });
    // The tree holds no token: what it did not take goes back, and whoever reads the tokens again has
    // them scanned again.
    if (parser->reuse_cursor != nullptr) {
        auto taken = static_cast<std::size_t>(parser->reuse_cursor -
                                              reinterpret_cast<const char*>(lexer.tokens.data()));
        (void)lexer_release_tokens(lexer, taken, lexer.tokens.size_bytes());
    }
    release_unused_spares(*parser);
    return parser;
}

const AST_Node_Text_Extras* parser_text_extras(const Parser& parser, Script_Text text) {
    std::span<const Parser_Text_Extras_Entry> entries = arena_array_view(parser.text_extras);
    if (entries.empty() || text.start == nullptr) return nullptr;
    const char* line = text.start;
    auto found = std::lower_bound(entries.begin(), entries.end(), line,
                                  [](const Parser_Text_Extras_Entry& entry, const char* start) {
                                      return std::less<const char*>()(entry.line, start);
                                  });
    return found != entries.end() && found->line == line ? found->extras : nullptr;
}

extern "C" VORLANE_API double parser_create_export(double lexer, const char* options) {
    library_context_enter();
    const Lexer* record = handle_to<const Lexer>(lexer);
    if (record == nullptr) return 0.0;
    return handle_register(Handle_Kind::Parser, parser_create(*record, options));
}

const char* parser_declared_name(const AST_Node_Declaration& declaration) {
    static_assert(std::variant_size_v<AST_Node_Declaration> == 7, "every declaration names a global or not");
    if (const auto* variable = std::get_if<AST_Node_Declaration_Variable>(&declaration))
        return variable->identifier;
    if (const auto* enumeration = std::get_if<AST_Node_Assignment_Enum>(&declaration))
        return enumeration->identifier;
    if (const auto* function = std::get_if<AST_Node_Assignment_Function>(&declaration))
        return function->identifier;
    if (const auto* actor = std::get_if<AST_Node_Assignment_Actor>(&declaration)) return actor->identifier;
    if (const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration)) return tale->identifier;
    return nullptr;
}
