#include "lexer/lexer.h"

#include "main/handle.h"
#include "main/platform.h"
#include "vorlane.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr std::int64_t initial_line_starts = 512;
constexpr std::int64_t initial_tokens = 2048;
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
};

void lexer_error(Lexer& lexer, const Lexer_Error& error) { arena_array_push(lexer.errors, error); }

void push_token(Scanner& scanner, Token_Kind kind, Token_Value value = {}, char trailing = '\0') {
    Token token;
    token.essence = {kind, value};
    if (trailing != '\0') {
        token.char_.bytes[0] = trailing;
        token.char_.length = 1;
    }
    token.position = {scanner.column, scanner.line};
    arena_array_push(scanner.tokens, token);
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
    Token token;
    token.position = {start_column, scanner.line};
    auto found = keyword_table != nullptr ? keyword_table->find(name) : Keyword_Table::iterator{};
    if (keyword_table != nullptr && found != keyword_table->end()) {
        token.essence.kind = found->second.kind;
        // A keyword without a value of its own carries its text, which the table already holds.
        token.essence.value = found->second.value.index() == 0 ? Token_Value{found->first.data()}
                                                                : found->second.value;
    } else {
        token.essence = {Token_Kind::Identifier, arena_copy_text(name)};
    }
    arena_array_push(scanner.tokens, token);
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
    push_token(scanner, Token_Kind::String_Literal, arena_copy_text(text));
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
    arena_array_reserve(lexer->line_starts, initial_line_starts);
    arena_array_push(lexer->line_starts, std::int64_t{0});
    arena_array_reserve(lexer->errors, initial_errors);
    lexer->filepath = resolve_filepath(options);

    Scanner scanner{*lexer, reinterpret_cast<const unsigned char*>(lexer->source), 0, 0, 1, {}};
    arena_array_reserve(scanner.tokens, initial_tokens);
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
