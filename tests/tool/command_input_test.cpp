// What the `vorlane` command reads and how it writes: files it refuses, a byte-order mark, colour only
// on a terminal, and the smaller points of `play`'s input.
#include "support/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the command on small scripts, most of them written for the purpose, and compares exit
// status and printed text with what is expected. Most tests go through `vorlane(...)`, which hands
// back a status and the output, with typed input as an optional second argument. The colour test
// also uses `on_terminal`, which runs the tool on a pseudo-terminal, because the tool writes
// differently there. Expected messages are built from the temporary paths, so whole outputs can be
// compared exactly.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The next search starts one character after the last hit, not after its end, so overlapping
    // hits count too: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count += 1;
    return count;
}

// "var x = 1\n" as UTF-16, little-endian, with or without its byte-order mark.
std::string utf16(bool with_mark) {
    std::string text = with_mark ? "\xFF\xFE" : "";
    // Following an ASCII byte with a zero byte gives its little-endian 16-bit unit. The 20
    // characters become 40 bytes, or 42 with the mark. This holds for ASCII text only.
    for (char byte : std::string("var x = 1\nvar y = 2\n")) {
        text += byte;
        text += '\0';
    }
    return text;
}

// Every command refuses the same files with one line that says why, and exits 2.
TEST(CommandInput, EveryCommandRefusesWhatIsNotAScript) {
    std::string directory =
        (fs::temp_directory_path() / ("vorlane_folder_" + std::to_string(getpid()))).string();
    // Does not fail when the directory is already there, for example from an interrupted run with
    // the same process id.
    fs::create_directories(directory);
    struct Input {
        std::string path;
        std::string says; // after "vorlane: "
    };
    const std::string nul = write_temporary("vorlane_nul.vl", std::string("var x = 1\nvar y\0 = 2\n", 21));
    const std::string marked_utf16 = write_temporary("vorlane_utf16.vl", utf16(true));
    const std::string bare_utf16 = write_temporary("vorlane_utf16_bare.vl", utf16(false));
    const std::string latin1 = write_temporary("vorlane_latin1.vl", "var x = 1\nvar y = \"caf\xE9\"\n");
    // The UTF-16 file without a mark has a NUL as every second byte, yet it must be reported as
    // UTF-16 and not as holding a NUL: the more helpful advice has to win.
    const Input inputs[] = {
        {directory, "cannot read " + directory + ": it is a directory\n"},
        {nul, nul + " holds a NUL byte (line 2, column 6): a script is text, and everything after the NUL "
                    "would be lost\n"},
        {marked_utf16, marked_utf16 + " is UTF-16 text, not UTF-8: save it as UTF-8\n"},
        {bare_utf16, bare_utf16 + " is UTF-16 text, not UTF-8: save it as UTF-8\n"},
        {latin1, latin1 + " is not UTF-8 text (line 2, column 13): save it as UTF-8\n"},
    };
    // `check --format json` is listed to pin that a refusal stays one plain line even when JSON
    // was asked for.
    const char* const commands[] = {"check", "check --format json", "tokens", "ast", "play", "graph",
                                    "lines"};
    for (const Input& input : inputs) {
        for (const char* command : commands) {
            SCOPED_TRACE(std::string(command) + " " + input.path);
            Command_Run run = vorlane(std::string(command) + " '" + input.path + "'");
            EXPECT_EQ(run.status, 2);
            // Compares the whole output, so a second line or a partial result before the refusal
            // fails as well.
            EXPECT_EQ(run.output, "vorlane: " + input.says);
        }
    }
    // A translated table and a saved state are read the same way.
    Command_Run table = vorlane("play examples/harbour.vl --strings '" + latin1 + "'");
    EXPECT_EQ(table.status, 2);
    EXPECT_EQ(table.output,
              "vorlane: " + latin1 + " is not UTF-8 text (line 2, column 13): save it as UTF-8\n");
    // Removes a directory only when it is empty, which holds because the test puts nothing inside
    // it.
    fs::remove(directory);
}

#ifndef _WIN32
TEST(CommandInput, AFileThatCannotBeReadIsRefused) {
    // Permission bits do not stop the superuser, so the file would open and the expected refusal
    // would not come.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
    const std::string locked = write_temporary("vorlane_locked.vl", "var x = 1\n");
    chmod(locked.c_str(), 0);
    for (const char* command : {"check", "tokens", "play"}) {
        Command_Run run = vorlane(std::string(command) + " '" + locked + "'");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, "vorlane: cannot read " + locked + ": Permission denied\n");
    }
}
#endif

TEST(CommandInput, AByteOrderMarkIsToldOnceAndLeftOut) {
    // The literal is split after the mark on purpose. A hex escape takes in every hex digit that
    // follows, so "\xBF" directly before "actor" would swallow the "a" and the "c".
    const std::string marked = write_temporary("vorlane_marked.vl", "\xEF\xBB\xBF"
                                                                    "actor Mira { name = \"Mira\" }\n"
                                                                    "tale main { Mira: \"Hello.\" }\n");
    // `check` and `play` must give the same advice word for word. It says "byte-order mark" twice,
    // which is why the counts below expect 2 for a single message; telling it twice would give 4.
    const std::string advice =
        "The file starts with a UTF-8 byte-order mark (the bytes EF BB BF), which a script may "
        "not hold; it was left out here. Save the file as UTF-8 without a byte-order mark "
        "(\"UTF-8\", not \"UTF-8 with BOM\").";

    Command_Run check = vorlane("check '" + marked + "'");
    // The mark counts as an error in a file that was read, so the status is 1, not the 2 of a
    // refused file.
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.output, marked + "(1:1) Error: " + advice + "\n1 file checked, 1 with errors\n");

    Command_Run json = vorlane("check --format json '" + marked + "'");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(occurrences(json.output, "byte-order mark"), 2u) << json.output; // twice in its one message
    // The end column is exclusive: column 1 with length 1 ends at column 2.
    EXPECT_NE(json.output.find("\"line\": 1, \"column\": 1, \"length\": 1, \"end_line\": 1, \"end_column\": "
                               "2, \"severity\": \"error\", \"code\": \"L004\", \"category\": \"lexical\""),
              std::string::npos)
        << json.output;

    // `play` says it and plays the script without it; the first line's columns are those an editor shows.
    Command_Run play = vorlane("play '" + marked + "'");
    EXPECT_EQ(play.status, 0);
    // Position 0 means the advice comes before anything the tale prints.
    EXPECT_EQ(play.output.find("vorlane: " + marked + ": " + advice + "\n"), 0u) << play.output;
    EXPECT_EQ(occurrences(play.output, "byte-order mark"), 2u) << play.output;
    EXPECT_NE(play.output.find("Mira: Hello.\n"), std::string::npos) << play.output;
    EXPECT_EQ(play.output.find("Invalid character"), std::string::npos) << play.output;
}

#ifndef _WIN32
// The command's output as it shows on a terminal: a pseudo-terminal stands for standard output.
std::string on_terminal(const std::string& arguments, const std::string& environment) {
    // O_NOCTTY keeps the test process from taking the new terminal as its controlling one.
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    // The other side can be opened only after grantpt and unlockpt. The text returned on failure
    // holds no escape, so without a terminal it is the checks that want colour that fail.
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return "(no terminal)";
    std::string name = ptsname(terminal);
    pid_t child = fork();
    if (child == 0) {
        // Puts the child in a session of its own, detached from the terminal the tests were
        // started from.
        setsid();
        int side = open(name.c_str(), O_RDWR);
        dup2(side, 1);
        // Standard error goes to the terminal too, so error messages are captured along with the
        // rest.
        dup2(side, 2);
        close(side);
        close(terminal);
        // `environment` is handed to `env`, so it may set variables or remove them with `-u NAME`.
        // Input comes from /dev/null, so a `play` that asks for an answer meets the end of its
        // input instead of waiting for ever.
        std::string command = "cd '" VORLANE_SOURCE_DIR "' && env " + environment + " '" VORLANE_TOOL "' " +
                              arguments + " < /dev/null";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and buffered output the
        // child inherited from the test process.
        _exit(127);
    }
    std::string output;
    char buffer[4096];
    // Reads before waiting for the child, which could otherwise block on a full terminal buffer
    // and never exit. Once the child's side is closed, read gives 0 or, on Linux, an error; both
    // end the loop.
    for (ssize_t got = read(terminal, buffer, sizeof buffer); got > 0;
         got = read(terminal, buffer, sizeof buffer)) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    waitpid(child, nullptr, 0);
    close(terminal);
    return output;
}

TEST(CommandInput, ColourOnlyOnATerminal) {
    // The second line is wrong on purpose, so each of the four commands has an "Error" to print
    // and colour.
    const std::string broken = write_temporary("vorlane_colour.vl", "actor A { name = \"a\" }\nvar x 3 $\n"
                                                                    "tale main { A: \"b\" { -> \"c\" } }\n");
    const std::string clean = write_temporary(
        "vorlane_colour_clean.vl", "actor A { name = \"a\" }\ntale main { A: \"b\" { -> \"c\" } }\n");
    const std::string commands[] = {"check '" + broken + "'", "tokens '" + broken + "'",
                                    "ast '" + broken + "'", "play '" + broken + "'"};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        EXPECT_EQ(vorlane(command).output.find('\x1b'), std::string::npos) << "into a pipe";
        EXPECT_EQ(on_terminal(command, "NO_COLOR=1 TERM=xterm").find('\x1b'), std::string::npos)
            << "NO_COLOR";
        // `-u NO_COLOR` drops a value inherited from whoever runs the tests, so TERM alone decides
        // here.
        EXPECT_EQ(on_terminal(command, "-u NO_COLOR TERM=dumb").find('\x1b'), std::string::npos)
            << "TERM=dumb";
        EXPECT_NE(on_terminal(command, "-u NO_COLOR TERM=xterm").find("\x1b[91mError\x1b[0m"),
                  std::string::npos)
            << "a terminal";
    }
    // An option that cannot be chosen is grey on a terminal and said in words elsewhere.
    const std::string play = "play '" + clean + "' --honour-conditions --choose 1";
    const std::string locked =
        write_temporary("vorlane_locked_option.vl",
                        "actor A { name = \"a\" }\ntale main { A: \"b\" { -> if false then \"c\"\n"
                        "-> \"d\" } }\n");
    const std::string grey = "play '" + locked + "' --honour-conditions --choose 2";
    EXPECT_NE(vorlane(grey).output.find("  1. c (unavailable)\n"), std::string::npos);
    // With colour off the words come back even on a terminal. The newline is left out of the
    // search because a terminal normally turns "\n" into "\r\n".
    EXPECT_NE(on_terminal(grey, "NO_COLOR=1 TERM=xterm").find("  1. c (unavailable)"), std::string::npos);
    // The reset follows "c" directly, so the grey stands in place of "(unavailable)" and is not
    // added to it.
    EXPECT_NE(on_terminal(grey, "-u NO_COLOR TERM=xterm").find("\x1b[90m  1. c\x1b[0m"), std::string::npos);
    EXPECT_EQ(on_terminal(play, "NO_COLOR=1 TERM=xterm").find('\x1b'), std::string::npos);
}
#endif

TEST(CommandInput, VersionIsOneLine) {
    Command_Run run = vorlane("--version");
    EXPECT_EQ(run.status, 0);
    // rfind limited to position 0 tests only the start of the output. It is an assertion because
    // the checks below rely on non-empty output.
    ASSERT_EQ(run.output.rfind("vorlane ", 0), 0u) << run.output;
    EXPECT_TRUE(run.output.size() > 8 && run.output[8] >= '0' && run.output[8] <= '9') << run.output;
    // The first newline must also be the last character, which rules out both a second line and a
    // missing line end.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
}

TEST(CommandInput, AnswersMayCarrySpaces) {
    Command_Run typed = vorlane("play tests/golden/play/scripts/choice.vl", " 2 \n\t1\t\n");
    EXPECT_EQ(typed.status, 0);
    // The answer is echoed as typed: one space belongs to the prompt and the next to the answer.
    EXPECT_NE(typed.output.find(">  2 \nBo: Strong, then.\n"), std::string::npos) << typed.output;
    EXPECT_NE(typed.output.find("> \t1\t\n[end]\n"), std::string::npos) << typed.output;
    Command_Run listed = vorlane("play tests/golden/play/scripts/choice.vl --choose ' 2 ,1'");
    EXPECT_NE(listed.output.find("Bo: Strong, then.\n"), std::string::npos) << listed.output;
    // Anything else is still no number.
    Command_Run words = vorlane("play tests/golden/play/scripts/choice.vl --choose '2 1,+1,1'");
    // "2 1" and "+1" are each turned down once, then "1" is accepted, which gives two messages.
    EXPECT_EQ(occurrences(words.output, "Choose a number from 1 to 2.\n"), 2u) << words.output;
}

TEST(CommandInput, AStringTableNamesItsIdAndTextColumns) {
    struct Row {
        const char* table;
        const char* missing;
    };
    // The first table lacks both columns and is told about `id`, so `id` is looked for first. An
    // empty table gets the same message.
    const Row rows[] = {
        {"key,words\nharbour.1,Hallo\n", "id"},
        {"id,speaker\nharbour.1,Mira\n", "text"},
        {"", "id"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.table);
        const std::string table = write_temporary("vorlane_table.csv", row.table);
        Command_Run run = vorlane("play examples/harbour.vl --strings '" + table + "'");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output,
                  "vorlane: " + table + " has no '" + row.missing +
                      "' column: its first row must name the columns, with 'id' and 'text' among them, as "
                      "'vorlane lines' writes it\n");
    }
}

TEST(CommandInput, AScriptWithOneTaleAndNoMainPlaysIt) {
    const std::string single =
        write_temporary("vorlane_single.vl", "actor A { name = \"Ann\" }\ntale only { A: \"Alone.\" }\n");
    Command_Run run = vorlane("play '" + single + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "Ann: Alone.\n[end]\n");
    // Asked for by name, `main` is still required; with two tales there is no telling which.
    Command_Run asked = vorlane("play '" + single + "' --tale main");
    EXPECT_EQ(asked.status, 1);
    EXPECT_EQ(asked.output, "Tale 'main' was not declared.\nTales: only\n");
    const std::string two = write_temporary("vorlane_two.vl", "tale one {}\ntale two {}\n");
    Command_Run unclear = vorlane("play '" + two + "'");
    EXPECT_EQ(unclear.status, 1);
    EXPECT_EQ(unclear.output, "Tale 'main' was not declared.\nTales: one two\n");
}

// Background actions are reported in the order they end, whichever started first.
TEST(CommandInput, BackgroundActionsEndInTheOrderOfTheirEnds) {
    // Both scripts run the same two actions, started in opposite order. The wait of 0.5 outlasts
    // 0.3 and 0.4, so both end while the tale still runs.
    const char* const scripts[] = {
        "actor A {}\nactor B {}\ntale main {\n    A: three() for seconds(0.3) async\n"
        "    B: four() for seconds(0.4) async\n    wait seconds(0.5)\n}\n",
        "actor A {}\nactor B {}\ntale main {\n    A: four() for seconds(0.4) async\n"
        "    B: three() for seconds(0.3) async\n    wait seconds(0.5)\n}\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const std::string path = write_temporary("vorlane_background.vl", script);
        for (const char* mode : {"", " --realtime"}) {
            Command_Run run = vorlane("play '" + path + "'" + mode);
            EXPECT_EQ(run.status, 0);
            std::size_t three = run.output.find("three ends\n");
            std::size_t four = run.output.find("four ends\n");
            ASSERT_NE(three, std::string::npos) << run.output;
            // Needed before the comparison: a missing "four ends" would be npos, the largest
            // value, and the order check would pass.
            ASSERT_NE(four, std::string::npos) << run.output;
            EXPECT_LT(three, four) << mode << "\n" << run.output;
        }
    }
}

} // namespace
