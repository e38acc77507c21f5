// The parser as a host sees it: handles, printed reports and tree printouts, option failures, and
// scripts built to exhaust a host's stack.
#include "vorlane.h"

#include "support/capture.h"
#include "support/golden.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Initialization runs once for the whole suite, while the free runs after each test, so a later
// test creates its handles following a free with no new initialize call. Handles made in one test
// must not be kept for the next.
class ParserHost : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};

// Lexes and parses in one go and hands back the parser handle, where 0.0 stands for failure. A
// script with syntax errors still gives a nonzero handle; its errors come out later, through the
// report. The checks are EXPECT because ASSERT needs a function that returns void.
double parse(const std::string& source, const char* lexer_options = nullptr) {
    double lexer = lexer_create_export(source.c_str(), lexer_options);
    EXPECT_NE(lexer, 0.0);
    double parser = parser_create_export(lexer, nullptr);
    EXPECT_NE(parser, 0.0);
    return parser;
}

// Printed ahead of the tree even when no declaration follows, so a printout equal to `banner`
// alone means an empty tree.
const std::string banner = "\n========== PRINTING AST ==========\n";

TEST_F(ParserHost, ReportsMatchTheGoldenFiles) {
    std::vector<fs::path> inputs = golden_inputs("parser_report");
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::string source = read_file(input.string());
        // These options go to the lexer; `parse` gives the parser null options.
        std::string options = golden_sibling(input, ".options");
        double parser = parse(source, options.c_str());
        // Starts at the value a clean report returns, so the check for 0.0 below passes only if
        // the call really stored its result. It also means each golden input here must contain an
        // error.
        double result = 1.0;
        std::string printed = capture_stdout([&] { result = parser_report_errors_export(parser); });
        EXPECT_SAME_OUTPUT(printed, golden_sibling(input, ".expected"));
        EXPECT_EQ(result, 0.0);
        // A report changes nothing: the second call prints the same bytes.
        EXPECT_EQ(capture_stdout([&] { (void)parser_report_errors_export(parser); }), printed);
    }
}

TEST_F(ParserHost, TreePrintoutsMatchTheGoldenFiles) {
    std::vector<fs::path> inputs = golden_inputs("tree_print");
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::string source = read_file(input.string());
        double parser = parse(source);
        double result = 0.0;
        // The script has to report clean before its tree is compared, since printing stops at the
        // first error and a broken input would show just its beginning.
        EXPECT_EQ(capture_stdout([&] { result = parser_report_errors_export(parser); }), "");
        EXPECT_EQ(result, 1.0);
        EXPECT_SAME_OUTPUT(capture_stdout([&] { parser_print_export(parser); }),
                           golden_sibling(input, ".expected"));
    }
}

TEST_F(ParserHost, AnUnexpectedTokenIsOneLine) {
    struct Row {
        const char* source;
        const char* report;
    };
    const Row rows[] = {
        // The input ended where an assignment operator was required: the report names the end of the text.
        {"f(1)", "(1:5) \x1b[91mError\x1b[0m: Unexpected token.\n"},
        {"var a = 1\nf(1)\n\n", "(2:5) \x1b[91mError\x1b[0m: Unexpected token.\n"},
        {"var a = 1\n  if", "(2:3) \x1b[91mError\x1b[0m: Unexpected token.\n"},
        {"x\n\n  : 2", "(3:3) \x1b[91mError\x1b[0m: Unexpected token.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        double parser = parse(row.source);
        double result = 1.0;
        EXPECT_SAME_OUTPUT(capture_stdout([&] { result = parser_report_errors_export(parser); }), row.report);
        EXPECT_EQ(result, 0.0);
    }
}

TEST_F(ParserHost, OnlyDeclarationsBeforeTheFirstErrorArePrinted) {
    // The second line lacks its `=`. The third is well formed and still must not appear, because
    // nothing after the first error is printed.
    double parser = parse("var a = 1\nvar b 2\nvar c = 3\n");
    EXPECT_EQ(capture_stdout([&] { parser_print_export(parser); }), banner + "var a = 1\n");
    // A declaration that fails where an expression was needed is reported like any other error.
    const std::string source = "tale t { wait }\nvar c = 3\n";
    // Here the first declaration is the one that fails, so the valid `var c = 3` behind it is
    // dropped and the banner stands alone.
    parser = parse(source);
    EXPECT_EQ(capture_stdout([&] { parser_print_export(parser); }), banner);
    double result = 1.0;
    EXPECT_NE(capture_stdout([&] { result = parser_report_errors_export(parser); }), "");
    EXPECT_EQ(result, 0.0);
}

TEST_F(ParserHost, OptionTextsAreReadAndThenHaveNoEffect) {
    // One lexer handle serves each parser made below, including the attempts that are refused, so
    // creating a parser must not use the lexer up.
    double lexer = lexer_create_export("var a = 1", nullptr);
    // Accepted are a null or empty text, unknown keys, bare and single-quoted keys, a trailing
    // comma and a key given twice. The printout stays the same for all of them.
    const char* accepted[] = {nullptr, "", "{}", "{unknown: [1, {}], 'other': \"x\",}", "{a: 1, a: 2}"};
    for (const char* options : accepted) {
        SCOPED_TRACE(options != nullptr ? options : "null");
        double parser = 0.0;
        EXPECT_EQ(capture_stdout([&] { parser = parser_create_export(lexer, options); }), "");
        ASSERT_NE(parser, 0.0);
        EXPECT_EQ(capture_stdout([&] { parser_print_export(parser); }), banner + "var a = 1\n");
    }
    const char* refused[] = {"word", "{a: ", "[1]"};
    for (const char* options : refused) {
        SCOPED_TRACE(options);
        // Starts nonzero so that the 0.0 expected below has to come from the refused call.
        double parser = 1.0;
        std::string line = capture_stdout([&] { parser = parser_create_export(lexer, options); });
        EXPECT_EQ(parser, 0.0);
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        EXPECT_EQ(line.rfind("Error unmarshaling parser options: ", 0), 0u) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    }
    EXPECT_EQ(capture_stdout([&] { (void)parser_create_export(lexer, "word"); }),
              "Error unmarshaling parser options: Invalid_Data\n");
}

TEST_F(ParserHost, ParsersAreDistinctAndShareTheLexer) {
    double lexer = lexer_create_export("var a = 1", nullptr);
    double first = parser_create_export(lexer, nullptr);
    double second = parser_create_export(lexer, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(capture_stdout([&] { parser_print_export(first); }),
              capture_stdout([&] { parser_print_export(second); }));
    // Frees in mid-test: `lexer`, `first` and `second` are not used past this point, and a new
    // parse has to work without another initialize. TearDown then frees a second time.
    vorlane_free();
    double parser = parse("");
    EXPECT_EQ(capture_stdout([&] { parser_print_export(parser); }), banner);
}

// ---- Scripts that would exhaust the stack ----

std::string repeated(const std::string& text, int times) {
    std::string result;
    // Reserves the final size up front so that 100000 appends do not keep reallocating. `times`
    // must not be negative, as the cast would turn it into a huge size.
    result.reserve(text.size() * static_cast<std::size_t>(times));
    for (int index = 0; index < times; index += 1)
        result += text;
    return result;
}

// Parses, reports and prints `source` on a thread with a host's stack; returns the report.
std::string parse_report_and_print_on_a_host_stack(const std::string& source, std::string* printout = nullptr,
                                                   const char* lexer_options = "{error_context_amount: 3}") {
    std::string report;
    // Parsing, reporting and printing all run inside the small stack, because a deep script could
    // exhaust it in any of the three. The lambda writes to locals of this function by reference,
    // so the call has to finish its thread before returning.
    run_on_small_stack([&] {
        double parser = parse(source, lexer_options);
        report = capture_stdout([&] { (void)parser_report_errors_export(parser); });
        std::string printed = capture_stdout([&] { parser_print_export(parser); });
        // The tree is printed even when the caller passes no `printout`, so the soup tests
        // exercise printing as well.
        if (printout != nullptr) *printout = printed;
    });
    return report;
}

TEST_F(ParserHost, TooDeepAScriptIsOneUnexpectedToken) {
    // Brackets and blocks nest openly, but long chains such as `1 + 1 + ...` and `a.b.b...` must
    // be refused too. The count of 10001 closing braces is 10000 for the inner blocks and one for
    // the tale, so in those rows the error cannot come from a missing brace.
    const std::string sources[] = {
        "var x = " + repeated("(", 100000) + "1" + repeated(")", 100000),
        "var x = " + repeated("(", 100000),
        "var x = " + repeated("-", 100000) + "1",
        "var x = " + repeated("!", 100000),
        "var x = 1" + repeated(" + 1", 100000),
        "var x = a" + repeated(".b", 100000),
        "var x = " + repeated("f(", 100000) + repeated(")", 100000),
        "x = " + repeated("a * ", 100000) + "a",
        "tale t {" + repeated(" if x {", 10000) + " join" + repeated(" }", 10001),
        "tale t {" + repeated(" if x then", 10000) + " join }",
        "tale t {" + repeated(" A : \"a\" { -> \"b\"", 10000) + repeated(" }", 10001),
        "tale t { wait " + repeated("(1 + ", 10000) + "1" + repeated(")", 10000) + " }",
    };
    for (const std::string& source : sources) {
        // Sources run to about 400 kilobytes (`var x = 1` plus 100000 times ` + 1` is 400009
        // bytes), so the trace shows the first 24 and the size.
        SCOPED_TRACE(source.substr(0, 24) + "... " + std::to_string(source.size()) + " bytes");
        std::string printout;
        std::string report = parse_report_and_print_on_a_host_stack(source, &printout);
        // One newline means one error: giving up on depth must not set off a string of follow-up
        // errors while the parser unwinds.
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << visible(report.substr(0, 200));
        EXPECT_NE(report.find("\x1b[91mError\x1b[0m: Unexpected token.\n"), std::string::npos);
        EXPECT_EQ(printout, banner);
    }
}

TEST_F(ParserHost, SurvivesTokenSoup) {
    // The words end in a blank so that neighbours do not fuse into one token, and the comment
    // piece brings its own newline, without which it would swallow the pieces after it.
    const char* pieces[] = {
        "var ",  "enum ", "function ", "actor ", "tale ", "if ",    "then ",     "for ", "async ", "jump ",
        "join ", "wait ", "x ",        "A ",     "f ",    "\"s\" ", "\"\" ",     "1 ",   "2.5 ",   "true ",
        "( ",    ") ",    "{ ",        "} ",     ", ",    ". ",     ": ",        "-> ",  "= ",     "+= ",
        "-= ",   "*= ",   "/= ",       "== ",    "!= ",   "< ",     "> ",        "<= ",  ">= ",    "+ ",
        "- ",    "* ",    "/ ",        "! ",     "\n",    "\n\n",   "// note\n", "$",
    };
    // The fixed seed lets a failing round be run again, though a distribution may map the same
    // numbers differently in another standard library.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 300);
    // Context amounts at both ends of the range must not overflow the report's line arithmetic.
    const char* lexer_options[] = {"{error_context_amount: 3}", "{error_context_amount: 9223372036854775807}",
                                   "{error_context_amount: -9223372036854775808}"};
    // Nothing is compared in these rounds: the test is that parsing, reporting and printing come
    // back at all. A drawn length of 0 gives the empty script, and `round % 3` takes the three
    // context amounts in turn.
    for (int round = 0; round < 400; round += 1) {
        std::string source;
        for (int count = length(random); count > 0; count -= 1)
            source += pieces[piece(random)];
        SCOPED_TRACE(source);
        (void)parse_report_and_print_on_a_host_stack(source, nullptr, lexer_options[round % 3]);
    }
    // Soup that nests: open brackets, signs and conditions far more often than anything closes them.
    const char* openers[] = {"( ",  "- ",       "! ",   "if x { ", "if x then ", "A : \"s\" { -> \"t\" ",
                             "f( ", "A { y = ", "1 + ", "a.",      ") ",         "} "};
    std::uniform_int_distribution<std::size_t> opener(0, std::size(openers) - 1);
    // Two of the twelve pieces close something, so about 500 of 3000 draws do and the open ones
    // pile up. Even rounds start among a tale's statements, odd ones inside an expression.
    for (int round = 0; round < 40; round += 1) {
        std::string source = round % 2 == 0 ? "tale t { " : "var x = ";
        for (int count = 0; count < 3000; count += 1)
            source += openers[opener(random)];
        SCOPED_TRACE(source.substr(0, 200));
        (void)parse_report_and_print_on_a_host_stack(source);
    }
}

} // namespace

namespace {

// How many braces are open after the first `length` bytes of `script`, strings and comments skipped.
int open_braces(const std::string& script, std::size_t length) {
    int depth = 0;
    bool in_string = false;
    bool in_comment = false;
    for (std::size_t at = 0; at < length; at += 1) {
        char byte = script[at];
        if (in_comment) {
            in_comment = byte != '\n';
        } else if (in_string) {
            // A backslash has no meaning here, so the next quote ends the string whatever stands
            // before it.
            in_string = byte != '"';
        } else if (byte == '"') {
            in_string = true;
        } else if (byte == '/' && at + 1 < length && script[at + 1] == '/') {
            // Looks no further than the prefix: a cut between the two slashes leaves a lone slash,
            // which counts for nothing.
            in_comment = true;
        } else if (byte == '{') {
            depth += 1;
        } else if (byte == '}') {
            depth -= 1;
        }
    }
    return depth;
}

} // namespace

// A story cut off anywhere inside a block never parses clean: the host that checks the reports
// learns of it before it plays a tale that lost its end.
TEST_F(ParserHost, AStoryCutInsideABlockIsAlwaysReported) {
    const std::string story = read_file(VORLANE_GOLDEN_DIR "/../../examples/lighthouse.vl");
    ASSERT_FALSE(story.empty());
    int cuts = 0;
    for (std::size_t length = 1; length < story.size(); length += 1) {
        // At depth 0 the prefix may be a complete, valid script, so no error can be demanded of
        // it.
        if (open_braces(story, length) <= 0) continue;
        cuts += 1;
        const std::string cut = story.substr(0, length);
        double parser = parse(cut);
        double result = 1.0;
        std::string report = capture_stdout([&] { result = parser_report_errors_export(parser); });
        ASSERT_EQ(result, 0.0) << "cut after byte " << length << ":\n" << cut;
        EXPECT_EQ(report.find("(0:0)"), std::string::npos) << report;
        // Each cut makes its own lexer and parser; freeing them here keeps more than a thousand
        // pairs from piling up.
        vorlane_free();
        vorlane_initialize_export();
    }
    // Guards against a loop that skipped nearly everything, for instance because the story lost
    // its blocks.
    EXPECT_GT(cuts, 1000);
}
