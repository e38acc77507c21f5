// The deepest scripts a writer or a modder can produce, played through the whole host loop on a
// game's worker-thread stack (1 MiB): lexing, both reports, the tree printer, creation and the tale.
#include "vorlane.h"

#include "support/capture.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

class DeepNesting : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};

std::string repeated(const std::string& piece, std::int64_t times) {
    std::string text;
    for (std::int64_t time = 0; time < times; time += 1)
        text += piece;
    return text;
}

struct Play {
    std::string report;  // both reports
    std::string message; // from starting the tale
    std::string printed; // by the play, the tale `Show` included
};

// Everything a host does with a script, on a 1 MiB stack: the script is reported and printed, an
// interpreter is created whatever the reports said, and `tale` is played until it stops running.
Play play_on_a_host_stack(const std::string& source, const char* tale) {
    Play play;
    run_on_small_stack([&] {
        double lexer = lexer_create_export(source.c_str(), "{maximum_amount_of_errors_to_print: -1}");
        play.report = capture_stdout([&] { (void)lexer_report_errors_export(lexer); });
        double parser = parser_create_export(lexer, nullptr);
        play.report += capture_stdout([&] { (void)parser_report_errors_export(parser); });
        discard_stdout([&] { parser_print_export(parser); });
        play.printed = capture_stdout([&] {
            double interpreter = interpreter_create_export(parser, nullptr);
            play.message = interpreter_start_tale_export(interpreter, tale);
            for (int step = 0; step < 100 && interpreter_is_executing_export(interpreter) == 1.0; step += 1)
                (void)interpreter_advance_export(interpreter);
            (void)interpreter_start_tale_export(interpreter, "Show");
        });
    });
    return play;
}

std::int64_t lines(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

// Past the parser's depth bound a script is one syntax error that ends the parse; what was parsed
// before it still plays.
TEST_F(DeepNesting, TooDeepAScriptIsOneErrorAndWhatCameBeforeStillPlays) {
    const std::string before = "var n = 1\ntale Show { print(n) }\n";
    const std::string sources[] = {
        before + "var x = " + repeated("(", 100000) + "1" + repeated(")", 100000),
        before + "var x = 1" + repeated(" + 1", 100000),
        before + "tale t {" + repeated(" if 1 {", 10000) + " join" + repeated(" }", 10001),
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source.substr(before.size(), 24));
        Play play = play_on_a_host_stack(source, "t");
        EXPECT_EQ(lines(play.report), 1) << visible(play.report.substr(0, 300));
        EXPECT_NE(play.report.find("Unexpected token."), std::string::npos);
        EXPECT_EQ(play.message, "Tale 't' was not declared.");
        EXPECT_EQ(play.printed, "1 \n");
    }
}

TEST_F(DeepNesting, ATaleJumpsToItselfAMillionTimesOnAHostStack) {
    Play play = play_on_a_host_stack(R"(
var n = 0
tale Loop {
    n += 1
    if n < 1000000 then jump Loop
}
tale Show { print(n) }
)",
                                     "Loop");
    EXPECT_EQ(play.report, "");
    EXPECT_EQ(play.message, "");
    EXPECT_NE(play.printed.find("1e+06 \n"), std::string::npos);
}

} // namespace
