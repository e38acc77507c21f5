// The paths and the fingerprint that the state's writer and reader share.
#include "interpreter/state.h"

#include <cstdio>

namespace {

// Measured once per interpreter: the script never changes, and a long one takes a while to hash.
[[nodiscard]] std::uint64_t script_fingerprint(Interpreter& interpreter) {
    // Zero stands for not yet measured. A script whose hash came out as zero would be hashed again
    // on each call, with the same result.
    if (interpreter.script_fingerprint != 0) return interpreter.script_fingerprint;
    std::uint64_t hash = 14695981039346656037ull;
    const Lexer* lexer = interpreter.parser != nullptr ? interpreter.parser->lexer : nullptr;
    // Without a parser or a lexer the loop sees an empty text, and the fingerprint is the starting
    // value. Otherwise the source must end in a zero byte.
    for (const char* byte = lexer != nullptr ? lexer->source : ""; *byte != '\0'; ++byte) {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits where char
        // is signed.
        hash ^= static_cast<unsigned char>(*byte);
        hash *= 1099511628211ull;
    }
    interpreter.script_fingerprint = hash;
    return hash;
}

[[nodiscard]] bool same_span(std::span<const AST_Node_Statement_Tale> a,
                             std::span<const AST_Node_Statement_Tale> b) {
    // This compares identity, not content: equal statements stored at two addresses are different
    // lists.
    return a.data() == b.data() && a.size() == b.size();
}

} // namespace

std::string state_fingerprint_text(Interpreter& interpreter) {
    // Sixteen padded digits and the terminator take 17 of the 24 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(script_fingerprint(interpreter)));
    return text;
}

const AST_Node_Assignment_Tale* state_tale_of(const Interpreter& interpreter,
                                              std::span<const AST_Node_Statement_Tale> statements) {
    for (const AST_Node_Declaration& declaration : arena_array_view(interpreter.parser->declarations)) {
        const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
        if (tale != nullptr && same_span(tale->statements, statements)) return tale;
    }
    return nullptr;
}

// A false result leaves `statements` untouched.
bool state_branch_statements(const AST_Node_Statement_Tale& statement, std::int64_t branch,
                             std::span<const AST_Node_Statement_Tale>& statements) {
    if (const auto* block = std::get_if<AST_Node_Statement_If>(&statement.node)) {
        // An else branch asked of an if that has none falls through to the next test and is
        // refused there.
        if (branch == state_branch_else && block->else_kind != AST_Else_Kind::None) {
            statements = block->else_statements;
            return true;
        }
        if (branch != state_branch_block) return false;
        statements = block->statements;
        return true;
    }
    if (const auto* one = std::get_if<AST_Node_Statement_If_Then>(&statement.node)) {
        if (branch != state_branch_block || one->statement == nullptr) return false;
        // The span covers the node in place, so its address still identifies it.
        statements = std::span<const AST_Node_Statement_Tale>(one->statement, 1);
        return true;
    }
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node)) {
        // With 3 options, 0 to 2 pass, and -1 and 3 are refused. The sign is tested before the
        // cast, which would turn -1 into a huge index.
        if (branch < 0 || branch >= static_cast<std::int64_t>(dialogue->options.size())) return false;
        statements = dialogue->options[static_cast<std::size_t>(branch)].statements;
        return true;
    }
    return false;
}

std::int64_t state_branch_of(const AST_Node_Statement_Tale& opener,
                             std::span<const AST_Node_Statement_Tale> statements) {
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&opener.node)) {
        for (std::size_t option = 0; option < dialogue->options.size(); option += 1) {
            if (same_span(dialogue->options[option].statements, statements))
                return static_cast<std::int64_t>(option);
        }
    }
    if (const auto* block = std::get_if<AST_Node_Statement_If>(&opener.node)) {
        // When the block and the else have the same span, as two empty lists may, the block is the
        // answer.
        if (block->else_kind != AST_Else_Kind::None && same_span(block->else_statements, statements) &&
            !same_span(block->statements, statements))
            return state_branch_else;
    }
    // A list that matches nothing also ends here, so the caller must pass one that the opener
    // owns.
    return state_branch_block;
}
