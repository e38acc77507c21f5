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

// What the byte a token or a blank starts with asks of the scan: one look-up and one jump.
enum Byte_Class : std::uint8_t {
    Other,
    Digit,
    Name_Start,
    Blank,
    End,
    Newline,
    Quote,
    Single,     // a one-byte operator or mark: `punctuation_kinds` gives its kind
    Maybe_Pair, // an operator that may take a trailing '=': `punctuation_kinds` gives both kinds
    Minus,
    Slash,
    Hash,
    Percent_Sign,
};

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
    classes['\0'] = End;
    classes['\n'] = Newline;
    classes['"'] = Quote;
    for (char byte : {'(', ')', '{', '}', ',', '.', ':'})
        classes[static_cast<unsigned char>(byte)] = Single;
    for (char byte : {'!', '=', '>', '*', '+', '<'})
        classes[static_cast<unsigned char>(byte)] = Maybe_Pair;
    classes['-'] = Minus;
    classes['/'] = Slash;
    classes['#'] = Hash;
    classes['%'] = Percent_Sign;
    return classes;
}();

// The kind of a one-byte operator or mark, and of the two-byte operator it forms with a trailing '='.
struct Punctuation_Kinds {
    Token_Kind alone = Token_Kind::Invalid;
    Token_Kind with_equal = Token_Kind::Invalid;
};

constexpr std::array<Punctuation_Kinds, 256> punctuation_kinds = [] {
    std::array<Punctuation_Kinds, 256> kinds{};
    kinds['('] = {Token_Kind::Parentheses_Left};
    kinds[')'] = {Token_Kind::Parentheses_Right};
    kinds['{'] = {Token_Kind::Curly_Left};
    kinds['}'] = {Token_Kind::Curly_Right};
    kinds[','] = {Token_Kind::Comma};
    kinds['.'] = {Token_Kind::Period};
    kinds[':'] = {Token_Kind::Colon};
    kinds['!'] = {Token_Kind::Exclamation, Token_Kind::Exclamation_Equal};
    kinds['='] = {Token_Kind::Equal, Token_Kind::Equal_Equal};
    kinds['>'] = {Token_Kind::Greater_Than, Token_Kind::Greater_Than_Equal};
    kinds['*'] = {Token_Kind::Star, Token_Kind::Star_Equal};
    kinds['+'] = {Token_Kind::Plus, Token_Kind::Plus_Equal};
    // `<=` is the one two-byte operator that carries no trailing byte.
    kinds['<'] = {Token_Kind::Lesser_Than, Token_Kind::Lesser_Than_Equal};
    kinds['-'] = {Token_Kind::Minus, Token_Kind::Minus_Equal};
    kinds['/'] = {Token_Kind::Slash, Token_Kind::Slash_Equal};
    return kinds;
}();

constexpr std::array<bool, 256> name_bytes = [] {
    std::array<bool, 256> bytes{};
    for (std::size_t byte = 0; byte < 256; byte += 1)
        bytes[byte] = byte_classes[byte] == Digit || byte_classes[byte] == Name_Start;
    return bytes;
}();

[[nodiscard]] bool is_digit(unsigned char byte) {
    return static_cast<unsigned char>(byte - '0') < 10;
}
[[nodiscard]] bool is_name_byte(unsigned char byte) {
    return name_bytes[byte];
}

// A string literal's bytes are passed sixteen at a time where the build has SSE2 (`bulk`), one by
// one otherwise: the two give the same tokens, lines and errors, and a lexer made with
// `Lexer_Scan::Plain` takes the second way in any build, so tests can compare them.
#if defined(__SSE2__)
constexpr bool bulk_scan_built = true;
#else
constexpr bool bulk_scan_built = false;
#endif

// The first '"', newline or NUL from `at` on: where a string literal's bytes stop, or its line does.
inline const unsigned char* string_stop_plain(const unsigned char* at) {
    return at + std::strcspn(reinterpret_cast<const char*>(at), "\"\n");
}

// The first byte from `at` on that is no blank, `readable` bytes readable from `at` on. Four spaces
// (a tale's lines) are passed in one step, the rest by a loop of foreseen branches: the lines of a
// tale are indented alike, and a test of sixteen bytes at once, whose result the scan must wait for,
// costs more than it saves.
inline const unsigned char* indentation_end(const unsigned char* at, std::int64_t readable) {
    std::uint32_t four = 0;
    if (readable >= 4 && (std::memcpy(&four, at, 4), four == 0x20202020u)) at += 4;
    while (*at == ' ' || *at == '\t')
        at += 1;
    return at;
}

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

[[gnu::no_sanitize_address]] inline const unsigned char* string_stop_bulk(const unsigned char* at) {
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

#endif

template <bool bulk> inline const unsigned char* string_stop(const unsigned char* at) {
#if defined(__SSE2__)
    if constexpr (bulk) return string_stop_bulk(at);
#endif
    return string_stop_plain(at);
}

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

// The first eight bytes of a name (all of a shorter one, the rest zero) as one word, the first byte
// lowest: most names fit, so one comparison tells them apart. `readable` bytes may be read from `text` on.
constexpr std::uint64_t name_head_of(std::string_view name) {
    std::uint64_t head = 0;
    for (std::size_t at = 0; at < name.size() && at < 8; at += 1)
        head |= std::uint64_t{static_cast<unsigned char>(name[at])} << (8 * at);
    return head;
}

// The bytes of a head of 0 to 8 bytes.
constexpr std::array<std::uint64_t, 9> head_masks = [] {
    std::array<std::uint64_t, 9> masks{};
    for (std::size_t length = 1; length <= 8; length += 1)
        masks[length] = masks[length - 1] << 8 | 0xff;
    return masks;
}();

inline std::uint64_t name_head(const unsigned char* text, std::int64_t length, std::int64_t readable) {
    if constexpr (std::endian::native == std::endian::little) {
        if (readable >= 8) {
            std::uint64_t head = 0;
            std::memcpy(&head, text, 8);
            return head & head_masks[static_cast<std::size_t>(std::min<std::int64_t>(length, 8))];
        }
    }
    return name_head_of(std::string_view(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(std::min<std::int64_t>(length, 8))));
}

// Names repeat all through a script (a speaker on every line, the same variables and tales): the lexer
// keeps the last text seen in each slot of a small table, by a hash of the name, and a name found there
// shares that text instead of taking a copy of its own. The keywords of the script's level hold slots
// of their own, which no name takes over, so one look-up tells a keyword from a name and finds the
// name's text.
struct Name_Cache {
    static constexpr std::size_t slot_count = 4096;
    struct Slot {
        // The text's first eight bytes, as `name_head` reads them; 0 in a free slot.
        std::uint64_t head = 0;
        // `Identifier` and the shared text, or a keyword's kind and value; `Invalid` in a free slot. The
        // offset holds the text's length (0 in a free slot): a token copied from the slot is placed
        // at once.
        Token token;
    };
    std::array<Slot, slot_count> slots{};
    // An identifier whose slot a keyword holds: its token lives here until it is copied.
    Token unshared;
};

// The slot of a name by its head, its length and, past eight bytes, its last eight bytes (`tail`; 0
// for a shorter name).
constexpr std::size_t name_slot(std::uint64_t head, std::int64_t length, std::uint64_t tail) {
    // A name holds no NUL, so the head of a name of eight bytes or fewer tells its length too.
    std::uint64_t key = head;
    if (length > 8) key ^= std::rotl(tail, 29) ^ static_cast<std::uint64_t>(length) * 0x9e3779b97f4a7c15ull;
    return key * 0xff51afd7ed558ccdull >> 52 & (Name_Cache::slot_count - 1);
}

// Every keyword fits in a head, and no two keywords share a slot (else one would read as a name).
constexpr std::array<std::string_view, keyword_count + 2> keyword_texts = [] {
    std::array<std::string_view, keyword_count + 2> texts{};
    for (std::size_t at = 0; at < keyword_count; at += 1)
        texts[at] = token_kind_texts[token_kind_index(first_keyword) + at];
    texts[keyword_count] = "true";
    texts[keyword_count + 1] = "false";
    return texts;
}();
constexpr bool keyword_slots_are_distinct() {
    std::array<bool, Name_Cache::slot_count> taken{};
    for (std::string_view text : keyword_texts) {
        std::size_t slot = name_slot(name_head_of(text), static_cast<std::int64_t>(text.size()), 0);
        if (text.size() > 8 || taken[slot]) return false;
        taken[slot] = true;
    }
    return true;
}
static_assert(keyword_slots_are_distinct(),
              "two keywords share a slot of the name cache: change `name_slot`");

// Gives the keywords of `level` their slots: those of level 1, `true` and `false`, and at level 2 the
// level-2 keywords besides. A keyword's value is its text, that of `true` and `false` 1 and 0.
void name_cache_hold_keywords(Name_Cache& cache, std::int64_t level) {
    auto hold = [&](std::string_view text, Token_Essence essence) {
        auto length = static_cast<std::int64_t>(text.size());
        cache.slots[name_slot(name_head_of(text), length, 0)] = {
            name_head_of(text), {.essence = essence, .offset = static_cast<std::uint32_t>(length)}};
    };
    for (auto kind = token_kind_index(first_keyword); kind <= token_kind_index(last_keyword); kind += 1) {
        if (level < 2 && kind >= token_kind_index(first_level_2_keyword)) break;
        hold(token_kind_texts[kind],
             {.value = token_kind_texts[kind].data(), .kind = static_cast<Token_Kind>(kind)});
    }
    hold("true", {.value = 1.0, .kind = Token_Kind::Number_Literal});
    hold("false", {.value = 0.0, .kind = Token_Kind::Number_Literal});
}

// The token of the name of `length` bytes at `text`, not yet placed, for the caller to copy: a
// keyword's, or an identifier's with the text shared with the last name of its slot, or copied.
[[gnu::always_inline]] inline const Token& name_token(Text_Blocks& blocks, Name_Cache& cache,
                                                      const unsigned char* text, std::int64_t length,
                                                      std::int64_t readable) {
    std::uint64_t head = name_head(text, length, readable);
    std::uint64_t tail = 0;
    if (length > 8) std::memcpy(&tail, text + length - 8, 8);
    Name_Cache::Slot& slot = cache.slots[name_slot(head, length, tail)];
    if (slot.token.offset == length && slot.head == head) {
        if (length <= 8) return slot.token;
        // Keywords are short: a longer slot holds an identifier's text.
        const char* shared = *std::get_if<const char*>(&slot.token.essence.value);
        if (std::memcmp(shared + 8, text + 8, static_cast<std::size_t>(length - 8)) == 0) return slot.token;
    }
    const char* copy = copy_text(blocks, text, length, readable);
    Token_Kind held = slot.token.essence.kind;
    // A name of four gigabytes or more is never shared: its length does not fit the slot.
    if ((held != Token_Kind::Identifier && held != Token_Kind::Invalid) || length >= token_no_offset) {
        cache.unshared = {.essence = {.value = copy, .kind = Token_Kind::Identifier}};
        return cache.unshared;
    }
    slot = {head,
            {.essence = {.value = copy, .kind = Token_Kind::Identifier},
             .offset = static_cast<std::uint32_t>(length)}};
    return slot.token;
}

[[nodiscard]] constexpr std::uint32_t placed_offset(std::int64_t offset) {
    return offset < static_cast<std::int64_t>(token_no_offset) ? static_cast<std::uint32_t>(offset)
                                                               : token_no_offset;
}

// An offset as a token or a line start keeps it. Only a text of four gigabytes or more (`wide`) has
// offsets to place nowhere.
template <bool wide> [[nodiscard]] constexpr std::uint32_t offset_kept(std::int64_t offset) {
    if constexpr (wide) return placed_offset(offset);
    return static_cast<std::uint32_t>(offset);
}

[[gnu::noinline]] void grow_line_starts(Lexer& lexer) {
    arena_array_reserve(lexer.line_starts,
                        lexer.line_starts.capacity < 8 ? 8 : lexer.line_starts.capacity * 2);
}

template <bool wide> inline void push_line_start(Lexer& lexer, std::int64_t offset) {
    Arena_Array<std::uint32_t>& starts = lexer.line_starts;
    if (starts.count == starts.capacity) [[unlikely]]
        grow_line_starts(lexer);
    starts.data[starts.count++] = offset_kept<wide>(offset);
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

// number -> digit (digit | '.')*, `at` past its first digit and left past its last byte. A number
// with more than one period is invalid (`invalid` is set) and keeps the value of its longest valid
// start.
[[gnu::always_inline]] inline double scan_number(const unsigned char*& at, bool& invalid) {
    const unsigned char* start = at - 1;
    // Most numbers are a few digits with no period: their value is read as they are passed.
    auto whole = static_cast<std::uint64_t>(*start - '0');
    while (is_digit(*at)) {
        whole = whole * 10 + static_cast<std::uint64_t>(*at - '0');
        at += 1;
    }
    if (*at != '.' && at - start <= 15) return static_cast<double>(whole);
    std::int64_t periods = 0;
    while (true) {
        unsigned char next = *at;
        if (next == '.') {
            periods += 1;
        } else if (!is_digit(next)) {
            break;
        }
        at += 1;
    }
    invalid = periods > 1;
    return number_value(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(at), periods);
}

// string -> '"' byte* '"', every byte literal, `start` just past the opening quote. Returns where the
// literal stops: at its closing quote, or at the end of the text, so that a literal left open keeps
// every byte after its quote. A newline inside the literal starts a line, as anywhere else:
// `new_line` is called with the line's first byte.
template <bool bulk, typename New_Line>
[[gnu::always_inline]] inline const unsigned char* scan_string(const unsigned char* start,
                                                               New_Line&& new_line) {
    const unsigned char* end = string_stop<bulk>(start);
    while (*end == '\n')
        [[unlikely]] {
            new_line(end + 1);
            end = string_stop<bulk>(end + 1);
        }
    return end;
}

// The token array's free end, kept in locals while scanning and written back at the end.
struct Token_Output {
    Token* next;
    Token* end;
};

// Room for more tokens; `next` is where the next token goes.
[[gnu::noinline]] Token_Output grow_tokens(Arena_Array<Token>& tokens, Token* next) {
    tokens.count = next - tokens.data;
    arena_array_reserve(tokens, tokens.capacity * 2);
    return {tokens.data + tokens.count, tokens.data + tokens.capacity};
}

// A token of each kind without a value, to be copied whole and given its offset.
constexpr std::array<Token, token_kind_count> bare_tokens = [] {
    std::array<Token, token_kind_count> bare{};
    for (std::size_t kind = 0; kind < token_kind_count; kind += 1)
        bare[kind] = {.essence = {.value = {}, .kind = static_cast<Token_Kind>(kind)}};
    return bare;
}();

// The whole scan in one loop, the cursor in a local; a token's column is its last byte's offset from
// the start of its line, counted from 1 (a name's, its first byte's). A newline starts a line
// wherever it stands, inside a string literal too. A scan that starts past the first byte (a level-2
// script's opening line) starts on line 2.
// With `record` set the scan also records the lines and the errors and leaves the lexer at the end
// of the text; without it (a scan again, for the tokens alone) the lexer is left as it was. Tokens
// hold offsets in the text: the current line and its start are read back from the recorded line
// starts where an error needs them, and counted in locals only for a text whose starts are not all
// kept (`wide`).
template <bool record, bool wide, bool bulk>
void scan(Lexer& lexer, std::int64_t length, Arena_Array<Token>& tokens, Text_Blocks& blocks,
          Name_Cache& names, std::int64_t first) {
    const auto* text = reinterpret_cast<const unsigned char*>(lexer.source);
    // How many bytes may be read from `from` on: up to the terminating NUL, and it.
    const unsigned char* text_end = text + length + 1;
    auto readable = [&](const unsigned char* from) -> std::int64_t { return text_end - from; };
    constexpr bool counted = record && wide;
    const unsigned char* at = text;
    std::int64_t counted_line = 1;
    std::int64_t counted_line_start = 0;
    auto new_line = [&](const unsigned char* start) {
        if constexpr (record) push_line_start<wide>(lexer, start - text);
        if constexpr (counted) {
            counted_line += 1;
            counted_line_start = start - text;
        }
    };
    // The current line's number and the offset it starts at (of a recording scan).
    auto line_now = [&]() -> std::int64_t {
        if constexpr (counted) return counted_line;
        return lexer.line_starts.count;
    };
    auto line_start_now = [&]() -> std::int64_t {
        if constexpr (counted) return counted_line_start;
        return lexer.line_starts.data[lexer.line_starts.count - 1];
    };
    // The column and line of the byte at `byte`, on the current line.
    auto position = [&](const unsigned char* byte) -> std::array<std::int64_t, 2> {
        return {byte - text - line_start_now() + 1, line_now()};
    };
    if (first > 0) {
        at = text + first;
        new_line(at);
    }
    Token_Output output{tokens.data + tokens.count, tokens.data + tokens.capacity};

    // A token is copied whole from one with its kind and value (whose offset is left as it is) and
    // given the offset of the byte it stands at: two stores. The caller may store a value in the token
    // returned.
    auto emit_like = [&](const Token& like, const unsigned char* byte) -> Token& {
        if (output.next == output.end) [[unlikely]]
            output = grow_tokens(tokens, output.next);
        Token* token = new (output.next) Token(like);
        // A script past four gigabytes places its later tokens nowhere.
        token->offset = offset_kept<wide>(byte - text);
        output.next += 1;
        return *token;
    };
    // A token that stands at the byte before the cursor: the last of an operator, a literal, a number.
    auto emit = [&](Token_Kind kind) -> Token& {
        return emit_like(bare_tokens[token_kind_index(kind)], at - 1);
    };
    // An operator that may take a second byte: `second` forms `two_byte_kind`.
    auto emit_pair = [&](unsigned char second, Token_Kind two_byte_kind, Token_Kind one_byte_kind) {
        if (*at == second) {
            at += 1;
            emit(two_byte_kind);
        } else {
            emit(one_byte_kind);
        }
    };
    auto unknown_character = [&](unsigned char byte) {
        if constexpr (record) lexer_error(lexer, Lexer_Error_Unknown_Character{position(at - 1), byte});
    };

    // name -> (letter | '_') (letter | digit | '_')*, `at` past its first byte.
    auto scan_name = [&] {
        const unsigned char* start = at - 1;
        while (is_name_byte(*at))
            at += 1;
        emit_like(name_token(blocks, names, start, at - start, readable(start)), start);
    };

    // tag -> '#' name_byte+ [':' name_byte+], `at` past the '#'; level 2 only. It stands at its '#'
    // and carries its text without it. A '#' before anything else is an invalid character.
    auto scan_tag = [&] {
        const unsigned char* start = at;
        while (is_name_byte(*at))
            at += 1;
        if (at == start) {
            unknown_character('#');
            return;
        }
        if (*at == ':' && is_name_byte(at[1])) {
            at += 1;
            while (is_name_byte(*at))
                at += 1;
        }
        const char* tag = copy_text(blocks, start, at - start, readable(start));
        emit_like(bare_tokens[token_kind_index(Token_Kind::Tag)], start - 1).essence.value = tag;
    };

    // Most tokens are followed by one space: it is passed with the token rather than by a turn of the loop.
    // A foreseen branch rather than a sum, so that the cursor does not wait for the byte.
    auto pass_space = [&] {
        if (*at == ' ') [[likely]]
            at += 1;
    };

    auto scan_all = [&] {
        while (true) {
            unsigned char byte = *at;
            at += 1;
            switch (byte_classes[byte]) {
            case Blank: break;
            case End: at -= 1; return;
            case Newline:
                new_line(at);
                at = indentation_end(at, readable(at));
                break;
            case Single:
                emit(punctuation_kinds[byte].alone);
                pass_space();
                break;
            case Maybe_Pair:
                emit_pair('=', punctuation_kinds[byte].with_equal, punctuation_kinds[byte].alone);
                pass_space();
                break;
            case Minus:
                if (*at == '>') {
                    at += 1;
                    emit(Token_Kind::Arrow_Right);
                } else {
                    emit_pair('=', Token_Kind::Minus_Equal, Token_Kind::Minus);
                }
                pass_space();
                break;
            case Slash:
                if (*at == '/') {
                    // A comment runs to the end of its line; the newline is scanned as usual.
                    at += std::strcspn(reinterpret_cast<const char*>(at), "\n");
                } else {
                    emit_pair('=', Token_Kind::Slash_Equal, Token_Kind::Slash);
                }
                break;
            case Percent_Sign:
                if (lexer.level == 2) {
                    emit(Token_Kind::Percent);
                } else {
                    unknown_character(byte);
                }
                break;
            case Hash:
                if (lexer.level == 2) {
                    scan_tag();
                } else {
                    unknown_character(byte);
                }
                break;
            case Quote: {
                const unsigned char* start = at;
                const unsigned char* end = scan_string<bulk>(start, new_line);
                // A branch rather than a sum: the next token's bytes need not wait for this one's.
                at = end;
                if (*end == '"') [[likely]]
                    at += 1;
                emit(Token_Kind::String_Literal).essence.value =
                    Script_Text{reinterpret_cast<const char*>(start)};
                break;
            }
            case Digit: {
                const unsigned char* start = at - 1;
                bool invalid = false;
                double value = scan_number(at, invalid);
                if constexpr (record) {
                    if (invalid) [[unlikely]] {
                        const char* number = reinterpret_cast<const char*>(start);
                        lexer_error(lexer,
                                    Lexer_Error_Invalid_Number_Format{position(start), number, at - start});
                    }
                }
                emit_like({.essence = {.value = value, .kind = Token_Kind::Number_Literal}}, at - 1);
                pass_space();
                break;
            }
            case Name_Start:
                scan_name();
                pass_space();
                break;
            case Other: unknown_character(byte); break;
            default: __builtin_unreachable();
            }
        }
    };
    scan_all();
    tokens.count = output.next - tokens.data;
    if constexpr (record) {
        lexer.index = at - text;
        lexer.column = lexer.index - line_start_now();
        lexer.line = line_now();
    }
}

template <bool record>
void scan_text(Lexer& lexer, std::int64_t length, Arena_Array<Token>& tokens, Text_Blocks& blocks,
               Name_Cache& names, std::int64_t first) {
    if (length >= static_cast<std::int64_t>(token_no_offset)) {
        scan<record, true, bulk_scan_built>(lexer, length, tokens, blocks, names, first);
    } else if (lexer.scan == Lexer_Scan::Plain || !bulk_scan_built) {
        scan<record, false, false>(lexer, length, tokens, blocks, names, first);
    } else {
        scan<record, false, true>(lexer, length, tokens, blocks, names, first);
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
    name_cache_hold_keywords(*names, lexer.level);
    if (record) {
        scan_text<true>(lexer, length, tokens, blocks, *names, first);
        if (length >= static_cast<std::int64_t>(platform_large_block) && blocks.cursor != nullptr)
            lexer.spares[1] = rest_of_page(blocks.cursor, blocks.end);
    } else {
        scan_text<false>(lexer, length, tokens, blocks, *names, first);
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

Lexer* lexer_create(const char* source, const char* options_text, Lexer_Scan scan) {
    Lexer_Options options;
    if (!lexer_options_read(options_text, options)) return nullptr;

    Lexer* lexer = arena_new<Lexer>();
    lexer->options = options;
    lexer->scan = scan;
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
    if (names == nullptr) {
        names = arena_new<Lexer_Fragment_Names>();
        name_cache_hold_keywords(names->cache, lexer.level);
    }
    std::int64_t length = end - start;
    Lexer fragment;
    fragment.options = lexer.options;
    fragment.level = lexer.level;
    fragment.scan = lexer.scan;
    fragment.source =
        arena_copy_text(std::string_view(lexer.source + start, static_cast<std::size_t>(length)));
    fragment.length = length;
    arena_array_reserve(fragment.line_starts, 4);
    arena_array_push(fragment.line_starts, std::uint32_t{0});
    Text_Blocks blocks{.block_size = 2 * length + 16};
    Arena_Array<Token> tokens;
    arena_array_reserve(tokens, 8);
    scan_text<true>(fragment, length, tokens, blocks, names->cache, 0);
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
