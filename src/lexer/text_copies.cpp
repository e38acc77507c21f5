// The NUL-terminated copies of string literal texts, made when something first needs one.
#include "lexer/lexer.h"

#include "main/context.h"

#include <cstring>
#include <new>

static_assert(std::is_trivially_destructible_v<Lexer_Text_Chunk>);

namespace {

Lexer_Text_Chunk** make_chunk_slots(const Lexer& lexer) {
    std::size_t slots = static_cast<std::size_t>(lexer.length) / lexer_text_region + 1;
    auto** chunks = static_cast<Lexer_Text_Chunk**>(
        context_scratch().allocate(slots * sizeof(Lexer_Text_Chunk*), alignof(Lexer_Text_Chunk*)));
    std::memset(chunks, 0, slots * sizeof(Lexer_Text_Chunk*));
    lexer.text_copies = chunks;
    return chunks;
}

// The bytes are left as they are: only copies are read from them.
Lexer_Text_Chunk* make_chunk() {
    void* memory = context_scratch().allocate(sizeof(Lexer_Text_Chunk), alignof(Lexer_Text_Chunk));
    return new (memory) Lexer_Text_Chunk;
}

} // namespace

const char* lexer_make_text_copy(const Lexer& lexer, Script_Text text) {
    if (text.start == nullptr) return "";
    std::ptrdiff_t offset = text.start - lexer.source;
    // A text lies inside the script, past its opening quote; one from elsewhere gets a copy of its own.
    if (offset < 1 || offset > lexer.length) [[unlikely]]
        return arena_copy_text(script_text_view(text));
    Lexer_Text_Chunk** chunks = lexer.text_copies != nullptr ? lexer.text_copies : make_chunk_slots(lexer);
    auto at = static_cast<std::size_t>(offset);
    Lexer_Text_Chunk*& chunk = chunks[at / lexer_text_region];
    if (chunk == nullptr) chunk = make_chunk();
    std::size_t in = at % lexer_text_region;
    std::uint64_t& word = chunk->made[in / 64];
    std::uint64_t bit = std::uint64_t{1} << (in % 64);
    if ((word & bit) != 0) return chunk->bytes + in;
    if (chunk->crossing != nullptr && chunk->crossing_at == at) return chunk->crossing;
    std::string_view bytes = script_text_view(text);
    if (in + bytes.size() + 1 > lexer_text_region) {
        chunk->crossing = arena_copy_text(bytes);
        chunk->crossing_at = at;
        return chunk->crossing;
    }
    char* copy = chunk->bytes + in;
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    word |= bit;
    return copy;
}
