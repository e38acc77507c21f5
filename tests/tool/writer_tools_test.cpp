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
std::string unique(const std::string& name) { return std::to_string(getpid()) + "_" + name; }

bool dot_available() { return std::system("command -v dot >/dev/null 2>&1") == 0; }

// True when `dot` reads the DOT text without complaint.
bool dot_accepts(const std::string& dot_text, const std::string& name) {
    std::string path = write_temporary(unique(name), dot_text);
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
    Command_Run stray = vorlane("lsp story.vl");
    EXPECT_EQ(stray.status, 2);
    EXPECT_EQ(stray.output.rfind("vorlane: lsp takes no arguments", 0), 0u) << stray.output;
}

TEST(WriterTools, GraphMapsTalesJumpsAndTheirContext) {
    Command_Run run = vorlane("graph tests/golden/graph/branches.input");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, read_file(VORLANE_GOLDEN_DIR "/graph/branches.expected"));
    if (dot_available()) {
        EXPECT_TRUE(dot_accepts(run.output, "vorlane_writer_branches.dot"));
    }
}

TEST(WriterTools, GraphOfEveryExampleIsValidDot) {
    if (!dot_available()) GTEST_SKIP() << "Graphviz's dot is not installed";
    std::vector<fs::path> examples;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VORLANE_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() == ".vl") examples.push_back(entry.path());
    }
    ASSERT_FALSE(examples.empty());
    for (const fs::path& example : examples) {
        SCOPED_TRACE(example.string());
        Command_Run run = vorlane("graph '" + example.string() + "'");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(dot_accepts(run.output, "vorlane_writer_example.dot")) << run.output;
    }
}

TEST(WriterTools, GraphDrawsSvgThroughDot) {
    if (!dot_available()) GTEST_SKIP() << "Graphviz's dot is not installed";
    std::string svg = (fs::temp_directory_path() / unique("vorlane_writer_map.svg")).string();
    fs::remove(svg);
    Command_Run run = vorlane("graph examples/lighthouse.vl --svg '" + svg + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    std::string picture = fs::exists(svg) ? read_file(svg) : "";
    EXPECT_NE(picture.find("<svg"), std::string::npos);
    EXPECT_NE(picture.find(">lamp</text>"), std::string::npos);
    fs::remove(svg);
}

TEST(WriterTools, GraphRefusesWhatItCannotMap) {
    std::string broken = write_temporary(unique("vorlane_writer_broken.vl"), "tale main { jump }\nvar x 3\n");
    struct Row {
        std::string arguments;
        std::string environment;
        int status;
        std::string says;
    };
    std::string never = (fs::temp_directory_path() / unique("vorlane_writer_never.svg")).string();
    const Row rows[] = {
        {"graph", "", 2, "vorlane: missing FILE"},
        {"graph a.vl b.vl", "", 2, "vorlane: too many arguments"},
        {"graph examples/lighthouse.vl --svg", "", 2, "vorlane: --svg needs a value"},
        {"graph examples/lighthouse.vl --png x", "", 2, "vorlane: unknown option --png"},
        {"graph /nonexistent/tale.vl", "", 2, "vorlane: cannot read /nonexistent/tale.vl"},
        {"graph '" + broken + "'", "", 1, "has lexical or syntax errors; 'vorlane check " + broken + "' shows them"},
        {"graph examples/lighthouse.vl --svg '" + never + "'", "PATH=/nonexistent", 2,
         "vorlane: --svg needs Graphviz's `dot` program, which is not on PATH"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        Command_Run run = vorlane(row.arguments, "", row.environment);
        EXPECT_EQ(run.status, row.status);
        EXPECT_NE(run.output.find(row.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("digraph"), std::string::npos) << run.output;
    }
    EXPECT_FALSE(fs::exists(never));
}

TEST(WriterTools, CheckWritesErrorsAsJsonRecords) {
    Command_Run broken =
        vorlane("check --format json tests/golden/check_json/errors.input tests/golden/check_json/input_ended.input "
        "tests/golden/check_json/string_lines.input");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.output, read_file(VORLANE_GOLDEN_DIR "/check_json/errors.expected"));

    Command_Run clean = vorlane("check --format json examples/lighthouse.vl");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.output, "[]\n");

    Command_Run text = vorlane("check --format text examples/lighthouse.vl");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.output, "1 file checked, 0 with errors\n");

    struct Row {
        const char* arguments;
        const char* says;
    };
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
