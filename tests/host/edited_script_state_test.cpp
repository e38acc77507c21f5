// A state saved from one version of a script and loaded into an edited one: for each edit, the load
// is accepted, refused or restarts the tale, and once accepted the play goes on as the new script plays
// from the same place.
#include "host/interpreter_host.h"

#include <regex>
#include <string>
#include <vector>

namespace {

// One script text turned into a running interpreter. Any lexer or parser report fails the test, so
// each script given to it has to be free of errors, including those made by an edit.
struct Version {
    // Kept as a member so that the pointer passed to the lexer stays valid for as long as the
    // Version lives.
    std::string source;
    double interpreter = 0;

    explicit Version(std::string text) : source(std::move(text)) {
        // Each stage returns a double handle that the next one takes: lexer, then parser, then
        // interpreter.
        double lexer = lexer_create_export(source.c_str(), "");
        double parser = parser_create_export(lexer, "");
        // Both reports run inside a single capture, so an error from either stage makes the text
        // non-empty.
        std::string reports = capture_stdout([&] {
            (void)lexer_report_errors_export(lexer);
            (void)parser_report_errors_export(parser);
        });
        // A failed expectation doesn't stop the constructor; the interpreter is still created and
        // the later checks still run.
        EXPECT_EQ(reports, "");
        (void)capture_stdout([&] { interpreter = interpreter_create_export(parser, ""); });
    }
    // Declaring the copy constructor, even as deleted, also suppresses the implicit move, so a
    // Version stays where it was built.
    Version(const Version&) = delete;
};

// `a` advances, a digit chooses that option.
std::string make_moves(double vm, const std::string& moves) {
    // Returns what all the moves printed, joined together. An empty string makes no calls and
    // leaves the interpreter where it is.
    return capture_stdout([&] {
        for (char move : moves) {
            if (move == 'a') {
                (void)interpreter_advance_export(vm);
            } else {
                // The digit becomes a zero-based option index, so '1' picks the second option. Any
                // character other than 'a' ends up here unchecked.
                interpreter_choose_dialogue_option_export(vm, move - '0');
            }
        }
    });
}

// Everything the host sees from here to the end, answering every line with its first option.
std::string play_out(double vm) {
    // The view's own handle is replaced, so its dialogue is read from the interpreter passed in.
    Script_Host view("");
    view.interpreter = vm;
    std::string seen;
    // The limit of 20 steps ends the loop even if a wrongly restored tale never finishes.
    for (int step = 0; step < 20 && interpreter_is_executing_export(vm) == 1; step += 1) {
        // The type is asked before each read because the getters differ by kind: 0 is read as a
        // number, anything else as a string. Writing the value at every stop makes the restored
        // global part of the compared text.
        double kind = interpreter_get_global_type_export(vm, "coins");
        seen += "coins " +
                (kind == 0 ? Script_Host::number(interpreter_get_global_number_export(vm, "coins"))
                           : std::string(interpreter_get_global_string_export(vm, "coins"))) +
                " locking " + Script_Host::number(interpreter_get_locking_statement_export(vm)) + "\n";
        // Dialogue is added only when the interpreter is held at a statement of kind 1; for other
        // kinds the number alone is recorded.
        if (interpreter_get_locking_statement_export(vm) == 1) seen += view.dialogue();
        seen += make_moves(vm, interpreter_get_number_of_options_export(vm) > 0 ? "0" : "a");
    }
    // The final status tells a finished tale from one cut off by the step limit.
    return seen + "status " + Script_Host::number(interpreter_get_status_export(vm)) + "\n";
}

// The moves in the tests count from here: starting main stops at "Hello.", "a" leads to "Pick
// one.", and "a0" takes "Gold", which raises coins from 3 to 4, sets mood to "rich" and stops at
// "Rich now.".
const std::string story = R"(var coins = 3
actor Mira { name = "Mira", mood = "calm" }
tale main {
    Mira: "Hello."
    Mira { mood = "sly" }: "Pick one." {
        -> "Gold"
            coins += 1
            Mira.mood = "rich"
            Mira: "Rich now."
        -> "Nothing"
    }
    Mira: "Bye."
}
tale side { Mira: "Side." }
)";

// Replaces the first occurrence only, in a copy, so the caller's text stays as it was.
std::string edited(std::string from, const std::string& what, const std::string& with) {
    std::size_t at = from.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    // Without this guard a missing text would make replace throw std::out_of_range; instead the
    // expectation above reports it and the text comes back unedited.
    if (at != std::string::npos) from.replace(at, what.size(), with);
    return from;
}

// Initialization happens once for the suite, while the release runs after every test. Version
// frees nothing itself, so handles must not be carried from one test to another.
class Edited_Script : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};

// Stops after the tale's name because messages are compared by their beginning; the rest of the
// place's name is left open.
constexpr const char* gone_line = "the line main.";

// Each row saves in the old script, loads into the new one, and compares the rest of the play with
// a reference that reached the same place in the new script by its own moves.
TEST_F(Edited_Script, EachEditIsAcceptedRefusedOrRestartsTheTale) {
    struct Row {
        std::string name;
        std::string moves;     // in the old script, after starting main
        std::string script;    // the new one
        std::string new_moves; // to the same place in the new script ("" and a restart: from the top)
        std::string policy;
        std::string message; // "" accepted; else what the message begins with
    };
    // Removes the very statement where the move "a" stops, so the saved place has no counterpart.
    // The text must match the story exactly, indentation included.
    const std::string delete_current = edited(story, R"(    Mira { mood = "sly" }: "Pick one." {
        -> "Gold"
            coins += 1
            Mira.mood = "rich"
            Mira: "Rich now."
        -> "Nothing"
    }
)",
                                              "");
    // The two move strings differ where an edit shifts the place: a line inserted before "Pick
    // one." turns "a" into "aa", and with the options swapped "Gold" is reached by "a1" instead of
    // "a0". Restarting needs the tale to exist, so a renamed tale is refused under both policies.
    const std::vector<Row> rows = {
        {"a comment on top", "a0", "// patch 2\n" + story, "a0", "strict", ""},
        {"blank lines inside the tale", "a", edited(story, "tale main {\n", "tale main {\n\n\n"), "a",
         "strict", ""},
        {"a tale added", "a0", story + "tale extra { Mira: \"Extra.\" }\n", "a0", "strict", ""},
        {"a global added", "a0", "var gems = 2\n" + story, "a0", "strict", ""},
        {"an actor added", "a", "actor Tom { name = \"Tom\" }\n" + story, "a", "strict", ""},
        {"an actor field added", "a0", edited(story, "mood = \"calm\" }", "mood = \"calm\", age = 5 }"), "a0",
         "strict", ""},
        {"a line inserted before the current one", "a",
         edited(story, "    Mira { mood", "    Mira: \"Wait.\"\n    Mira { mood"), "aa", "strict", ""},
        {"a line inserted before, inside an option", "a0",
         edited(story, "            Mira: \"Rich", "            Mira: \"Ooh.\"\n            Mira: \"Rich"),
         "a0a", "strict", ""},
        {"a line inserted after the current one", "a",
         edited(story, "    Mira: \"Bye.\"", "    Mira: \"Well.\"\n    Mira: \"Bye.\""), "a", "strict", ""},
        {"the current line's text corrected", "a", edited(story, "Pick one.", "Pick one, then."), "a",
         "strict", ""},
        {"the options reordered", "a0",
         edited(story, R"(        -> "Gold"
            coins += 1
            Mira.mood = "rich"
            Mira: "Rich now."
        -> "Nothing")",
                R"(        -> "Nothing"
        -> "Gold"
            coins += 1
            Mira.mood = "rich"
            Mira: "Rich now.")"),
         "a1", "strict", ""},
        {"a field's kind changed", "", edited(story, "mood = \"calm\"", "mood = 7"), "", "strict", ""},
        {"another tale renamed", "a", edited(story, "tale side", "tale aside"), "a", "strict", ""},
        {"the tale renamed", "a", edited(story, "tale main", "tale start"), "", "strict",
         "Can't load state: the tale 'main' is gone from the script"},
        {"the tale renamed, restarting", "a", edited(story, "tale main", "tale start"), "", "restart_tale",
         "Can't load state: the tale 'main' is gone from the script"},
        {"the current line deleted", "a", delete_current, "", "strict",
         std::string("Can't load state: ") + gone_line},
        {"the current line deleted, restarting", "a", delete_current, "", "restart_tale",
         std::string("Loaded state: tale 'main' restarts from the top: ") + gone_line},
        {"an unrelated script", "a", "var coins = 1\ntale other { }\n", "", "restart_tale",
         "Can't load state: the state is from another script"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, so no row sees the moves or the coins of another.
        Version old_version(story);
        (void)capture_stdout([&] { (void)interpreter_start_tale_export(old_version.interpreter, "main"); });
        (void)make_moves(old_version.interpreter, row.moves);
        // A value only the save can carry.
        (void)interpreter_set_global_number_export(old_version.interpreter, "coins", 40);
        std::string saved = interpreter_save_state_export(old_version.interpreter);

        Version loaded(row.script);
        // Taken before the load, to show later that a refusal left the interpreter as it was.
        std::string before = interpreter_save_state_export(loaded.interpreter);
        std::string message = interpreter_load_state_into_edited_script_export(
            loaded.interpreter, saved.c_str(), row.policy.c_str());
        // Acceptance needs an exact comparison, because an empty prefix would match any message.
        if (row.message.empty()) {
            EXPECT_EQ(message, "");
        } else {
            // Searching backwards from position 0 can only match at the start, which makes this a
            // "begins with" test.
            EXPECT_EQ(message.rfind(row.message, 0), 0u) << message;
        }
        // A refused row has no continued play to compare and ends here; a "Loaded state: " message
        // goes on, since that load did take effect.
        if (message.rfind("Can't load state: ", 0) == 0) {
            EXPECT_EQ(interpreter_save_state_export(loaded.interpreter), before)
                << "a refused load changes nothing";
            continue;
        }
        // The strict export agrees with the strict policy.
        if (row.policy == "strict") {
            // A fresh interpreter, because the first one already holds the loaded state.
            Version strict(row.script);
            EXPECT_STREQ(interpreter_load_state_export(strict.interpreter, saved.c_str()), "");
        }
        // Never loads anything: it shows how the new script plays when the place is reached
        // normally.
        Version reference(row.script);
        (void)capture_stdout([&] { (void)interpreter_start_tale_export(reference.interpreter, "main"); });
        (void)make_moves(reference.interpreter, row.new_moves);
        bool restarted = message.rfind("Loaded state: ", 0) == 0;
        if (restarted) {
            // A restarted tale stands before its first statement, while starting a tale already
            // stops at "Hello.". One advance brings both to the same line.
            EXPECT_EQ(interpreter_get_locking_statement_export(loaded.interpreter), 0);
            (void)make_moves(loaded.interpreter, "a");
        }
        (void)interpreter_set_global_number_export(reference.interpreter, "coins", 40);
        // Both sides now hold 40 coins, the value set just before saving. From "Pick one." the
        // play takes "Gold" and both must show 41; after a restart this also proves that the
        // global outlived it.
        EXPECT_EQ(play_out(loaded.interpreter), play_out(reference.interpreter));
    }
}

// The action performed last and the last wait's duration belong to statements the patch took out: the
// state still loads, with neither, as if they had never run.
TEST_F(Edited_Script, WhatAStatementTakenOutLeftBehindIsCleared) {
    // Starting stops at the walk, the first "a" moves to the wait and the second to "Done.", so
    // both removed statements have already run when the state is saved.
    const std::string before = R"(actor Cat { name = "Soot" }
tale main {
    Cat: walk(3) for seconds(2)
    wait seconds(1)
    Cat: "Done."
}
)";
    Version old_version(before);
    (void)capture_stdout([&] { (void)interpreter_start_tale_export(old_version.interpreter, "main"); });
    (void)make_moves(old_version.interpreter, "aa");
    ASSERT_EQ(interpreter_get_locking_statement_export(old_version.interpreter), 1);
    // The wait of seconds(1) reads as 1000000, so durations are in microseconds. Were nothing left
    // behind here, the zero expected after the load would prove nothing.
    ASSERT_EQ(interpreter_get_wait_duration_export(old_version.interpreter), 1000000);
    std::string saved = interpreter_save_state_export(old_version.interpreter);

    Version patched(
        edited(edited(before, "    Cat: walk(3) for seconds(2)\n", ""), "    wait seconds(1)\n", ""));
    EXPECT_STREQ(interpreter_load_state_export(patched.interpreter, saved.c_str()), "");
    EXPECT_EQ(interpreter_get_wait_duration_export(patched.interpreter), 0);
    EXPECT_STREQ(interpreter_get_synchronous_action_call_action_export(patched.interpreter), "");
    // The current line survived the edit, so the place is kept although everything before it is
    // gone.
    EXPECT_STREQ(interpreter_get_dialogue_line_export(patched.interpreter), "Done.");

    // In the script they came from, the same state keeps both.
    Version same(before);
    // The counterpart case: the action disappears because its statement was removed, not because
    // loading drops it.
    EXPECT_STREQ(interpreter_load_state_export(same.interpreter, saved.c_str()), "");
    EXPECT_STREQ(interpreter_get_synchronous_action_call_action_export(same.interpreter), "walk");
}

// A damaged state is refused by an edited script as by its own, and the refusal changes nothing.
TEST_F(Edited_Script, ADamagedStateIsRefusedUnchanged) {
    // The moves "a0" give 4 coins and the mood "rich", which the texts searched for in the rows
    // depend on.
    Version old_version(story);
    (void)capture_stdout([&] { (void)interpreter_start_tale_export(old_version.interpreter, "main"); });
    (void)make_moves(old_version.interpreter, "a0");
    const std::string saved = interpreter_save_state_export(old_version.interpreter);
    struct Row {
        const char* from;
        const char* to;
        // Given without the "Can't load state: " prefix, which the check adds before comparing the
        // whole message.
        const char* message;
    };
    // Covers an unknown kind key, a value of the wrong type, a bare number in place of an object,
    // an index that is a string or negative, an outermost scope with a branch instead of a tale,
    // and a number among the saved fields.
    const Row rows[] = {
        {"\"coins\":{\"number\":4}", "\"coins\":{\"coin\":4}", "a value is malformed"},
        {"\"coins\":{\"number\":4}", "\"coins\":{\"number\":\"four\"}", "a value is malformed"},
        {"\"mood\":{\"string\":\"rich\"}", "\"mood\":7", "a value is malformed"},
        {"\"scopes\":[{\"tale\":\"main\",\"index\":1", "\"scopes\":[{\"tale\":\"main\",\"index\":\"1\"",
         "the scopes are malformed"},
        {"\"scopes\":[{\"tale\":\"main\",\"index\":1", "\"scopes\":[{\"tale\":\"main\",\"index\":-2",
         "the scopes are malformed"},
        {"\"scopes\":[{\"tale\":\"main\",\"index\":1,", "\"scopes\":[{\"branch\":0,\"index\":1,",
         "the scopes are malformed"},
        {"\"saved_fields\":[", "\"saved_fields\":[7,", "the saved fields are malformed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to);
        std::string damaged = edited(saved, row.from, row.to);
        // The leading comment alone makes this an edited script, while every statement of the
        // story remains, so the damage is the only reason to refuse.
        Version patched("// patch\n" + story);
        const std::string before = interpreter_save_state_export(patched.interpreter);
        // Restarting is no way around a damaged state. One interpreter serves both policies, which
        // works because the first refusal must leave it unchanged.
        for (const char* policy : {"strict", "restart_tale"}) {
            EXPECT_EQ(std::string(interpreter_load_state_into_edited_script_export(patched.interpreter,
                                                                                   damaged.c_str(), policy)),
                      std::string("Can't load state: ") + row.message);
            EXPECT_EQ(interpreter_save_state_export(patched.interpreter), before);
        }
    }
}

// A state of the first format (no ids, no tales) loads into its own script as before, and into an
// edited one not at all: it has nothing to find its places by.
TEST_F(Edited_Script, AStateOfTheFirstFormatLoadsIntoItsOwnScriptOnly) {
    Version old_version(story);
    (void)capture_stdout([&] { (void)interpreter_start_tale_export(old_version.interpreter, "main"); });
    (void)make_moves(old_version.interpreter, "a0");
    std::string saved = interpreter_save_state_export(old_version.interpreter);
    // The first format is made from a current save by cutting out what it lacked. The pattern ends
    // at the first closing brace, so it relies on the "at" object holding no nested one.
    std::string first = std::regex_replace(saved, std::regex(R"(,"at":(null|\{[^}]*\}))"), "");
    first = std::regex_replace(first, std::regex(R"(,"option":"[^"]*")"), "");
    first = std::regex_replace(first, std::regex(R"(,"tales":\[[^\]]*\])"), "");
    first = std::regex_replace(first, std::regex(R"("version":2)"), "\"version\":1");
    // Stops the test if the cut missed a place, since the state would then not be one of the first
    // format.
    ASSERT_EQ(first.find("\"at\""), std::string::npos) << first;

    Version same(story);
    EXPECT_STREQ(interpreter_load_state_export(same.interpreter, first.c_str()), "");
    // Saving again gives the full current format, so the ids and tales absent from the loaded text
    // are filled in from the script.
    EXPECT_EQ(std::string(interpreter_save_state_export(same.interpreter)), saved);
    Version unchanged(story);
    // With the script unchanged, a null policy is accepted and the state comes back the same.
    EXPECT_STREQ(
        interpreter_load_state_into_edited_script_export(unchanged.interpreter, saved.c_str(), nullptr), "");
    EXPECT_EQ(std::string(interpreter_save_state_export(unchanged.interpreter)), saved);
    Version patched("// patch\n" + story);
    EXPECT_STREQ(
        interpreter_load_state_into_edited_script_export(patched.interpreter, first.c_str(), "restart_tale"),
        "Can't load state: the state is from another script");
    // The state itself could be loaded here; the unknown policy name alone causes the refusal.
    EXPECT_STREQ(
        interpreter_load_state_into_edited_script_export(patched.interpreter, saved.c_str(), "later"),
        "Can't load state: the policy is neither \"strict\" nor \"restart_tale\"");
}

} // namespace
