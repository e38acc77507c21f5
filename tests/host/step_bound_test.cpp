// The bound on the statements of one step: a tale that never stops still hands control back to the
// host, which goes on with plain advances from where the step ended.
#include "host/interpreter_host.h"

namespace {

using Step_Bound = Interpreter_Host;

constexpr Tale_State cut_short{0, 0, 1, 0}; // running, nothing to wait on: the host advances

std::string bound_line(const char* tale, const char* bound) {
    return std::string("Tale '") + tale + "' ran " + bound +
           " statements in one step (maximum_statements_per_step); it goes on at the next advance.\n";
}

TEST_F(Step_Bound, ATaleThatJumpsToItselfReturnsFromItsStartAtTheDefaultBound) {
    Script_Host host("tale main { jump main }");
    Start start = host.start("main");
    EXPECT_EQ(start.message, "");
    EXPECT_EQ(start.printed, bound_line("main", "10000000"));
    EXPECT_EQ(host.state(), cut_short);
}

// Every statement runs exactly once however the steps are cut: none is passed over, none repeated,
// inside blocks, after blocks and across jumps.
TEST_F(Step_Bound, EachStepRunsTheBoundAndTheNextAdvanceGoesOnWhereItEnded) {
    Script_Host host(R"(
var n = 0
tale T {
    print(1)
    if 1 { print(2) print(3) }
    print(4)
    if 1 then print(5)
    n += 1
    if n < 2 then jump T
    print(6)
}
)",
                     "{maximum_statements_per_step: 3}");
    std::string bound = bound_line("T", "3");
    // Each step runs three statements: an if and a jump count as one, as the statements they run do.
    EXPECT_EQ(host.start("T").printed, "1 \n2 \n" + bound);
    EXPECT_EQ(host.state(), cut_short);
    EXPECT_EQ(host.advance(), "3 \n4 \n" + bound);
    EXPECT_EQ(host.advance(), "5 \nDoing: n += 1\n" + bound);
    EXPECT_EQ(host.advance(), "1 \n" + bound);
    EXPECT_EQ(host.advance(), "2 \n3 \n4 \n" + bound);
    EXPECT_EQ(host.advance(), "5 \nDoing: n += 1\n" + bound);
    EXPECT_EQ(host.advance(), "6 \n");
    EXPECT_EQ(host.state(), (Tale_State{1, 0, 0, 0}));
}

// A failed statement does not end an advance, so a retyped global can make one fail for ever; the
// bound ends that advance too, every failure and every jump counted.
TEST_F(Step_Bound, AFailingStatementThatLoopsForEverEndsTheAdvanceAtTheBound) {
    Script_Host host("var d = 1\ntale T { wait d jump T }", "{maximum_statements_per_step: 5}");
    EXPECT_EQ(std::string(interpreter_set_global_string_export(host.interpreter, "d", "soon")), "");
    std::string failure = "Value(soon) is not of type f64\n";
    EXPECT_EQ(host.start("T").printed, failure);
    EXPECT_EQ(host.state(), (Tale_State{0, 0, 1, 0}));
    // jump, wait, jump, wait, jump: the bound stops the step before the next wait.
    EXPECT_EQ(host.advance(), failure + failure + bound_line("T", "5"));
    EXPECT_EQ(host.state(), cut_short);
    EXPECT_EQ(host.advance(), failure + failure + failure + bound_line("T", "5"));
}

TEST_F(Step_Bound, AChoiceCountsTheStatementsOfItsOption) {
    Script_Host host(R"(
actor A { }
tale T {
    A: "Pick" {
        -> "one"
            print(1) print(2) print(3)
    }
    print(4)
}
)",
                     "{maximum_statements_per_step: 2}");
    EXPECT_EQ(host.start("T").printed, "");
    EXPECT_EQ(host.state(), (Tale_State{0, 1, 1, 0}));
    EXPECT_EQ(host.choose(0), "1 \n2 \n" + bound_line("T", "2"));
    EXPECT_EQ(host.state(), cut_short);
    EXPECT_EQ(host.advance(), "3 \n4 \n");
    EXPECT_EQ(host.state(), (Tale_State{1, 0, 0, 0}));
}

TEST_F(Step_Bound, ZeroOrANegativeBoundSetsNoBound) {
    for (const char* options : {"{maximum_statements_per_step: 0}", "{maximum_statements_per_step: -1}"}) {
        SCOPED_TRACE(options);
        Script_Host host("var n = 0\ntale T { n = n + 1 if n < 1000 then jump T }", options);
        std::string printed = host.start("T").printed;
        EXPECT_EQ(printed.find("maximum_statements_per_step"), std::string::npos);
        EXPECT_EQ(host.state(), (Tale_State{1, 0, 0, 0}));
    }
}

// A save taken where a step ended at its bound, even before the first statement of a block, loads
// and plays on exactly as the original does.
TEST_F(Step_Bound, AStepEndedAtTheBoundSavesAndResumes) {
    const char* script = "tale T { if 1 { print(1) print(2) } print(3) }";
    const char* options = "{maximum_statements_per_step: 1}";
    Script_Host original(script, options);
    EXPECT_EQ(original.start("T").printed, bound_line("T", "1"));
    std::string saved = interpreter_save_state_export(original.interpreter);

    Script_Host resumed(script, options);
    EXPECT_EQ(std::string(interpreter_load_state_export(resumed.interpreter, saved.c_str())), "");
    EXPECT_EQ(std::string(interpreter_save_state_export(resumed.interpreter)), saved);
    for (Script_Host* host : {&original, &resumed}) {
        EXPECT_EQ(host->advance(), "1 \n" + bound_line("T", "1"));
        EXPECT_EQ(host->advance(), "2 \n" + bound_line("T", "1"));
        EXPECT_EQ(host->advance(), "3 \n");
        EXPECT_EQ(host->state(), (Tale_State{1, 0, 0, 0}));
    }
}

// A tale the host starts where a step ended at the bound sits above a scope that stands before its
// first statement; such a state saves and loads too, and the tale below goes on when the new one ends.
TEST_F(Step_Bound, ATaleStartedWhereAStepEndedAtTheBoundSavesAndResumes) {
    const char* script = "tale T { if 1 { print(1) } }\ntale Other { join }";
    const char* options = "{maximum_statements_per_step: 1}";
    Script_Host original(script, options);
    (void)original.start("T");
    EXPECT_EQ(original.start("Other").printed, "");
    std::string saved = interpreter_save_state_export(original.interpreter);

    Script_Host resumed(script, options);
    EXPECT_EQ(std::string(interpreter_load_state_export(resumed.interpreter, saved.c_str())), "");
    for (Script_Host* host : {&original, &resumed}) {
        EXPECT_EQ(host->advance(), "1 \n");
        EXPECT_EQ(host->state(), (Tale_State{1, 0, 0, 0}));
    }
}

} // namespace
