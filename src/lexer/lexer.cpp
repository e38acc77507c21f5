#include "lexer/lexer.h"

#include "main/handle.h"
#include "main/platform.h"
#include "vorlane.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr std::int64_t initial_line_starts = 512;
constexpr std::int64_t initial_tokens = 2048;
// Dialogue runs at about one token per ten bytes and one line per thirty, dense arithmetic at one
// token per three or four bytes; reserving from the length for the densest spares a large script the
// copy of a growing array (and the pages of both copies). Untouched reserved pages cost nothing.
constexpr std::int64_t bytes_per_token_estimate = 2;
constexpr std::int64_t bytes_per_line_estimate = 24;
// Token texts are cut from blocks of at least this size, one allocation for many texts.
constexpr std::int64_t text_block_size = 64 * 1024;
constexpr std::int64_t initial_errors = 32;

enum Byte_Class : std::uint8_t { Other, Digit, Name_Start, Blank };

constexpr std::array<Byte_Class, 256> byte_classes = [] {
    std::array<Byte_Class, 256> classes{};
    for (int byte = '0'; byte <= '9'; byte += 1) classes[static_cast<std::size_t>(byte)] = Digit;
    for (int byte = 'a'; byte <= 'z'; byte += 1) classes[static_cast<std::size_t>(byte)] = Name_Start;
    for (int byte = 'A'; byte <= 'Z'; byte += 1) classes[static_cast<std::size_t>(byte)] = Name_Start;
    classes['_'] = Name_Start;
    classes[' '] = Blank;
    classes['\t'] = Blank;
    return classes;
}();

[[nodiscard]] bool is_digit(unsigned char byte) { return byte_classes[byte] == Digit; }
[[nodiscard]] bool is_name_byte(unsigned char byte) { return byte_classes[byte] == Digit || byte_classes[byte] == Name_Start; }

// The scan keeps its cursor in locals and writes it back once at the end.
struct Scanner {
    Lexer& lexer;
    const unsigned char* text;
    std::int64_t index = 0;
    std::int64_t column = 0;
    std::int64_t line = 1;
    Arena_Array<Token> tokens;
    char* text_cursor = nullptr; // the free part of the current text block
    char* text_end = nullptr;
    // Every text is at most its token's bytes plus a NUL, so all of a script's texts fit in twice its
    // length: a small script takes no more than that.
    std::int64_t text_block = text_block_size;
};

// A NUL-terminated copy of `text`, cut from the scanner's current text block.
const char* copy_text(Scanner& scanner, std::string_view text) {
    auto needed = static_cast<std::int64_t>(text.size()) + 1;
    if (scanner.text_end - scanner.text_cursor < needed) {
        std::int64_t size = needed > scanner.text_block ? needed : scanner.text_block;
        scanner.text_cursor = static_cast<char*>(context_scratch().allocate(static_cast<std::size_t>(size), 1));
        scanner.text_end = scanner.text_cursor + size;
    }
    char* copy = scanner.text_cursor;
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    scanner.text_cursor += needed;
    return copy;
}

void lexer_error(Lexer& lexer, const Lexer_Error& error) { arena_array_push(lexer.errors, error); }

// Tokens are written field by field at the end of the array: a record built on the stack and copied
// would be stored in pieces and reloaded whole, which stalls the copy.
inline void emit_token(Scanner& scanner, Token_Kind kind, Token_Value value, char trailing,
                       std::int64_t column) {
    Arena_Array<Token>& tokens = scanner.tokens;
    if (tokens.count == tokens.capacity) arena_array_reserve(tokens, tokens.capacity * 2);
    Token* token = new (tokens.data + tokens.count) Token;
    tokens.count += 1;
    token->essence.kind = kind;
    token->essence.value = value;
    if (trailing != '\0') {
        token->char_.bytes[0] = trailing;
        token->char_.length = 1;
    }
    token->position[0] = column;
    token->position[1] = scanner.line;
}

inline void push_token(Scanner& scanner, Token_Kind kind, Token_Value value = {}, char trailing = '\0') {
    emit_token(scanner, kind, value, trailing, scanner.column);
}

// An operator that may take a second byte: `second` forms `two_byte_kind`, carrying `trailing`.
bool scan_pair(Scanner& scanner, unsigned char second, Token_Kind two_byte_kind, char trailing) {
    if (scanner.text[scanner.index] != second) return false;
    scanner.index += 1;
    scanner.column += 1;
    push_token(scanner, two_byte_kind, {}, trailing);
    return true;
}

void scan_comment(Scanner& scanner) {
    while (scanner.text[scanner.index] != '\0' && scanner.text[scanner.index] != '\n') {
        scanner.index += 1;
        scanner.column += 1;
    }
}

// number -> digit (digit | '.')*
void scan_number(Scanner& scanner) {
    std::int64_t start = scanner.index - 1;
    std::int64_t start_column = scanner.column;
    std::int64_t periods = 0;
    while (true) {
        unsigned char byte = scanner.text[scanner.index];
        if (byte == '.') {
            periods += 1;
        } else if (!is_digit(byte)) {
            break;
        }
        scanner.index += 1;
        scanner.column += 1;
    }
    const char* first = reinterpret_cast<const char*>(scanner.text + start);
    const char* last = reinterpret_cast<const char*>(scanner.text + scanner.index);
    // Digit runs read to the nearest double: the same as an integer reading within the 64-bit range,
    // and a sensible value beyond it. An invalid number keeps the value of its longest valid start.
    double value = 0.0;
    if (std::from_chars(first, last, value, std::chars_format::fixed).ec == std::errc::result_out_of_range) {
        // Too large for a double, or so small it rounds to nothing.
        const char* integer_end = static_cast<const char*>(std::memchr(first, '.', static_cast<std::size_t>(last - first)));
        bool large = std::find_if(first, integer_end != nullptr ? integer_end : last, [](char digit) { return digit != '0'; }) !=
                     (integer_end != nullptr ? integer_end : last);
        value = large ? HUGE_VAL : 0.0;
    }
    if (periods > 1) {
        lexer_error(scanner.lexer, Lexer_Error_Invalid_Number_Format{{start_column, scanner.line}, first, last - first});
    }
    push_token(scanner, Token_Kind::Number_Literal, value);
}

// name -> (letter | '_') (letter | digit | '_')*
void scan_name(Scanner& scanner) {
    std::int64_t start = scanner.index - 1;
    std::int64_t start_column = scanner.column;
    while (is_name_byte(scanner.text[scanner.index])) {
        scanner.index += 1;
        scanner.column += 1;
    }
    std::string_view name(reinterpret_cast<const char*>(scanner.text + start),
                          static_cast<std::size_t>(scanner.index - start));
    auto found = keyword_filter_admits(name) ? keyword_table->find(name) : keyword_table->end();
    if (found != keyword_table->end()) {
        // A keyword without a value of its own carries its text, which the table already holds.
        Token_Value value =
            found->second.value.index() == 0 ? Token_Value{found->first.data()} : found->second.value;
        emit_token(scanner, found->second.kind, value, '\0', start_column);
    } else {
        emit_token(scanner, Token_Kind::Identifier, copy_text(scanner, name), '\0', start_column);
    }
}

// string -> '"' byte* '"', every byte literal; a newline inside neither counts a line nor starts one.
// A literal that runs to the end of the text keeps every byte after its quote.
void scan_string(Scanner& scanner) {
    if (scanner.text[scanner.index] == '"') {
        scanner.index += 1;
        scanner.column += 1;
        push_token(scanner, Token_Kind::String_Literal);
        return;
    }
    std::int64_t start = scanner.index;
    const void* closing = std::strchr(reinterpret_cast<const char*>(scanner.text + start), '"');
    std::int64_t end = closing != nullptr
                           ? static_cast<const unsigned char*>(closing) - scanner.text
                           : start + static_cast<std::int64_t>(std::strlen(reinterpret_cast<const char*>(scanner.text + start)));
    std::int64_t consumed = end - start + (closing != nullptr ? 1 : 0);
    scanner.index += consumed;
    scanner.column += consumed;
    if (end == start) {
        push_token(scanner, Token_Kind::String_Literal);
        return;
    }
    std::string_view text(reinterpret_cast<const char*>(scanner.text + start), static_cast<std::size_t>(end - start));
    push_token(scanner, Token_Kind::String_Literal, copy_text(scanner, text));
}

void scan(Scanner& scanner) {
    while (true) {
        unsigned char byte = scanner.text[scanner.index];
        if (byte == '\0') break;
        scanner.index += 1;
        scanner.column += 1;
        switch (byte) {
        case '(': push_token(scanner, Token_Kind::Parentheses_Left); break;
        case ')': push_token(scanner, Token_Kind::Parentheses_Right); break;
        case '{': push_token(scanner, Token_Kind::Curly_Left); break;
        case '}': push_token(scanner, Token_Kind::Curly_Right); break;
        case ',': push_token(scanner, Token_Kind::Comma); break;
        case '.': push_token(scanner, Token_Kind::Period); break;
        case ':': push_token(scanner, Token_Kind::Colon); break;
        case '!':
            if (!scan_pair(scanner, '=', Token_Kind::Exclamation_Equal, '=')) push_token(scanner, Token_Kind::Exclamation);
            break;
        case '=':
            if (!scan_pair(scanner, '=', Token_Kind::Equal_Equal, '=')) push_token(scanner, Token_Kind::Equal);
            break;
        case '>':
            if (!scan_pair(scanner, '=', Token_Kind::Greater_Than_Equal, '=')) push_token(scanner, Token_Kind::Greater_Than);
            break;
        case '*':
            if (!scan_pair(scanner, '=', Token_Kind::Star_Equal, '=')) push_token(scanner, Token_Kind::Star);
            break;
        case '+':
            if (!scan_pair(scanner, '=', Token_Kind::Plus_Equal, '=')) push_token(scanner, Token_Kind::Plus);
            break;
        case '<':
            // `<=` is the one two-byte operator that carries no trailing byte.
            if (!scan_pair(scanner, '=', Token_Kind::Lesser_Than_Equal, '\0')) push_token(scanner, Token_Kind::Lesser_Than);
            break;
        case '-':
            if (!scan_pair(scanner, '=', Token_Kind::Minus_Equal, '=') &&
                !scan_pair(scanner, '>', Token_Kind::Arrow_Right, '>')) {
                push_token(scanner, Token_Kind::Minus);
            }
            break;
        case '/':
            if (scanner.text[scanner.index] == '/') {
                scan_comment(scanner);
            } else if (!scan_pair(scanner, '=', Token_Kind::Slash_Equal, '=')) {
                push_token(scanner, Token_Kind::Slash);
            }
            break;
        case '\n':
            arena_array_push(scanner.lexer.line_starts, scanner.index);
            scanner.column = 0;
            scanner.line += 1;
            break;
        case '"': scan_string(scanner); break;
        default:
            switch (byte_classes[byte]) {
            case Digit: scan_number(scanner); break;
            case Name_Start: scan_name(scanner); break;
            case Blank: break;
            case Other:
                lexer_error(scanner.lexer, Lexer_Error_Unknown_Character{{scanner.column, scanner.line}, byte});
                break;
            }
            break;
        }
    }
}

const char* resolve_filepath(const Lexer_Options& options) {
    std::string_view given = options.filepath != nullptr ? options.filepath : "";
    if (!options.absolute_filepath) return options.filepath != nullptr ? options.filepath : "";
    Absolute_Path resolved = platform_absolute_path(given);
    return resolved.ok ? arena_copy_text(resolved.path) : "";
}

} // namespace

Lexer* lexer_create(const char* source, const char* options_text) {
    Lexer_Options options;
    if (!lexer_options_read(options_text, options)) return nullptr;

    if (keyword_table == nullptr) define_keywords();
    Lexer* lexer = arena_new<Lexer>();
    lexer->options = options;
    lexer->source = source != nullptr ? source : "";
    auto length = static_cast<std::int64_t>(std::strlen(lexer->source));
    arena_array_reserve(lexer->line_starts, std::max(initial_line_starts, length / bytes_per_line_estimate));
    arena_array_push(lexer->line_starts, std::int64_t{0});
    arena_array_reserve(lexer->errors, initial_errors);
    lexer->filepath = resolve_filepath(options);

    Scanner scanner{*lexer, reinterpret_cast<const unsigned char*>(lexer->source), 0, 0, 1, {}, nullptr, nullptr,
                    std::min(text_block_size, 2 * length + 2)};
    arena_array_reserve(scanner.tokens, std::max(initial_tokens, length / bytes_per_token_estimate));
    scan(scanner);
    lexer->index = scanner.index;
    lexer->column = scanner.column;
    lexer->line = scanner.line;
    lexer->tokens = arena_array_view(scanner.tokens);
    return lexer;
}

extern "C" VORLANE_API double lexer_create_export(const char* source, const char* options) {
    library_context_enter();
    return handle_from(lexer_create(source, options));
}
