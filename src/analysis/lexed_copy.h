#pragma once

// The lexer of a script given as a view, which need not end in NUL.
#include "lexer/lexer.h"
#include "main/context.h"

#include <cstring>
#include <string_view>

// The lexer reads a NUL-terminated text and keeps it: `source` is copied into the arena, which lives
// as long as the lexer and the tree made from it. Null where the lexer cannot be made.
inline const Lexer* analysis_lex_copy(std::string_view source) {
    char* text = static_cast<char*>(context_scratch().allocate(source.size() + 1, 1));
    std::memcpy(text, source.data(), source.size());
    text[source.size()] = '\0';
    return lexer_create(text, nullptr);
}
