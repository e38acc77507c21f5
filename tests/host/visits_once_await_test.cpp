// Level 2 at run time, through the exports: `visits(tale)`, once-only options and `await` with the
// host's answers, each also across a save and a load into a fresh interpreter.
#include "host/interpreter_host.h"

#include <string>
#include <vector>

namespace {

// Plays small scripts through the exported interpreter functions and compares what the play
// prints, which host calls it queues, the tale's state and the text of a save. A test builds a
// Script_Host, binds the script's functions, starts a tale and drives it with advance, choose or
// an answer. Where saves matter, the text goes into a second interpreter, unchanged or altered
// through `replaced`, and the play continues there or the load must refuse. Order counts
// throughout: bind before start, answer before advance, and clear the call queue before checking
// for new calls.
class Level_2_Run : public Interpreter_Host {};

// A script, played by a host that binds `note` (and `ask`) and advances to the end or to a dialogue.
struct Visits_Case {
    // Handed to SCOPED_TRACE, so a failure inside the shared loop tells which case it came from.
    const char* name;
    const char* script;
    std::string calls;   // the `note` calls queued, one a line
    std::string printed; // what the play printed
};

// Starts the tale and keeps advancing, joining the output of all steps. It does not stop on an
// await, which would be advanced without an answer, and a tale that loops without reaching a
// dialogue line would keep it here for ever, so scripts passed in must end or reach a line.
std::string run_to_stop(Script_Host& host, const char* tale) {
    std::string printed = host.start(tale).printed;
    // Both tests are needed. Locking statement 1 is a dialogue line; an ended tale has locking
    // statement 0, so without the first test the loop would go on advancing after the end.
    while (interpreter_is_executing_export(host.interpreter) == 1 &&
           interpreter_get_locking_statement_export(host.interpreter) != 1)
        printed += host.advance();
    return printed;
}

TEST_F(Level_2_Run, VisitsCountEveryStartAndJumpTheCurrentEntryIncluded) {
    // In the third case main is entered once and notes 1; side then notes 1, 2 and 3, jumping to
    // itself while its count is below 3, and finally notes main's count, still 1. In the fifth
    // case the failing argument keeps `note` from being queued at all, and a missing argument
    // reads as nil. In the last one the inner call is queued before the outer, which receives 0
    // from it.
    const std::vector<Visits_Case> cases = {
        {"a tale started counts its own entry",
         "#language 2\nfunction note(n)\ntale main { note(visits(main)) }\n", "call 1(1)\n", ""},
        {"a tale never entered has 0",
         "#language 2\nfunction note(n)\ntale main { note(visits(side)) }\ntale side {}\n", "call 1(0)\n",
         ""},
        {"each jump counts, also a jump to the tale itself",
         "#language 2\nfunction note(n)\n"
         "tale main { note(visits(main)) jump side }\n"
         "tale side { note(visits(side)) if visits(side) < 3 { jump side } note(visits(main)) }\n",
         "call 1(1)\ncall 1(1)\ncall 1(2)\ncall 1(3)\ncall 1(1)\n", ""},
        {"a variable holding a tale names that tale",
         "#language 2\nfunction note(n)\ntale main { note(visits(t)) }\nvar t = main\n", "call 1(1)\n", ""},
        {"a value that is not a tale fails the call as the value type check",
         "#language 2\nfunction note(n)\nvar coins = 3\ntale main { note(visits(coins)) note(visits()) }\n",
         "", "Value(3) is not of type Vorlane_Tale\nValue(nil) is not of type Vorlane_Tale\n"},
        {"at level 1 the name is the script's own function",
         "function note(n)\nfunction visits(n)\ntale main { note(visits(2)) }\n", "call 2(2)\ncall 1(0)\n",
         ""},
    };
    for (const Visits_Case& test : cases) {
        SCOPED_TRACE(test.name);
        Script_Host host(test.script);
        // Binding returns an empty text on success. The number 1 is what later shows up in the
        // queue, as in "call 1(3)".
        EXPECT_EQ(host.bind_function("note", 1), "");
        (void)host.bind_function("visits", 2);
        // The play has to come before the check of the calls, because it is what fills the queue.
        EXPECT_EQ(run_to_stop(host, "main"), test.printed);
        EXPECT_EQ(host.calls(), test.calls);
        vorlane_free();
    }
}

TEST_F(Level_2_Run, VisitsGoOnCountingAfterASaveAndALoad) {
    // The line "Again?" gives the tale a place to stop on each visit, so that a save can be taken
    // between the jump and the `note` that reports the new count.
    const char* script = "#language 2\nfunction note(n)\nactor A {}\n"
                         "tale main { A: \"Again?\" note(visits(main)) jump main }\n";
    Script_Host first(script);
    (void)first.bind_function("note", 1);
    (void)first.start("main");
    (void)first.advance(); // note(1), then main again: its second entry
    // The jump has already entered main again, but its second `note` stands after the line and has
    // not run yet.
    EXPECT_EQ(first.calls(), "call 1(1)\n");
    std::string saved = interpreter_save_state_export(first.interpreter);
    // A script at level 2 writes version 3, while a level-1 script keeps version 2.
    EXPECT_NE(saved.find("\"version\":3"), std::string::npos) << saved;
    // The count is 2 although `note` has reported only 1: the jump itself counts the entry, before
    // any statement of the new visit runs.
    EXPECT_NE(saved.find("\"visits\":{\"main\":2}"), std::string::npos) << saved;

    Script_Host second(script);
    (void)second.bind_function("note", 1);
    // ASSERT rather than EXPECT, as the checks below mean nothing if the load was refused.
    ASSERT_STREQ(interpreter_load_state_export(second.interpreter, saved.c_str()), "");
    // The queue travels with the state, so the loaded interpreter already holds "call 1(1)".
    // Without this clear the comparison below would see two calls instead of one.
    interpreter_function_calls_clear_export(second.interpreter);
    (void)second.advance();
    EXPECT_EQ(second.calls(), "call 1(2)\n");
    // The advance ran `note` with 2 and then jumped, which adds the third entry to the loaded
    // count.
    EXPECT_EQ(
        std::string(interpreter_save_state_export(second.interpreter)).find("\"visits\":{\"main\":3}") !=
            std::string::npos,
        true);
}

// The open answer of every option of the line the tale stands on.
std::string open_options(const Script_Host& host) {
    // One character per option in script order: "101" means three options with the middle one
    // closed. The length therefore also checks how many options are offered.
    std::string open;
    double options = interpreter_get_number_of_options_export(host.interpreter);
    for (double option = 0; option < options; option += 1)
        open +=
            Script_Host::number(interpreter_get_dialogue_option_condition_export(host.interpreter, option));
    return open;
}

// Two lines with the same text and options: a once-only option is taken at its own line only.
const char* once_script = R"(#language 2
function note(n)
var coins = 5
actor A {}
tale main {
    A: "Pick." {
        -> once "Gold." note(1)
        -> once if coins > 9 then "Rich."
        -> "Leave."
    }
    A: "Pick." {
        -> once "Gold."
        -> "Leave."
    }
    jump main
}
)";

// The play goes round the two lines of `once_script` twice. "Gold." is taken at the first line,
// then chosen there again, then taken at the second line, and the answers are read at each stop to
// see which line's option has closed.
TEST_F(Level_2_Run, AOnceOnlyOptionClosesAtItsLineAcrossVisitsAndStaysOffered) {
    Script_Host host(once_script);
    (void)host.bind_function("note", 1);
    (void)host.start("main");
    // The 0 in the middle is "Rich.", whose own condition coins > 9 fails with 5 coins. Being
    // once-only does not replace an option's condition.
    EXPECT_EQ(open_options(host), "101") << "a once-only option answers its condition until it is taken";
    (void)host.choose(0);
    // Choosing runs the statements of the option and goes on to the next line, so `note` is queued
    // by the time choose returns.
    EXPECT_EQ(host.calls(), "call 1(1)\n");
    EXPECT_EQ(open_options(host), "11") << "the other line's option of the same text is open";
    (void)host.choose(1);
    // The tale jumped back to its top: the first line again, on a new visit.
    EXPECT_EQ(interpreter_get_dialogue_line_export(host.interpreter), std::string("Pick."));
    // "Gold." is now closed because it was taken, "Rich." is still closed by its condition, and
    // "Leave." is open.
    EXPECT_EQ(open_options(host), "001");
    EXPECT_EQ(interpreter_get_number_of_options_export(host.interpreter), 3.0) << "still offered";
    // Chosen again all the same, it runs as before.
    interpreter_function_calls_clear_export(host.interpreter);
    (void)host.choose(0);
    // A closed option is only reported as closed. The interpreter does not refuse it, so hiding or
    // disabling it is up to the host.
    EXPECT_EQ(host.calls(), "call 1(1)\n");
    (void)host.choose(0);
    // The choice before this took "Gold." at the second line and the tale jumped back to the top.
    // The first line's answers are the same as before.
    EXPECT_EQ(open_options(host), "001");
    (void)host.choose(2);
    EXPECT_EQ(open_options(host), "01") << "taken at the second line too now";

    std::string saved = interpreter_save_state_export(host.interpreter);
    // A taken option is recorded by its tale, the position of its line, its index and its id. The
    // position keeps apart two lines whose texts are equal.
    EXPECT_NE(saved.find("\"once_taken\":[{\"line\":[\"main\",0],\"option\":0,\"id\":\"main."),
              std::string::npos)
        << saved;
    // `note` is left unbound here, since the rest of the play only chooses "Leave." and never
    // reaches the call.
    Script_Host loaded(once_script);
    ASSERT_STREQ(interpreter_load_state_export(loaded.interpreter, saved.c_str()), "");
    EXPECT_EQ(open_options(loaded), "01");
    (void)loaded.choose(1);
    // Jumping back to the first line shows that its record was loaded too, not just that of the
    // line the save stood on.
    EXPECT_EQ(open_options(loaded), "001");
}

// A host function that asks the player; its answer goes where the script puts it.
const char* await_script = R"(#language 2
function ask(text)
var name = "nobody"
var count = 5
var plain = 1
tale main {
    name = await ask("Your name?")
    count = await ask("How many?")
    await ask("Ready?")
    plain = await visits(main)
    plain += 1
}
)";

// What the host does at one await. A default value, written `{}` in the cases, means it advances
// without answering.
struct Await_Step {
    double number = 0;          // the answer, when `text` is null and `answer` is set
    const char* text = nullptr; // a text answer
    // While this is false both values above are ignored, which is how "no answer" is told apart
    // from an answer of 0.
    bool answer = false;
};

TEST_F(Level_2_Run, AnAwaitStopsUntilTheHostAdvancesAndTheAssignmentReceivesTheAnswer) {
    struct Case {
        const char* name;
        // The third entry stays `{}` in the cases, because `await ask("Ready?")` has no target
        // that could show an answer.
        std::vector<Await_Step> answers; // for the three awaits, in order
        std::string name_after;
        double count_after;
    };
    // `name_after` is read only when the first answer is a text, and `count_after` only when the
    // second is not. In the other situations the check uses the answer itself, so those entries of
    // the table have no effect.
    const std::vector<Case> cases = {
        {"answered with a text and a number", {{0, "Ann", true}, {42, nullptr, true}, {}}, "Ann", 42},
        {"not answered: the assignment receives 0", {{}, {}, {}}, "", 0},
        {"a number for a text and a text for a number", {{7, nullptr, true}, {0, "many", true}, {}}, "", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Script_Host host(await_script);
        (void)host.bind_function("ask", 4);
        // The assignment is traced when it begins, before its value is known, so this line appears
        // although `name` has not changed yet.
        EXPECT_EQ(host.start("main").printed, "Doing: name = await ask(\"Your name?\")\n");
        // Entry i is what the advance after await i prints. The bare third await prints nothing
        // when it is reached, and the last advance runs both `plain` statements in one go.
        const std::vector<std::string> traced = {"Doing: count = await ask(\"How many?\")\n", "",
                                                 "Doing: plain = await visits(main)\nDoing: plain += 1\n"};
        for (std::size_t index = 0; index < test.answers.size(); index += 1) {
            // Locking statement 6 is an await. The tale still counts as executing, and it stays
            // here until the host advances.
            EXPECT_EQ(host.state(), (Tale_State{0, 6, 1, 0})) << "await " << index;
            const std::vector<std::string> asked = {"call 4(\"Your name?\")\n", "call 4(\"How many?\")\n",
                                                    "call 4(\"Ready?\")\n"};
            // The queue holds this await's call alone because the line below empties it each
            // round; otherwise the earlier calls would be listed again.
            EXPECT_EQ(host.calls(), asked[index]);
            interpreter_function_calls_clear_export(host.interpreter);
            const Await_Step& step = test.answers[index];
            // At most one of the two answer functions is called. When neither is, the advance
            // below gives the assignment 0.
            if (step.answer && step.text != nullptr) {
                EXPECT_STREQ(interpreter_answer_function_call_string_export(host.interpreter, step.text), "");
            }
            if (step.answer && step.text == nullptr) {
                EXPECT_STREQ(interpreter_answer_function_call_export(host.interpreter, step.number), "");
            }
            EXPECT_EQ(host.advance(), traced[index]);
        }
        EXPECT_EQ(host.state(), (Tale_State{1, 0, 0, 0})) << "awaiting a built-in does not stop";
        if (test.answers[0].text != nullptr) {
            EXPECT_STREQ(interpreter_get_global_string_export(host.interpreter, "name"),
                         test.name_after.c_str());
        } else {
            // Type 0 is a number. `name` was declared with a text, so the answer, or the 0 for a
            // missing one, replaces the type of the variable as well as its value.
            EXPECT_EQ(interpreter_get_global_type_export(host.interpreter, "name"), 0.0);
            EXPECT_EQ(interpreter_get_global_number_export(host.interpreter, "name"),
                      test.answers[0].answer ? test.answers[0].number : 0.0);
        }
        if (test.answers[1].text != nullptr) {
            EXPECT_STREQ(interpreter_get_global_string_export(host.interpreter, "count"),
                         test.answers[1].text);
        } else {
            EXPECT_EQ(interpreter_get_global_number_export(host.interpreter, "count"), test.count_after);
        }
        // `visits(main)` is 1 on the tale's only entry, and the statement after it adds 1. Had the
        // await of a built-in stopped, `plain` would not have got this far.
        EXPECT_EQ(interpreter_get_global_number_export(host.interpreter, "plain"), 2.0);
        vorlane_free();
    }
}

// An answer belongs to the await the tale stands on. It is refused before and after the tale,
// replaced by a later answer at the same await, and not carried to the next one.
TEST_F(Level_2_Run, AnAnswerWhenNothingAwaitsIsIgnoredAndTheLastAnswerCounts) {
    Script_Host host(await_script);
    (void)host.bind_function("ask", 4);
    const char* ignored = "Can't answer: the tale awaits no call.";
    EXPECT_STREQ(interpreter_answer_function_call_export(host.interpreter, 1), ignored) << "before any tale";
    (void)host.start("main");
    EXPECT_STREQ(interpreter_answer_function_call_string_export(host.interpreter, "Bo"), "");
    // This second answer is accepted like the first, with an empty message, and overwrites it
    // until the advance hands it over.
    EXPECT_STREQ(interpreter_answer_function_call_string_export(host.interpreter, "Cy"), "");
    (void)host.advance();
    EXPECT_STREQ(interpreter_get_global_string_export(host.interpreter, "name"), "Cy");
    (void)host.advance(); // count receives 0: the earlier answer went with the earlier await
    // `count` starts as 5, so 0 proves that the assignment ran without an answer and did not
    // merely leave the variable alone.
    EXPECT_EQ(interpreter_get_global_number_export(host.interpreter, "count"), 0.0);
    (void)host.advance();
    EXPECT_EQ(host.state().executing, 0.0);
    EXPECT_STREQ(interpreter_answer_function_call_export(host.interpreter, 3), ignored) << "after the end";
    // The refused 3 left no trace: `count` keeps the 0 it received.
    EXPECT_EQ(interpreter_get_global_number_export(host.interpreter, "count"), 0.0);
}

// The first target names the actor directly and the second goes through `who`, which holds the
// same actor. Both writes must land on A, as the line at the end shows.
TEST_F(Level_2_Run, AnActorFieldAndAVariableHoldingTheActorReceiveTheAnswer) {
    Script_Host host("#language 2\nfunction ask()\nactor A { mood = \"calm\", name = \"A\" }\nvar who = A\n"
                     "tale main { A.mood = await ask() who.name = await ask() A: \"{A.mood} {A.name}\" }\n");
    (void)host.bind_function("ask", 1);
    (void)host.start("main");
    EXPECT_STREQ(interpreter_answer_function_call_string_export(host.interpreter, "cross"), "");
    (void)host.advance();
    // The first answer has been stored and the tale has stopped again, now on the await that fills
    // `who.name`.
    EXPECT_EQ(host.state().locking_statement, 6.0);
    (void)host.advance();
    EXPECT_EQ(host.dialogue(), "A {mood=\"cross\", name=0}: cross 0\n") << "advanced without an answer: 0";
}

// The host starts another tale while one awaits: the await takes what was answered so far, as an
// advance would have given it, and the tale below goes on after it once the other has ended.
TEST_F(Level_2_Run, ATaleStartedAboveAnAwaitHandsItTheAnswerSoFar) {
    // `x` and `y` start as 5, so a 0 can only come from an await that ended without an answer. The
    // line of `side` shows `x`, which reveals whether the value arrived before that tale began.
    const char* script = "#language 2\nfunction ask()\nvar x = 5\nvar y = 5\nactor A {}\n"
                         "tale main { x = await ask() A: \"After.\" }\ntale side { A: \"Side {x}.\" }\n"
                         "tale again { y = await ask() }\n";
    Script_Host host(script);
    (void)host.bind_function("ask", 1);
    (void)host.start("main");
    EXPECT_STREQ(interpreter_answer_function_call_string_export(host.interpreter, "yes"), "");
    (void)host.start("side");
    // The text contains the answer already, so the await below was settled before the first line
    // of `side` was built.
    EXPECT_STREQ(interpreter_get_dialogue_line_export(host.interpreter), "Side yes.");
    (void)host.advance();
    // When `side` ends, main continues with the statement after its await and does not ask a
    // second time.
    EXPECT_STREQ(interpreter_get_dialogue_line_export(host.interpreter), "After.");

    Script_Host unanswered(script);
    (void)unanswered.bind_function("ask", 1);
    (void)unanswered.start("main");
    (void)unanswered.start("again"); // stops on its own await; main's got 0
    EXPECT_EQ(interpreter_get_global_number_export(unanswered.interpreter, "x"), 0.0);
    // With two tales on the stack, the answer goes to the upper one, which is the tale that awaits
    // now.
    EXPECT_STREQ(interpreter_answer_function_call_export(unanswered.interpreter, 7), "");
    (void)unanswered.advance();
    EXPECT_EQ(interpreter_get_global_number_export(unanswered.interpreter, "y"), 7.0);
    // The 7 reached only `y`. The await in main had been settled with 0 when `again` started.
    EXPECT_EQ(interpreter_get_global_number_export(unanswered.interpreter, "x"), 0.0);
    EXPECT_STREQ(interpreter_get_dialogue_line_export(unanswered.interpreter), "After.");
}

// `ask` is declared but not bound, and `nothing` is not declared at all. Neither await has a call
// to wait for, so stopping would leave the host with nothing to answer.
TEST_F(Level_2_Run, AnAwaitThatCannotQueueItsCallFailsAndDoesNotStop) {
    Script_Host host("#language 2\nfunction ask()\nvar x = 1\nactor A {}\n"
                     "tale main { x = await ask() await nothing() A: \"After.\" }\n");
    Start started = host.start("main");
    EXPECT_EQ(started.printed, "Doing: x = await ask()\n'ask' was not binded to any function.\n");
    // The failed statement ended the step of the start, leaving the tale running with locking
    // statement 0.
    EXPECT_EQ(host.state(), (Tale_State{0, 0, 1, 0}));
    // Within an advance a failure does not end the step: the second await fails and the same
    // advance goes on to the line.
    EXPECT_EQ(host.advance(), "'nothing' was not defined.\n");
    EXPECT_EQ(host.state(), (Tale_State{0, 1, 1, 0}));
    // A failed await assigns nothing, so `x` keeps its 1. That differs from an await left
    // unanswered, which would assign 0.
    EXPECT_EQ(interpreter_get_global_number_export(host.interpreter, "x"), 1.0);
    EXPECT_EQ(host.calls(), "");
}

// Saved while awaiting, with or without an answer given, loaded into a fresh interpreter of the same
// script: the play goes on as it would have. A host that took the call off the queue before saving
// finds it queued again after the load, once.
TEST_F(Level_2_Run, ASaveTakenWhileAwaitingResumesInAFreshInterpreter) {
    struct Case {
        const char* name;
        bool answer_before_save;
        bool answer_after_load;
        std::string name_after;
        // Last and with a default, so that the cases which leave the queue alone need not mention
        // it.
        bool cleared_before_save = false;
    };
    const std::vector<Case> cases = {
        {"answered after the load", false, true, "Ann"},
        {"answered before the save, advanced after the load", true, false, "Ann"},
        {"never answered", false, false, ""},
        {"the queue cleared before the save, answered after the load", false, true, "Ann", true},
        {"the queue cleared and answered before the save", true, false, "Ann", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Script_Host first(await_script);
        (void)first.bind_function("ask", 4);
        (void)first.start("main");
        // Stands for a host that takes calls off the queue as it handles them. The save must then
        // hold the call somewhere other than the queue.
        if (test.cleared_before_save) interpreter_function_calls_clear_export(first.interpreter);
        if (test.answer_before_save) {
            EXPECT_STREQ(interpreter_answer_function_call_string_export(first.interpreter, "Ann"), "");
        }
        std::string saved = interpreter_save_state_export(first.interpreter);
        // A null answer means none was given yet, which keeps it distinct from an answer of 0 or
        // an empty text.
        EXPECT_NE(saved.find(test.answer_before_save ? "\"answer\":{\"string\":\"Ann\"}" : "\"answer\":null"),
                  std::string::npos)
            << saved;
        // The awaited call is written out in full, with its function number and built arguments.
        // This is what allows the load to queue it again without evaluating the arguments.
        EXPECT_NE(saved.find("\"awaited\":{\"function\":{\"function\":4},\"actor\":null,"
                             "\"arguments\":[{\"string\":\"Your name?\"}]}}"),
                  std::string::npos)
            << saved;

        Script_Host second(await_script);
        (void)second.bind_function("ask", 4);
        ASSERT_STREQ(interpreter_load_state_export(second.interpreter, saved.c_str()), "");
        EXPECT_EQ(second.state(), (Tale_State{0, 6, 1, 0}));
        // Exactly one call in all cases: one still in the saved queue is not doubled, and one that
        // had been cleared is put back.
        EXPECT_EQ(second.calls(), "call 4(\"Your name?\")\n");
        // A cleared queue is saved empty but filled again by the load, so saving again gives a
        // different text. Only the other cases can be compared exactly.
        if (!test.cleared_before_save) {
            EXPECT_EQ(std::string(interpreter_save_state_export(second.interpreter)), saved);
        }
        interpreter_function_calls_clear_export(second.interpreter);
        if (test.answer_after_load) {
            EXPECT_STREQ(interpreter_answer_function_call_string_export(second.interpreter, "Ann"), "");
        }
        (void)second.advance();
        // An empty `name_after` marks the case without an answer, where `name` becomes the number
        // 0 and not an empty text.
        if (test.name_after.empty()) {
            EXPECT_EQ(interpreter_get_global_number_export(second.interpreter, "name"), 0.0);
        } else {
            EXPECT_STREQ(interpreter_get_global_string_export(second.interpreter, "name"),
                         test.name_after.c_str());
        }
        EXPECT_EQ(second.state(), (Tale_State{0, 6, 1, 0})) << "on the next await";
        vorlane_free();
    }
}

} // namespace

namespace {

// Everything a level-2 state adds, in one script: a once-only option, an await, a tale to visit.
const char* story = R"(#language 2
function ask(text)
var name = ""
actor A {}
tale main {
    A: "Pick." {
        -> once "Gold."
        -> "Leave."
    }
    name = await ask("Name?")
    jump main
}
tale side {}
)";

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first match counts, so `from` must be long enough to hit the intended place in the
    // save.
    std::size_t at = text.find(from);
    // A missing `from` fails the test here. Otherwise a changed save format would leave the text
    // unaltered, and a case would load a valid state without saying why.
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    // Without this guard, std::string::replace would throw std::out_of_range for npos.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The story played to its await: side visited and ended, main started, "Gold." chosen.
struct Awaiting_Story {
    // Initialized from `story` before the constructor body runs, which then only has to bind and
    // play.
    Script_Host host{story};
    std::string saved;
    std::string leave_id;
    Awaiting_Story() {
        (void)host.bind_function("ask", 3);
        (void)host.start("side");
        (void)host.start("main");
        // The id has to be read while the tale stands on the line, since the choice below moves it
        // on to the await.
        leave_id = interpreter_get_dialogue_option_id_export(host.interpreter, 1);
        (void)host.choose(0);
        // Taken on the await, so one text holds two visit counts, a taken option, an empty answer
        // and the awaited call, ready to be altered part by part.
        saved = interpreter_save_state_export(host.interpreter);
    }
};

// Each case alters one saved text so that it contradicts the script or itself. The expected
// message shows which check caught it, so the order of the checks matters wherever an edit breaks
// more than one rule.
TEST_F(Level_2_Run, AStrictLoadRefusesALevel2StateTheScriptCannotMake) {
    Awaiting_Story played;
    const std::string& saved = played.saved;
    // The edits below search for exactly these pieces of text, so the test stops here if the story
    // no longer produces them.
    ASSERT_NE(saved.find("\"visits\":{\"main\":1,\"side\":1}"), std::string::npos) << saved;
    ASSERT_NE(saved.find("\"locking_statement\":6"), std::string::npos) << saved;
    // Cuts the whole `"once_taken":[...]` part out of the save: from the key up to the first "}]",
    // with 2 added to keep those two characters.
    std::string taken = saved.substr(saved.find("\"once_taken\":"));
    taken = taken.substr(0, taken.find("}]") + 2);
    ASSERT_EQ(taken.find("\"option\":0,"), taken.find("\"option\":")) << taken;
    struct Case {
        std::string text;
        std::string message;
    };
    // Some edits need two changes to reach a later check. Moving the taken option to index 1 fails
    // on its id; giving it the id of "Leave." as well gets past that and fails because the option
    // is not once-only. In the duplicate case, 14 skips `"once_taken":[` and the length, shorter
    // by 15, also drops the closing bracket, leaving the bare entry to insert a second time.
    const std::vector<Case> cases = {
        {replaced(saved, "\"side\":1", "\"side\":1,\"elsewhere\":1"),
         "a visited tale is not one the script declares"},
        {replaced(saved, "\"side\":1", "\"side\":0"), "a visit count is malformed"},
        {replaced(saved, "\"side\":1", "\"side\":1,\"main\":1"), "a visited tale is given twice"},
        {replaced(saved, "\"side\":1", "\"side\":1.5"), "a visit count is malformed"},
        {replaced(saved, "\"main\":1,", ""), "the visits disagree with the scopes"},
        {replaced(saved, "\"visits\":{\"main\":1,\"side\":1}", "\"visits\":[\"main\"]"),
         "the visits are malformed"},
        {replaced(saved, "\"option\":0,", "\"option\":1,"), "a taken option's id is not the script's"},
        {replaced(replaced(saved, "\"option\":0,", "\"option\":1,"),
                  taken.substr(taken.find("\"id\":\"") + 6, 13), played.leave_id),
         "a taken option is not a once-only option"},
        {replaced(saved, "\"option\":0,", "\"option\":2,"), "a taken option is malformed"},
        {replaced(saved, "\"line\":[\"main\",0]", "\"line\":[\"main\",1]"), "a taken option is malformed"},
        {replaced(saved, "\"once_taken\":[", "\"once_taken\":[" + taken.substr(14, taken.size() - 15) + ","),
         "a taken option is given twice"},
        {replaced(saved, "\"answer\":null", "\"answer\":{\"tale\":\"main\"}"), "the answer is malformed"},
        {replaced(saved, ",\n\"answer\":null", ""), "the answer is malformed"},
        {replaced(replaced(saved, "\"answer\":null", "\"answer\":{\"number\":1}"), "\"locking_statement\":6",
                  "\"locking_statement\":0"),
         "the state holds an answer while the tale awaits no call"},
        {replaced(saved, "\"locking_statement\":6", "\"locking_statement\":5"),
         "the execution state is malformed"},
        {replaced(saved, "\"version\":3", "\"version\":2"), "the state is of another format version"},
        {replaced(saved, "\"line_texts\":null", "\"line_texts\":[{\"string\":\"Pick.\"}]"),
         "the line's texts are not those of the line the tale stands on"},
        {replaced(saved, ",\n\"line_texts\":null", ""), "the line's texts are malformed"},
        {replaced(saved, "\"awaited\":{\"function\":", "\"awaited\":{\"call\":"),
         "the awaited call is malformed"},
        {replaced(saved, "\"arguments\":[{\"string\":\"Name?\"}]}}", "\"arguments\":[]}}"),
         "a queued call is not one the script makes"},
        {replaced(saved, "\"arguments\":[{\"string\":\"Name?\"}]}}", "\"arguments\":[{\"tale\":\"main\"}]}}"),
         "arguments are malformed"},
        {replaced(saved, "\"locking_statement\":6", "\"locking_statement\":0"),
         "the awaited call is not one the tale awaits"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        Script_Host fresh(story);
        // Kept to compare with the save after the refusal, which would reveal a load that had
        // applied some parts before it failed.
        std::string before = interpreter_save_state_export(fresh.interpreter);
        EXPECT_EQ(interpreter_load_state_export(fresh.interpreter, test.text.c_str()),
                  "Can't load state: " + test.message)
            << test.text;
        EXPECT_EQ(interpreter_save_state_export(fresh.interpreter), before)
            << "a refused load changes nothing";
    }
}

// Level 1 has no place for the parts level 2 adds, so its saves leave them out and its loads
// refuse them, even when they are empty.
TEST_F(Level_2_Run, ALevel1ScriptKeepsItsStatesAndRefusesLevel2Parts) {
    const char* level_1 = "function ask(text)\nactor A {}\ntale main { A: \"Pick.\" { -> \"Gold.\" } }\n";
    Script_Host host(level_1);
    (void)host.start("main");
    std::string saved = interpreter_save_state_export(host.interpreter);
    EXPECT_NE(saved.find("{\"format\":\"vorlane-state\",\"version\":2,"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("visits"), std::string::npos) << saved;
    // The searched text is 25 characters long with its newline, so finding it at size minus 25
    // means that nothing follows it.
    EXPECT_EQ(saved.rfind("\"background_actions\":[]}\n"), saved.size() - 25) << "the last part";
    // Each part is added alone, so that one refusal cannot hide that another part would be
    // accepted.
    for (std::string part : {"\"visits\":{}", "\"once_taken\":[]", "\"answer\":null", "\"awaited\":null"}) {
        Script_Host fresh(level_1);
        std::string text =
            replaced(saved, "\"background_actions\":[]", "\"background_actions\":[],\n" + part);
        EXPECT_STREQ(interpreter_load_state_export(fresh.interpreter, text.c_str()),
                     "Can't load state: the state has a part that is not a state's");
    }
    Script_Host fresh(level_1);
    // The tale really stands on a dialogue line, locking statement 1. The value 6 is an await,
    // which a level-1 script cannot stop on.
    EXPECT_STREQ(
        interpreter_load_state_export(
            fresh.interpreter, replaced(saved, "\"locking_statement\":1", "\"locking_statement\":6").c_str()),
        "Can't load state: the execution state is malformed");
}

// Loading into an edited script carries visits and once-only options where the tale and the option are
// still there, and the await with its answer where the tale still stands on it.
TEST_F(Level_2_Run, AnEditedScriptKeepsTheVisitsOptionsAndAwaitThatAreStillThere) {
    // Three edited scripts take the same story: one that moves the line and drops a tale, one that
    // loses the await, and one that renames the once-only option.
    Awaiting_Story played;
    ASSERT_STREQ(interpreter_answer_function_call_string_export(played.host.interpreter, "Ann"), "");
    std::string answered = interpreter_save_state_export(played.host.interpreter);

    // Removing `side` leaves its count without a tale, and the new first line moves the choice
    // from position 0 to 1.
    std::string edited = replaced(replaced(story, "tale side {}\n", ""), "tale main {\n",
                                  "tale main {\n    A: \"Welcome.\"\n");
    Script_Host host(edited);
    (void)host.bind_function("ask", 3);
    ASSERT_STREQ(interpreter_load_state_export(host.interpreter, answered.c_str()), "");
    std::string carried = interpreter_save_state_export(host.interpreter);
    EXPECT_NE(carried.find("\"visits\":{\"main\":1}"), std::string::npos) << "side is gone: " << carried;
    // The option is found again at its new position and the record is rewritten to match, from
    // ["main",0] to ["main",1].
    EXPECT_NE(carried.find("\"once_taken\":[{\"line\":[\"main\",1],\"option\":0,"), std::string::npos)
        << carried;
    EXPECT_NE(carried.find("\"answer\":{\"string\":\"Ann\"}"), std::string::npos) << carried;
    (void)host.advance(); // name receives the answer; main again: the welcome, then the choice
    EXPECT_STREQ(interpreter_get_global_string_export(host.interpreter, "name"), "Ann");
    (void)host.advance();
    // "Gold." stays closed at the moved line, and "Leave." is open.
    EXPECT_EQ(open_options(host), "01");
    // The carried count of 1 plus the jump back to the top.
    EXPECT_NE(std::string(interpreter_save_state_export(host.interpreter)).find("\"visits\":{\"main\":2}"),
              std::string::npos);

    // The await made a plain call: under restart_tale the tale starts again from the top, stopped on nothing,
    // and the answer that went with the await is dropped.
    Script_Host restarted(replaced(story, "name = await ask(\"Name?\")", "ask(\"Name?\")"));
    // This load takes a policy for tales whose place is gone, and returns a note on what it did
    // where the plain load returns an empty text.
    std::string note = interpreter_load_state_into_edited_script_export(restarted.interpreter,
                                                                        answered.c_str(), "restart_tale");
    // Searching backwards from position 0 tests for a prefix only, so the rest of the id in the
    // note is not compared.
    EXPECT_EQ(note.rfind("Loaded state: tale 'main' restarts from the top: the await main.", 0), 0u) << note;
    std::string after = interpreter_save_state_export(restarted.interpreter);
    EXPECT_NE(after.find("\"locking_statement\":0"), std::string::npos) << after;
    EXPECT_NE(after.find("\"answer\":null"), std::string::npos) << after;
    EXPECT_STREQ(interpreter_answer_function_call_export(restarted.interpreter, 1),
                 "Can't answer: the tale awaits no call.");

    // An option whose text changed is another option: it is open again.
    Script_Host renamed(replaced(story, "once \"Gold.\"", "once \"Silver.\""));
    ASSERT_STREQ(interpreter_load_state_export(renamed.interpreter, played.saved.c_str()), "");
    // "Silver." stands at the same line and index as "Gold." did, so the position alone is not
    // enough to carry the record over.
    EXPECT_NE(std::string(interpreter_save_state_export(renamed.interpreter)).find("\"once_taken\":[]"),
              std::string::npos);
}

// One state is taken from level 1 to level 2 and back, and the play then continues from the line
// it was saved on. An await is the exception: it has no counterpart at level 1.
TEST_F(Level_2_Run, StatesCrossBetweenTheLevelsOfAnEditedScript) {
    const std::string level_1 = "actor A {}\ntale main { A: \"One.\" A: \"Two.\" }\ntale side {}\n";
    Script_Host first(level_1);
    (void)first.start("main");
    std::string saved = interpreter_save_state_export(first.interpreter);

    // Opting in: the running tale counts the visit its scope shows.
    Script_Host opted("#language 2\n" + level_1);
    ASSERT_STREQ(interpreter_load_state_export(opted.interpreter, saved.c_str()), "");
    std::string carried = interpreter_save_state_export(opted.interpreter);
    EXPECT_NE(carried.find("\"version\":3"), std::string::npos) << carried;
    // The level-1 save holds no counts. Main gets 1 because it is running, `side` is left out, and
    // the other level-2 parts start empty.
    EXPECT_NE(
        carried.find("\"visits\":{\"main\":1},\n\"once_taken\":[],\n\"answer\":null,\n\"line_texts\":null,\n"
                     "\"awaited\":null}"),
        std::string::npos)
        << carried;

    // And back: a level-1 script drops what only level 2 has.
    Script_Host back(level_1 + "\n");
    ASSERT_STREQ(interpreter_load_state_export(back.interpreter, carried.c_str()), "");
    std::string again = interpreter_save_state_export(back.interpreter);
    EXPECT_NE(again.find("\"version\":2"), std::string::npos) << again;
    EXPECT_EQ(again.find("visits"), std::string::npos) << again;
    (void)back.advance();
    // The tale stood on "One." through both loads, so a single advance reaches "Two.".
    EXPECT_STREQ(interpreter_get_dialogue_line_export(back.interpreter), "Two.");

    // A level-1 script cannot wait for the host: a state that awaits is refused there.
    Awaiting_Story played;
    // The same story with a plain call where the await was, so the line and the options are there
    // but the place the tale waits at is not.
    Script_Host plain(
        "function ask(text)\nvar name = \"\"\nactor A {}\n"
        "tale main { A: \"Pick.\" { -> \"Gold.\" -> \"Leave.\" } name = ask(\"Name?\") jump main }\n");
    std::string refused = interpreter_load_state_export(plain.interpreter, played.saved.c_str());
    EXPECT_EQ(refused.rfind("Can't load state: the await main.", 0), 0u) << refused;
    EXPECT_NE(refused.find(" in tale 'main' is gone from the script"), std::string::npos) << refused;
}

// A line's texts are built when the tale reaches it; a load shows them as they were then and makes
// no host call of its placeholders again.
TEST_F(Level_2_Run, ALoadShowsTheLineAsItWasBuiltAndQueuesNothing) {
    // Both a placeholder value and a host call are built into the line, so a rebuild during a load
    // would show up twice: in the text and in the queue.
    const char* script =
        "#language 2\nfunction hint()\nvar coins = 3\nactor A {}\n"
        "tale main { A: \"{coins} coins{hint()}\" { -> \"Spend {coins}.\" -> \"Keep.\" } }\n";
    Script_Host first(script);
    (void)first.bind_function("hint", 1);
    (void)first.start("main");
    // Changes `coins` after the line was built. If the save or the load built the texts anew, they
    // would say 9 instead of 3.
    EXPECT_STREQ(interpreter_set_global_number_export(first.interpreter, "coins", 9), "");
    std::string saved = interpreter_save_state_export(first.interpreter);
    // The texts are the line followed by its options. `hint()` contributes the 0 that a plain host
    // call yields at once, giving "3 coins0".
    EXPECT_NE(
        saved.find(
            "\"line_texts\":[{\"string\":\"3 coins0\"},{\"string\":\"Spend 3.\"},{\"string\":\"Keep.\"}]"),
        std::string::npos)
        << saved;
    Script_Host second(script);
    (void)second.bind_function("hint", 1);
    ASSERT_STREQ(interpreter_load_state_export(second.interpreter, saved.c_str()), "");
    EXPECT_EQ(second.dialogue(), "A {}: 3 coins0\n  -> Spend 3.\n  -> Keep.\n");
    EXPECT_EQ(second.calls(), "call 1()\n") << "the one call the line made, from the loaded queue";
    EXPECT_EQ(std::string(interpreter_save_state_export(second.interpreter)), saved);

    Script_Host edited(script);
    // "Keep." has no placeholder, so its text is fixed by the script, and a save that says
    // otherwise is refused.
    EXPECT_STREQ(
        interpreter_load_state_export(
            edited.interpreter, replaced(saved, "{\"string\":\"Keep.\"}", "{\"string\":\"Kept.\"}").c_str()),
        "Can't load state: the line's texts are not those of the line the tale stands on")
        << "an option without placeholders shows as written";

    // Texts for a line the tale does not build are refused.
    const char* plain = "#language 2\nactor A {}\ntale main { A: \"Plain.\" }\n";
    Script_Host unbuilt(plain);
    (void)unbuilt.start("main");
    std::string state = interpreter_save_state_export(unbuilt.interpreter);
    // A line without placeholders needs no stored text, so the part is null and the line is shown
    // from the script.
    EXPECT_NE(state.find("\"line_texts\":null"), std::string::npos) << state;
    Script_Host other(plain);
    EXPECT_STREQ(
        interpreter_load_state_export(
            other.interpreter,
            replaced(state, "\"line_texts\":null", "\"line_texts\":[{\"string\":\"Fake.\"}]").c_str()),
        "Can't load state: the line's texts are not those of the line the tale stands on");
}

} // namespace
