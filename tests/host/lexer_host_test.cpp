// The lexer as a host sees it: handles, printed reports and listings, option failures.
#include "vorlane.h"

#include "support/capture.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

// Setup runs once for the whole suite while the free runs after each test, so the tests rely on
// the initialised tables outlasting a free. Handles do not carry over: each test creates the
// lexers it uses.
class LexerHost : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};

// Each input is paired by name with two siblings: `.options` is passed to the lexer and
// `.expected` is compared with what it prints. Each input must hold at least one error, because
// the report has to return 0.
TEST_F(LexerHost, ReportsMatchTheGoldenFiles) {
    std::vector<fs::path> inputs = golden_inputs("lexer_report");
    // Without this an empty input list would run the loop zero times and the test would pass
    // having checked nothing.
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::string source = read_file(input.string());
        std::string options = golden_sibling(input, ".options");
        double lexer = lexer_create_export(source.c_str(), options.c_str());
        ASSERT_NE(lexer, 0.0);
        // Starts at the value the report must not return, so the check below cannot pass on a
        // result that was never assigned.
        double result = 1.0;
        std::string printed = capture_stdout([&] { result = lexer_report_errors_export(lexer); });
        EXPECT_SAME_OUTPUT(printed, golden_sibling(input, ".expected"));
        EXPECT_EQ(result, 0.0);
        // A report changes nothing: the second call prints the same bytes.
        EXPECT_EQ(capture_stdout([&] { (void)lexer_report_errors_export(lexer); }), printed);
    }
}

TEST_F(LexerHost, TokenListingsMatchTheGoldenFiles) {
    std::vector<fs::path> inputs = golden_inputs("token_listing");
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::string source = read_file(input.string());
        double lexer = lexer_create_export(source.c_str(), nullptr);
        ASSERT_NE(lexer, 0.0);
        EXPECT_SAME_OUTPUT(capture_stdout([&] { lexer_print_tokens_export(lexer); }),
                           golden_sibling(input, ".expected"));
    }
}

TEST_F(LexerHost, TheLimitCountsReportsAsAnUnsignedNumber) {
    // One invalid character on each of three lines, so three reports is the ceiling: a limit of 99
    // still gives 3.
    const char* source = "$\n#\n%\n";
    auto report_with = [&](const char* options, double& result) {
        double lexer = lexer_create_export(source, options);
        return capture_stdout([&] { result = lexer_report_errors_export(lexer); });
    };
    auto headers = [](const std::string& text) {
        std::size_t count = 0;
        // Counts reports by the word "Error" in each header. The source does not contain that
        // word, so an excerpt cannot add to the count.
        for (std::size_t at = text.find("Error"); at != std::string::npos; at = text.find("Error", at + 1))
            count += 1;
        return count;
    };
    struct Row {
        const char* options;
        std::size_t reports;
    };
    // Null options leave the default limit, which prints nothing. A negative limit read as an
    // unsigned 64-bit number is huge: -1 becomes 18446744073709551615 and the lowest value becomes
    // 9223372036854775808, both far above the three errors here, so all three are printed.
    const Row rows[] = {
        {nullptr, 0},
        {"{maximum_amount_of_errors_to_print: 0}", 0},
        {"{maximum_amount_of_errors_to_print: 1}", 1},
        {"{maximum_amount_of_errors_to_print: 3}", 3},
        {"{maximum_amount_of_errors_to_print: 99}", 3},
        {"{maximum_amount_of_errors_to_print: -1}", 3},
        {"{maximum_amount_of_errors_to_print: -9223372036854775808}", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options != nullptr ? row.options : "null");
        double result = 1.0;
        EXPECT_EQ(headers(report_with(row.options, result)), row.reports);
        // The result tells whether the text has errors, not whether any were printed: it is 0 even
        // where the limit lets no report through.
        EXPECT_EQ(result, 0.0);
    }
    double result = 0.0;
    std::string first = report_with("{maximum_amount_of_errors_to_print: 1}", result);
    EXPECT_EQ(first.rfind("(1:1) ", 0), 0u) << visible(first);
}

// Every error of a line shows the line again, and every error its context: a long line shows only a
// window around the error and the context has a limit, so doubling the bad text doubles the report
// instead of squaring it. (Whole, 10,000 bad bytes on one line printed more than 500 MB.)
TEST_F(LexerHost, ReportsGrowInProportionToTheText) {
    auto report_size = [](const std::string& source, const char* options) {
        double lexer = lexer_create_export(source.c_str(), options);
        // Converted to double so that the quotients below keep their fraction; integer division
        // would hide a drift from 2.
        return static_cast<double>(capture_stdout([&] { (void)lexer_report_errors_export(lexer); }).size());
    };
    const char* all = "{maximum_amount_of_errors_to_print: -1}";
    // The largest signed 64-bit number asks for as much context as the option can express, so only
    // the lexer's own limit keeps the report small.
    const char* widest = "{maximum_amount_of_errors_to_print: -1, error_context_amount: 9223372036854775807}";
    auto bad_line = [](int bytes) {
        return "var a = " + std::string(static_cast<std::size_t>(bytes), '$') + "\n";
    };
    // One error per line makes the surrounding lines the part that could square the output, where
    // `bad_line` puts that load on a single excerpt.
    auto bad_lines = [](int lines) {
        std::string source;
        for (int line = 0; line < lines; line += 1)
            source += "var a = $\n";
        return source;
    };
    double one_line = report_size(bad_line(10000), all);
    // Allows at most 1000 bytes per error, 10 MB for the 10,000 errors.
    EXPECT_LT(one_line, 1000.0 * 10000);
    // Doubling the input should double the output, a ratio near 2; growth by the square would give
    // about 4.
    EXPECT_NEAR(report_size(bad_line(20000), all) / one_line, 2.0, 0.1);
    double many_lines = report_size(bad_lines(2000), widest);
    EXPECT_NEAR(report_size(bad_lines(4000), widest) / many_lines, 2.0, 0.1);
}

TEST_F(LexerHost, ATextWithoutErrorsReportsNothingAndSaysSo) {
    double lexer = lexer_create_export("var a = 1\n", "{maximum_amount_of_errors_to_print: -1}");
    // The opposite of the expected 1, which is what a report returns for a text without errors.
    double result = 0.0;
    EXPECT_EQ(capture_stdout([&] { result = lexer_report_errors_export(lexer); }), "");
    EXPECT_EQ(result, 1.0);
}

TEST_F(LexerHost, UnreadableOptionsPrintOneLineAndGiveNoLexer) {
    struct Row {
        const char* options;
        const char* line;
    };
    // A repeated key, a bare word in place of an object, and an object cut off before its value.
    // The first has an error name of its own; the other two share one.
    const Row rows[] = {
        {"{filepath: \"a.vl\", filepath: \"b.vl\"}",
         "Error unmarshaling lexer options: Multiple_Use_Field\n"},
        {"word", "Error unmarshaling lexer options: Invalid_Data\n"},
        {"{filepath: ", "Error unmarshaling lexer options: Invalid_Data\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        double lexer = 1.0;
        EXPECT_EQ(capture_stdout([&] { lexer = lexer_create_export("var a = 1", row.options); }), row.line);
        EXPECT_EQ(lexer, 0.0);
    }
    // A value of the wrong kind names the error on one line.
    double lexer = 1.0;
    std::string line =
        capture_stdout([&] { lexer = lexer_create_export("", "{error_context_amount: \"2\"}"); });
    EXPECT_EQ(lexer, 0.0);
    EXPECT_EQ(line.rfind("Error unmarshaling lexer options: ", 0), 0u) << line;
    EXPECT_NE(line.find("Unsupported_Type"), std::string::npos) << line;
    // Only the prefix, the error's name and the single line end are pinned here; the rest of the
    // wording may change.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST_F(LexerHost, OptionsChangeTheReportAsNamed) {
    const char* source = "$";
    struct Row {
        const char* options;
        const char* header;
    };
    // Unknown keys and keys that differ in case are skipped; the rest apply.
    const Row rows[] = {
        {"{Filepath: \"x.vl\", maximum_amount_of_errors_to_print: -1}", "(1:1) "},
        {"{unknown: [1, {}], filepath: 'x.vl', maximum_amount_of_errors_to_print: -1,}", "x.vl(1:1) "},
        {"\xef\xbb\xbf{\"filepath\": \"y.vl\", \"maximum_amount_of_errors_to_print\": -1}", "y.vl(1:1) "},
    };
    // In the first row `Filepath` is skipped for its capital, so the header starts at the position
    // with no path before it. The others show that a nested unknown value, single quotes, a
    // trailing comma, a leading UTF-8 byte order mark and quoted keys are all accepted. Each row
    // raises the limit, since the default prints no header to check.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        double lexer = lexer_create_export(source, row.options);
        ASSERT_NE(lexer, 0.0);
        std::string printed = capture_stdout([&] { (void)lexer_report_errors_export(lexer); });
        EXPECT_EQ(printed.rfind(row.header, 0), 0u) << visible(printed);
    }
}

TEST_F(LexerHost, HandlesOutliveNothingButTheArenaAndLexingGoesOnAfterAFree) {
    double first = lexer_create_export("a", nullptr);
    double second = lexer_create_export("b", "");
    EXPECT_NE(first, 0.0);
    EXPECT_NE(second, 0.0);
    EXPECT_NE(first, second);
    // The older handle still lists its own text after a second lexer was created.
    EXPECT_EQ(capture_stdout([&] { lexer_print_tokens_export(first); }), "Identifier        : a\n");
    vorlane_free();
    // Made without initialising again: the free ends the earlier lexers, and `first` and `second`
    // are not used past it, but the tables still serve new ones.
    double third = lexer_create_export("true", "{}");
    EXPECT_NE(third, 0.0);
    // `true` has no token kind of its own in the listing; it comes out as the number 1.
    EXPECT_EQ(capture_stdout([&] { lexer_print_tokens_export(third); }), "Number_Literal    : 1\n");
    // A second initialisation replaces the tables; lexers keep working.
    vorlane_initialize_export();
    EXPECT_EQ(capture_stdout([&] { lexer_print_tokens_export(third); }), "Number_Literal    : 1\n");
}

TEST_F(LexerHost, OutputIsCompleteWhenTheExportReturns) {
    // Standard output is a pipe here; nothing may sit in a buffer once the call is over.
    double lexer = lexer_create_export("x", nullptr);
    int pipe_ends[2];
    char buffer[64] = {};
#ifdef _WIN32
    ASSERT_EQ(_pipe(pipe_ends, sizeof buffer, _O_BINARY), 0);
    // Empties what is already buffered while descriptor 1 still leads to the real output;
    // otherwise those bytes could land in the pipe and be read as part of the listing.
    std::fflush(stdout);
    int saved = dup(1);
    dup2(pipe_ends[1], 1);
    // A host's standard output is in text mode; the library's line ends still go out as "\n".
    _setmode(1, _O_TEXT);
    lexer_print_tokens_export(lexer);
    // Reads only what is there: a pipe on Windows cannot be made non-blocking.
    DWORD available = 0;
    PeekNamedPipe(reinterpret_cast<HANDLE>(_get_osfhandle(pipe_ends[0])), nullptr, 0, nullptr, &available,
                  nullptr);
    // Reading an empty pipe whose write end is still open would block, so with nothing available
    // the read is skipped and the comparison fails instead of hanging.
    int got = available > 0 ? _read(pipe_ends[0], buffer, sizeof buffer - 1) : 0;
#else
    ASSERT_EQ(pipe(pipe_ends), 0);
    // The write end stays open during the read, so a blocking read would wait forever if the
    // export had written nothing; this way it returns -1 at once.
    fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    std::fflush(stdout);
    int saved = dup(1);
    dup2(pipe_ends[1], 1);
    lexer_print_tokens_export(lexer);
    // No flush stands between the export and this read: bytes still held in a buffer would be
    // missing here.
    ssize_t got = read(pipe_ends[0], buffer, sizeof buffer - 1);
#endif
    // Standard output is put back before the expectation, so that a failure message reaches the
    // real output and not the pipe.
    dup2(saved, 1);
    close(saved);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    // A failed read gives a negative count, which must become 0 before the cast or it would turn
    // into an enormous length.
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "Identifier        : x\n");
}

} // namespace
