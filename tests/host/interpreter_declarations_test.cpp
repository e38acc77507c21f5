// Creating an interpreter: options, the declarations in source order, and the globals a host lists.
#include "host/interpreter_host.h"

#include <algorithm>

namespace {

using Declarations = Interpreter_Host;

[[nodiscard]] std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Declarations, EveryKindOfGlobalIsListedWithItsKindCode) {
    Script_Host host(R"(
var n = 1
var s = "text"
enum E { a, b }
function f(number, string)
actor A { m = 1 }
tale T { }
var copy = A
)");
    EXPECT_EQ(host.created, "");
    ASSERT_NE(host.interpreter, 0.0);
    EXPECT_EQ(sorted(host.globals()), (std::vector<std::string>{"A", "E", "T", "copy", "f", "n", "s"}));
    struct Row {
        const char* name;
        double kind;
    };
    const Row rows[] = {{"n", 0}, {"s", 1}, {"E", 2}, {"f", 2}, {"A", 2}, {"T", 2}, {"copy", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(host.kind_of(row.name), row.kind);
    }
    // The snapshot is the same every time it is rebuilt.
    EXPECT_EQ(host.globals(), host.globals());
    // Outside the snapshot: the empty name and kind code 2.
    EXPECT_STREQ(interpreter_get_global_key_export(host.interpreter, 7), "");
    EXPECT_EQ(interpreter_get_global_key_type_export(host.interpreter, -1), 2.0);
    EXPECT_EQ(interpreter_get_global_key_type_export(host.interpreter, 7), 2.0);
}

TEST_F(Declarations, ARepeatedNameKeepsTheFirstDeclarationAndIsNotEvaluatedAgain) {
    Script_Host host(R"(
var x = 1
var x = print("never")
enum x { a }
function x()
actor x { m = print("never") }
tale x { }
var later = print(x)
)");
    EXPECT_EQ(host.created, "x was already declared.\n"
                            "x was already declared.\n"
                            "x was already declared.\n"
                            "x was already declared.\n"
                            "x was already declared.\n"
                            "1 \n");
    EXPECT_EQ(sorted(host.globals()), (std::vector<std::string>{"later", "x"}));
    EXPECT_EQ(host.kind_of("x"), 0.0);
}

TEST_F(Declarations, EachDeclarationSeesOnlyTheGlobalsBeforeIt) {
    Script_Host host(R"(
var early = late + 1
var late = 2
var after = print(late)
)");
    EXPECT_EQ(host.created, "late was not declared.\n"
                            "2 \n");
    EXPECT_EQ(sorted(host.globals()), (std::vector<std::string>{"after", "late"}));
}

TEST_F(Declarations, AnActorIsAbandonedAtItsFirstFailingMember) {
    Script_Host host(R"(
actor A { first = print("first"), second = missing, third = print("third") }
var probe = print("after")
)");
    EXPECT_EQ(host.created, "first \n"
                            "missing was not declared.\n"
                            "after \n");
    EXPECT_EQ(host.globals(), (std::vector<std::string>{"probe"}));
    // The name stays free for a later declaration.
    Script_Host again("actor A { m = nope }\nvar A = 3\nvar shown = print(A)");
    EXPECT_EQ(again.created, "nope was not declared.\n3 \n");
}

TEST_F(Declarations, ActorAndEnumerationMembersKeepTheLaterOfTwoEqualNames) {
    Script_Host host(R"(
enum E { x, y, x }
actor A { m = 1, n = 2, m = 3 }
var shown = print(E.x, E.y, A.m, A.n)
)");
    EXPECT_EQ(host.created, "2 1 3 2 \n");
}

TEST_F(Declarations, AnInitializerThatReadsAMissingFieldDeclaresNil) {
    Script_Host host(R"(
actor A { m = 1 }
var z = A.missing
tale T { z = 1 }
)");
    EXPECT_EQ(host.created, "");
    EXPECT_EQ(host.kind_of("z"), 2.0);
    // Nil is neither a Number nor a String: it cannot be assigned over.
    EXPECT_EQ(host.start("T").printed, "Doing: z = 1\n");
    EXPECT_EQ(host.kind_of("z"), 2.0);
}

TEST_F(Declarations, TopLevelAssignmentsRunWithTheirTraceLineAndAddNoGlobal) {
    Script_Host host(R"(
var x = 1
x += 2
y = 5
x *= "a"
var shown = print(x)
)");
    EXPECT_EQ(host.created, "Doing: x += 2\n"
                            "Doing: y = 5\n"
                            "y was not declared.\n"
                            "Doing: x *= \"a\"\n"
                            "Value(a) is not of type f64\n"
                            "3 \n");
    EXPECT_EQ(sorted(host.globals()), (std::vector<std::string>{"shown", "x"}));
}

TEST_F(Declarations, AFunctionIsUnboundUntilTheHostBindsIt) {
    Script_Host host(R"(
function f(number)
var r = f(print("argument"))
)");
    // The arguments of an unbound function are not evaluated.
    EXPECT_EQ(host.created, "'f' was not binded to any function.\n");
    EXPECT_EQ(host.globals(), (std::vector<std::string>{"f"}));
}

TEST_F(Declarations, OptionsSetThePrintPrefixOrRefuseTheInterpreter) {
    const char* script = "var shown = print(1, \"a\")\nvar empty = print()";
    struct Row {
        const char* options;
        const char* printed;
    };
    const Row rows[] = {
        {nullptr, "1 a \n\n"},
        {"", "1 a \n\n"},
        {"{}", "1 a \n\n"},
        // The prefix goes before the arguments, without a separator, and not on an empty line.
        {"{print_prefix: '> '}", "> 1 a \n\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options != nullptr ? row.options : "null");
        Script_Host host(script, row.options);
        EXPECT_NE(host.interpreter, 0.0);
        EXPECT_EQ(host.created, row.printed);
    }
    Script_Host refused(script, "{print_prefix: 5}");
    EXPECT_EQ(refused.interpreter, 0.0);
    EXPECT_EQ(refused.created.rfind("Error unmarshaling interpreter options: ", 0), 0u) << refused.created;
    // No declaration ran: the line is the only output.
    EXPECT_EQ(std::count(refused.created.begin(), refused.created.end(), '\n'), 1);
}

TEST_F(Declarations, AScriptWithoutDeclarationsGivesAnIdleInterpreter) {
    Script_Host host("");
    ASSERT_NE(host.interpreter, 0.0);
    EXPECT_EQ(host.globals(), std::vector<std::string>{});
    EXPECT_EQ(host.state(), (Tale_State{0, 0, 0, 0}));
}

} // namespace
