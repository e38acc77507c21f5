// The language level of a script and the ids of its options written `-> once`.
#include "analysis/level_facts.h"
#include "analysis/lexed_copy.h"

#include "interpreter/interpreter.h"
#include "main/context.h"
#include "main/text.h"
#include "parser/parser.h"
#include "parser/walk.h"

namespace {

// The visitor handed to parser_walk_statements. It appends to the caller's vector through a
// reference, so it must not outlive that vector, the parser or the id map.
struct Once_Walk {
    const Parser& parser;
    const Statement_Ids& ids;
    std::vector<std::string>& once;
    void enter_option(const AST_Node_Statement_Tale_Dialogue&,
                      const AST_Node_Statement_Tale_Dialogue_Option& option) {
        const AST_Node_Text_Extras* extras = parser_text_extras(parser, option.line);
        if (extras == nullptr || !extras->once) return;
        // The map is keyed by a node's address, so `ids` must come from the very tree being
        // walked; a copied option would not be found.
        auto id = ids.find(&option);
        if (id != ids.end()) once.emplace_back(id->second);
    }
};

} // namespace

Level_Facts analysis_level_facts(std::string_view source) {
    Level_Facts facts;
    // Entered before the copy below, which allocates from the context's scratch memory.
    library_context_enter();
    const Lexer* lexer = analysis_lex_copy(source);
    if (lexer == nullptr) return facts;
    facts.level = lexer->level;
    // The level is stored first, so a script with lexical errors still reports it. At level 1 the
    // parse is skipped and the set stays empty.
    if (lexer->errors.count > 0 || facts.level < 2) return facts;
    const Parser* parser = parser_create(*lexer, nullptr);
    if (parser == nullptr || parser->errors.count > 0) return facts;
    // The set drops repeated ids and does not keep the script order the vector has.
    for (std::string& id : analysis_once_option_ids(*parser))
        facts.once_option_ids.insert(std::move(id));
    return facts;
}

std::vector<std::string> analysis_once_option_ids(const Parser& parser) {
    std::vector<std::string> once;
    if (parser_level(parser) < 2) return once;
    std::set<std::string_view> tales;
    for (const AST_Node_Declaration& declaration : arena_array_view(parser.declarations)) {
        const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
        // A tale declared again is never played, and its ids are those of the first.
        if (tale == nullptr || !tales.insert(text_or_empty(tale->identifier)).second) continue;
        Statement_Ids ids(&context_heap());
        interpreter_tale_statement_ids(text_or_empty(tale->identifier), tale->statements, ids);
        Once_Walk walk{parser, ids, once};
        parser_walk_statements(tale->statements, walk);
    }
    return once;
}
