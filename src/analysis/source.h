#pragma once

// A script's text as an editor sees it: every token with the bytes it covers, and the line and
// column (from 1, in bytes) of any offset. The scan follows the library's lexer word for word (names,
// keywords, numbers, strings that may run over lines, comments, operators), so each of its tokens is
// one of the lexer's, but it keeps where a token starts and where it ends, which the lexer does not.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Source_Token_Kind : std::int64_t {
    Name = 0,
    Keyword = 1,
    String = 2,
    Number = 3,
    Operator = 4,  // punctuation too: ( ) { } , . : ->
    Comment = 5,   // from `//` to the end of the line
    Invalid = 6,   // a byte the lexer does not take, or a whole UTF-8 character of such bytes
    Directive = 7, // the first line `#language 2`, which is no token to the lexer
    Tag = 8,       // at level 2, `#word` or `#word:word` after a line or an option's text
};

// Bytes [start, end) of the text. An unterminated string runs to the end of the text. At level 2 the
// text of a line or an option (a string after `:`, `->`, `once` or `then`) that holds values in braces is cut
// at them: `"Hi {name}!"` is the string `"Hi {`, the name, and the string `}!"`, so the names and
// operators inside the braces are tokens of their own. `{{` and `}}` stay inside the string.
struct Source_Token {
    Source_Token_Kind kind = Source_Token_Kind::Invalid;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

struct Source_Place {
    std::int64_t line = 1;
    std::int64_t column = 1;
};

struct Source_Text {
    std::string text;
    bool level_2 = false;                  // the text begins with the line `#language 2`
    std::vector<std::int64_t> line_starts; // element k is the offset of line k + 1
    std::vector<Source_Token> tokens;      // comments and invalid bytes included, in text order
};

[[nodiscard]] Source_Text source_scan(std::string text);

// Whether `word` is a keyword of the language at level 1, or at level 2 with `level_2` set.
[[nodiscard]] bool source_is_keyword(std::string_view word, bool level_2);

// The line and column of a byte offset; past the end, where the text ends plus the rest.
[[nodiscard]] Source_Place source_place(const Source_Text& source, std::int64_t offset);

// The offset of a line and column from 1; a column past its line's end stops at the end.
[[nodiscard]] std::int64_t source_offset(const Source_Text& source, std::int64_t line, std::int64_t column);

// The text of line `line` (from 1) without its newline; empty past the last line.
[[nodiscard]] std::string_view source_line(const Source_Text& source, std::int64_t line);

[[nodiscard]] std::string_view source_token_text(const Source_Text& source, const Source_Token& token);

// The index of the token that covers byte `offset`, or -1 between tokens.
[[nodiscard]] std::int64_t source_token_at(const Source_Text& source, std::int64_t offset);

// The number of bytes of the UTF-8 character at `at` (2 to 4), or 1 for ASCII and for a byte that
// starts no well-formed character.
[[nodiscard]] std::int64_t source_character_length(std::string_view text, std::size_t at);
