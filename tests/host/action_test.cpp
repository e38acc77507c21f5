// Actor actions as a host receives them: instant ones among the queued calls, the one the tale waits
// on, and the background list the host retires entries from; and the queue of host function calls.
#include "host/interpreter_host.h"

namespace {

using Actions = Interpreter_Host;

// status, locking statement, executing, wait duration
constexpr Tale_State on_join{0, 2, 1, 0};
constexpr Tale_State on_action{0, 4, 1, 0};
constexpr Tale_State ended{1, 0, 0, 0};

// Without a positive duration an action is queued among the calls with its name and actor, in the
// order it was reached, between the host function calls around it; the tale does not stop.
TEST_F(Actions, InstantActionsJoinTheCallQueueInOrder) {
    Script_Host host(R"(
function f(number, string)
function g()
actor Ann { }
actor Bob { }
tale T {
    f(1, "a")
    Ann: wave()
    Bob: say("hi", 2) for 0
    Ann: nod() for -1 async
    Bob: blink() for 0 / 0
    f(g(), "b")
    join
}
)");
    EXPECT_EQ(host.bind_function("f", 2.9), "");
    EXPECT_EQ(host.bind_function("g", 8), "");
    EXPECT_EQ(host.bind_actor("Ann", 4.5), "");
    EXPECT_EQ(host.start("T").printed, "");
    EXPECT_EQ(host.state(), on_join);
    // Bob was never bound: the host knows him as 0.
    EXPECT_EQ(host.calls(), "call 2(1, \"a\")\n"
                            "4.5.wave()\n"
                            "0.say(\"hi\", 2)\n"
                            "4.5.nod()\n"
                            "0.blink()\n"
                            "call 8()\n"
                            "call 2(0, \"b\")\n");
    EXPECT_EQ(host.background(), "");
    double interpreter = host.interpreter;
    // The other kind's field, as a host that misreads the actor would ask for it.
    EXPECT_STREQ(interpreter_get_function_call_name_export(interpreter, 0), "");
    EXPECT_EQ(interpreter_get_function_call_id_export(interpreter, 1), -1.0);

    interpreter_function_calls_clear_export(interpreter);
    EXPECT_EQ(interpreter_get_number_of_function_calls_export(interpreter), 0.0);
    (void)host.advance();
    EXPECT_EQ(host.calls(), "");
}

TEST_F(Actions, CallsMadeAfterAClearStartAgainAtIndexZero) {
    Script_Host host("function f(number)\ntale T { f(1) join f(2) join }");
    EXPECT_EQ(host.bind_function("f", 1), "");
    (void)host.start("T");
    EXPECT_EQ(host.calls(), "call 1(1)\n");
    // Not cleared: the next step's calls come after the ones still there.
    (void)host.advance();
    EXPECT_EQ(host.calls(), "call 1(1)\ncall 1(2)\n");
    interpreter_function_calls_clear_export(host.interpreter);
    (void)host.start("T");
    EXPECT_EQ(host.calls(), "call 1(1)\n");
}

TEST_F(Actions, ASynchronousActionStopsTheTaleAndStaysReadableUntilTheNextOne) {
    Script_Host host(R"(
actor Ann { }
actor Bob { }
tale T {
    Ann: walk("door", 3) for seconds(2)
    print("arrived")
    Bob: sit() for 5
    print("seated")
}
)");
    EXPECT_EQ(host.bind_actor("Ann", 1), "");
    EXPECT_EQ(host.bind_actor("Bob", 2), "");
    double interpreter = host.interpreter;
    // Before any synchronous action the slot holds no actor.
    EXPECT_EQ(host.synchronous(), "-1.() for 0");
    EXPECT_EQ(interpreter_get_synchronous_action_call_argument_type_export(interpreter, 0), 2.0);

    (void)host.start("T");
    EXPECT_EQ(host.state(), on_action);
    EXPECT_EQ(host.synchronous(), "1.walk(\"door\", 3) for 2000000");
    EXPECT_EQ(host.calls(), "");
    // Out of range, or of the other kind.
    EXPECT_EQ(interpreter_get_synchronous_action_call_argument_type_export(interpreter, 2), 2.0);
    EXPECT_EQ(interpreter_get_synchronous_action_call_argument_number_export(interpreter, 0), 0.0);
    EXPECT_STREQ(interpreter_get_synchronous_action_call_argument_string_export(interpreter, 1), "");
    EXPECT_STREQ(interpreter_get_synchronous_action_call_argument_string_export(interpreter, -1), "");

    EXPECT_EQ(host.advance(), "arrived \n");
    EXPECT_EQ(host.state(), on_action);
    EXPECT_EQ(host.synchronous(), "2.sit() for 5");
    EXPECT_EQ(host.advance(), "seated \n");
    EXPECT_EQ(host.state(), ended);
    EXPECT_EQ(host.synchronous(), "2.sit() for 5");
}

TEST_F(Actions, BackgroundActionsAreAppendedInStatementOrderAndTheTaleGoesOn) {
    Script_Host host(R"(
actor Ann { }
tale T {
    Ann: first(1) for 10 async
    Ann: second("two") for 20 async
    Ann: third() for 30 async
    print("all started")
    join
}
)");
    EXPECT_EQ(host.bind_actor("Ann", 7), "");
    EXPECT_EQ(host.start("T").printed, "all started \n");
    EXPECT_EQ(host.state(), on_join);
    EXPECT_EQ(host.background(), "7.first(1) for 10\n7.second(\"two\") for 20\n7.third() for 30\n");
    EXPECT_EQ(host.calls(), "");
    // Advancing, choosing and starting tales never remove entries.
    (void)host.advance();
    EXPECT_EQ(host.state(), ended);
    EXPECT_EQ(interpreter_get_asynchronous_action_calls_length_export(host.interpreter), 3.0);
}

// Deleting moves the last entry into the deleted one's place.
TEST_F(Actions, DeletingABackgroundActionMovesTheLastIntoItsPlace) {
    struct Row {
        std::vector<double> deleted;
        const char* left;
    };
    const Row rows[] = {
        {{0}, "0.third() for 3\n0.second() for 2\n"},
        {{2}, "0.first() for 1\n0.second() for 2\n"},
        {{1}, "0.first() for 1\n0.third() for 3\n"},
        {{2, 1, 0}, ""},
        {{0, 0, 0}, ""},
        // Outside the list nothing happens.
        {{3, -1, 1e300}, "0.first() for 1\n0.second() for 2\n0.third() for 3\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.deleted));
        Script_Host host("actor A { }\ntale T { A: first() for 1 async A: second() for 2 async "
                         "A: third() for 3 async }");
        (void)host.start("T");
        for (double index : row.deleted)
            interpreter_asynchronous_action_calls_delete_call_export(host.interpreter, index);
        EXPECT_EQ(host.background(), row.left);
    }
    Script_Host host("actor A { }\ntale T { A: only() for 1 async A: more() for 1 async }");
    (void)host.start("T");
    interpreter_asynchronous_action_calls_clear_export(host.interpreter);
    EXPECT_EQ(host.background(), "");
    interpreter_asynchronous_action_calls_delete_call_export(host.interpreter, 0);
    EXPECT_EQ(interpreter_get_asynchronous_action_calls_length_export(host.interpreter), 0.0);
}

TEST_F(Actions, TheCallAndBackgroundAccessorsGiveNeutralAnswersOutsideTheirLists) {
    Script_Host host("function f(number)\nactor A { }\ntale T { f(1) A: go(\"x\") for 1 async join }");
    EXPECT_EQ(host.bind_function("f", 3), "");
    (void)host.start("T");
    double interpreter = host.interpreter;
    for (double call : {-1.0, 2.0, 1e300}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(interpreter_get_function_call_id_export(interpreter, call), -1.0);
        EXPECT_STREQ(interpreter_get_function_call_name_export(interpreter, call), "");
        EXPECT_EQ(interpreter_get_function_call_actor_export(interpreter, call), -1.0);
        EXPECT_EQ(interpreter_get_function_call_arguments_length_export(interpreter, call), 0.0);
        EXPECT_EQ(interpreter_get_function_call_argument_type_export(interpreter, call, 0), 2.0);
        EXPECT_EQ(interpreter_get_asynchronous_action_call_actor_export(interpreter, call), -1.0);
        EXPECT_STREQ(interpreter_get_asynchronous_action_call_action_export(interpreter, call), "");
        EXPECT_EQ(interpreter_get_asynchronous_action_call_arguments_length_export(interpreter, call), 0.0);
        EXPECT_EQ(interpreter_get_asynchronous_action_call_argument_type_export(interpreter, call, 0), 2.0);
        EXPECT_EQ(interpreter_get_asynchronous_action_call_duration_export(interpreter, call), 0.0);
    }
    // An argument index outside the call, or an argument of the other kind.
    EXPECT_EQ(interpreter_get_function_call_argument_type_export(interpreter, 0, 1), 2.0);
    EXPECT_STREQ(interpreter_get_function_call_argument_string_export(interpreter, 0, 0), "");
    EXPECT_EQ(interpreter_get_asynchronous_action_call_argument_number_export(interpreter, 0, 0), 0.0);
    EXPECT_STREQ(interpreter_get_asynchronous_action_call_argument_string_export(interpreter, 0, 1), "");
}

// The actor is found first, then the arguments and the duration are evaluated in that order; the first
// failure prints its line, the action queues nothing, and the tale goes on after it.
TEST_F(Actions, AFailedActionPrintsWhyAndQueuesNothing) {
    struct Row {
        const char* statement;
        const char* printed;
    };
    const Row rows[] = {
        {"Ghost: go(missing) for missing", "Ghost was not declared.\n"},
        {"x: go() for 1", "Value(5) is not of type ^Vorlane_Actor\n"},
        {"A: go(missing) for missing", "missing was not declared.\n"},
        // No line end after this one: the next output goes on on the same line.
        {"A: go(A) for 1", "Cannot pass actor A as an argument to a function call."},
        {"A: go(1) for missing async", "missing was not declared.\n"},
        {"A: go(1) for \"long\"", "Value(long) is not of type f64\n"},
        {"A: go(1) for T async", "Value(tale T) is not of type f64\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statement);
        Script_Host host(std::string("var x = 5\nactor A { }\ntale T { ") + row.statement +
                         " print(\"after\") }");
        EXPECT_EQ(host.start("T").printed, row.printed);
        // A failed start leaves the tale standing on the failed statement; the advance passes it.
        EXPECT_EQ(host.state(), (Tale_State{0, 0, 1, 0}));
        EXPECT_EQ(host.advance(), "after \n");
        EXPECT_EQ(host.state(), ended);
        EXPECT_EQ(host.calls(), "");
        EXPECT_EQ(host.background(), "");
        EXPECT_EQ(host.synchronous(), "-1.() for 0");
    }
}

TEST_F(Actions, ActionsWaitsAndJoinsStopOnlyWhereTheHostMustAct) {
    Script_Host host(R"(
actor A { }
tale T {
    wait -1
    A: step() for 1 async
    join
    wait seconds(0.5)
    A: bow() for 2
}
)");
    (void)host.start("T");
    // A join stops whatever the background holds.
    EXPECT_EQ(host.state(), (Tale_State{0, 2, 1, -1}));
    interpreter_asynchronous_action_calls_clear_export(host.interpreter);
    (void)host.advance();
    EXPECT_EQ(host.state(), (Tale_State{0, 3, 1, 500000}));
    (void)host.advance();
    EXPECT_EQ(host.state(), (Tale_State{0, 4, 1, 500000}));
    (void)host.advance();
    EXPECT_EQ(host.state(), (Tale_State{1, 0, 0, 500000}));

    Script_Host empty("tale T { join }");
    (void)empty.start("T");
    EXPECT_EQ(empty.state(), on_join);
}

} // namespace
