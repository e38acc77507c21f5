// Reading and setting globals, the availability of lines and options, and stable line ids, all through
// the public header.
#include "host/interpreter_host.h"

#include <sstream>
#include <string>

namespace {

using Globals = Interpreter_Host;

// Plays small scripts through the exported functions and compares the answers in three groups:
// globals read and set by name, conditions of dialogue lines and options, and ids of lines and
// options. A Script_Host holds the interpreter that the exports take, and a new one is made
// wherever a script is played, so no test sees another's globals. Order matters within a test: the
// declarations have run once the host exists, and choosing or advancing then moves the tale from
// one dialogue to the next.
TEST_F(Globals, ReadsEveryKindAndSetsOnlyNumbersAndStrings) {
    Script_Host host(R"(
var coins = 3
var greeting = "hello"
enum Mood { Calm, Cross }
function ring(number)
actor Mira { name = "Mira" }
tale main { print(coins, greeting) }
)");
    struct Row {
        const char* name;
        double kind;
        double number;
        const char* text;
    };
    const Row rows[] = {
        {"coins", 0, 3, ""}, {"greeting", 1, 0, "hello"}, {"Mood", 2, 0, ""},   {"ring", 2, 0, ""},
        {"Mira", 2, 0, ""},  {"main", 2, 0, ""},          {"nobody", 2, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Code 0 is a Number, 1 a String and 2 anything else. An undeclared name such as `nobody`
        // also answers 2, so the code alone can't tell a missing global from an actor. The two
        // readers below don't fail on the wrong kind: they give 0 and the empty text.
        EXPECT_EQ(interpreter_get_global_type_export(host.interpreter, row.name), row.kind);
        EXPECT_EQ(interpreter_get_global_number_export(host.interpreter, row.name), row.number);
        EXPECT_STREQ(interpreter_get_global_string_export(host.interpreter, row.name), row.text);
    }

    EXPECT_STREQ(interpreter_set_global_number_export(host.interpreter, "coins", 7.5), "");
    // As an assignment may, a setter changes the kind of a Number or String global.
    EXPECT_STREQ(interpreter_set_global_number_export(host.interpreter, "greeting", 1), "");
    EXPECT_STREQ(interpreter_set_global_string_export(host.interpreter, "greeting", "ahoy"), "");
    EXPECT_STREQ(interpreter_set_global_number_export(host.interpreter, "nobody", 1),
                 "Can't set global 'nobody': This global was not declared");
    for (const char* name : {"Mood", "ring", "Mira", "main"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::string(interpreter_set_global_string_export(host.interpreter, name, "x")),
                  std::string("Can't set global '") + name +
                      "': This global holds neither a Number nor a String");
    }
    EXPECT_EQ(interpreter_get_global_type_export(host.interpreter, "Mira"), 2)
        << "a refused set changes nothing";
    // Started last to check the script's own view: 7.5 from the number setter, and ahoy after
    // `greeting` went from String to Number and back. Print puts a space after each argument,
    // hence the one before the line end.
    EXPECT_EQ(host.start("main").printed, "7.5 ahoy \n");
}

// The host's text is copied: changing or freeing its buffer afterwards does not reach the script.
// Globals are found through an index built once the declarations have run: every name must be found
// however many share its slot, by the script and by the host, and no near-miss name may be.
TEST_F(Globals, EveryNameIsFoundAndNoNearMiss) {
    std::string script;
    for (int index = 0; index < 300; ++index)
        script += "var v" + std::to_string(index) + " = " + std::to_string(index) + "\n";
    // `v` is a prefix of the other 300 variables and comes after them. It gives 0 + 7 * 299 =
    // 2093, and the tale sets v5 to 1 + 298 = 299, so a lookup that lands on a neighbour would
    // change the printed sums.
    script += "var v = v0 + v7 * v299\nfunction f(number)\ntale main { v5 = v1 + v298 f(v) print(v5, v) }\n";
    Script_Host host(script.c_str());
    EXPECT_EQ(host.start("main").printed,
              "Doing: v5 = v1 + v298\n'f' was not binded to any function.\n299 2093 \n");
    for (int index = 0; index < 300; ++index) {
        std::string name = "v" + std::to_string(index);
        double expected = index == 5 ? 299 : index;
        ASSERT_EQ(interpreter_get_global_number_export(host.interpreter, name.c_str()), expected) << name;
    }
    // One past the last name, a digit too many, another first letter, no text, another case, a
    // trailing space. The declared v names are Numbers with code 0, so a false match would show as
    // 0 instead of 2.
    for (const char* missing : {"v300", "v2990", "v00", "w1", "", "V1", "v1 "})
        EXPECT_EQ(interpreter_get_global_type_export(host.interpreter, missing), 2.0) << missing;
    EXPECT_EQ(interpreter_get_global_type_export(host.interpreter, "v"), 0.0);
    EXPECT_STREQ(interpreter_set_global_number_export(host.interpreter, "v299", 1), "");
    EXPECT_STREQ(interpreter_start_tale_export(host.interpreter, "v299"), "'v299' is not a tale.");
}

TEST_F(Globals, HostTextsAreCopiedAndInternedOnce) {
    Script_Host host("var answer = \"\"\ntale main { print(answer) }\n");
    std::string text = "a reply long enough to need storage of its own";
    EXPECT_STREQ(interpreter_set_global_string_export(host.interpreter, "answer", text.c_str()), "");
    const char* first = interpreter_get_global_string_export(host.interpreter, "answer");
    // The length is the same, so the buffer is overwritten in place. Had the interpreter kept a
    // pointer to it, the tale would print a row of x.
    text.assign(text.size(), 'x');
    EXPECT_EQ(host.start("main").printed, "a reply long enough to need storage of its own \n");

    std::string again = "a reply long enough to need storage of its own";
    for (int frame = 0; frame < 1000; frame += 1) {
        (void)interpreter_set_global_string_export(host.interpreter, "answer", again.c_str());
    }
    // Both sides are `const char*`, so EXPECT_EQ compares addresses, not letters. Equal text from
    // another buffer must lead to the very same stored copy.
    EXPECT_EQ(interpreter_get_global_string_export(host.interpreter, "answer"), first)
        << "the same text is stored once, so setting it every frame keeps no more memory";
}

using Availability = Interpreter_Host;

TEST_F(Availability, ConditionsAreReportedButEveryLineAndOptionIsStillOffered) {
    Script_Host host(R"(
var coins = 2
var label = "x"
function ring()
actor Mira { name = "Mira" }
tale main {
    Mira: "Free." {
        -> "Always."
        -> if coins > 5 then "Rich."
        -> if coins then "Some."
        -> if 0.5 then "Half."
        -> if label then "Text."
        -> if ring() then "Ask."
        -> if ghost then "Missing."
    }
    Mira: "Poor." if coins > 5
    Mira: "Broken." if label
}
)");
    ASSERT_EQ(host.bind_function("ring", 4), "");
    EXPECT_EQ(interpreter_get_dialogue_condition_export(host.interpreter), -1) << "no tale runs";
    (void)host.start("main");
    EXPECT_EQ(interpreter_get_dialogue_condition_export(host.interpreter), 1);
    EXPECT_EQ(interpreter_get_number_of_options_export(host.interpreter), 7);
    struct Row {
        double option;
        double available;
        const char* printed;
    };
    // 1 is available, 0 is not, and -1 means no answer: the condition failed with a printed
    // message, or no option has that index. With coins at 2, `coins > 5` gives 0 and plain `coins`
    // gives 1. Options run from 0 to 6, so 7 and -1 fail without printing.
    const Row rows[] = {
        {0, 1, ""},
        {1, 0, ""},
        {2, 1, ""},
        {3, 0, ""}, // 0.5 truncates to 0
        {4, -1, "Value(x) is not of type f64\n"},
        {5, 0, ""}, // a host call gives 0 at once, and is queued
        {6, -1, "ghost was not declared.\n"},
        {7, -1, ""},
        {-1, -1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        double available = 0;
        std::string printed = capture_stdout([&] {
            available = interpreter_get_dialogue_option_condition_export(host.interpreter, row.option);
        });
        EXPECT_EQ(available, row.available);
        EXPECT_EQ(printed, row.printed);
    }
    // The call comes from asking about option 5. Reading a condition can therefore queue work for
    // the host, who has to perform it like calls from the tale.
    EXPECT_EQ(host.calls(), "call 4()\n");
    EXPECT_EQ(host.state().locking_statement, 1) << "asking changes nothing else";

    (void)host.choose(1); // an unavailable option is still taken when the host chooses it
    EXPECT_STREQ(interpreter_get_dialogue_line_export(host.interpreter), "Poor.");
    EXPECT_EQ(interpreter_get_dialogue_condition_export(host.interpreter), 0);
    (void)host.advance();
    EXPECT_STREQ(interpreter_get_dialogue_line_export(host.interpreter), "Broken.");
    std::string printed =
        capture_stdout([&] { EXPECT_EQ(interpreter_get_dialogue_condition_export(host.interpreter), -1); });
    EXPECT_EQ(printed, "Value(x) is not of type f64\n");
}

using Line_Ids = Interpreter_Host;

// Plays `main` to its end and returns one text line per dialogue: the line's id, then its option
// ids, separated by spaces. It takes the first option wherever there is one, so dialogue behind
// the others isn't visited.
std::string ids_of(const std::string& source) {
    Script_Host host(source);
    (void)host.start("main");
    std::string ids;
    while (interpreter_is_executing_export(host.interpreter) == 1) {
        ids += interpreter_get_dialogue_line_id_export(host.interpreter);
        double options = interpreter_get_number_of_options_export(host.interpreter);
        for (double option = 0; option < options; option += 1) {
            ids += std::string(" ") + interpreter_get_dialogue_option_id_export(host.interpreter, option);
        }
        ids += "\n";
        if (options > 0) {
            (void)host.choose(0);
        } else {
            (void)host.advance();
        }
    }
    return ids;
}

// The id of a line depends on its tale, speaker and text, never on where it stands.
TEST_F(Line_Ids, StayWhenOtherLinesMoveAndChangeWithTheLineItself) {
    const std::string actors = "actor Mira { name = \"Mira\" }\nactor Pip { name = \"Pip\" }\n";
    std::string base = ids_of(actors + R"(
tale main {
    Mira: "Hello." { -> "Hi." -> "Go away." }
    Pip: "Again."
    Pip: "Again."
}
)");
    std::string moved = ids_of(actors + R"(
tale other { Mira: "Elsewhere." }
tale main {
    Mira: "New line first." {}
    if 1 { Mira: "Hello." { -> "Hi." -> "Go away." } }
    Pip: "Again."
    Pip: "Again."
}
)");
    std::istringstream lines(base);
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first.rfind("main.", 0), 0u) << first;
    EXPECT_NE(moved.find(first + "\n"), std::string::npos) << base << moved;
    // "Again." occurs twice with the same speaker in the same tale, so the second id ends in .2 to
    // keep the two apart.
    EXPECT_NE(base.find(".2\n"), std::string::npos) << "a repeated text is counted: " << base;
    // Cutting off the added first line must leave exactly the base. The extra tale, the new line
    // in front and the enclosing `if` therefore changed no id, nor the count behind .2.
    EXPECT_EQ(moved.substr(moved.find('\n') + 1), base);

    std::string renamed = ids_of(actors + "tale main { Pip: \"Hello.\" { -> \"Hi.\" -> \"Go away.\" } }\n");
    // Only the part before the first space is compared, which is the line's own id. The whole text
    // could differ through its option ids alone.
    EXPECT_NE(renamed.substr(0, renamed.find(' ')), first.substr(0, first.find(' ')))
        << "another speaker is another line";
    std::string reworded = ids_of(actors + "tale main { Mira: \"Hello!\" { -> \"Hi.\" -> \"Go away.\" } }\n");
    EXPECT_NE(reworded.substr(0, reworded.find(' ')), first.substr(0, first.find(' ')));
}

TEST_F(Line_Ids, OutsideADialogueThereIsNoId) {
    Script_Host host("actor A { }\ntale main { A: \"One.\" { -> \"x\" } }\n");
    EXPECT_STREQ(interpreter_get_dialogue_line_id_export(host.interpreter), "");
    (void)host.start("main");
    EXPECT_STREQ(interpreter_get_dialogue_option_id_export(host.interpreter, 1), "");
    EXPECT_STREQ(interpreter_get_dialogue_option_id_export(host.interpreter, -1), "");
}

TEST_F(Line_Ids, TheStringTableListsEveryLineAndOptionAsCsv) {
    Script_Host host(R"(
actor Mira { name = "Mira" }
tale main {
    Mira: "Say hi, friend." { -> "Hi." Mira: "Inside." }
}
tale second { if 1 then Mira: "Two
lines." }
)");
    // Taken before the tale starts: the table comes from the script, not from what has been
    // played. The ids read during play below must match it.
    std::string table = interpreter_get_string_table_export(host.interpreter);
    (void)host.start("main");
    std::string line_id = interpreter_get_dialogue_line_id_export(host.interpreter);
    std::string option_id = interpreter_get_dialogue_option_id_export(host.interpreter, 0);
    (void)host.choose(0);
    std::string inner_id = interpreter_get_dialogue_line_id_export(host.interpreter);
    // Rows follow the source: a line, its option, then the line inside that option. The first text
    // is quoted because of its comma, the others stand bare, and rows end in CR LF.
    std::string expected = "id,tale,speaker,kind,text\r\n" + line_id +
                           ",main,Mira,line,\"Say hi, friend.\"\r\n" + option_id +
                           ",main,Mira,option,Hi.\r\n" + inner_id + ",main,Mira,line,Inside.\r\n";
    ASSERT_EQ(table.substr(0, expected.size()), expected);
    std::string rest = table.substr(expected.size());
    EXPECT_EQ(rest.rfind("second.", 0), 0u) << rest;
    // Searched for, not compared whole, since `second` isn't played and its id isn't known here.
    // The line break inside the quoted text stays a bare LF.
    EXPECT_NE(rest.find(",second,Mira,line,\"Two\nlines.\"\r\n"), std::string::npos) << rest;
}

} // namespace
