// The writers' tools as a user runs them: `vorlane graph` and `vorlane check --format json`.
#include "support/capture.h"
#include "support/command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Temporary files are named per process: the suites of several builds may run at once.
std::string unique(const std::string& name) {
    // The process id goes in front so that the name keeps its extension at the end.
    return std::to_string(getpid()) + "_" + name;
}

// The shell's `command -v` exits with 0 only if it finds `dot`. Tests use this to skip themselves,
// or just their Graphviz checks, on a machine without it.
bool dot_available() {
    return std::system("command -v dot >/dev/null 2>&1") == 0;
}

// True when `dot` reads the DOT text without complaint.
bool dot_accepts(const std::string& dot_text, const std::string& name) {
    std::string path = write_temporary(unique(name), dot_text);
    // Drawing to SVG makes `dot` parse the text and lay it out. The picture is thrown away, since
    // only the exit status matters, and the temporary file is removed whether or not the text was
    // accepted.
    bool accepted = std::system(("dot -Tsvg -o /dev/null '" + path + "' 2>/dev/null").c_str()) == 0;
    fs::remove(path);
    return accepted;
}

TEST(WriterTools, CommandsHaveHelpAndRefuseStrayArguments) {
    for (const char* arguments : {"graph --help", "lsp --help"}) {
        SCOPED_TRACE(arguments);
        Command_Run run = vorlane(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output.rfind("usage: vorlane", 0), 0u) << run.output;
    }
    // The `lsp` command takes no file, so a stray one is misuse and gives status 2.
    Command_Run stray = vorlane("lsp story.vl");
    EXPECT_EQ(stray.status, 2);
    EXPECT_EQ(stray.output.rfind("vorlane: lsp takes no arguments", 0), 0u) << stray.output;
}

TEST(WriterTools, GraphMapsTalesJumpsAndTheirContext) {
    // reachability.input: a loop back to main, an orphan, tales that end the play, targets that are
    // not tales, a tale only the host starts, labels to wrap.
    struct Row {
        std::string arguments;
        std::string golden;
    };
    // Three rows share reachability.input and differ in their options, so their golden files show
    // what --entry, --around and --depth change on the same story.
    const Row rows[] = {
        {"tests/golden/graph/branches.input --tale start", "branches.expected"},
        {"tests/golden/graph/reachability.input", "reachability.expected"},
        {"tests/golden/graph/reachability.input --entry ferry", "entry.expected"},
        {"tests/golden/graph/reachability.input --entry ferry --around market --depth 1", "around.expected"},
        // Level 2: jumps under else and else if, once-only options; a tale whose if and else both
        // jump cannot end the play.
        {"tests/golden/graph/level_2.input", "level_2.expected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        Command_Run run = vorlane("graph " + row.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, read_file(VORLANE_GOLDEN_DIR "/graph/" + row.golden));
        // The golden comparison needs no Graphviz. Where `dot` is installed, the same output must
        // also be valid for it, which guards against a golden file that holds broken DOT.
        if (dot_available()) {
            EXPECT_TRUE(dot_accepts(run.output, "vorlane_writer_graph.dot"));
        }
    }
}

TEST(WriterTools, GraphAroundATaleReachesDepthJumpsEitherWay) {
    // a -> b -> c -> d, and e -> c: around c at depth 1 holds b, d and e; at depth 0 c alone.
    std::string script = write_temporary(unique("vorlane_writer_around.vl"),
                                         "tale main { jump b }\ntale b { jump c }\n"
                                         "tale c { jump d }\ntale d {}\ntale e { jump c }\n");
    // Returns the names of the drawn tales joined together. A tale counts as drawn if its own node
    // line is there, for example `    "c" [label=`; an edge that merely mentions the tale does not
    // match. The names are tried in a fixed order, so the result does not depend on the order in
    // which the graph lists them.
    auto drawn = [&](const std::string& depth) {
        std::string output = vorlane("graph '" + script + "' --around c --depth " + depth).output;
        std::string tales;
        for (const char* tale : {"main", "b", "c", "d", "e"}) {
            if (output.find("    \"" + std::string(tale) + "\" [label=") != std::string::npos) tales += tale;
        }
        return tales;
    };
    EXPECT_EQ(drawn("0"), "c");
    EXPECT_EQ(drawn("1"), "bcde");
    // The second step back from c goes through b to main. No tale is further away, so this is the
    // whole story.
    EXPECT_EQ(drawn("2"), "mainbcde");
    fs::remove(script);
}

// Without a start tale the graph is still drawn and the status stays 0; the warning is the only
// sign. Naming the tale with --tale or --entry removes the warning, and the label then says
// "start" or "entry point" in place of "unreachable".
TEST(WriterTools, GraphWithoutMainWarnsAndDrawsEveryTaleUnreachable) {
    Command_Run run = vorlane("graph examples/harbour.vl");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.output.rfind("vorlane: warning: examples/harbour.vl has no tale main, so every tale is drawn "
                         "unreachable; name the start tale with --tale\n",
                         0),
        0u)
        << run.output;
    // The doubled backslash stands for the two characters `\n` in the DOT text, which Graphviz
    // turns into a line break inside the label.
    EXPECT_NE(run.output.find("\"harbour\" [label=\"harbour\\n3 lines\\nunreachable"), std::string::npos)
        << run.output;
    Command_Run named = vorlane("graph examples/harbour.vl --tale harbour");
    EXPECT_EQ(named.output.find("warning"), std::string::npos) << named.output;
    EXPECT_NE(named.output.find("\"harbour\" [label=\"harbour\\n3 lines\\nstart"), std::string::npos)
        << named.output;
    Command_Run entered = vorlane("graph examples/harbour.vl --entry harbour");
    EXPECT_EQ(entered.output.find("warning"), std::string::npos) << entered.output;
    EXPECT_NE(entered.output.find("\"harbour\" [label=\"harbour\\n3 lines\\nentry point"), std::string::npos)
        << entered.output;
}

// Three thousand tales in a line with a branch ahead and a loop back: the map Graphviz once took
// minutes over. How long `dot` takes is measured outside the tests; this one shows the map is whole.
TEST(WriterTools, GraphOfThreeThousandTalesIsDrawnLight) {
    constexpr int tales = 3000;
    // The first tale must be called main, or the graph would have no start and every tale would be
    // marked unreachable.
    auto name = [](int tale) { return tale == 0 ? std::string("main") : "t" + std::to_string(tale); };
    std::string text = "actor Keeper { name = \"Keeper\" }\n";
    for (int tale = 0; tale < tales; tale += 1) {
        text += "tale " + name(tale) + " {\n    Keeper: \"On we go.\" {\n";
        // The last tale has no next one to jump to. It is t2999, which still gets a "Back." option
        // because its number ends in 9.
        if (tale + 1 < tales) text += "        -> \"Onwards.\" jump " + name(tale + 1) + "\n";
        // Tales 0, 3, 6 and so on also jump three ahead, as long as that tale exists.
        if (tale + 3 < tales && tale % 3 == 0)
            text += "        -> \"Run ahead.\" jump " + name(tale + 3) + "\n";
        // The smallest tale with a way back is t9, which jumps to t4, so the number never falls
        // below zero.
        if (tale % 10 == 9) text += "        -> \"Back.\" jump " + name(tale - 5) + "\n";
        text += "    }\n}\n";
    }
    std::string script = write_temporary(unique("vorlane_writer_large.vl"), text);
    Command_Run run = vorlane("graph '" + script + "'");
    EXPECT_EQ(run.status, 0);
    // A map of this size keeps the options out of the drawn labels and says so in a DOT comment.
    EXPECT_NE(run.output.find("// 3000 tales: the options of each jump are in its tooltip.\n"),
              std::string::npos);
    // Each tale has one spoken line, so its label is expected to hold " line" once. Counting that
    // text counts the nodes, and a missing or doubled tale changes the sum.
    std::size_t nodes = 0;
    for (std::size_t at = run.output.find(" line"); at != std::string::npos;
         at = run.output.find(" line", at + 1))
        nodes += 1;
    EXPECT_EQ(nodes, static_cast<std::size_t>(tales));
    // The "Onwards." jumps link main to every other tale, so none may be marked unreachable.
    EXPECT_EQ(run.output.find("unreachable"), std::string::npos);
    // In Graphviz, `constraint=false` keeps an edge from affecting the ranks of its nodes, so a
    // jump backwards does not disturb the order of the tales. The quotes of the option text are
    // escaped inside the tooltip.
    EXPECT_NE(run.output.find("\"t19\" -> \"t14\" [tooltip=\"\\\"Back.\\\"\", constraint=false];"),
              std::string::npos);
    if (dot_available()) {
        EXPECT_TRUE(dot_accepts(run.output, "vorlane_writer_large.dot"));
    }
    fs::remove(script);
}

TEST(WriterTools, GraphOfEveryExampleIsValidDot) {
    // Whether `dot` accepts the output is the main point of this test, so without `dot` it is
    // skipped rather than passed.
    if (!dot_available()) GTEST_SKIP() << "Graphviz's dot is not installed";
    std::vector<fs::path> examples;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VORLANE_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() == ".vl") examples.push_back(entry.path());
    }
    // If no example were found, the loop below would check nothing and still pass.
    ASSERT_FALSE(examples.empty());
    for (const fs::path& example : examples) {
        SCOPED_TRACE(example.string());
        Command_Run run = vorlane("graph '" + example.string() + "'");
        EXPECT_EQ(run.status, 0) << run.output;
        std::string dot_text = run.output; // an example without a tale main is warned about first
        // The captured output holds the warning as well as the graph. The warning is not DOT, so
        // its line is cut off, line end included, before the text goes to `dot`.
        if (dot_text.rfind("vorlane: warning:", 0) == 0) dot_text.erase(0, dot_text.find('\n') + 1);
        EXPECT_TRUE(dot_accepts(dot_text, "vorlane_writer_example.dot")) << run.output;
    }
}

TEST(WriterTools, GraphDrawsSvgThroughDot) {
    if (!dot_available()) GTEST_SKIP() << "Graphviz's dot is not installed";
    std::string svg = (fs::temp_directory_path() / unique("vorlane_writer_map.svg")).string();
    // A picture left by an earlier run must not pass for one drawn now.
    fs::remove(svg);
    Command_Run run = vorlane("graph examples/lighthouse.vl --svg '" + svg + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    // With --svg the graph goes to the file and nothing is printed.
    EXPECT_EQ(run.output, "");
    // If no file was written, the picture is empty and the checks below report it.
    std::string picture = fs::exists(svg) ? read_file(svg) : "";
    EXPECT_NE(picture.find("<svg"), std::string::npos);
    // The tale's name must appear as text in the picture, which shows that the nodes were really
    // drawn.
    EXPECT_NE(picture.find(">lamp</text>"), std::string::npos);
    fs::remove(svg);
}

TEST(WriterTools, GraphRefusesWhatItCannotMap) {
    // Two syntax errors: a jump without a target and a variable without '='.
    std::string broken = write_temporary(unique("vorlane_writer_broken.vl"), "tale main { jump }\nvar x 3\n");
    struct Row {
        std::string arguments;
        std::string environment;
        int status;
        std::string says;
    };
    // This path is given to the run that cannot find `dot`, and no file may appear there.
    std::string never = (fs::temp_directory_path() / unique("vorlane_writer_never.svg")).string();
    // Misuse gives status 2, including names that are no tale in the script and a --depth without
    // --around. The script with syntax errors gives 1. In the row with two --entry options, bell
    // is accepted and Keeper is the one reported, so each name is checked.
    const Row rows[] = {
        {"graph", "", 2, "vorlane: missing FILE"},
        {"graph a.vl b.vl", "", 2, "vorlane: too many arguments"},
        {"graph examples/lighthouse.vl --svg", "", 2, "vorlane: --svg needs a value"},
        {"graph examples/lighthouse.vl --png x", "", 2, "vorlane: unknown option --png"},
        {"graph examples/lighthouse.vl --tale", "", 2, "vorlane: --tale needs a value"},
        {"graph examples/lighthouse.vl --entry", "", 2, "vorlane: --entry needs a value"},
        {"graph examples/lighthouse.vl --tale lamps", "", 2,
         "vorlane: --tale lamps: examples/lighthouse.vl has no tale lamps"},
        {"graph examples/lighthouse.vl --entry bell --entry Keeper", "", 2,
         "vorlane: --entry Keeper: examples/lighthouse.vl has no tale Keeper"},
        {"graph examples/lighthouse.vl --around fog", "", 2,
         "vorlane: --around fog: examples/lighthouse.vl has no tale fog"},
        {"graph examples/lighthouse.vl --depth 2", "", 2, "vorlane: --depth needs --around"},
        {"graph examples/lighthouse.vl --around lamp --depth -1", "", 2,
         "vorlane: --depth needs a whole number of jumps, not -1"},
        {"graph examples/lighthouse.vl --around lamp --depth two", "", 2,
         "vorlane: --depth needs a whole number of jumps, not two"},
        {"graph /nonexistent/tale.vl", "", 2, "vorlane: cannot read /nonexistent/tale.vl"},
        {"graph '" + broken + "'", "", 1,
         "has lexical or syntax errors; 'vorlane check " + broken + "' shows them"},
        {"graph examples/lighthouse.vl --svg '" + never + "'", "PATH=/nonexistent", 2,
         "vorlane: --svg needs Graphviz's `dot` program, which is not on PATH"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        // The last argument sets the command's environment. Only the final row uses it, pointing
        // PATH at a folder that does not exist so that `dot` cannot be found.
        Command_Run run = vorlane(row.arguments, "", row.environment);
        EXPECT_EQ(run.status, row.status);
        // The text is searched for anywhere, because the message for the broken script is given
        // here without its beginning.
        EXPECT_NE(run.output.find(row.says), std::string::npos) << run.output;
        // A refused run must not print part of a graph, which a caller could otherwise take for a
        // whole one.
        EXPECT_EQ(run.output.find("digraph"), std::string::npos) << run.output;
    }
    EXPECT_FALSE(fs::exists(never));
}

TEST(WriterTools, CheckWritesErrorsAsJsonRecords) {
    // Four files are checked in one run, so the expected file covers the records of all of them
    // together.
    Command_Run broken = vorlane(
        "check --format json tests/golden/check_json/errors.input tests/golden/check_json/input_ended.input "
        "tests/golden/check_json/string_lines.input tests/golden/check_json/whole_tokens.input");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.output, read_file(VORLANE_GOLDEN_DIR "/check_json/errors.expected"));

    // Level-2 forms in a level-1 script: the library's errors, and a warning for each form with its hint.
    Command_Run level_2_json = vorlane("check --format json tests/golden/check_json/level_2_words.input");
    EXPECT_EQ(level_2_json.status, 1);
    EXPECT_EQ(level_2_json.output, read_file(VORLANE_GOLDEN_DIR "/check_json/level_2_words.expected"));
    Command_Run level_2_text = vorlane("check tests/golden/check_text/level_2_words.input");
    EXPECT_EQ(level_2_text.status, 1);
    EXPECT_EQ(level_2_text.output, read_file(VORLANE_GOLDEN_DIR "/check_text/level_2_words.expected"));
    // A level-2 script: a misspelt name inside braces in an else block, an await of a built-in, a
    // visit count of a number.
    Command_Run checks_json = vorlane("check --format json tests/golden/check_json/level_2_checks.input");
    // The status is 0 although the command has findings to print for this script: they do not
    // count as errors.
    EXPECT_EQ(checks_json.status, 0);
    EXPECT_EQ(checks_json.output, read_file(VORLANE_GOLDEN_DIR "/check_json/level_2_checks.expected"));
    Command_Run checks_text = vorlane("check tests/golden/check_text/level_2_checks.input");
    EXPECT_EQ(checks_text.output, read_file(VORLANE_GOLDEN_DIR "/check_text/level_2_checks.expected"));

    Command_Run clean = vorlane("check --format json examples/lighthouse.vl");
    EXPECT_EQ(clean.status, 0);
    // With nothing to report the output is an empty JSON array rather than no output, so a program
    // reading it can still parse it.
    EXPECT_EQ(clean.output, "[]\n");

    // Naming the text format gives the same kind of summary as leaving --format out.
    Command_Run text = vorlane("check --format text examples/lighthouse.vl");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.output, "1 file checked, 0 with errors\n");

    struct Row {
        const char* arguments;
        const char* says;
    };
    // Misuse is told in a plain message with status 2 even when JSON was asked for, so a caller
    // should look at the status before parsing.
    const Row misuse[] = {
        {"check --format yaml x.vl", "vorlane: unknown format 'yaml'"},
        {"check x.vl --format", "vorlane: --format needs a value"},
        {"check --format json", "vorlane: check needs at least one FILE"},
        {"check --format json /nonexistent/tale.vl", "vorlane: cannot read /nonexistent/tale.vl"},
    };
    for (const Row& row : misuse) {
        SCOPED_TRACE(row.arguments);
        Command_Run run = vorlane(row.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find(row.says), std::string::npos) << run.output;
    }
}

} // namespace
