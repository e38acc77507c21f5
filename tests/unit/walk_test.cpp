// The one walk over nested statements: its order, and a search that stops with the path it took.
#include "parser/parser.h"
#include "parser/walk.h"

#include "vorlane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Walk : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }

    // The statements of the first tale of `source`, which must parse cleanly.
    static std::span<const AST_Node_Statement_Tale> tale_statements(const char* source) {
        const Lexer* lexer = lexer_create(source, nullptr);
        const Parser* parser = parser_create(*lexer, nullptr);
        EXPECT_EQ(parser->errors.count, 0);
        for (const AST_Node_Declaration& declaration : arena_array_view(parser->declarations)) {
            if (const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration))
                return tale->statements;
        }
        return {};
    }
};

const char* const story = R"(
tale t {
    if ready {
        A: "Top" {
            -> "One"
            -> "Two"
                jump t
                A: "Deep"
        }
        if late then wait 1
    }
    A: "After"
}
)";

// Every hook in source order: a statement before what it holds, an option or an `if` around its own.
TEST_F(Walk, VisitsEveryStatementInSourceOrder) {
    struct Events {
        std::string text;
        void statement(const AST_Node_Statement_Tale& statement) {
            const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node);
            text += dialogue != nullptr ? "say " + std::string(script_text_view(dialogue->line)) + " "
                                        : "#" + std::to_string(statement.node.index()) + " ";
        }
        void enter_option(const AST_Node_Statement_Tale_Dialogue&,
                          const AST_Node_Statement_Tale_Dialogue_Option& option) {
            text += "(-> " + std::string(script_text_view(option.line)) + " ";
        }
        void leave_option() { text += ") "; }
        void enter_if(const AST_Node_Expression&) { text += "(if "; }
        void leave_if() { text += ") "; }
    } events;
    EXPECT_TRUE(parser_walk_statements(tale_statements(story), events));
    EXPECT_EQ(events.text, "#5 (if say Top (-> One ) (-> Two #7 say Deep ) #6 (if #9 ) ) say After ");
}

constexpr std::int64_t block = -1; // the branch of an `if`'s statements

// The place of a line as index, branch, index, ...: the walk stops at it and leaves the path as it was.
TEST_F(Walk, StopsWhereAHookSaysSoAndKeepsThePath) {
    struct Search {
        std::string wanted;
        std::vector<std::int64_t> path;
        bool found = false;
        bool enter_statement(const AST_Node_Statement_Tale& statement, std::size_t index) {
            path.push_back(static_cast<std::int64_t>(index));
            const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node);
            found = dialogue != nullptr && script_text_view(dialogue->line) == wanted;
            return !found;
        }
        void leave_statement() { path.pop_back(); }
        void enter_option(const AST_Node_Statement_Tale_Dialogue& dialogue,
                          const AST_Node_Statement_Tale_Dialogue_Option& option) {
            path.push_back(&option - dialogue.options.data());
        }
        void leave_option() { path.pop_back(); }
        void enter_if(const AST_Node_Expression&) { path.push_back(block); }
        void leave_if() { path.pop_back(); }
    };
    struct Row {
        const char* line;
        std::vector<std::int64_t> path;
    };
    const Row rows[] = {
        {"Top", {0, block, 0}},
        {"Deep", {0, block, 0, 1, 1}},
        {"After", {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Search search{row.line, {}};
        EXPECT_FALSE(parser_walk_statements(tale_statements(story), search));
        EXPECT_TRUE(search.found);
        EXPECT_EQ(search.path, row.path);
    }
    Search nowhere{"Missing", {}};
    EXPECT_TRUE(parser_walk_statements(tale_statements(story), nowhere));
    EXPECT_TRUE(nowhere.path.empty()) << "every hook that went down came back up";
}

} // namespace
