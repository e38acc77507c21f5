// The `vorlane` command as a user runs it: its output and its exit status.
#include "support/capture.h"
#include "support/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the `vorlane` command with many argument lists and compares what it prints and the status
// it returns: 0 when a run succeeds, 1 when a checked script has errors, 2 for misuse. Small
// scripts are written to temporary files, while whole plays come from the golden folder, where an
// arguments file is paired with its expected output and status. The tests do not depend on each
// other. Relative paths such as examples/harbour.vl need the command to run from the source
// folder.
TEST(Tool, CheckReportsErrorsAndGatesOnThem) {
    // The '=' is missing, so the error falls on the 3, the seventh character of the line.
    std::string broken = write_temporary("vorlane_broken.vl", "var x 3\n");
    std::string clean = write_temporary("vorlane_clean.vl", "var x = 3\n");
    // The script without errors comes first and the broken one second; one file with errors is
    // enough for status 1.
    Command_Run failing = vorlane("check '" + clean + "' '" + broken + "'");
    EXPECT_EQ(failing.status, 1);
    // Not a terminal: the reports come without colour.
    EXPECT_NE(failing.output.find(broken + "(1:7) Error: Expected '=', got a number\n"), std::string::npos)
        << visible(failing.output);
    EXPECT_NE(failing.output.find("2 files checked, 1 with errors\n"), std::string::npos) << failing.output;

    Command_Run passing = vorlane("check '" + clean + "'");
    EXPECT_EQ(passing.status, 0);
    EXPECT_EQ(passing.output, "1 file checked, 0 with errors\n");
}

// A file that cannot be read counts as misuse here, with status 2, unlike a file that is read and
// has errors, which gives 1.
TEST(Tool, MisuseExitsWithStatusTwoAndSaysWhy) {
    struct Row {
        const char* arguments;
        const char* says;
    };
    const Row rows[] = {
        {"", "vorlane: missing COMMAND"},
        {"dance", "vorlane: unknown command 'dance'"},
        {"check", "vorlane: check needs at least one FILE"},
        {"check --fast x.vl", "vorlane: unknown option --fast"},
        {"tokens", "vorlane: missing FILE"},
        {"ast a.vl b.vl", "vorlane: too many arguments"},
        {"check /nonexistent/tale.vl",
         "vorlane: cannot read /nonexistent/tale.vl: No such file or directory"},
        {"play", "vorlane: missing FILE"},
        {"play examples/harbour.vl --fast", "vorlane: unknown option --fast"},
        {"play examples/harbour.vl --tale", "vorlane: --tale needs a value"},
        {"play examples/harbour.vl examples/lighthouse.vl", "vorlane: too many arguments"},
        {"play /nonexistent/tale.vl", "vorlane: cannot read /nonexistent/tale.vl: No such file or directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        Command_Run run = vorlane(row.arguments);
        EXPECT_EQ(run.status, 2);
        // Searching backwards from position 0 can match only there, so the message must be the
        // first thing printed.
        EXPECT_EQ(run.output.rfind(row.says, 0), 0u) << run.output;
    }
}

TEST(Tool, EveryCommandHasHelp) {
    for (const char* arguments : {"--help", "check --help", "tokens --help", "ast --help"}) {
        SCOPED_TRACE(arguments);
        Command_Run run = vorlane(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output.rfind("usage: vorlane", 0), 0u) << run.output;
    }
}

TEST(Tool, TokensAndAstShowTheScript) {
    std::string script = write_temporary("vorlane_small.vl", "var x = \"hi\"\n");
    Command_Run tokens = vorlane("tokens '" + script + "'");
    EXPECT_EQ(tokens.status, 0);
    // A token without text of its own shows `---`. The string literal is listed without its
    // quotes, while the tree below prints them again.
    EXPECT_EQ(tokens.output, "Keyword_Var       : var\n"
                             "Identifier        : x\n"
                             "Equal             : ---\n"
                             "String_Literal    : hi\n");
    Command_Run tree = vorlane("ast '" + script + "'");
    EXPECT_EQ(tree.status, 0);
    EXPECT_EQ(tree.output, "\n========== PRINTING AST ==========\nvar x = \"hi\"\n");
}

// The text of a one-line file, without its line end.
std::string first_line(const fs::path& path) {
    std::string text = read_file(path.string());
    // Without a line end, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\n'));
}

// Every tests/golden/play/NAME.args is run from the source folder with empty standard input; its
// whole output must be NAME.expected and its exit status NAME.status.
TEST(Tool, PlaysEveryTranscriptAsWritten) {
    std::vector<fs::path> cases;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(VORLANE_GOLDEN_DIR) / "play")) {
        if (entry.path().extension() == ".args") cases.push_back(entry.path());
    }
    // A directory iterator gives no fixed order, so sorting makes the cases run in the same order
    // each time.
    std::sort(cases.begin(), cases.end());
    // An empty folder would otherwise let the loop pass without running a single play.
    ASSERT_FALSE(cases.empty());
    for (const fs::path& args : cases) {
        SCOPED_TRACE(args.stem().string());
        // replace_extension changes the path it is called on, so each name is made from a copy and
        // `args` stays as it was.
        fs::path expected = fs::path(args).replace_extension(".expected");
        fs::path status = fs::path(args).replace_extension(".status");
        ASSERT_TRUE(fs::exists(expected) && fs::exists(status));
        Command_Run run = vorlane(first_line(args));
        EXPECT_SAME_OUTPUT(run.output, read_file(expected.string()));
        // The status is compared as text with the first line of the .status file, so that file
        // must hold the bare number.
        EXPECT_EQ(std::to_string(run.status), first_line(status));
    }
}

TEST(Tool, PlayHelpNamesItsOptions) {
    Command_Run run = vorlane("play --help");
    EXPECT_EQ(run.status, 0);
    // Only the start of the help is fixed, so text after the usage line may change without
    // breaking this test.
    EXPECT_EQ(run.output.rfind(
                  "usage: vorlane play FILE [--tale NAME] [--choose 1,2,1] [--realtime] [--trace]\n", 0),
              0u)
        << run.output;
}

// Answers typed on standard input are written out after the prompt, like those from --choose.
TEST(Tool, PlayReadsAnswersFromInputAfterTheList) {
    // The 2 from --choose is used first, then the input lines. Of those, 3 is outside 1 to 2 and
    // brings the prompt back, and 1 is accepted and ends the play.
    Command_Run run = vorlane("play tests/golden/play/scripts/choice.vl --choose 2", "3\n1\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("  2. No.\n> 3\nChoose a number from 1 to 2.\n> 1\n[end]\n"), std::string::npos)
        << run.output;
}

} // namespace
