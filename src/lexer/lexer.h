#pragma once

#include "lexer/token.h"
#include "main/arena.h"
#include "main/options.h"

#include <array>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <unordered_map>
#include <variant>

struct Lexer_Error_Invalid_Number_Format {
    std::array<std::int64_t, 2> position{}; // column of the number's first byte, line
    const char* number = nullptr;           // the number's text in the script, not NUL-terminated
    std::int64_t token_len = 0;
};

struct Lexer_Error_Unknown_Character {
    std::array<std::int64_t, 2> position{}; // column of the byte, line
    std::uint8_t char_ = 0;
};

using Lexer_Error =
    std::variant<std::monostate, Lexer_Error_Invalid_Number_Format, Lexer_Error_Unknown_Character>;
static_assert(variant_index_of<Lexer_Error, Lexer_Error_Invalid_Number_Format>() == 1 &&
              variant_index_of<Lexer_Error, Lexer_Error_Unknown_Character>() == 2);

// The first bytes of a script written at level 2. The line is no token; everything after it keeps its
// place in the file (its first token stands on line 2).
inline constexpr std::string_view lexer_level_2_opening = "#language 2\n";

inline constexpr std::size_t lexer_spare_count = 3;
using Lexer_Spares = std::array<std::span<char>, lexer_spare_count>;
struct Lexer_Text_Chunk;

// How the lexer passes a string literal's bytes: sixteen at a time where the build has SSE2, or one by
// one in any build. Both give the same tokens, lines and errors; the plain way serves builds without
// SSE2, and tests that compare the two.
enum class Lexer_Scan : std::int64_t { Bulk = 0, Plain = 1 };

struct Lexer {
    Lexer_Options options;
    Lexer_Scan scan = Lexer_Scan::Bulk;
    // 1, or 2 for a script that opens with `lexer_level_2_opening`. At level 2 the lexer reserves the
    // level-2 keywords, reads `%` and tags, and the parser reads the level-2 grammar.
    std::int64_t level = 1;
    // Element k is the byte offset of line k + 1; a line past four gigabytes, like a token there, is
    // placed nowhere (`token_no_offset`).
    Arena_Array<std::uint32_t> line_starts;
    std::int64_t column = 0;
    std::int64_t line = 1;
    const char* filepath = "";
    const char* source = "";
    std::int64_t length = 0; // of `source`, its NUL left out
    std::int64_t index = 0;
    // Read through `lexer_tokens`: once a parser has taken the memory of a large script's tokens for its
    // tree or given it back, `tokens_released` is set and the next reader has the text scanned again
    // into a fresh array.
    mutable std::span<const Token> tokens;
    Arena_Array<Lexer_Error> errors;
    mutable bool tokens_released = false;
    // Memory a large script's scan left unused, for the first parser made on the lexer to build its
    // tree in (`lexer_take_spares`), in the order to take it: what the line starts leave of the large
    // page they end in and what the texts leave of theirs, both already resident, then the token
    // array's room past its last token (the rest of that token's page, then pages never touched).
    // Empty once taken; a scan again leaves the room of its array for the next parser.
    mutable Lexer_Spares spares{};
    // The chunks of the copies `lexer_text_copy` has made, one slot for each `lexer_text_region` bytes
    // of the script; null before the first copy.
    mutable Lexer_Text_Chunk** text_copies = nullptr;
};

// The lexer's spare memory (see `Lexer::spares`), handed over once: later calls get empty spans.
[[nodiscard]] Lexer_Spares lexer_take_spares(const Lexer& lexer);

// The copies are kept by the part of the script their text starts in, `lexer_text_region` bytes each:
// a region's chunk, made when the first text starting there is copied, mirrors the region, the text at
// byte k of it copied to byte k of `bytes`, its NUL where the closing quote stands. Texts never
// overlap, so neither do their copies; bit k of `made` is set once the text at byte k has its copy.
// The one text that starts in the region and runs past its end, if any, has its copy on its own
// (`crossing`, for the text at offset `crossing_at` of the script). All copies together take about
// the script's size, and a host that shows a few lines pays for a few chunks.
inline constexpr std::size_t lexer_text_region = 4096;
struct Lexer_Text_Chunk {
    std::array<std::uint64_t, lexer_text_region / 64> made{};
    const char* crossing = nullptr;
    std::size_t crossing_at = 0;
    char bytes[lexer_text_region];
};

// Makes the copy `lexer_text_copy` found missing.
[[nodiscard]] const char* lexer_make_text_copy(const Lexer& lexer, Script_Text text);

// A NUL-terminated copy of a string literal's text, made the first time it is asked for and the same
// one every time after, valid until `vorlane_free`. Inline: a host asks for every line it shows.
[[nodiscard]] inline const char* lexer_text_copy(const Lexer& lexer, Script_Text text) {
    auto at = reinterpret_cast<std::uintptr_t>(text.start) - reinterpret_cast<std::uintptr_t>(lexer.source);
    if (lexer.text_copies != nullptr && at <= static_cast<std::uintptr_t>(lexer.length)) {
        const Lexer_Text_Chunk* chunk = lexer.text_copies[at / lexer_text_region];
        std::size_t in = at % lexer_text_region;
        if (chunk != nullptr && (chunk->made[in / 64] >> (in % 64) & 1u) != 0) return chunk->bytes + in;
    }
    return lexer_make_text_copy(lexer, text);
}

// The lexer's tokens; scanned again (the same tokens, their texts copied again) when they were released.
[[nodiscard]] std::span<const Token> lexer_tokens(const Lexer& lexer);

// Whether the tokens take a large arena block of their own, whose memory a parser may take for its
// tree or give back as it passes them (a small script's tokens stay as they are).
[[nodiscard]] bool lexer_tokens_releasable(const Lexer& lexer);

// Gives back the memory of bytes `from` to `to` of the token array (offsets from its first token), in
// whole units of `platform_discard_unit`, never past the last token (the room after it is the tree's,
// see `Lexer::spares`). Returns the offset up to which memory went back (`from` when none did); the tokens
// are then marked released. Nothing may refer to a released token: a parser releases only between
// declarations and between the statements of a tale, and keeps the tokens it holds by value.
std::size_t lexer_release_tokens(const Lexer& lexer, std::size_t from, std::size_t to);

// A token's column and line, both counted from 1; {0, 0} for a token that stands nowhere.
[[nodiscard]] std::array<std::int64_t, 2> token_position(const Lexer& lexer, const Token& token);

// Scans the whole of `source` into a lexer in the scratch arena; null when the options cannot be read.
[[nodiscard]] Lexer* lexer_create(const char* source, const char* options_text,
                                  Lexer_Scan scan = Lexer_Scan::Bulk);

// The name cache the scans of fragments share (see `lexer_scan_fragment`).
struct Lexer_Fragment_Names;

// The tokens of bytes [start, end) of the lexer's text, scanned at the lexer's level on their own (a
// placeholder inside a string literal): offsets are the text's, and so are the errors' positions.
// `names` is made at the first call and kept for the next.
struct Lexer_Fragment {
    std::span<const Token> tokens;
    std::span<const Lexer_Error> errors;
};
[[nodiscard]] Lexer_Fragment lexer_scan_fragment(const Lexer& lexer, std::int64_t start, std::int64_t end,
                                                 Lexer_Fragment_Names*& names);

// Prints the lexer's errors as reports; true when it has none.
bool lexer_report_errors(const Lexer& lexer);

// Prints one line per token.
void lexer_print_tokens(const Lexer& lexer);
