#include "lexer/lexer.h"

#include "main/handle.h"
#include "main/number_format.h"
#include "main/platform.h"
#include "vorlane.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::int64_t initial_line_starts = 512;
constexpr std::int64_t initial_tokens = 2048;
// Dialogue runs at about one token per ten bytes and one line per thirty, dense arithmetic at one
// token per three or four bytes; reserving from the length for the densest spares a large script the
// copy of a growing array (and the pages of both copies). Untouched reserved pages cost nothing.
constexpr std::int64_t bytes_per_token_estimate = 2;
constexpr std::int64_t bytes_per_line_estimate = 24;
constexpr std::int64_t bytes_per_short_line = 8;
// Token texts are cut from blocks of at least this size, one allocation for many texts.
constexpr std::int64_t text_block_size = 64 * 1024;
constexpr std::int64_t initial_errors = 32;

enum Byte_Class : std::uint8_t { Other, Digit, Name_Start, Blank };

constexpr std::array<Byte_Class, 256> byte_classes = [] {
    std::array<Byte_Class, 256> classes{};
    for (int byte = '0'; byte <= '9'; byte += 1)
        classes[static_cast<std::size_t>(byte)] = Digit;
    for (int byte = 'a'; byte <= 'z'; byte += 1)
        classes[static_cast<std::size_t>(byte)] = Name_Start;
    for (int byte = 'A'; byte <= 'Z'; byte += 1)
        classes[static_cast<std::size_t>(byte)] = Name_Start;
    classes['_'] = Name_Start;
    classes[' '] = Blank;
    classes['\t'] = Blank;
    return classes;
}();

constexpr std::array<bool, 256> name_bytes = [] {
    std::array<bool, 256> bytes{};
    for (std::size_t byte = 0; byte < 256; byte += 1)
        bytes[byte] = byte_classes[byte] == Digit || byte_classes[byte] == Name_Start;
    return bytes;
}();

[[nodiscard]] bool is_digit(unsigned char byte) {
    return byte_classes[byte] == Digit;
}
[[nodiscard]] bool is_name_byte(unsigned char byte) {
    return name_bytes[byte];
}

// The first '"', newline or NUL from `at` on: where a string literal's bytes stop, or its line does.
#if defined(__SSE2__)
// Sixteen bytes at a time, each load aligned: it never crosses into the next page, so it may read
// past the terminating NUL (and before `at`) without touching memory the text does not share a page
// with. The sanitizer would count those bytes as read.
[[gnu::no_sanitize_address]] inline unsigned string_stop_mask(const unsigned char* block) {
    __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    __m128i found = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
        _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}

[[gnu::no_sanitize_address]] inline const unsigned char* string_stop(const unsigned char* at) {
    auto offset = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(at) & 15u);
    const unsigned char* block = at - offset;
    unsigned mask = string_stop_mask(block) >> offset;
    if (mask != 0) return at + std::countr_zero(mask);
    while (true) {
        block += 16;
        mask = string_stop_mask(block);
        if (mask != 0) return block + std::countr_zero(mask);
    }
}
#else
inline const unsigned char* string_stop(const unsigned char* at) {
    return at + std::strcspn(reinterpret_cast<const char*>(at), "\"\n");
}
#endif

// Token texts are cut from blocks of the arena, one allocation for many texts.
struct Text_Blocks {
    char* cursor = nullptr; // the free part of the current block
    char* end = nullptr;
    // Every text is at most its token's bytes plus a NUL, so all of a script's texts fit in twice its
    // length: a small script takes no more than that.
    std::int64_t block_size = text_block_size;
};

// The size of the blocks a script's texts are cut from. A large script's texts take one block about
// its own size, mapped on its own and backed by large pages where it fills them: cut from small blocks
// of ordinary pages they cost a page fault every four kilobytes. The part of the block no text
// reaches is never touched.
[[nodiscard]] std::int64_t text_block_bytes(std::int64_t length) {
    constexpr auto large = static_cast<std::int64_t>(platform_large_block);
    if (length >= large) return (length + 16 + large - 1) / large * large;
    return std::min(text_block_size, 2 * length + 2);
}

[[gnu::noinline]] void next_text_block(Text_Blocks& blocks, std::int64_t needed) {
    std::int64_t size = needed > blocks.block_size ? needed : blocks.block_size;
    blocks.cursor = static_cast<char*>(context_scratch().allocate(static_cast<std::size_t>(size), 1));
    blocks.end = blocks.cursor + size;
}

// A NUL-terminated copy of the `length` bytes at `text`, cut from the current text block. `readable`
// is how many bytes from `text` on may be read: a short text is copied as one 16-byte move where both
// sides have room, the bytes past its end overwritten at once by the next text.
inline const char* copy_text(Text_Blocks& blocks, const unsigned char* text, std::int64_t length,
                             std::int64_t readable) {
    constexpr std::int64_t short_text = 16;
    std::int64_t needed = length + 1;
    if (blocks.end - blocks.cursor < std::max(needed, short_text))
        next_text_block(blocks, std::max(needed, short_text));
    char* copy = blocks.cursor;
    if (length < short_text && readable >= short_text) {
        std::memcpy(copy, text, short_text);
    } else if (length > 0) {
        std::memcpy(copy, text, static_cast<std::size_t>(length));
    }
    copy[length] = '\0';
    blocks.cursor += needed;
    return copy;
}

// Names repeat all through a script (a speaker on every line, the same variables and tales): the lexer
// keeps the last text seen in each slot of a small table, by a hash of the name, and a name found there
// shares that text instead of taking a copy of its own.
struct Name_Cache {
    static constexpr std::size_t slot_count = 4096;
    struct Slot {
        const char* text = nullptr;
        std::int64_t length = 0;
        // The text's first eight bytes (of a shorter text all, the rest zero), as `name_head` reads them.
        std::uint64_t head = 0;
    };
    std::array<Slot, slot_count> slots{};
};

// The first eight bytes of a name (all of a shorter one, the rest zero) as one word: most names fit,
// so one comparison tells them apart. `readable` bytes may be read from `text` on.
inline std::uint64_t name_head(const unsigned char* text, std::int64_t length, std::int64_t readable) {
    std::uint64_t head = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (readable >= 8) {
            std::memcpy(&head, text, 8);
            return length >= 8 ? head : head & ((std::uint64_t{1} << (8 * length)) - 1);
        }
    }
    std::memcpy(&head, text, static_cast<std::size_t>(std::min<std::int64_t>(length, 8)));
    return head;
}

[[gnu::always_inline]] inline const char* copy_name(Text_Blocks& blocks, Name_Cache& cache,
                                                    const unsigned char* text, std::int64_t length,
                                                    std::int64_t readable) {
    std::uint64_t head = name_head(text, length, readable);
    std::uint64_t hash = head ^ static_cast<std::uint64_t>(length) * 0x9e3779b97f4a7c15ull;
    if (length > 8) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, text + length - 8, 8);
        hash ^= std::rotl(tail, 29);
    }
    hash *= 0xff51afd7ed558ccdull;
    Name_Cache::Slot& slot = cache.slots[hash >> 52 & (Name_Cache::slot_count - 1)];
    if (slot.length == length && slot.head == head && slot.text != nullptr) {
        bool same = true;
        for (std::int64_t at = 8; at < length; at += 1)
            same = same && slot.text[at] == static_cast<char>(text[at]);
        if (same) return slot.text;
    }
    slot = {copy_text(blocks, text, length, readable), length, head};
    return slot.text;
}

[[nodiscard]] constexpr std::uint32_t placed_offset(std::int64_t offset) {
    return offset < static_cast<std::int64_t>(token_no_offset) ? static_cast<std::uint32_t>(offset)
                                                               : token_no_offset;
}

[[gnu::noinline]] void grow_line_starts(Lexer& lexer) {
    arena_array_reserve(lexer.line_starts,
                        lexer.line_starts.capacity < 8 ? 8 : lexer.line_starts.capacity * 2);
}

inline void push_line_start(Lexer& lexer, std::int64_t offset) {
    Arena_Array<std::uint32_t>& starts = lexer.line_starts;
    if (starts.count == starts.capacity) [[unlikely]]
        grow_line_starts(lexer);
    starts.data[starts.count++] = placed_offset(offset);
}

void lexer_error(Lexer& lexer, const Lexer_Error& error) {
    arena_array_push(lexer.errors, error);
}

// Powers of ten a double holds exactly.
constexpr std::array<double, 23> exact_powers_of_ten = [] {
    std::array<double, 23> powers{};
    double power = 1.0;
    for (double& entry : powers) {
        entry = power;
        power *= 10.0;
    }
    return powers;
}();

// The value of the number `first`..`last` (digits and periods). Digit runs read to the nearest double:
// the same as an integer reading within the 64-bit range, and a sensible value beyond it. An invalid
// number keeps the value of its longest valid start.
double number_value(const char* first, const char* last, std::int64_t periods) {
    // Up to 15 significant digits with at most 22 after the period: the digits as an integer are exact
    // in a double, and so is the power of ten, so one division rounds correctly.
    if (periods <= 1 && last - first <= 16) {
        std::uint64_t digits = 0;
        std::int64_t fraction_digits = -1;
        for (const char* at = first; at != last; ++at) {
            if (*at == '.') {
                fraction_digits = 0;
                continue;
            }
            digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
            if (fraction_digits >= 0) fraction_digits += 1;
        }
        if (digits < (std::uint64_t{1} << 53)) {
            double value = static_cast<double>(digits);
            return fraction_digits > 0
                       ? value / exact_powers_of_ten[static_cast<std::size_t>(fraction_digits)]
                       : value;
        }
    }
    Number_Read read = number_read(first, last, false);
    double value = read.read ? read.value : 0.0;
    if (read.out_of_range) {
        // Too large for a double, or so small it rounds to nothing.
        const char* integer_end =
            static_cast<const char*>(std::memchr(first, '.', static_cast<std::size_t>(last - first)));
        if (integer_end == nullptr) integer_end = last;
        bool large = std::find_if(first, integer_end, [](char digit) { return digit != '0'; }) != integer_end;
        value = large ? HUGE_VAL : 0.0;
    }
    return value;
}

// number -> digit (digit | '.')*, `index` past its first digit and left past its last byte. A number
// with more than one period is recorded as invalid (when `record` is set) and keeps the value of its
// longest valid start.
template <bool record>
[[gnu::always_inline]] inline double scan_number(Lexer& lexer, const unsigned char* text, std::int64_t& index,
                                                 std::int64_t line, std::int64_t line_start) {
    std::int64_t start = index - 1;
    // Most numbers are a few digits with no period: their value is read as they are passed.
    auto whole = static_cast<std::uint64_t>(text[start] - '0');
    while (is_digit(text[index])) {
        whole = whole * 10 + static_cast<std::uint64_t>(text[index] - '0');
        index += 1;
    }
    if (text[index] != '.' && index - start <= 15) return static_cast<double>(whole);
    std::int64_t periods = 0;
    while (true) {
        unsigned char next = text[index];
        if (next == '.') {
            periods += 1;
        } else if (!is_digit(next)) {
            break;
        }
        index += 1;
    }
    const char* first = reinterpret_cast<const char*>(text + start);
    const char* last = reinterpret_cast<const char*>(text + index);
    if (record && periods > 1) {
        lexer_error(lexer,
                    Lexer_Error_Invalid_Number_Format{{start + 1 - line_start, line}, first, last - first});
    }
    return number_value(first, last, periods);
}

// string -> '"' byte* '"', every byte literal, `start` just past the opening quote. Returns where the
// literal stops: at its closing quote, or at the end of the text, so that a literal left open keeps
// every byte after its quote. A newline inside the literal counts a line and starts one, as anywhere
// else (`record` set: the lexer's `line_starts` gets the line).
template <bool record>
[[gnu::always_inline]] inline std::int64_t scan_string(Lexer& lexer, const unsigned char* text,
                                                       std::int64_t start, std::int64_t& line,
                                                       std::int64_t& line_start) {
    std::int64_t end = string_stop(text + start) - text;
    while (text[end] == '\n')
        [[unlikely]] {
            line += 1;
            line_start = end + 1;
            if constexpr (record) push_line_start(lexer, line_start);
            end = string_stop(text + line_start) - text;
        }
    return end;
}

// The token array's free end, kept in locals while scanning and written back at the end.
struct Token_Output {
    Token* next;
    Token* end;
};

[[gnu::noinline]] void grow_tokens(Arena_Array<Token>& tokens, Token_Output& output) {
    tokens.count = output.next - tokens.data;
    arena_array_reserve(tokens, tokens.capacity * 2);
    output = {tokens.data + tokens.count, tokens.data + tokens.capacity};
}

// The whole scan in one loop. The cursor, the line and the start of the line live in locals; a token's
// column is its last byte's offset from the start of its line, counted from 1 (a name's, its first
// byte's). A newline counts a line and starts one wherever it stands, inside a string literal too.
// A scan that starts past the first byte (a level-2 script's opening line) starts on line 2.
// With `record` set the scan also records the lines and the errors and leaves the lexer at the end
// of the text; without it (a scan again, for the tokens alone) the lexer is left as it was.
template <bool record>
void scan(Lexer& lexer, std::int64_t length, Arena_Array<Token>& tokens, Text_Blocks& blocks,
          Name_Cache& names, std::int64_t first) {
    const auto* text = reinterpret_cast<const unsigned char*>(lexer.source);
    const bool level_2 = lexer.level == 2;
    std::int64_t index = 0;
    std::int64_t line = 1;
    std::int64_t line_start = 0;
    if (first > 0) {
        index = first;
        line = 2;
        line_start = index;
        if constexpr (record) push_line_start(lexer, line_start);
    }
    Token_Output output{tokens.data + tokens.count, tokens.data + tokens.capacity};

    // Tokens are built in place, each field written once: a record built elsewhere and copied would be
    // stored in pieces and reloaded whole, which stalls the copy. The caller stores the value, if any,
    // in the token returned.
    auto emit = [&](Token_Kind kind, std::int64_t column) -> Token& {
        if (output.next == output.end) [[unlikely]]
            grow_tokens(tokens, output);
        // A script past four gigabytes places its later tokens nowhere.
        std::int64_t at = line_start + column - 1;
        Token* token = new (output.next) Token{
            .essence = {.value = {}, .kind = kind},
            .offset = placed_offset(at),
        };
        output.next += 1;
        return *token;
    };
    auto emit_here = [&](Token_Kind kind) { emit(kind, index - line_start); };
    // An operator that may take a second byte: `second` forms `two_byte_kind`.
    auto emit_pair = [&](unsigned char second, Token_Kind two_byte_kind, Token_Kind one_byte_kind) {
        if (text[index] == second) {
            index += 1;
            emit(two_byte_kind, index - line_start);
        } else {
            emit(one_byte_kind, index - line_start);
        }
    };

    // name -> (letter | '_') (letter | digit | '_')*, `index` past its first byte.
    auto scan_name = [&] {
        std::int64_t start = index - 1;
        while (is_name_byte(text[index]))
            index += 1;
        std::string_view name(reinterpret_cast<const char*>(text + start),
                              static_cast<std::size_t>(index - start));
        if (const Keyword_Table::value_type* keyword = keyword_find(name)) {
            // A keyword without a value of its own carries its text, which the table already holds.
            Token& token = emit(keyword->second.kind, start + 1 - line_start);
            if (keyword->second.value.index() == 0) {
                token.essence.value = keyword->first.data();
            } else {
                token.essence.value = keyword->second.value;
            }
        } else if (Token_Kind reserved = level_2 ? keyword_find_level_2(name) : Token_Kind::Identifier;
                   reserved != Token_Kind::Identifier) {
            emit(reserved, start + 1 - line_start).essence.value =
                token_kind_texts[token_kind_index(reserved)].data();
        } else {
            emit(Token_Kind::Identifier, start + 1 - line_start).essence.value =
                copy_name(blocks, names, text + start, index - start, length + 1 - start);
        }
    };

    // tag -> '#' name_byte+ [':' name_byte+], `index` past the '#'; level 2 only. It stands at its '#'
    // and carries its text without it. A '#' before anything else is an invalid character.
    auto scan_tag = [&] {
        std::int64_t start = index;
        while (is_name_byte(text[index]))
            index += 1;
        if (index == start) {
            if constexpr (record)
                lexer_error(lexer, Lexer_Error_Unknown_Character{{index - line_start, line}, '#'});
            return;
        }
        if (text[index] == ':' && is_name_byte(text[index + 1])) {
            index += 1;
            while (is_name_byte(text[index]))
                index += 1;
        }
        emit(Token_Kind::Tag, start - line_start).essence.value =
            copy_text(blocks, text + start, index - start, length + 1 - start);
    };

    while (true) {
        unsigned char byte = text[index];
        // Blanks (between tokens and at the start of lines) are passed before the switch: a test that
        // is mostly foreseen rather than a jump through the table for each run of them.
        while (byte == ' ' || byte == '\t')
            byte = text[++index];
        if (byte == '\0') break;
        index += 1;
        switch (byte) {
        case '\n': {
            if constexpr (record) push_line_start(lexer, index);
            line += 1;
            line_start = index;
            // Lines of a tale start with four spaces or more: they are passed in one step.
            std::uint32_t four = 0;
            if (length - index >= 4 && (std::memcpy(&four, text + index, 4), four == 0x20202020u)) index += 4;
            break;
        }
        case '(': emit_here(Token_Kind::Parentheses_Left); break;
        case ')': emit_here(Token_Kind::Parentheses_Right); break;
        case '{': emit_here(Token_Kind::Curly_Left); break;
        case '}': emit_here(Token_Kind::Curly_Right); break;
        case ',': emit_here(Token_Kind::Comma); break;
        case '.': emit_here(Token_Kind::Period); break;
        case ':': emit_here(Token_Kind::Colon); break;
        case '%':
            if (level_2) {
                emit_here(Token_Kind::Percent);
            } else if constexpr (record) {
                lexer_error(lexer, Lexer_Error_Unknown_Character{{index - line_start, line}, byte});
            }
            break;
        case '#':
            if (level_2) {
                scan_tag();
            } else if constexpr (record) {
                lexer_error(lexer, Lexer_Error_Unknown_Character{{index - line_start, line}, byte});
            }
            break;
        case '!': emit_pair('=', Token_Kind::Exclamation_Equal, Token_Kind::Exclamation); break;
        case '=': emit_pair('=', Token_Kind::Equal_Equal, Token_Kind::Equal); break;
        case '>': emit_pair('=', Token_Kind::Greater_Than_Equal, Token_Kind::Greater_Than); break;
        case '*': emit_pair('=', Token_Kind::Star_Equal, Token_Kind::Star); break;
        case '+': emit_pair('=', Token_Kind::Plus_Equal, Token_Kind::Plus); break;
        // `<=` is the one two-byte operator that carries no trailing byte.
        case '<': emit_pair('=', Token_Kind::Lesser_Than_Equal, Token_Kind::Lesser_Than); break;
        case '-':
            if (text[index] == '>') {
                index += 1;
                emit(Token_Kind::Arrow_Right, index - line_start);
            } else {
                emit_pair('=', Token_Kind::Minus_Equal, Token_Kind::Minus);
            }
            break;
        case '/':
            if (text[index] == '/') {
                // A comment runs to the end of its line; the newline is scanned as usual.
                index += static_cast<std::int64_t>(
                    std::strcspn(reinterpret_cast<const char*>(text + index), "\n"));
            } else {
                emit_pair('=', Token_Kind::Slash_Equal, Token_Kind::Slash);
            }
            break;
        case '"': {
            std::int64_t start = index;
            std::int64_t end = scan_string<record>(lexer, text, start, line, line_start);
            const bool closing = text[end] == '"';
            index = end + (closing ? 1 : 0);
            emit(Token_Kind::String_Literal, index - line_start).essence.value =
                Script_Text{reinterpret_cast<const char*>(text + start)};
            break;
        }
        default:
            switch (byte_classes[byte]) {
            case Digit: {
                double value = scan_number<record>(lexer, text, index, line, line_start);
                emit(Token_Kind::Number_Literal, index - line_start).essence.value = value;
                break;
            }
            case Name_Start: scan_name(); break;
            case Blank: break; // spaces and tabs are passed before the switch
            case Other:
                if constexpr (record)
                    lexer_error(lexer, Lexer_Error_Unknown_Character{{index - line_start, line}, byte});
                break;
            }
            break;
        }
    }
    tokens.count = output.next - tokens.data;
    if constexpr (record) {
        lexer.index = index;
        lexer.column = index - line_start;
        lexer.line = line;
    }
}

// The unused part of an array's room that shares the large page of its last element: resident as
// soon as that element was written, and no use to the array any more.
[[nodiscard]] std::span<char> rest_of_page(char* used_end, char* room_end) {
    return {used_end, std::min(room_end, platform_large_page_end(used_end))};
}

// The tokens of the whole text, their texts in fresh blocks; a level-2 script's opening line is none.
// The recording scan of a large script leaves what its texts leave of their last page as a spare.
Arena_Array<Token> scan_tokens(Lexer& lexer, std::int64_t length, bool record) {
    std::int64_t first = lexer.level == 2 ? static_cast<std::int64_t>(lexer_level_2_opening.size()) : 0;
    Text_Blocks blocks{.block_size = text_block_bytes(length)};
    Arena_Array<Token> tokens;
    arena_array_reserve(tokens, std::max(initial_tokens, length / bytes_per_token_estimate));
    // In the arena rather than on the stack, which is small where the library runs in a browser.
    Name_Cache* names = arena_new<Name_Cache>();
    if (record) {
        scan<true>(lexer, length, tokens, blocks, *names, first);
        if (length >= static_cast<std::int64_t>(platform_large_block) && blocks.cursor != nullptr)
            lexer.spares[1] = rest_of_page(blocks.cursor, blocks.end);
    } else {
        scan<false>(lexer, length, tokens, blocks, *names, first);
    }
    return tokens;
}

// A large script's array keeps its room past the last token for the parser's tree: the rest of the
// large page that token stands in is resident already, and the pages after it are large ones too.
void keep_tokens(const Lexer& lexer, const Arena_Array<Token>& tokens) {
    lexer.tokens = arena_array_view(tokens);
    if (!lexer_tokens_releasable(lexer)) return;
    lexer.spares[2] = {reinterpret_cast<char*>(tokens.data + tokens.count),
                       reinterpret_cast<char*>(tokens.data + tokens.capacity)};
}

// Room for the line starts of a text of `length` bytes. Where the estimate fills half a large page or
// more, the room is whole large pages, a block of its own: cut from the arena's small blocks the
// lines would cost a page fault every four kilobytes. Such a block has room for a line every few
// bytes, which costs address space alone (the pages past the last line are never touched), so that
// short lines do not make the array grow and leave a copy behind. What the lines leave of their
// last page is a spare.
[[nodiscard]] std::int64_t line_start_room(std::int64_t length) {
    constexpr auto large = static_cast<std::int64_t>(platform_large_block);
    constexpr auto entry = static_cast<std::int64_t>(sizeof(std::uint32_t));
    std::int64_t room = std::max(initial_line_starts, length / bytes_per_line_estimate);
    if (room * entry * 2 < large) return room;
    std::int64_t bytes = length / bytes_per_short_line * entry;
    return (bytes + large - 1) / large * large / entry;
}

const char* resolve_filepath(const Lexer_Options& options) {
    std::string_view given = options.filepath != nullptr ? options.filepath : "";
    if (!options.absolute_filepath) return options.filepath != nullptr ? options.filepath : "";
    Absolute_Path resolved = platform_absolute_path(given);
    return resolved.ok ? arena_copy_text(resolved.path) : "";
}

} // namespace

std::array<std::int64_t, 2> token_position(const Lexer& lexer, const Token& token) {
    if (token.offset == token_no_offset || lexer.line_starts.count == 0) return {0, 0};
    std::span<const std::uint32_t> starts = arena_array_view(lexer.line_starts);
    auto after = std::upper_bound(starts.begin(), starts.end(), token.offset);
    auto line = after - starts.begin();
    if (line == 0) return {0, 0};
    std::int64_t column =
        static_cast<std::int64_t>(token.offset) - starts[static_cast<std::size_t>(line - 1)] + 1;
    return {token_position_of(column), token_position_of(line)};
}

Lexer* lexer_create(const char* source, const char* options_text) {
    Lexer_Options options;
    if (!lexer_options_read(options_text, options)) return nullptr;

    if (keyword_table == nullptr) define_keywords();
    Lexer* lexer = arena_new<Lexer>();
    lexer->options = options;
    lexer->source = source != nullptr ? source : "";
    auto length = static_cast<std::int64_t>(std::strlen(lexer->source));
    lexer->length = length;
    arena_array_reserve(lexer->line_starts, line_start_room(length));
    arena_array_push(lexer->line_starts, std::uint32_t{0});
    arena_array_reserve(lexer->errors, initial_errors);
    lexer->filepath = resolve_filepath(options);
    if (std::string_view(lexer->source, static_cast<std::size_t>(length)).starts_with(lexer_level_2_opening))
        lexer->level = 2;
    keep_tokens(*lexer, scan_tokens(*lexer, length, true));
    Arena_Array<std::uint32_t>& starts = lexer->line_starts;
    if (static_cast<std::size_t>(starts.capacity) * sizeof(std::uint32_t) >= platform_large_block) {
        lexer->spares[0] = rest_of_page(reinterpret_cast<char*>(starts.data + starts.count),
                                        reinterpret_cast<char*>(starts.data + starts.capacity));
    }
    return lexer;
}

struct Lexer_Fragment_Names {
    Name_Cache cache;
};

Lexer_Fragment lexer_scan_fragment(const Lexer& lexer, std::int64_t start, std::int64_t end,
                                   Lexer_Fragment_Names*& names) {
    if (names == nullptr) names = arena_new<Lexer_Fragment_Names>();
    std::int64_t length = end - start;
    Lexer fragment;
    fragment.options = lexer.options;
    fragment.level = lexer.level;
    fragment.source =
        arena_copy_text(std::string_view(lexer.source + start, static_cast<std::size_t>(length)));
    fragment.length = length;
    arena_array_reserve(fragment.line_starts, 4);
    arena_array_push(fragment.line_starts, std::uint32_t{0});
    Text_Blocks blocks{.block_size = 2 * length + 16};
    Arena_Array<Token> tokens;
    arena_array_reserve(tokens, 8);
    scan<true>(fragment, length, tokens, blocks, names->cache, 0);
    // Offsets and positions are the whole text's.
    for (std::int64_t index = 0; index < tokens.count; index += 1) {
        Token& token = tokens.data[index];
        if (token.offset != token_no_offset) token.offset += static_cast<std::uint32_t>(start);
    }
    for (std::int64_t index = 0; index < fragment.errors.count; index += 1) {
        auto place = [&](std::array<std::int64_t, 2>& position) {
            std::int64_t offset = start + fragment.line_starts.data[position[1] - 1] + position[0] - 1;
            Token at{.essence = {}, .offset = static_cast<std::uint32_t>(offset)};
            position = token_position(lexer, at);
        };
        Lexer_Error& error = fragment.errors.data[index];
        if (auto* unknown = std::get_if<Lexer_Error_Unknown_Character>(&error)) place(unknown->position);
        if (auto* number = std::get_if<Lexer_Error_Invalid_Number_Format>(&error)) place(number->position);
    }
    return {arena_array_view(tokens), arena_array_view(fragment.errors)};
}

std::span<const Token> lexer_tokens(const Lexer& lexer) {
    if (lexer.tokens_released) {
        // This scan records nothing in the lexer; `index` is the text's length since the first.
        Lexer again = lexer;
        keep_tokens(lexer, scan_tokens(again, lexer.index, false));
        lexer.tokens_released = false;
    }
    return lexer.tokens;
}

Lexer_Spares lexer_take_spares(const Lexer& lexer) {
    Lexer_Spares spares = lexer.spares;
    lexer.spares = {};
    return spares;
}

bool lexer_tokens_releasable(const Lexer& lexer) {
    return lexer.tokens.size_bytes() >= platform_large_block;
}

std::size_t lexer_release_tokens(const Lexer& lexer, std::size_t from, std::size_t to) {
    constexpr std::uintptr_t unit = platform_discard_unit;
    if (!lexer_tokens_releasable(lexer) || to <= from) return from;
    // The whole units from `from` on; the unit the last token ends in stays, shared with the room
    // after it.
    auto start = reinterpret_cast<std::uintptr_t>(lexer.tokens.data());
    std::uintptr_t end = start + std::min(to, lexer.tokens.size_bytes());
    std::uintptr_t first = (start + from + unit - 1) / unit * unit;
    std::uintptr_t last = end / unit * unit;
    if (last <= first) return from;
    // Where nothing can be given back the tokens stay as they are, and are not scanned again.
    if (!platform_discard(reinterpret_cast<void*>(first), last - first)) return from;
    lexer.tokens_released = true;
    return last - start;
}

extern "C" VORLANE_API double lexer_create_export(const char* source, const char* options) {
    library_context_enter();
    return handle_register(Handle_Kind::Lexer, lexer_create(source, options));
}
