// The analysis layer as the tools read it: diagnostic records worded as the coloured reports word
// them, the declarations that own their names, and the story outline.
#include "analysis/analysis.h"

#include "support/capture.h"
#include "vorlane.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Analyses short scripts held in memory and checks the diagnostics, declared names and story
// outline that come back. The tests call analysis_analyse and read the result; the reachability
// test then passes its story on to the functions that follow jumps. For error messages, the same
// source also goes through the lexer and parser exports, and the printed report must use the same
// words as the record. The library keeps state between calls, so the fixture frees it after each
// test, and the test that loops over many sources also frees it after each one.
class Analysis : public testing::Test {
  protected:
    void TearDown() override { vorlane_free(); }
};

// The report's first line after "Error: ", colours removed.
std::string reported_message(const std::string& source) {
    std::string printed = capture_stdout([&] {
        double lexer = lexer_create_export(source.c_str(), "{maximum_amount_of_errors_to_print: -1}");
        // The parser runs only if the lexer reports success with 1.0.
        if (lexer_report_errors_export(lexer) == 1.0)
            (void)parser_report_errors_export(parser_create_export(lexer, ""));
    });
    std::string plain;
    for (std::size_t index = 0; index < printed.size(); index += 1) {
        // A colour code runs from the escape byte to the next 'm', so "\x1b[31mError" becomes
        // "Error". The loop's own step then moves past the 'm'. If a code has no end, the rest of
        // the text is dropped.
        if (printed[index] == '\x1b') {
            index = printed.find('m', index);
            if (index == std::string::npos) break;
            continue;
        }
        plain += printed[index];
    }
    std::size_t start = plain.find("Error: ");
    if (start == std::string::npos) return "";
    // Seven is the length of "Error: ", so the message starts right after it.
    start += 7;
    return plain.substr(start, plain.find('\n', start) - start);
}

TEST_F(Analysis, RecordsCarryTheReportsWordingAndPlaces) {
    struct Row {
        const char* source;
        const char* code;
        std::int64_t line, column, end_line, end_column;
        const char* message;
        const char* expected;
        const char* found;
    };
    // Lines and columns count from 1, and the end column is the one after the last character:
    // "1.2.3" starts at column 9 and ends at 14. An error at the end of the script lies just past
    // the text, so "var value", nine characters long, gives columns 10 to 11.
    const Row rows[] = {
        {"var a = 1\nvar b = $", "L001", 2, 9, 2, 10, "Invalid character '$'", "", ""},
        {"var a = 1.2.3", "L002", 1, 9, 1, 14, "Invalid number format '1.2.3'", "", ""},
        {"var a 3", "P002", 1, 7, 1, 8, "Expected '=', got a number", "Equal", "Number_Literal"},
        {"var = 3", "P002", 1, 5, 1, 6, "Expected an identifier, got '='", "Identifier", "Equal"},
        {"tale main { jump }", "P002", 1, 18, 1, 19, "Expected an identifier, got '}'", "Identifier",
         "Curly_Right"},
        {"var value", "P002", 1, 10, 1, 11, "Expected '=', got the end of the script", "Equal", "Invalid"},
        {"jump", "P001", 1, 1, 1, 5, "Unexpected token.", "", "Keyword_Jump"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        Script_Analysis analysis = analysis_analyse(row.source, "story.vl");
        ASSERT_TRUE(analysis.parsed);
        ASSERT_FALSE(analysis.diagnostics.empty());
        const Diagnostic& first = analysis.diagnostics.front();
        EXPECT_EQ(first.file, "story.vl");
        EXPECT_EQ(first.code, row.code);
        EXPECT_EQ(first.severity, Diagnostic_Severity::Error);
        // The four numbers are compared as one array, so a failure shows the whole place at once.
        EXPECT_EQ((std::array{first.line, first.column, first.end_line, first.end_column}),
                  (std::array{row.line, row.column, row.end_line, row.end_column}));
        EXPECT_EQ(first.message, row.message);
        EXPECT_EQ(first.expected, row.expected);
        EXPECT_EQ(first.found, row.found);
        EXPECT_EQ(first.message, reported_message(row.source)) << "one wording for the report and the record";
        // TearDown runs once, after the last row, so each row has to release its own state before
        // the next source is read.
        vorlane_free();
    }
}

// A byte that is not printable stays out of the record's text, which must be valid UTF-8.
TEST_F(Analysis, AnUnprintableByteIsEscapedInTheRecordOnly) {
    Script_Analysis analysis = analysis_analyse("var a = \x01", "");
    ASSERT_FALSE(analysis.diagnostics.empty()); // then the missing value at the end of the script
    // The message holds the four visible characters `\x01`, not the byte itself.
    EXPECT_EQ(analysis.diagnostics[0].message, "Invalid character '\\x01'");
    EXPECT_EQ(analysis_diagnostic_category(analysis.diagnostics[0]), "lexical");
}

TEST_F(Analysis, ANameBelongsToItsFirstDeclaration) {
    Script_Analysis analysis = analysis_analyse(R"(
var Mira = 1
actor Mira { name = "Mira" }
enum Mood { Calm }
function ring(number)
tale ring { }
tale main { }
Mira = 2
)",
                                                "");
    EXPECT_TRUE(analysis.diagnostics.empty());
    std::vector<std::pair<std::string, std::string_view>> names;
    for (const Declared_Name& name : analysis.declarations)
        names.emplace_back(name.name, analysis_declaration_kind_name(name.kind));
    // The names come in the order of the script. The actor Mira and the tale ring are left out
    // because a variable and a function took those names first, and the later assignment to Mira
    // declares nothing.
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string_view>>{
                         {"Mira", "variable"}, {"Mood", "enum"}, {"ring", "function"}, {"main", "tale"}}));
    ASSERT_EQ(analysis.story.tales.size(), 1u) << "the tale named like a function owns nothing";
    EXPECT_EQ(analysis.story.tales[0].name, "main");
}

// Lines are counted and jumps found at any depth, each with the options and ifs around it.
TEST_F(Analysis, TheOutlineWalksEveryNestedStatement) {
    Script_Analysis analysis = analysis_analyse(R"(
actor A { }
tale main {
    if coins > 2 {
        A: "Two" {
            -> "Go" jump far
            -> if !tired then "Stay"
                if hour == 1 then jump main
        }
    }
    A: "One"
    jump nowhere
}
tale far { A: "Three" }
)",
                                                "");
    ASSERT_TRUE(analysis.diagnostics.empty());
    ASSERT_EQ(analysis.story.tales.size(), 2u);
    // In main, "Two" and "One" count as lines; the option texts "Go" and "Stay" do not.
    EXPECT_EQ(analysis.story.tales[0].lines, 2);
    EXPECT_EQ(analysis.story.tales[1].lines, 1);
    struct Expected_Jump {
        const char* to;
        std::vector<std::string> rows;
    };
    // The jumps come in script order, and the rows around each run from the outermost inwards. An
    // option with a condition is one row holding both, such as `if !tired then "Stay"`. A jump to
    // a tale that is not declared is still recorded, here with no rows because nothing surrounds
    // it.
    const Expected_Jump expected[] = {
        {"far", {"if coins > 2", "\"Go\""}},
        {"main", {"if coins > 2", "if !tired then \"Stay\"", "if hour == 1"}},
        {"nowhere", {}},
    };
    // The loop below reads both lists by the same index, so their sizes must match first.
    ASSERT_EQ(analysis.story.jumps.size(), std::size(expected));
    for (std::size_t index = 0; index < std::size(expected); index += 1) {
        SCOPED_TRACE(expected[index].to);
        EXPECT_EQ(analysis.story.jumps[index].from, "main");
        EXPECT_EQ(analysis.story.jumps[index].to, expected[index].to);
        EXPECT_EQ(analysis.story.jumps[index].rows, expected[index].rows);
    }
}

// Reachability follows jumps at any depth, from the roots the script declares, through cycles.
TEST_F(Analysis, ReachableTalesFollowTheJumpsFromTheRoots) {
    Script_Analysis analysis = analysis_analyse(R"(
actor A { }
tale main { A: "Go?" { -> "Yes" if 1 == 1 then jump road -> "No" } }
tale road { jump inn }
tale inn { jump road }
tale cellar { jump inn }
tale attic { }
)",
                                                "");
    ASSERT_TRUE(analysis.diagnostics.empty());
    using Names = std::set<std::string>;
    // The jumps of road and inn form a loop, which the walk must leave after visiting each once.
    // Jumps are followed forwards only: cellar leads into the loop but is not reached from it.
    EXPECT_EQ(analysis_reachable_tales(analysis.story, {"main"}), (Names{"main", "road", "inn"}));
    // A root that is no tale of the story, such as nowhere, adds nothing to the result.
    EXPECT_EQ(analysis_reachable_tales(analysis.story, {"cellar", "attic", "nowhere"}),
              (Names{"cellar", "inn", "road", "attic"}));
    EXPECT_EQ(analysis_reachable_tales(analysis.story, {}), Names{});
    // These are the tales that no other tale jumps to; road and inn each have a jump leading to
    // them.
    EXPECT_EQ(analysis_entry_tales(analysis.story), (std::vector<std::string>{"main", "cellar", "attic"}));
}

} // namespace
