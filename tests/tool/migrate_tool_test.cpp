// `vorlane migrate` and `vorlane play --watch`: saves across script edits, as a writer meets them.
#include "support/capture.h"
#include "support/command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;

// Checks what becomes of a save when its script is edited. The first test writes an old and a new
// version of a script and reads what `migrate` reports as lost between them. The second keeps
// `play --watch` running on pipes, rewrites the script under it and follows the output. `start`
// launches that process and `Running` gathers what it prints, so each edit is made only after the
// play has reached a known prompt.
std::string temporary(const std::string& name) {
    return (fs::temp_directory_path() / (std::to_string(getpid()) + "_" + name)).string();
}

// Replaces whatever the file held. The stream closes when the function returns, so a command
// started afterwards reads the complete text.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Reported places count from 0 within each block. The choice is statement 1 of the tale and "Rich
// now." is statement 1 of its first option, after `coins += 1`, hence "1 > option 0 > 1". The `if`
// is statement 2, so its wait is "2 > if > 0".
const char* const story = R"(var coins = 3
actor Mira { name = "Mira" }
tale main {
    Mira: "Hello."
    Mira: "Pick one." {
        -> "Gold"
            coins += 1
            Mira: "Rich now."
        -> "Nothing"
    }
    if coins > 3 {
        wait 1
    }
    Mira: "Bye."
}
)";

// Every place kept but the ones the edit takes away; a corrected text is found by its position.
TEST(Migrate_Tool, ListsThePlacesTheNewVersionHasLost) {
    std::string old_path = temporary("migrate_old.vl");
    std::string new_path = temporary("migrate_new.vl");
    write_file(old_path, story);
    std::string patched = story;
    // The edits look up exact pieces of `story`. If a piece is changed there, find gives npos and
    // replace or erase throws std::out_of_range, so keep the two in step. This corrected text must
    // not appear among the lost places.
    patched.replace(patched.find("Pick one."), 9, "Pick one, then.");
    patched.erase(patched.find("            Mira: \"Rich now.\"\n"), 31);
    patched.erase(patched.find("        wait 1\n"), 15);
    // The added comment moves every line down by one, yet only the two removed places may be
    // reported: a place does not hang on its line number.
    write_file(new_path, "// patch 2\n" + patched);

    Command_Run lost = vorlane("migrate '" + old_path + "' '" + new_path + "'");
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.output, "2 places a save can stand on in " + old_path + " are lost in " + new_path +
                               ":\n"
                               "  line main.0daba092 in tale 'main' at 1 > option 0 > 1: Mira \"Rich now.\"\n"
                               "  wait main.5730219e in tale 'main' at 2 > if > 0\n");

    Command_Run kept = vorlane("migrate '" + old_path + "' '" + old_path + "'");
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.output,
              "Every place a save can stand on in " + old_path + " is found in " + old_path + ".\n");

    // The tale is never closed, so the new version has errors. That gives status 1, while the
    // missing second path below gives 2.
    write_file(new_path, "tale main {\n");
    Command_Run broken = vorlane("migrate '" + old_path + "' '" + new_path + "'");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.output.find("Error"), std::string::npos) << broken.output;
    EXPECT_EQ(vorlane("migrate '" + old_path + "'").status, 2);

    // Level 2: an await is a place a save stands on, and so is a line in an else.
    write_file(old_path, "#language 2\nfunction ask()\nactor A {}\n"
                         "tale main { if 0 { A: \"Yes.\" } else { A: \"No.\" } await ask() }\n");
    write_file(new_path, "#language 2\nfunction ask()\nactor A {}\ntale main { if 0 { A: \"Yes.\" } }\n");
    Command_Run level_2 = vorlane("migrate '" + old_path + "' '" + new_path + "'");
    EXPECT_EQ(level_2.status, 1);
    // The level-2 report is searched in pieces, which leaves the generated ids out of the
    // expectation.
    EXPECT_NE(level_2.output.find(" in tale 'main' at 0 > else > 0: A \"No.\"\n"), std::string::npos)
        << level_2.output;
    EXPECT_NE(level_2.output.find("  await main."), std::string::npos) << level_2.output;
    EXPECT_NE(level_2.output.find(" in tale 'main' at 1: ask\n"), std::string::npos) << level_2.output;
    fs::remove(old_path);
    fs::remove(new_path);
}

#ifndef _WIN32
// The command with its standard input and output on pipes of the test's.
struct Running {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    // Everything printed so far, never cleared. `wait_for` searches all of it, so text that was
    // already printed counts at once; wait for something only the next step can print.
    std::string seen;

    // Reads until `text` has been printed (true) or five seconds have passed.
    bool wait_for(const std::string& text) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd ready{output, POLLIN, 0};
            // Nothing came within 50 ms or the call was interrupted: go round again, so the
            // deadline is checked even when the process stays silent.
            if (poll(&ready, 1, 50) <= 0) continue;
            char buffer[512];
            ssize_t got = read(output, buffer, sizeof buffer);
            // The output has ended, so waiting out the deadline would bring nothing more.
            if (got <= 0) return seen.find(text) != std::string::npos;
            // Appending before the next search finds a text that arrived split over several reads.
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }
};

// The caller owns the result: it has to close both descriptors and wait for the process.
Running start(const std::string& arguments) {
    int to_child[2];
    int from_child[2];
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(from_child), 0);
    Running running;
    running.pid = fork();
    if (running.pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        dup2(from_child[1], 2);
        // If the child kept this write end, it would hold its own input open and never see it end.
        close(to_child[1]);
        close(from_child[0]);
        std::string command = "'" VORLANE_TOOL "' " + arguments;
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to_child[0]);
    // While the parent held this write end, reading the output could not reach its end after the
    // child exits.
    close(from_child[1]);
    running.input = to_child[1];
    running.output = from_child[0];
    return running;
}

// A writer corrects the next line while the play waits at a choice: the play carries on in the edited
// script, shows the line it stands on again, and the next line is the edited one.
TEST(Play_Watch, AnEditWhilePlayingIsPlayedOnFromTheSameLine) {
    std::string path = temporary("watch.vl");
    write_file(path, "actor Mira { name = \"Mira\" }\n"
                     "tale main {\n"
                     "    Mira: \"One.\" { -> \"Go\" }\n"
                     "    Mira: \"Two.\" { -> \"Go\" }\n"
                     "}\n");
    Running play = start("play '" + path + "' --watch");
    ASSERT_TRUE(play.wait_for("Mira: One.\n  1. Go\n> ")) << play.seen;
    write_file(path, "actor Mira { name = \"Mira\" }\n"
                     "tale main {\n"
                     "    Mira: \"One.\" { -> \"Go\" }\n"
                     "    Mira: \"Two, as edited.\" { -> \"Go\" }\n"
                     "}\n");
    // Searching for the notice and the repeated line as one text keeps the first showing of "One."
    // from matching.
    ASSERT_TRUE(play.wait_for("(reloaded " + path + ")\nMira: One.\n  1. Go\n> ")) << play.seen;
    write_file(path, "actor Mira { name = \"Mira\" }\ntale main {\n");
    // A broken edit brings back only the prompt; the line is not shown again.
    ASSERT_TRUE(play.wait_for("(the changed script has errors: playing on in the version before)\n> "))
        << play.seen;
    // Sent after the broken edit, so the answer has to be played in the last good version, the one
    // with "Two, as edited."
    ASSERT_EQ(write(play.input, "1\n", 2), 2);
    EXPECT_TRUE(play.wait_for("Mira: Two, as edited.\n")) << play.seen;
    // Closing the only write end left ends the play's input while it waits at the second choice.
    close(play.input);
    int status = 0;
    // Without the kill, a play that does not stop would leave waitpid hanging. A killed process
    // did not exit normally, so the status check below still fails.
    if (!play.wait_for("(input ended)\n")) kill(play.pid, SIGKILL);
    waitpid(play.pid, &status, 0);
    close(play.output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << play.seen;
    fs::remove(path);
}
#endif

} // namespace
