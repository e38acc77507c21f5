/*
 * Turns a lexer's tokens into text, one line per token, gathered in a builder that gets a chance
 * to flush after each line and a final flush for the remainder. The exported entry resolves the
 * host's double to a live lexer first and prints nothing when there is none.
 */
#include "lexer/lexer.h"

#include "main/handle.h"
#include "main/output.h"
#include "vorlane.h"

namespace {

// "<kind name, padded to 18>: <value>", the value "---" when the token has none.
void list_token(Text_Builder& builder, const Token& token) {
    text_append_format(builder, "%-18s: ", token_kind_names[token_kind_index(token.essence.kind)].data());
    if (const auto* number = std::get_if<double>(&token.essence.value)) {
        text_append_number(builder, *number);
    } else if (const auto* text = std::get_if<const char*>(&token.essence.value)) {
        // An empty arena text shows as two quote marks, whereas an empty string literal fails the
        // test below and shows as "---".
        text_append(builder, **text == '\0' ? std::string_view("\"\"") : std::string_view(*text));
    } else if (const auto* literal = std::get_if<Script_Text>(&token.essence.value);
               literal != nullptr && *literal->start != '"' && *literal->start != '\0') {
        text_append(builder, script_text_view(*literal));
    } else {
        text_append(builder, "---");
    }
    text_append(builder, "\n");
}

} // namespace

void lexer_print_tokens(const Lexer& lexer) {
    Text_Builder builder;
    for (const Token& token : lexer_tokens(lexer)) {
        list_token(builder, token);
        text_flush_when_large(builder);
    }
    text_flush(builder);
}

extern "C" VORLANE_API void lexer_print_tokens_export(double lexer) {
    library_context_enter();
    const Lexer* record = handle_to<const Lexer>(lexer);
    if (record != nullptr) lexer_print_tokens(*record);
}
