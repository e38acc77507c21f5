// Binding the script's functions and actors to the host's numbers.
#include "host/interpreter_host.h"

namespace {

using Binding = Interpreter_Host;

// Binds globals of one small script to host numbers and checks the outcome by the refusal text,
// the kind code and what the tales print. `Call` shows whether `f` is bound, since an unbound call
// prints a line, and `Show` reveals a function put into `x`, since adding 0 to it fails. A fresh
// host per test or row keeps one binding from reaching the next.
constexpr const char* script = R"(
function f(number)
actor A { m = 1 }
var x = 5
tale Call { f(1) print("called") }
tale Show { print(x + 0) }
)";

TEST_F(Binding, UndeclaredNamesAreRefusedWithAMessage) {
    Script_Host host(script);
    EXPECT_EQ(host.bind_function("g", 1), "Can't bind to function 'g': This function was not declared");
    EXPECT_EQ(host.bind_actor("B", 1), "Can't bind to actor 'B': This actor was not declared");
    // These are f, A, x, Call and Show: a refused binding adds no global.
    EXPECT_EQ(host.globals().size(), 5u);
    EXPECT_EQ(host.start("Call").printed, "'f' was not binded to any function.\ncalled \n");
}

TEST_F(Binding, AFunctionIsBoundUntilItIsBoundToMinusOne) {
    Script_Host host(script);
    EXPECT_EQ(host.bind_function("f", 7), "");
    EXPECT_EQ(host.start("Call").printed, "called \n");
    EXPECT_EQ(host.bind_function("f", -1), "");
    EXPECT_EQ(host.start("Call").printed, "'f' was not binded to any function.\ncalled \n");
}

TEST_F(Binding, BindingAFunctionReplacesWhateverTheGlobalHeldWithTheTruncatedId) {
    struct Row {
        double id;
        const char* printed;
    };
    // The id is cut towards zero, so 4.9 becomes 4 and -2.5 becomes -2. The failed `x + 0` prints
    // the stored number, which makes the cut visible.
    const Row rows[] = {
        {4.9, "Value(4) is not of type f64\n"},
        {-2.5, "Value(-2) is not of type f64\n"},
        {0, "Value(0) is not of type f64\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Script_Host host(script);
        EXPECT_EQ(host.kind_of("x"), 0.0);
        EXPECT_EQ(host.bind_function("x", row.id), "");
        EXPECT_EQ(host.kind_of("x"), 2.0);
        EXPECT_EQ(host.start("Show").printed, row.printed);
    }
}

TEST_F(Binding, AnActorBindsOnlyToAnActor) {
    Script_Host host(script);
    EXPECT_EQ(host.bind_actor("A", 4.5), "");
    // Unlike a function binding, which overwrites, an actor binding needs the global to hold an
    // actor already.
    EXPECT_EQ(host.bind_actor("x", 3), "Can't bind to actor 'x': This global is not an actor");
    EXPECT_EQ(host.bind_actor("f", 3), "Can't bind to actor 'f': This global is not an actor");
    // The refused globals are as they were.
    EXPECT_EQ(host.kind_of("x"), 0.0);
    EXPECT_EQ(host.start("Show").printed, "5 \n");
    EXPECT_EQ(host.start("Call").printed, "'f' was not binded to any function.\ncalled \n");
}

// Both pointers are read only after a later call has run, so a message buffer shared between calls
// would show.
TEST_F(Binding, AMessageStaysValidAfterLaterCalls) {
    Script_Host host(script);
    const char* first = interpreter_bind_function_export(host.interpreter, "g", 1);
    const char* second = interpreter_bind_actor_export(host.interpreter, "B", 1);
    (void)host.start("nothing");
    EXPECT_STREQ(first, "Can't bind to function 'g': This function was not declared");
    EXPECT_STREQ(second, "Can't bind to actor 'B': This actor was not declared");
}

} // namespace
