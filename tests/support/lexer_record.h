#pragma once

// Everything a lexer leaves for its readers, written out as one text so that two lexers of the same
// script can be compared: each token's kind, value and offset, the line starts, the errors, and where
// the scan ended. A text value is written with its bytes, an error's number with its place in the
// script.
#include "lexer/lexer.h"

#include <bit>
#include <cstdint>
#include <string>
#include <variant>

[[nodiscard]] inline std::string lexer_record(const Lexer& lexer) {
    std::string record = "level " + std::to_string(lexer.level) + "\n";
    for (const Token& token : lexer_tokens(lexer)) {
        record += std::to_string(token_kind_index(token.essence.kind)) + " @" + std::to_string(token.offset) +
                  " " + std::to_string(token.essence.value.index());
        if (const auto* literal = std::get_if<Script_Text>(&token.essence.value)) {
            record += " @" + std::to_string(literal->start - lexer.source);
        }
        if (const auto* number = std::get_if<double>(&token.essence.value)) {
            record += " " + std::to_string(std::bit_cast<std::uint64_t>(*number));
        } else {
            record += " \"" + std::string(token_value_text(token.essence.value)) + "\"";
        }
        record += "\n";
    }
    record += "lines";
    for (std::uint32_t start : arena_array_view(lexer.line_starts))
        record += " " + std::to_string(start);
    record += "\n";
    for (const Lexer_Error& error : arena_array_view(lexer.errors)) {
        if (const auto* unknown = std::get_if<Lexer_Error_Unknown_Character>(&error)) {
            record += "unknown " + std::to_string(unknown->char_) + " " +
                      std::to_string(unknown->position[0]) + ":" + std::to_string(unknown->position[1]) +
                      "\n";
        } else if (const auto* number = std::get_if<Lexer_Error_Invalid_Number_Format>(&error)) {
            record += "number @" + std::to_string(number->number - lexer.source) + "+" +
                      std::to_string(number->token_len) + " " + std::to_string(number->position[0]) + ":" +
                      std::to_string(number->position[1]) + "\n";
        }
    }
    record += "end " + std::to_string(lexer.index) + " " + std::to_string(lexer.column) + ":" +
              std::to_string(lexer.line) + "\n";
    return record;
}
