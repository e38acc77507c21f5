// The tale engine as a host drives it: start, advance, and the figures polled after every step.
#include "host/interpreter_host.h"

namespace {

using Engine = Interpreter_Host;

// status, locking statement, executing, wait duration
constexpr Tale_State idle{0, 0, 0, 0};
// The duration is part of the comparison, so this fits only a tale that left no positive wait
// behind; after `wait 2` the closing state would be {1, 0, 0, 2}.
constexpr Tale_State ended{1, 0, 0, 0};

TEST_F(Engine, AnEmptyTaleEndsInsideItsStart) {
    Script_Host host("tale T { }");
    EXPECT_EQ(host.state(), idle);
    Start start = host.start("T");
    EXPECT_EQ(start.message, "");
    EXPECT_EQ(start.printed, "");
    EXPECT_EQ(host.state(), ended);
}

// Refusal must leave the state alone both before a run and after one: the second `x` attempt comes
// once T has ended, and the status has to stay 1 instead of falling back to 0.
TEST_F(Engine, StartingWhatIsNoTaleReturnsAMessageAndChangesNothing) {
    Script_Host host("var x = 5\ntale T { }");
    EXPECT_EQ(host.start("nothing").message, "Tale 'nothing' was not declared.");
    EXPECT_EQ(host.start("x").message, "'x' is not a tale.");
    EXPECT_EQ(host.state(), idle);
    (void)host.start("T");
    EXPECT_EQ(host.start("x").message, "'x' is not a tale.");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Engine, ATaleOfAssignmentsAndCallsRunsToItsEndInOneStart) {
    Script_Host host("var x = 1\ntale T { x += 1 print(x) }");
    // An assignment writes its trace line before the next statement runs, and `print` puts a space
    // after each argument, hence the blank before the line end in "2 ".
    EXPECT_EQ(host.start("T").printed, "Doing: x += 1\n2 \n");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Engine, WaitStoresItsDurationAndStopsOnlyWhenItIsPositive) {
    Script_Host host(R"(
tale T {
    wait 0
    print("after 0")
    wait -1
    print("after -1")
    wait 0 / 0
    print("after NaN")
    wait 2
    print("after 2")
    wait seconds(1.5)
}
)");
    EXPECT_EQ(host.start("T").printed, "after 0 \nafter -1 \nafter NaN \n");
    // The first three waits (0, -1 and NaN, for which no ordering comparison holds) let the start
    // run on. The fourth stops it with locking code 3 and its duration as written, 2.
    // `seconds(1.5)` later stores 1500000, so a bare number gets no scaling.
    EXPECT_EQ(host.state(), (Tale_State{0, 3, 1, 2}));
    EXPECT_EQ(host.advance(), "after 2 \n");
    EXPECT_EQ(host.state(), (Tale_State{0, 3, 1, 1500000}));
    EXPECT_EQ(host.advance(), "");
    // The duration stays as the last wait left it.
    EXPECT_EQ(host.state(), (Tale_State{1, 0, 0, 1500000}));
}

TEST_F(Engine, AWaitForSomethingOtherThanANumberFailsAndTheTaleGoesOnAfterIt) {
    Script_Host host("tale T { join wait \"soon\" print(\"after\") wait nothing print(\"end\") }");
    (void)host.start("T");
    // The opening join moves both bad waits into an advance, which carries on past a failed
    // statement. Without it the start would stall on the first failure and `after` would not be
    // printed by that call.
    EXPECT_EQ(host.state(), (Tale_State{0, 2, 1, 0}));
    EXPECT_EQ(host.advance(), "Value(soon) is not of type f64\n"
                              "after \n"
                              "nothing was not declared.\n"
                              "end \n");
    // Neither failed wait stored a duration, so the figure is still 0 and the plain ended state
    // matches.
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Engine, JoinStopsUntilTheNextAdvance) {
    Script_Host host("tale T { print(1) join print(2) join }");
    EXPECT_EQ(host.start("T").printed, "1 \n");
    EXPECT_EQ(host.state(), (Tale_State{0, 2, 1, 0}));
    // In these tests the scope id equals the number of statements in the innermost scope: print,
    // join, print, join give 4. Two scopes of equal length therefore report the same id.
    EXPECT_EQ(host.scope_id(), 4.0);
    EXPECT_EQ(host.advance(), "2 \n");
    EXPECT_EQ(host.state(), (Tale_State{0, 2, 1, 0}));
    EXPECT_EQ(host.advance(), "");
    EXPECT_EQ(host.state(), ended);
}

// A dialogue line stops the tale; the advance that passes it writes the popping trace, which has no
// line end.
TEST_F(Engine, AnIfBlockRunsItsStatementsThenTheOneAfterIt) {
    constexpr const char* script = R"(
actor A { }
var c = 1
tale T {
    if c {
        A: "inside"
    }
    A: "after"
}
)";
    Script_Host taken(script);
    (void)taken.start("T");
    // Locking code 1 marks a stop on a dialogue line, as 2 does for a join and 3 for a wait.
    EXPECT_EQ(taken.state(), (Tale_State{0, 1, 1, 0}));
    EXPECT_EQ(taken.scope_id(), 1.0);
    EXPECT_EQ(taken.advance(), "\"inside\" is popping: ");
    EXPECT_EQ(taken.state(), (Tale_State{0, 1, 1, 0}));
    // The one-statement block is finished, so the tale's own scope is current again, with its two
    // statements: the `if` and the line after it.
    EXPECT_EQ(taken.scope_id(), 2.0);
    EXPECT_EQ(taken.advance(), "\"after\" is popping: ");
    EXPECT_EQ(taken.state(), ended);

    // A condition is truncated toward zero before it is tested, so 0.5 and -0.9 both count as 0
    // and skip the block.
    for (const char* condition : {"0", "0.5", "-0.9"}) {
        SCOPED_TRACE(condition);
        // The appended assignment runs at top level while the interpreter is created, so it
        // replaces `c = 1` before the tale starts.
        Script_Host skipped(std::string(script) + "c = " + condition + "\n");
        (void)skipped.start("T");
        EXPECT_EQ(skipped.state(), (Tale_State{0, 1, 1, 0}));
        EXPECT_EQ(skipped.advance(), "\"after\" is popping: ");
        EXPECT_EQ(skipped.state(), ended);
    }
}

TEST_F(Engine, BlocksThatDoNotStopRunInsideTheSameStep) {
    Script_Host host(R"(
var n = 2
tale T {
    if n {
        print("outer")
        if n > 1 { print("inner") }
        if 0 { print("never") }
        if 1 { }
    }
    if n then print("then")
    if 0 then print("never")
    if 1 then if 1 then print("nested then")
    print("end")
}
)");
    EXPECT_EQ(host.start("T").printed, "outer \ninner \nthen \nnested then \nend \n");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Engine, AnIfThenStatementThatStopsResumesAfterTheIfThen) {
    Script_Host host("actor A { }\ntale T { if 1 then A: \"line\" print(\"after\") }");
    (void)host.start("T");
    EXPECT_EQ(host.state(), (Tale_State{0, 1, 1, 0}));
    // The one-statement scope of the if-then.
    EXPECT_EQ(host.scope_id(), 1.0);
    // One advance passes the dialogue line and runs on to the end; the trace has no line end, so
    // the output of `print` lands on the same line.
    EXPECT_EQ(host.advance(), "\"line\" is popping: after \n");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Engine, AConditionThatIsNotANumberFailsTheStatement) {
    Script_Host host(R"(
var s = "text"
tale T {
    if s { print("never") }
    print("after if")
    if s then print("never")
    print("after if-then")
    if missing then print("never")
    print("end")
}
)");
    EXPECT_EQ(host.start("T").printed, "Value(text) is not of type f64\n");
    // A failed start leaves the tale standing on the failed statement.
    EXPECT_EQ(host.state(), (Tale_State{0, 0, 1, 0}));
    // The advance does not retry the failed `if`; it moves to the statement behind it. Two more
    // conditions fail within this same call, and neither stops it the way the first stopped the
    // start.
    EXPECT_EQ(host.advance(), "after if \n"
                              "Value(text) is not of type f64\n"
                              "after if-then \n"
                              "missing was not declared.\n"
                              "end \n");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Engine, ACallStatementWithoutACallHasNothingToRun) {
    Script_Host host("actor A { }\nvar x = 1\ntale T { x A : 5 print(\"after\") }");
    EXPECT_EQ(host.start("T").printed, "after \n");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Engine, AFailingCallStatementDoesNotFailTheStep) {
    Script_Host host("tale T { nothing() print(\"after\") }");
    // Unlike a failed condition or assignment, which stalls a start, a failed call prints its
    // message and the same start goes on to `after`.
    EXPECT_EQ(host.start("T").printed, "'nothing' was not defined.\nafter \n");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Engine, AJumpDiscardsEveryScopeAndNothingEnclosingItRunsAgain) {
    Script_Host host(R"(
tale First {
    print("first")
    if 1 {
        if 1 then jump Second
        print("never")
    }
    print("never")
}
tale Second {
    join
    print("second")
}
)");
    EXPECT_EQ(host.start("First").printed, "first \n");
    EXPECT_EQ(host.state(), (Tale_State{0, 2, 1, 0}));
    // The current scope is now Second's, with two statements. Nothing of First is left below it,
    // so the tale ends as soon as Second does.
    EXPECT_EQ(host.scope_id(), 2.0);
    EXPECT_EQ(host.advance(), "second \n");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Engine, AJumpToAnUndeclaredNameFailsAndTheAdvanceGoesOn) {
    Script_Host host("tale T { join jump nowhere print(\"after\") }");
    (void)host.start("T");
    // The name is looked up before any scope is dropped, so this failure leaves T intact and its
    // next statement still runs.
    EXPECT_EQ(host.advance(), "nowhere was not declared.\nafter \n");
    EXPECT_EQ(host.state(), ended);
}

TEST_F(Engine, AJumpToSomethingOtherThanATaleEndsTheExecutionWithoutEndingTheTale) {
    Script_Host host("var x = 5\ntale T { jump x print(\"never\") }");
    // Here the name is found and its value is refused later, when the scopes are already gone, so
    // `never` is not printed and there is nothing to resume.
    EXPECT_EQ(host.start("T").printed, "Value(5) is not of type Vorlane_Tale\n");
    // No scope is left, but the status still says the tale has not ended.
    EXPECT_EQ(host.state(), idle);
}

TEST_F(Engine, ATaleStartedWhileAnotherRunsIsNestedAboveIt) {
    Script_Host host("tale Outer { join print(\"outer resumed\") }\ntale Inner { print(\"inner\") join }");
    (void)host.start("Outer");
    // A start from the host stacks the new tale on top of the running one, whereas a jump would
    // have thrown Outer away.
    EXPECT_EQ(host.start("Inner").printed, "inner \n");
    EXPECT_EQ(host.state(), (Tale_State{0, 2, 1, 0}));
    EXPECT_EQ(host.scope_id(), 2.0);
    // The inner tale ends, and the same advance passes the join the outer tale stood on.
    EXPECT_EQ(host.advance(), "outer resumed \n");
    EXPECT_EQ(host.state(), ended);

    // Starting a tale does not reset the code of the stop the earlier one is on.
    Script_Host other("tale Outer { join print(\"outer resumed\") }\ntale Quick { print(\"quick\") }");
    (void)other.start("Outer");
    EXPECT_EQ(other.start("Quick").printed, "quick \n");
    EXPECT_EQ(other.state(), (Tale_State{0, 2, 1, 0}));
    EXPECT_EQ(other.advance(), "outer resumed \n");
    EXPECT_EQ(other.state(), ended);
}

TEST_F(Engine, ATaleCanBeStartedAgainOnceItHasEnded) {
    Script_Host host("var n = 0\ntale T { n += 1 print(n) }");
    EXPECT_EQ(host.start("T").printed, "Doing: n += 1\n1 \n");
    // Globals outlive a run: `n` is still 1 from the first start, because `var n = 0` ran once at
    // creation, so this run prints 2.
    EXPECT_EQ(host.start("T").printed, "Doing: n += 1\n2 \n");
    EXPECT_EQ(host.state(), ended);
}

// Each jump starts its target on the same loop instead of a nested call, so a million of them run
// in constant stack; the nested form would overflow it long before.
TEST_F(Engine, ATaleThatJumpsToItselfAMillionTimesRunsInOneStep) {
    Script_Host host(R"(
var n = 0
tale Loop {
    n += 1
    if n < 1000000 then jump Loop
}
tale Show { print(n) }
)");
    // The placeholder proves that the call really assigned its result, since success is reported
    // as an empty string.
    std::string message = "unset";
    // Every round prints a trace line, a million in all, so the export is called directly with its
    // output thrown away instead of being collected by `host.start`.
    discard_stdout([&] { message = interpreter_start_tale_export(host.interpreter, "Loop"); });
    EXPECT_EQ(message, "");
    EXPECT_EQ(host.state(), ended);
    // The second tale reads the counter the loop left behind: the body ran 1000000 times, and the
    // last round found `n < 1000000` false and did not jump.
    EXPECT_EQ(host.start("Show").printed, "1e+06 \n");
}

TEST_F(Engine, TheCurrentScopeIdIsZeroWhenNoTaleRuns) {
    Script_Host host("tale T { }");
    EXPECT_EQ(host.scope_id(), 0.0);
    (void)host.start("T");
    EXPECT_EQ(host.scope_id(), 0.0);
}

TEST_F(Engine, TheExportsThatDoNothingChangeNothing) {
    Script_Host host("var x = 1\ntale T { join }");
    (void)host.start("T");
    // The tale is left standing on a join so that a hidden step would show: had any of these calls
    // advanced it, the state would read as ended.
    std::string printed = capture_stdout([&] {
        interpreter_analise_code_export(host.interpreter);
        interpreter_run(host.interpreter);
        interpreter_print_global_symbols_export(host.interpreter);
        EXPECT_EQ(interpreter_should_continue_getting_options_export(host.interpreter), 0.0);
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(host.state(), (Tale_State{0, 2, 1, 0}));
}

} // namespace
