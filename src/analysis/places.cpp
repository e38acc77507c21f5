// The places of a script that its next version loses, found as a saved state would look for them.
#include "analysis/places.h"
#include "analysis/lexed_copy.h"

#include "interpreter/interpreter.h"
#include "interpreter/state.h"
#include "main/context.h"
#include "main/output.h"

namespace {

// An interpreter of `source`; null when the script has errors.
Interpreter* interpreter_of(std::string_view source) {
    const Lexer* lexer = analysis_lex_copy(source);
    if (lexer == nullptr || lexer->errors.count > 0) return nullptr;
    const Parser* parser = parser_create(*lexer, nullptr);
    if (parser == nullptr || parser->errors.count > 0) return nullptr;
    // What the declarations print as they run is no part of the comparison.
    output_set_quiet(true);
    Interpreter* interpreter = interpreter_create(*parser, nullptr);
    output_set_quiet(false);
    return interpreter;
}

} // namespace

bool analysis_lost_places(std::string_view original, std::string_view edited, std::vector<Lost_Place>& lost) {
    library_context_enter();
    Interpreter* before = interpreter_of(original);
    Interpreter* after = before != nullptr ? interpreter_of(edited) : nullptr;
    if (before == nullptr || after == nullptr) return false;
    for (State_Place& place : state_lost_places(*before, *after)) {
        lost.push_back(Lost_Place{std::move(place.kind), std::move(place.id), std::move(place.tale),
                                  std::move(place.speaker), std::move(place.text), std::move(place.path)});
    }
    return true;
}
