// `vorlane lines` and the play options for conditions, saved state and string tables, run as a user
// runs them.
#include "support/capture.h"
#include "support/command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the `vorlane` command on scripts written to temporary files and compares its output and
// exit status for saved plays, conditions and string tables. The tests share one script in which
// the first answer sets the coins that a later option and line depend on, so the --choose list
// decides what a check can see. Each test writes its own copy of the script and removes its files
// at the end. This helper builds a path with the process id in it but creates no file; the state
// file appears when the command saves to it.
std::string temporary(const std::string& name) {
    return (fs::temp_directory_path() / (name + "_" + std::to_string(getpid()))).string();
}

// The coins start at 1, so both `coins > 3` conditions are false until option 1 adds 5 and makes
// them 6.
const char* const script = R"(var coins = 1
function chime(number)
actor Mira { name = "Mira" }
tale main {
    Mira: "Sailing, today?" {
        -> "Yes." coins += 5
        -> if coins > 3 then "Rich." chime(coins)
        -> "No."
    }
    Mira: "Only the rich hear this." if coins > 3
    Mira: "Bye." { -> "Bye." }
}
)";

// Interrupted at any choice and resumed from the saved state, a play goes on as it would have.
TEST(Play_State, SaveAtTheEndOfInputAndLoadResumes) {
    std::string path = write_temporary("vorlane_state_tool.vl", script);
    std::string state = temporary("vorlane_state_tool.json");
    Command_Run whole = vorlane("play '" + path + "' --choose 1,1");
    ASSERT_EQ(whole.status, 0) << whole.output;

    // The one answer goes to the first choice. The second choice finds no more input, so the play
    // ends there and writes its state.
    Command_Run first = vorlane("play '" + path + "' --choose 1 --save '" + state + "'");
    EXPECT_EQ(first.status, 0);
    // The comparison below cuts the output at this marker, so the test stops here if it is
    // missing.
    ASSERT_NE(first.output.find("(input ended)\n(saved to " + state + ")\n"), std::string::npos)
        << first.output;
    Command_Run rest = vorlane("play '" + path + "' --choose 1 --load '" + state + "'");
    EXPECT_EQ(rest.status, 0);
    // The resumed play shows the line it stopped on again, then goes on exactly as the whole play did.
    std::string before = first.output.substr(0, first.output.rfind("> \n(input ended)"));
    std::string line = "Mira: Bye.\n";
    ASSERT_EQ(rest.output.rfind(line, 0), 0u) << rest.output;
    // Both runs show "Mira: Bye.", so the first output is cut just before its last copy. The
    // resumed output then supplies the line, and the joined text can equal the uninterrupted play.
    EXPECT_EQ(before.substr(0, before.rfind(line)) + rest.output, whole.output);

    // A state belongs to the script it was saved from. Loading it into another is refused with
    // status 1.
    std::string other = write_temporary("vorlane_state_tool_other.vl", "tale elsewhere { }\n");
    Command_Run refused = vorlane("play '" + other + "' --load '" + state + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "Can't load state: the state is from another script\n");
    fs::remove(path);
    fs::remove(other);
    fs::remove(state);
}

TEST(Play_State, ConditionsAreHonouredOnlyWhenAsked) {
    std::string path = write_temporary("vorlane_conditions_tool.vl", script);
    // Answer 2 takes "Rich." while coins is still 1, so the option can be chosen although its
    // condition is false.
    Command_Run plain = vorlane("play '" + path + "' --choose 2,1");
    EXPECT_NE(plain.output.find("  2. Rich.\n"), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find("Mira: Only the rich hear this.\n"), std::string::npos) << "shown by default";

    // Answer 2 is used up by the refusal, 3 then takes "No.", and the last 1 answers "Bye.".
    Command_Run honoured = vorlane("play '" + path + "' --honour-conditions --choose 2,3,1");
    EXPECT_EQ(honoured.status, 0);
    EXPECT_NE(honoured.output.find("  2. Rich. (unavailable)\n"), std::string::npos) << honoured.output;
    EXPECT_NE(honoured.output.find("> 2\nOption 2 is not available.\n> 3\n"), std::string::npos)
        << honoured.output;
    // Skipped, the line is not shown; the library's own trace still passes it.
    EXPECT_EQ(honoured.output.find("Mira: Only the rich hear this."), std::string::npos) << honoured.output;
    fs::remove(path);
}

TEST(Play_State, LinesWritesTheTableAndPlayReadsATranslation) {
    std::string path = write_temporary("vorlane_lines_tool.vl", script);
    Command_Run lines = vorlane("lines '" + path + "'");
    ASSERT_EQ(lines.status, 0) << lines.output;
    ASSERT_EQ(lines.output.rfind("id,tale,speaker,kind,text\r\n", 0), 0u) << lines.output;
    // The id is read from the output, between the end of the header row and the next comma, so the
    // test depends on no particular value.
    std::size_t second_row = lines.output.find("\r\n") + 2;
    std::string first_id = lines.output.substr(second_row, lines.output.find(',', second_row) - second_row);
    // The rows after the first are taken from the output itself, so this compares the first row
    // only.
    EXPECT_EQ(lines.output.substr(second_row + first_id.size()),
              ",main,Mira,line,\"Sailing, today?\"\r\n" +
                  lines.output.substr(lines.output.find("\r\n", second_row) + 2))
        << "a text with a comma is quoted";
    EXPECT_NE(lines.output.find(",main,Mira,option,Rich.\r\n"), std::string::npos);

    // This table holds a single row. The doubled quotes inside the quoted field stand for one
    // quote each, which gives `Navegas, "hoy"?` in the play.
    std::string table =
        write_temporary("vorlane_lines_tool.csv", "id,tale,speaker,kind,text\r\n" + first_id +
                                                      ",main,Mira,line,\"Navegas, \"\"hoy\"\"?\"\r\n");
    Command_Run translated = vorlane("play '" + path + "' --strings '" + table + "' --choose 3,1");
    EXPECT_EQ(translated.status, 0);
    EXPECT_EQ(translated.output.rfind("Mira: Navegas, \"hoy\"?\n  1. Yes.\n", 0), 0u) << translated.output;
    EXPECT_NE(translated.output.find("Mira: Bye.\n"), std::string::npos)
        << "untranslated lines keep the script's text";
    fs::remove(path);
    fs::remove(table);
}

} // namespace
