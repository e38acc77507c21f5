#pragma once

#include "main/variant_index.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <variant>

enum class Token_Kind : std::uint8_t {
    Invalid = 0,
    Parentheses_Left = 1,
    Parentheses_Right = 2,
    Curly_Left = 3,
    Curly_Right = 4,
    Lesser_Than = 5,
    Greater_Than = 6,
    Minus = 7,
    Plus = 8,
    Star = 9,
    Slash = 10,
    Equal = 11,
    Exclamation = 12,
    Comma = 13,
    Period = 14,
    Colon = 15,
    Arrow_Right = 16,
    Plus_Equal = 17,
    Minus_Equal = 18,
    Star_Equal = 19,
    Slash_Equal = 20,
    Greater_Than_Equal = 21,
    Lesser_Than_Equal = 22,
    Exclamation_Equal = 23,
    Equal_Equal = 24,
    Identifier = 25,
    String_Literal = 26,
    Number_Literal = 27,
    // Level 2 only (a script that opts in): `%`, and a tag `#word` or `#word:word` after a line or an
    // option's text, which stands at its `#` and carries its text without the `#` ("mood:calm").
    Percent = 28,
    Tag = 29,
    Keyword_If = 30,
    Keyword_For = 31,
    Keyword_Then = 32,
    Keyword_Var = 33,
    Keyword_Actor = 34,
    Keyword_Tale = 35,
    Keyword_Function = 36,
    Keyword_Enum = 37,
    Keyword_Jump = 38,
    Keyword_Join = 39,
    Keyword_Wait = 40,
    Keyword_Async = 41,
    // Level 2 only: at level 1 these six words are names.
    Keyword_Else = 42,
    Keyword_And = 43,
    Keyword_Or = 44,
    Keyword_Not = 45,
    Keyword_Once = 46,
    Keyword_Await = 47,
};

// The keywords are the kinds from `first_keyword` to `last_keyword`, the last kinds of all: a keyword
// added after `await` moves `last_keyword`, and with it the count of kinds and the tables below. The
// keywords of level 2 are those from `first_level_2_keyword` on; at level 1 the lexer reads them as names.
inline constexpr Token_Kind first_keyword = Token_Kind::Keyword_If;
inline constexpr Token_Kind first_level_2_keyword = Token_Kind::Keyword_Else;
inline constexpr Token_Kind last_keyword = Token_Kind::Keyword_Await;
inline constexpr std::size_t keyword_count =
    static_cast<std::size_t>(last_keyword) - static_cast<std::size_t>(first_keyword) + 1;
inline constexpr std::size_t token_kind_count = static_cast<std::size_t>(last_keyword) + 1;

[[nodiscard]] constexpr bool token_kind_is_keyword(Token_Kind kind) {
    return kind >= first_keyword && kind <= last_keyword;
}

// The name of each kind, as the token listing prints it.
inline constexpr std::array<std::string_view, token_kind_count> token_kind_names = {
    "Invalid",
    "Parentheses_Left",
    "Parentheses_Right",
    "Curly_Left",
    "Curly_Right",
    "Lesser_Than",
    "Greater_Than",
    "Minus",
    "Plus",
    "Star",
    "Slash",
    "Equal",
    "Exclamation",
    "Comma",
    "Period",
    "Colon",
    "Arrow_Right",
    "Plus_Equal",
    "Minus_Equal",
    "Star_Equal",
    "Slash_Equal",
    "Greater_Than_Equal",
    "Lesser_Than_Equal",
    "Exclamation_Equal",
    "Equal_Equal",
    "Identifier",
    "String_Literal",
    "Number_Literal",
    "Percent",
    "Tag",
    "Keyword_If",
    "Keyword_For",
    "Keyword_Then",
    "Keyword_Var",
    "Keyword_Actor",
    "Keyword_Tale",
    "Keyword_Function",
    "Keyword_Enum",
    "Keyword_Jump",
    "Keyword_Join",
    "Keyword_Wait",
    "Keyword_Async",
    "Keyword_Else",
    "Keyword_And",
    "Keyword_Or",
    "Keyword_Not",
    "Keyword_Once",
    "Keyword_Await",
};

// The text by which reports name each kind. ">= " and "<= " carry a trailing space: that is how
// reports show them.
inline constexpr std::array<std::string_view, token_kind_count> token_kind_texts = {
    "Invalid",  "(",
    ")",        "{",
    "}",        "<",
    ">",        "-",
    "+",        "*",
    "/",        "=",
    "!",        ",",
    ".",        ":",
    "->",       "+=",
    "-=",       "*=",
    "/=",       ">= ",
    "<= ",      "!=",
    "==",       "an identifier",
    "a string", "a number",
    "%",        "a tag",
    "if",       "for",
    "then",     "var",
    "actor",    "tale",
    "function", "enum",
    "jump",     "join",
    "wait",     "async",
    "else",     "and",
    "or",       "not",
    "once",     "await",
};

static_assert(!token_kind_names.back().empty() && !token_kind_texts.back().empty(), "one entry per kind");

// Exactly the keyword kinds are named `Keyword_…`, and a report names a keyword by its own text.
[[nodiscard]] consteval bool keyword_range_matches_the_tables() {
    for (std::size_t index = 0; index < token_kind_count; ++index) {
        bool keyword = token_kind_is_keyword(static_cast<Token_Kind>(index));
        if (token_kind_names[index].starts_with("Keyword_") != keyword) return false;
        if (keyword && token_kind_names[index].substr(8).size() != token_kind_texts[index].size())
            return false;
    }
    return true;
}
static_assert(keyword_range_matches_the_tables(),
              "move `first_keyword` or `last_keyword` with the keyword kinds");

[[nodiscard]] constexpr std::size_t token_kind_index(Token_Kind kind) {
    return static_cast<std::size_t>(kind);
}

// The words a level-2 script reserves besides those of level 1, as `token_kind_texts` spells them.
inline constexpr std::span<const std::string_view> level_2_keyword_texts{
    token_kind_texts.data() + token_kind_index(first_level_2_keyword),
    token_kind_index(last_keyword) - token_kind_index(first_level_2_keyword) + 1};

// The level-2 keyword `word` spells, or `Identifier`.
[[nodiscard]] constexpr Token_Kind keyword_find_level_2(std::string_view word) {
    for (std::size_t at = 0; at < level_2_keyword_texts.size(); at += 1)
        if (level_2_keyword_texts[at] == word)
            return static_cast<Token_Kind>(token_kind_index(first_level_2_keyword) + at);
    return Token_Kind::Identifier;
}
static_assert(keyword_find_level_2("await") == Token_Kind::Keyword_Await &&
              keyword_find_level_2("if") == Token_Kind::Identifier);

// A string literal's text where the script holds it: the bytes from `start`, just past the opening
// quote, up to the first '"' or NUL. The language has no escapes, so a text holds neither and needs no
// length of its own; an empty text starts at its closing quote (or at the end of the script), so every
// literal's text has an address of its own. The host keeps the script alive and unchanged until
// `vorlane_free`. Where a NUL-terminated text is needed, `lexer_text_copy` makes one, once.
struct Script_Text {
    const char* start = nullptr;
};

// The bytes of `text` (none for a text that stands nowhere).
[[nodiscard]] inline std::string_view script_text_view(Script_Text text) {
    if (text.start == nullptr) return {};
    return {text.start, std::strcspn(text.start, "\"")};
}

// A token's payload: nothing, a NUL-terminated text in the arena (names, keywords, tags), a number,
// or a string literal's text in the script.
using Token_Value = std::variant<std::monostate, const char*, double, Script_Text>;
static_assert(variant_index_of<Token_Value, const char*>() == 1 &&
              variant_index_of<Token_Value, double>() == 2 &&
              variant_index_of<Token_Value, Script_Text>() == 3);

// The text a token carries, whichever way it carries one; empty for a token without one.
[[nodiscard]] inline std::string_view token_value_text(const Token_Value& value) {
    if (const auto* text = std::get_if<const char*>(&value)) return *text != nullptr ? *text : "";
    if (const auto* literal = std::get_if<Script_Text>(&value)) return script_text_view(*literal);
    return {};
}

// The kind sits in the value's padding, and the trailing byte and the position in the essence's: a
// token takes 24 bytes rather than 40, which a large script feels in every page its tokens fill.
struct Token_Essence {
    [[no_unique_address]] Token_Value value;
    Token_Kind kind = Token_Kind::Invalid;
};

// The trailing byte of a two-byte operator: "=" for += -= *= /= >= != ==, ">" for ->; `<=` carries
// none, and neither does any other kind. It follows from the kind, so a token does not store it.
[[nodiscard]] constexpr std::string_view token_trailing(Token_Kind kind) {
    switch (kind) {
    case Token_Kind::Plus_Equal:
    case Token_Kind::Minus_Equal:
    case Token_Kind::Star_Equal:
    case Token_Kind::Slash_Equal:
    case Token_Kind::Greater_Than_Equal:
    case Token_Kind::Exclamation_Equal:
    case Token_Kind::Equal_Equal: return "=";
    case Token_Kind::Arrow_Right: return ">";
    default: return {};
    }
}

// A line or column past this is recorded as this (a line of two gigabytes, or two thousand million lines).
inline constexpr std::int64_t token_position_limit = 0x7fffffff;

[[nodiscard]] constexpr std::int32_t token_position_of(std::int64_t count) {
    return static_cast<std::int32_t>(count < token_position_limit ? count : token_position_limit);
}

// A token that stands nowhere in the text (the one past the end of the list before it is placed).
inline constexpr std::uint32_t token_no_offset = 0xffffffffu;

// `offset` is the byte offset in the script of the byte a token stands at: a name's first byte, every
// other token's last. Its column and line come from the lexer's `line_starts` (`token_position`).
struct Token {
    [[no_unique_address]] Token_Essence essence;
    std::uint32_t offset = token_no_offset;
};
// The payload (a pointer or a double) and the variant's tag, the kind and a 32-bit offset. Where the C++
// library lets a variant's tail padding be reused (GCC's does), the kind and the offset sit in it: 16
// bytes with 64-bit pointers. LLVM's keeps that padding, and there they follow the value.
#if defined(__GLIBCXX__)
static_assert(sizeof(Token) <= 16, "the value's padding holds the kind and the offset");
#else
static_assert(sizeof(Token) <= sizeof(Token_Value) + 8, "the kind and the offset follow the value");
#endif
