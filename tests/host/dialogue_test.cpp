// Dialogue lines as a host meets them: the line stops the tale, the host reads it and its actor, then
// advances or chooses; temporary field values from the braces hold while the line and its chosen
// option run, and their trace lines show what was saved and put back.
#include "host/interpreter_host.h"

#include <cstdio>

namespace {

using Dialogue = Interpreter_Host;

// status, locking statement, executing, wait duration
constexpr Tale_State on_dialogue{0, 1, 1, 0};
constexpr Tale_State on_join{0, 2, 1, 0};
constexpr Tale_State ended{1, 0, 0, 0};

TEST_F(Dialogue, ALineStopsTheTaleAndEveryOptionIsOfferedWithoutEvaluatingAnyCondition) {
    // Evaluating any of these conditions would print "missing was not declared.".
    Script_Host host(R"(
actor Guard { }
tale T {
    Guard: "Halt!" if missing {
        -> if missing then "Run"
        -> "Talk"
        -> if 0 then "Bribe"
    }
    Guard: "Move along." if 0
}
)");
    EXPECT_EQ(host.start("T").printed, "");
    EXPECT_EQ(host.state(), on_dialogue);
    EXPECT_EQ(host.dialogue(), "Guard {}: Halt!\n"
                               "  -> Run\n"
                               "  -> Talk\n"
                               "  -> Bribe\n");
    EXPECT_EQ(host.choose(2), "\"Halt!\" is popping: ");
    EXPECT_EQ(host.state(), on_dialogue);
    EXPECT_EQ(host.dialogue(), "Guard {}: Move along.\n");
    // The popping trace has no line end.
    EXPECT_EQ(host.advance(), "\"Move along.\" is popping: ");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Dialogue, TemporaryFieldsHoldWhileTheLineIsShownAndComeBackWhenTheTalePassesIt) {
    Script_Host host(R"(
actor Bob { }
actor Ann { mood = "calm", volume = 1, friend = Bob }
tale T {
    Ann { "angry", Ann.volume + 10 }: "Get out!"
    print(Ann.mood, Ann.volume)
    Ann: "Sorry."
}
)");
    EXPECT_EQ(host.start("T").printed, "Old: {mood = calm, volume = 1}\n"
                                       "New: {mood = angry, volume = 11, friend = actor Bob}\n");
    EXPECT_EQ(host.dialogue(), "Ann {friend=?, mood=\"angry\", volume=11}: Get out!\n");
    EXPECT_EQ(host.advance(),
              "\"Get out!\" is popping: Retrieving old actor value: {mood = calm, volume = 1}\n"
              "calm 1 \n");
    EXPECT_EQ(host.dialogue(), "Ann {friend=?, mood=\"calm\", volume=1}: Sorry.\n");
}

// Items go to the declared fields by position; `field = expression` names its field instead. Items
// with no field to set are ignored unevaluated; a failing item ends the list, and the line still stops.
TEST_F(Dialogue, ItemsAreMatchedToFieldsAndWhatWasAppliedIsSaved) {
    struct Row {
        const char* braces;
        const char* printed;
        const char* shown;
        const char* restored;
    };
    const Row rows[] = {
        {"{ n = 10, 20, nothing() }", "Old: {n = 2}\nNew: {m = 1, n = 20}\n", "A {m=1, n=20}: line\n",
         "Retrieving old actor value: {n = 2}\n"},
        {"{ 5, zzz = nothing() }", "Old: {m = 1}\nNew: {m = 5, n = 2}\n", "A {m=5, n=2}: line\n",
         "Retrieving old actor value: {m = 1}\n"},
        {"{ 99, missing, 7 }", "missing was not declared.\nOld: {m = 1}\nNew: {m = 99, n = 2}\n",
         "A {m=99, n=2}: line\n", "Retrieving old actor value: {m = 1}\n"},
        {"{ missing }", "missing was not declared.\nOld: {}\nNew: {m = 1, n = 2}\n", "A {m=1, n=2}: line\n",
         "Retrieving old actor value: {}\n"},
        {"{ m = \"t\", 3 }", "Old: {m = 1, n = 2}\nNew: {m = t, n = 3}\n", "A {m=\"t\", n=3}: line\n",
         "Retrieving old actor value: {m = 1, n = 2}\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.braces);
        Script_Host host(std::string("actor A { m = 1, n = 2 }\ntale T { A ") + row.braces +
                         ": \"line\" A: \"after\" }");
        EXPECT_EQ(host.start("T").printed, row.printed);
        EXPECT_EQ(host.state(), on_dialogue);
        EXPECT_EQ(host.dialogue(), row.shown);
        EXPECT_EQ(host.advance(), std::string("\"line\" is popping: ") + row.restored);
        EXPECT_EQ(host.dialogue(), "A {m=1, n=2}: after\n");
    }
}

TEST_F(Dialogue, ALineWhoseSpeakerIsNoActorFailsAndIsNeverShown) {
    const std::pair<const char*, const char*> rows[] = {
        {"Ghost", "Ghost was not declared.\n"},
        {"x", "Value(5) is not of type ^Vorlane_Actor\n"},
        {"T", "Value(tale T) is not of type ^Vorlane_Actor\n"},
    };
    for (const auto& [speaker, message] : rows) {
        SCOPED_TRACE(speaker);
        std::string script = std::string("var x = 5\nactor A { m = 1 }\ntale T { ") + speaker +
                             " { 7 }: \"boo\" print(\"after\") A: \"real\" }";
        Script_Host host(script);
        EXPECT_EQ(host.start("T").printed, message);
        // The failed line leaves the tale standing on it without a stop for the host to show.
        EXPECT_EQ(host.state(), (Tale_State{0, 0, 1, 0}));
        // The advance passes it as a failed statement: no popping trace, nothing put back.
        EXPECT_EQ(host.advance(), "after \n");
        EXPECT_EQ(host.dialogue(), "A {m=1}: real\n");

        // Inside an advance the tale goes straight on after it.
        Script_Host later("var x = 5\nactor A { m = 1 }\ntale T { join " + std::string(speaker) +
                          ": \"boo\" A: \"real\" }");
        (void)later.start("T");
        EXPECT_EQ(later.advance(), message);
        EXPECT_EQ(later.state(), on_dialogue);
        EXPECT_EQ(later.dialogue(), "A {m=1}: real\n");
    }
}

constexpr const char* options_script = R"(
actor Ann { mood = "calm" }
var x = 0
tale T {
    Ann { "angry" }: "Well?" {
        -> "Explain" print("explaining", Ann.mood)
        -> "Leave"
        -> "Stumble" x = "text" + 1 print("stumbled", Ann.mood)
        -> "Argue" Ann { "furious" }: "How dare you!"
        -> "Wait" join print("waited")
    }
    print("after", Ann.mood)
    join
}
)";

// A choice whose statements end, or fail, inside the choosing call goes on as an advance does: the
// option's fields come back, the tale moves past the line, and the locking statement says where it
// stopped next instead of still claiming the dialogue.
TEST_F(Dialogue, AChoiceRunsTheOptionThenGoesOnAfterTheLine) {
    struct Row {
        double option;
        const char* printed;
    };
    const Row rows[] = {
        {0, "explaining angry \nRetrieving old actor value: {mood = calm}\nafter calm \n"},
        // An option without statements is an advance: the popping trace, then the fields come back.
        {1, "\"Well?\" is popping: Retrieving old actor value: {mood = calm}\nafter calm \n"},
        {2, "Doing: x = \"text\" + 1\nValue(text) is not of type f64\nstumbled angry \n"
            "Retrieving old actor value: {mood = calm}\nafter calm \n"},
        // Out of range: there is no option with statements to run, so the line is passed.
        {7, "\"Well?\" is popping: Retrieving old actor value: {mood = calm}\nafter calm \n"},
        {-1, "\"Well?\" is popping: Retrieving old actor value: {mood = calm}\nafter calm \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        Script_Host host(options_script);
        (void)host.start("T");
        EXPECT_EQ(host.choose(row.option), row.printed);
        EXPECT_EQ(host.state(), on_join);
        EXPECT_EQ(host.advance(), "");
        EXPECT_EQ(host.state(), ended);
    }
}

// An advance given where a choice was due passes the line, whatever option an earlier line had chosen:
// the fields come back rather than keeping the line's values for good.
TEST_F(Dialogue, AnAdvanceInsteadOfAChoicePassesTheLineAfterAnEarlierChoice) {
    Script_Host host(R"(
actor A { mood = "calm" }
tale T {
    A: "First?" { -> "yes" print("chose") -> "no" }
    A { mood = "angry" }: "Second?" { -> "yes" print("again") -> "no" }
    print("after", A.mood)
}
)");
    (void)host.start("T");
    EXPECT_EQ(host.choose(0), "chose \nOld: {mood = calm}\nNew: {mood = angry}\n");
    EXPECT_EQ(host.state(), on_dialogue);
    EXPECT_EQ(host.advance(),
              "\"Second?\" is popping: Retrieving old actor value: {mood = calm}\nafter calm \n");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Dialogue, AnOptionThatStopsKeepsTheLinesFieldsUntilItsStatementsEnd) {
    Script_Host host(options_script);
    (void)host.start("T");
    EXPECT_EQ(host.choose(4.9), "");
    EXPECT_EQ(host.state(), on_join);
    // The option's own statements, join and print, are running.
    EXPECT_EQ(host.scope_id(), 2.0);
    EXPECT_EQ(host.advance(), "waited \nRetrieving old actor value: {mood = calm}\nafter calm \n");
    EXPECT_EQ(host.state(), on_join);
}

TEST_F(Dialogue, ALineInsideAnOptionSavesAndRestoresItsOwnFieldsFirst) {
    Script_Host host(options_script);
    (void)host.start("T");
    EXPECT_EQ(host.choose(3), "Old: {mood = angry}\nNew: {mood = furious}\n");
    EXPECT_EQ(host.state(), on_dialogue);
    EXPECT_EQ(host.dialogue(), "Ann {mood=\"furious\"}: How dare you!\n");
    EXPECT_EQ(host.advance(), "\"How dare you!\" is popping: Retrieving old actor value: {mood = angry}\n"
                              "Retrieving old actor value: {mood = calm}\n"
                              "after calm \n");
    EXPECT_EQ(host.state(), on_join);
}

TEST_F(Dialogue, AChoiceThatEndsTheTaleLeavesNothingLocked) {
    Script_Host host("actor A { }\ntale T { A: \"last\" { -> \"bye\" print(\"bye\") } }");
    (void)host.start("T");
    EXPECT_EQ(host.choose(0), "bye \n");
    EXPECT_EQ(host.state(), ended);
}

// A jump discards the option scopes it leaves; each puts its line's fields back, innermost first,
// before the target tale starts, so no temporary value becomes permanent.
TEST_F(Dialogue, AJumpOutOfOptionScopesRestoresTheirFieldsInnermostFirst) {
    Script_Host host(R"(
actor Ann { mood = "calm", volume = 1 }
tale T {
    Ann { "angry" }: "Well?" {
        -> "Go on"
            Ann { volume = 5 }: "And?" {
                -> "Leave" if 1 { jump U }
            }
    }
    print("never")
}
tale U {
    print(Ann.mood, Ann.volume)
    Ann { "sad" }: "Goodbye."
}
)");
    EXPECT_EQ(host.start("T").printed, "Old: {mood = calm}\nNew: {mood = angry, volume = 1}\n");
    EXPECT_EQ(host.choose(0), "Old: {volume = 1}\nNew: {mood = angry, volume = 5}\n");
    EXPECT_EQ(host.choose(0), "Retrieving old actor value: {volume = 1}\n"
                              "Retrieving old actor value: {mood = calm}\n"
                              "calm 1 \n"
                              "Old: {mood = calm}\nNew: {mood = sad, volume = 1}\n");
    EXPECT_EQ(host.dialogue(), "Ann {mood=\"sad\", volume=1}: Goodbye.\n");
    // Only the target's own line is left to put back.
    EXPECT_EQ(host.advance(), "\"Goodbye.\" is popping: Retrieving old actor value: {mood = calm}\n");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Dialogue, AJumpToSomethingOtherThanATaleStillRestoresTheOptionsItDiscards) {
    Script_Host host("actor A { m = 1 }\nvar x = 0\ntale T { A { 2 }: \"l\" { -> \"o\" jump x } }\n"
                     "tale Show { print(A.m) }");
    (void)host.start("T");
    EXPECT_EQ(host.choose(0), "Retrieving old actor value: {m = 1}\nValue(0) is not of type Vorlane_Tale\n");
    EXPECT_EQ(host.state(), (Tale_State{0, 0, 0, 0}));
    EXPECT_EQ(host.start("Show").printed, "1 \n");
}

// A host may bind a function to the actor's name while its line is shown: the saved fields are then
// dropped, nothing changes and nothing breaks.
TEST_F(Dialogue, ARestoreWhoseNameNoLongerDenotesAnActorChangesNothing) {
    Script_Host host(R"(
actor A { m = 1 }
var alias = A
tale T {
    A { 5 }: "line"
    print(alias.m)
    A { 6 }: "option line" { -> "go" print("in option") }
    print(alias.m)
}
)");
    (void)host.start("T");
    EXPECT_EQ(host.bind_function("A", 3), "");
    // No actor behind the name: no key, no field.
    EXPECT_EQ(host.dialogue(), "A {}: line\n");
    EXPECT_EQ(host.advance(), "\"line\" is popping: 5 \nValue(3) is not of type ^Vorlane_Actor\n5 \n");
    EXPECT_EQ(host.state(), ended);
}

// A choice is the answer to a line the tale stopped on; at any other time it changes nothing.
TEST_F(Dialogue, AChoiceAwayFromAStoppedLineChangesNothing) {
    Script_Host host("actor A { }\ntale T { Ghost: \"boo\" { -> \"x\" print(\"x\") } join A: \"end\" }");
    EXPECT_EQ(host.choose(0), "");
    EXPECT_EQ(host.state(), (Tale_State{0, 0, 0, 0}));
    EXPECT_EQ(host.start("T").printed, "Ghost was not declared.\n");
    // Standing on the line that failed.
    EXPECT_EQ(host.choose(0), "");
    EXPECT_EQ(host.state(), (Tale_State{0, 0, 1, 0}));
    EXPECT_EQ(host.advance(), "");
    EXPECT_EQ(host.choose(0), "");
    EXPECT_EQ(host.state(), on_join);
    EXPECT_EQ(host.advance(), "");
    EXPECT_EQ(host.advance(), "\"end\" is popping: ");
    EXPECT_EQ(host.choose(0), "");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Dialogue, TheAccessorsGiveNeutralAnswersWithoutADialogue) {
    Script_Host host(
        "actor B { }\nactor A { m = 1, s = \"t\", other = B }\ntale T { A: \"line\" { -> \"one\" } join }");
    auto neutral = [&] {
        EXPECT_STREQ(interpreter_get_dialogue_line_export(host.interpreter), "");
        EXPECT_EQ(interpreter_get_number_of_options_export(host.interpreter), 0.0);
        EXPECT_STREQ(interpreter_get_dialogue_option_export(host.interpreter, 0), "");
        EXPECT_STREQ(interpreter_get_dialogue_actor_identifier_export(host.interpreter), "");
        EXPECT_EQ(interpreter_get_dialogue_actor_number_of_keys_export(host.interpreter), 0.0);
        EXPECT_STREQ(interpreter_get_dialogue_actor_field_key_export(host.interpreter, 0), "");
        EXPECT_EQ(interpreter_get_dialogue_actor_field_value_type_export(host.interpreter, "m"), 2.0);
        EXPECT_EQ(interpreter_get_dialogue_actor_field_value_number_export(host.interpreter, "m"), 0.0);
        EXPECT_STREQ(interpreter_get_dialogue_actor_field_value_string_export(host.interpreter, "s"), "");
    };
    {
        SCOPED_TRACE("before any tale");
        neutral();
    }
    (void)host.start("T");
    double interpreter = host.interpreter;
    EXPECT_EQ(interpreter_get_dialogue_actor_number_of_keys_export(interpreter), 3.0);
    // Out of range, of the wrong kind, or not a field at all.
    EXPECT_STREQ(interpreter_get_dialogue_option_export(interpreter, 1), "");
    EXPECT_STREQ(interpreter_get_dialogue_option_export(interpreter, -1), "");
    EXPECT_STREQ(interpreter_get_dialogue_actor_field_key_export(interpreter, 3), "");
    EXPECT_STREQ(interpreter_get_dialogue_actor_field_key_export(interpreter, -1), "");
    EXPECT_EQ(interpreter_get_dialogue_actor_field_value_type_export(interpreter, "m"), 0.0);
    EXPECT_EQ(interpreter_get_dialogue_actor_field_value_type_export(interpreter, "s"), 1.0);
    EXPECT_EQ(interpreter_get_dialogue_actor_field_value_type_export(interpreter, "other"), 2.0);
    EXPECT_EQ(interpreter_get_dialogue_actor_field_value_type_export(interpreter, "nothing"), 2.0);
    EXPECT_EQ(interpreter_get_dialogue_actor_field_value_number_export(interpreter, "s"), 0.0);
    EXPECT_STREQ(interpreter_get_dialogue_actor_field_value_string_export(interpreter, "m"), "");
    EXPECT_STREQ(interpreter_get_dialogue_actor_field_value_string_export(interpreter, "nothing"), "");
    (void)host.choose(0);
    EXPECT_EQ(host.state(), on_join);
    {
        SCOPED_TRACE("on a join; the key snapshot is emptied");
        neutral();
    }
}

// A host reads the speaker's fields every frame, often with one buffer it refills: every read must
// see the field it names now, the line's temporary values, and the actor the speaker's name denotes.
TEST_F(Dialogue, FieldReadsFollowTheLineTheNameAndTheSpeaker) {
    Script_Host host(R"(
actor A { name = "Ann", mood = "calm" }
actor B { name = "Bo" }
tale T {
    A { mood = "cross" }: "one"
    A: "two"
    B: "three"
}
)");
    (void)host.start("T");
    double interpreter = host.interpreter;
    char field[8] = "name";
    auto read = [&](const char* name) {
        std::snprintf(field, sizeof field, "%s", name);
        return std::string(interpreter_get_dialogue_actor_field_value_string_export(interpreter, field));
    };
    EXPECT_EQ(read("name"), "Ann");
    EXPECT_EQ(read("mood"), "cross");
    EXPECT_EQ(read("nam"), "");
    EXPECT_EQ(read("names"), "");
    EXPECT_EQ(read("mood"), "cross");
    (void)host.advance();
    EXPECT_EQ(read("mood"), "calm");
    EXPECT_EQ(read("name"), "Ann");
    (void)host.advance();
    EXPECT_EQ(read("name"), "Bo");
    EXPECT_EQ(read("mood"), "");
    EXPECT_EQ(host.bind_function("B", 3), "");
    EXPECT_EQ(read("name"), "");
    EXPECT_EQ(interpreter_get_dialogue_actor_field_value_type_export(interpreter, "name"), 2.0);
}

// A host may start a second tale while the first stands on a line with temporary values. When the
// second tale ends and the first moves past its line, or when the second jumps away and so discards
// the first, the line's fields are put back: no temporary value outlives its line.
TEST_F(Dialogue, ALineUnderANestedTalePutsItsFieldsBackWhenPassed) {
    const char* script = R"(
actor A { m = 1 }
tale T { A { m = 5 }: "outer" print(A.m) }
tale U { print(A.m) wait 1 }
tale V { jump W }
tale W { print(A.m) }
)";
    {
        SCOPED_TRACE("the nested tale ends");
        Script_Host host(script);
        EXPECT_EQ(host.start("T").printed, "Old: {m = 1}\nNew: {m = 5}\n");
        EXPECT_EQ(host.start("U").printed, "5 \n");
        EXPECT_EQ(host.advance(), "Retrieving old actor value: {m = 1}\n1 \n");
        EXPECT_EQ(interpreter_is_executing_export(host.interpreter), 0.0);
    }
    {
        SCOPED_TRACE("the nested tale jumps");
        Script_Host host(script);
        (void)host.start("T");
        EXPECT_EQ(host.start("V").printed, "Retrieving old actor value: {m = 1}\n1 \n");
        EXPECT_EQ(interpreter_is_executing_export(host.interpreter), 0.0);
    }
}

TEST_F(Dialogue, AnActorWithoutFieldsHasNoKeys) {
    Script_Host host("actor A { }\ntale T { A { 1, x = 2 }: \"line\" }");
    EXPECT_EQ(host.start("T").printed, "Old: {}\nNew: {}\n");
    EXPECT_EQ(interpreter_get_dialogue_actor_number_of_keys_export(host.interpreter), 0.0);
    EXPECT_EQ(host.dialogue(), "A {}: line\n");
}

} // namespace

namespace {

using Dialogue = Interpreter_Host;

// One play of `script`, everything printed from creation to the end, with the given options.
std::string whole_play(const char* script, const char* options) {
    Script_Host host(script, options);
    std::string printed = host.created + host.start("T").printed;
    printed += host.advance(); // a start stops after a failed statement
    printed += host.advance();
    printed += host.choose(0);
    printed += host.advance();
    return printed;
}

TEST_F(Dialogue, WithTheTraceTurnedOffNoTraceLineIsWrittenButFailuresAndPrintStay) {
    const char* script = R"(
var n = 1
n += 1
actor Mira { mood = "calm" }
tale T {
    n = "many"
    n += 1
    print("n is", n)
    Mira { mood = "cross" }: "Out!"
    Mira: "Well?" { -> "Yes." n = 2 }
    Mira: "Bye."
}
)";
    EXPECT_EQ(whole_play(script, nullptr), "Doing: n += 1\n"
                                           "Doing: n = \"many\"\n"
                                           "Doing: n += 1\n"
                                           "Value(many) is not of type f64\n"
                                           "n is many \n"
                                           "Old: {mood = calm}\n"
                                           "New: {mood = cross}\n"
                                           "\"Out!\" is popping: Retrieving old actor value: {mood = calm}\n"
                                           "Doing: n = 2\n"
                                           "\"Bye.\" is popping: ");
    for (const char* options : {"{trace: false}", "{trace: false, print_prefix: '> '}"}) {
        SCOPED_TRACE(options);
        std::string prefix = std::string(options).find("print_prefix") != std::string::npos ? "> " : "";
        EXPECT_EQ(whole_play(script, options), "Value(many) is not of type f64\n" + prefix + "n is many \n");
    }
}

// A line's and an option's texts stay in the script until a host asks for them; the text it is given
// is the same each time it asks, and every text given stays readable until `vorlane_free`, after the
// tale has moved on and while other texts are being given.
TEST_F(Dialogue, TheTextsAHostIsGivenAreTheSameEachTimeAndStayValid) {
    Script_Host host("actor A { }\ntale T {\n    A: \"Same\" {\n        -> \"\"\n        -> \"two\nlines\"\n"
                     "    }\n    A: \"Same\"\n    A: \"\"\n}\n");
    double interpreter = host.interpreter;
    EXPECT_EQ(host.start("T").printed, "");
    const char* line = interpreter_get_dialogue_line_export(interpreter);
    EXPECT_STREQ(line, "Same");
    EXPECT_EQ(interpreter_get_dialogue_line_export(interpreter), line);
    const char* empty = interpreter_get_dialogue_option_export(interpreter, 0);
    const char* two = interpreter_get_dialogue_option_export(interpreter, 1);
    EXPECT_STREQ(empty, "");
    EXPECT_STREQ(two, "two\nlines");
    EXPECT_EQ(interpreter_get_dialogue_option_export(interpreter, 1), two);

    (void)host.choose(1);
    const char* again = interpreter_get_dialogue_line_export(interpreter);
    EXPECT_STREQ(again, "Same");
    EXPECT_NE(again, line) << "another line of the same words has a text of its own";
    (void)host.advance();
    EXPECT_STREQ(interpreter_get_dialogue_line_export(interpreter), "");
    EXPECT_STREQ(line, "Same");
    EXPECT_STREQ(empty, "");
    EXPECT_STREQ(two, "two\nlines");
}

// What level 2 adds to a line is found by the line's own text, so lines written alike, the empty
// ones too, keep their own tags and `once`.
TEST_F(Dialogue, LinesWrittenAlikeKeepTheirOwnTags) {
    Script_Host host("#language 2\nactor A { }\ntale T {\n    A: \"\" #one\n    A: \"\" #two\n"
                     "    A: \"x\" {\n        -> once \"\" #three\n        -> \"\"\n    }\n    A: \"x\"\n}\n",
                     "{trace: false}");
    double interpreter = host.interpreter;
    EXPECT_EQ(host.start("T").printed, "");
    EXPECT_STREQ(interpreter_get_dialogue_tags_export(interpreter), "one");
    (void)host.advance();
    EXPECT_STREQ(interpreter_get_dialogue_tags_export(interpreter), "two");
    (void)host.advance();
    EXPECT_STREQ(interpreter_get_dialogue_option_tags_export(interpreter, 0), "three");
    EXPECT_STREQ(interpreter_get_dialogue_option_tags_export(interpreter, 1), "");
    (void)host.choose(0);
    EXPECT_STREQ(interpreter_get_dialogue_line_export(interpreter), "x");
    EXPECT_STREQ(interpreter_get_dialogue_tags_export(interpreter), "");
}

} // namespace
