// `vorlane play` on level-2 scripts, run as a user runs it: the answers it gives a tale that awaits the
// game, a save taken while the tale awaits, and translated texts that hold placeholders.
#include "support/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string temporary(const std::string& name) {
    return (fs::temp_directory_path() / (name + "_" + std::to_string(getpid()))).string();
}

std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The id `vorlane lines` gives the line or option whose text is `text` (the column before the tags).
std::string id_of(const std::string& table, const std::string& text) {
    std::size_t end = table.find("," + text + ",");
    if (end == std::string::npos) return "";
    std::size_t start = table.rfind("\r\n", end) + 2;
    return table.substr(start, table.find(',', start) - start);
}

// Each answer typed in reaches the tale as a number when it reads as one, else as its text; an empty
// one answers nothing, which the tale receives as 0. `{answer * 2}` fails for a text.
TEST(Play_Level_2, AnAwaitTakesANumberATextOrNothing) {
    std::string path = write_temporary("vorlane_await_tool.vl", R"(#language 2
var answer = 0
function ask()
actor Mira { name = "Mira" }
tale main {
    answer = await ask()
    Mira: "{answer}"
    Mira: "twice {answer * 2}"
    jump main
}
)");
    struct Row {
        const char* typed;
        const char* shown; // what the tale shows of it
        bool number;
    };
    const Row rows[] = {
        {"4", "4", true},
        {" -2.5 ", "-2.5", true},
        {"1e3", "1000", true},
        {"+.5", "0.5", true},
        {"", "0", true},
        {"  ", "0", true},
        {"four", "four", false},
        {"inf", "inf", false},
        {"nan", "nan", false},
        {"0x10", "0x10", false},
        {"4 coins", "4 coins", false},
        {"-", "-", false},
        {"1.2.3", "1.2.3", false},
    };
    std::string typed;
    for (const Row& row : rows)
        typed += std::string(row.typed) + "\n";
    Command_Run run = vorlane("play '" + path + "'", typed);
    EXPECT_EQ(run.status, 0);
    std::size_t at = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("'") + row.typed + "'");
        std::string asked =
            std::string("[call] ask()\n[await]\n> ") + row.typed + "\nMira: " + row.shown + "\n";
        std::size_t found = run.output.find(asked, at);
        ASSERT_EQ(found, at) << run.output.substr(at);
        at = found + asked.size();
        std::string twice = "Mira: twice ";
        if (row.number) {
            EXPECT_EQ(run.output.compare(at, twice.size(), twice), 0) << run.output.substr(at);
        } else {
            EXPECT_NE(run.output.compare(at, twice.size(), twice), 0) << run.output.substr(at);
        }
        at = run.output.find("[call] ask()", at);
    }
    EXPECT_EQ(run.output.substr(at), "[call] ask()\n[await]\n> \n(input ended)\n");
    fs::remove(path);
}

// Input that ends while the tale awaits saves it there; the play loaded from that state performs the
// awaited call again (the play took it off the queue before it saved) and goes on as the whole play does.
TEST(Play_Level_2, ASaveTakenWhileAwaitingResumesThere) {
    std::string state = temporary("vorlane_await_state.json");
    Command_Run first = vorlane("play examples/bridge.vl --save '" + state + "'");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.output, "[call] play_sound(\"river\")\n[call] ask_name()\n[await]\n> \n(input ended)\n"
                            "(saved to " +
                                state + ")\n");
    Command_Run rest = vorlane("play examples/bridge.vl --load '" + state + "' --choose Ada,2,1,");
    EXPECT_EQ(rest.status, 0);
    std::string whole =
        file_text(std::string(VORLANE_SOURCE_DIR) + "/tests/golden/play/bridge_riddle.expected");
    EXPECT_EQ(rest.output, "[call] ask_name()\n[await]\n" + whole.substr(whole.find("> Ada\n")));
    fs::remove(state);
}

// With --honour-conditions an option goes from the menu only when it is written `-> once` in the tale
// that is played: the same text in a second declaration of the tale, which is never played, leaves
// the option offered.
TEST(Play_Level_2, OnlyTheOnceOnlyOptionsOfThePlayedTaleGo) {
    std::string path = write_temporary("vorlane_once_tool.vl", R"(#language 2
actor Mira { name = "Mira" }
tale main {
    Mira: "Which?" {
        -> "Again." jump main
        -> once "Once." jump main
        -> "Done."
    }
}
tale main {
    Mira: "Which?" { -> once "Again." }
}
)");
    Command_Run run = vorlane("play '" + path + "' --honour-conditions --choose 1,2,2,3");
    EXPECT_EQ(run.status, 0);
    const std::string menu = "Mira: Which?\n  1. Again.\n  2. Once.\n  3. Done.\n";
    const std::string without_once = "Mira: Which?\n  1. Again.\n  3. Done.\n";
    EXPECT_EQ(run.output, "main was already declared.\n" + menu + "> 1\n" + menu + "> 2\n" + without_once +
                              "> 2\nOption 2 is not available.\n> 3\n[end]\n");
    fs::remove(path);
}

// A translation holds the placeholders of the script's text, in any order; each shows the value it
// has in the text the library built. One the script's text lacks stays as written.
TEST(Play_Level_2, TranslationsGetTheValuesOfTheirPlaceholders) {
    std::string path = write_temporary("vorlane_placeholders_tool.vl", R"(#language 2
var coins = 3
var name = "Ada"
actor Mira { name = "Mira" }
tale main {
    Mira: "{name} has {coins} coins and {coins * 2} pears." {
        -> "Give {coins}." coins -= 1
        -> "Keep them."
    }
    Mira: "{coins} left, {{of course}}."
}
)");
    Command_Run lines = vorlane("lines '" + path + "'");
    ASSERT_EQ(lines.status, 0) << lines.output;
    std::string first = id_of(lines.output, "{name} has {coins} coins and {coins * 2} pears.");
    std::string give = id_of(lines.output, "Give {coins}.");
    std::string left = id_of(lines.output, "\"{coins} left, {{of course}}.\"");
    ASSERT_FALSE(first.empty() || give.empty() || left.empty()) << lines.output;
    std::string table = write_temporary("vorlane_placeholders_tool.csv",
                                        "id,tale,speaker,kind,text\r\n" + first +
                                            ",main,Mira,line,{coins*2} peras y {coins} monedas: {name}\r\n" +
                                            give + ",main,Mira,option,Dar {coins} {gold}.\r\n" + left +
                                            ",main,Mira,line,\"Quedan {coins}, {{claro}}.\"\r\n");
    Command_Run run = vorlane("play '" + path + "' --strings '" + table + "' --choose 1");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "Mira: 6 peras y 3 monedas: Ada\n"
                          "  1. Dar 3 {gold}.\n"
                          "  2. Keep them.\n"
                          "> 1\n"
                          "Mira: Quedan 2, {claro}.\n"
                          "[end]\n");
    fs::remove(path);
    fs::remove(table);
}

} // namespace
