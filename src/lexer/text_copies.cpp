// The NUL-terminated copies of string literal texts, made when something first needs one.
#include "lexer/lexer.h"

#include "main/context.h"

#include <cstring>

static_assert(std::is_trivially_destructible_v<Lexer_Text_Copies>);

namespace {

Lexer_Text_Copies* make_text_copies(const Lexer& lexer) {
    auto length = static_cast<std::size_t>(lexer.length);
    auto* copies = arena_new<Lexer_Text_Copies>();
    copies->bytes = static_cast<char*>(context_scratch().allocate(length + 1, 1));
    std::size_t words = length / 64 + 1;
    copies->made = static_cast<std::uint64_t*>(
        context_scratch().allocate(words * sizeof(std::uint64_t), alignof(std::uint64_t)));
    std::memset(copies->made, 0, words * sizeof(std::uint64_t));
    lexer.text_copies = copies;
    return copies;
}

} // namespace

const char* lexer_make_text_copy(const Lexer& lexer, Script_Text text) {
    if (text.start == nullptr) return "";
    std::ptrdiff_t offset = text.start - lexer.source;
    // A text lies inside the script, past its opening quote; one from elsewhere gets a copy of its own.
    if (offset < 1 || offset > lexer.length) [[unlikely]]
        return arena_copy_text(script_text_view(text));
    Lexer_Text_Copies* copies = lexer.text_copies != nullptr ? lexer.text_copies : make_text_copies(lexer);
    auto at = static_cast<std::size_t>(offset);
    char* copy = copies->bytes + at;
    std::uint64_t& word = copies->made[at / 64];
    std::uint64_t bit = std::uint64_t{1} << (at % 64);
    if ((word & bit) != 0) return copy;
    std::string_view bytes = script_text_view(text);
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    word |= bit;
    return copy;
}
