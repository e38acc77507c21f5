// Expressions, calls and assignments, as a script author sees them in the printed lines.
#include "host/interpreter_host.h"

#include <span>

namespace {

using Evaluation = Interpreter_Host;

constexpr const char* prelude = R"(
actor A { m = 1, n = "t" }
actor B { friend = A }
enum E { a, b, c }
function f(number)
tale T { }
var s = "hi"
var x = 7
)";

struct Expression_Row {
    const char* expression;
    const char* printed; // by `var r = print(<expression>)`, or the failure's lines
    bool ok;             // whether `r` was declared
};

// Each row runs in a script of its own: `print(<expression>)` shows the value, or the failure prints
// its line and `print` never runs.
void check_rows(std::span<const Expression_Row> rows) {
    for (const Expression_Row& row : rows) {
        SCOPED_TRACE(row.expression);
        Script_Host host(std::string(prelude) + "var r = print(" + row.expression + ")\n");
        EXPECT_EQ(host.created, row.printed);
        EXPECT_EQ(host.kind_of("r"), row.ok ? 0.0 : -1.0);
    }
}

TEST_F(Evaluation, ArithmeticComparisonAndTruth) {
    const Expression_Row rows[] = {
        {"1 + 2 * 3", "7 \n", true},
        {"(1 + 2) * 3", "9 \n", true},
        {"7 - 10", "-3 \n", true},
        {"-x", "-7 \n", true},
        {"+x", "7 \n", true},
        {"1 / 4", "0.25 \n", true},
        {"1000000", "1e+06 \n", true},
        // Dividing by zero is not an error.
        {"1 / 0", "+Inf \n", true},
        {"-1 / 0", "-Inf \n", true},
        {"0 / 0", "NaN \n", true},
        // The truth of a number is its value truncated toward zero.
        {"!0.5", "1 \n", true},
        {"!2", "0 \n", true},
        {"!-0.2", "1 \n", true},
        {"!-1", "0 \n", true},
        {"!(0 / 0)", "0 \n", true},
        {"!(1 / 0)", "0 \n", true},
        {"2 < 3", "1 \n", true},
        {"3 > 3", "0 \n", true},
        {"3 >= 3", "1 \n", true},
        {"4 <= 3", "0 \n", true},
        {"2 == 2", "1 \n", true},
        {"2 != 2", "0 \n", true},
        // NaN: every ordering and == give 0, != gives 1.
        {"(0 / 0) < 1", "0 \n", true},
        {"(0 / 0) >= 1", "0 \n", true},
        {"(0 / 0) == (0 / 0)", "0 \n", true},
        {"(0 / 0) != (0 / 0)", "1 \n", true},
        {"s == \"hi\"", "1 \n", true},
        {"s != \"hi\"", "0 \n", true},
        {"\"a\" != \"b\"", "1 \n", true},
        {"true + true", "2 \n", true},
    };
    check_rows(rows);
}

TEST_F(Evaluation, OperandsOfTheWrongKindNameTheValueAndTheExpectedType) {
    const Expression_Row rows[] = {
        {"s + 1", "Value(hi) is not of type f64\n", false},
        {"1 + s", "Value(hi) is not of type f64\n", false},
        // The left operand is reported when both are wrong, and + never joins texts.
        {"\"a\" + \"b\"", "Value(a) is not of type f64\n", false},
        {"-s", "Value(hi) is not of type f64\n", false},
        {"1 == s", "Value(hi) is not of type f64\n", false},
        {"s == 1", "Value(1) is not of type cstring\n", false},
        {"s < 1", "Value(hi) is not of type f64\n", false},
        // Enumerations, actors, tales and functions render by kind and name, a function by its id.
        {"A + 1", "Value(actor A) is not of type f64\n", false},
        {"E * 2", "Value(enum E) is not of type f64\n", false},
        {"!T", "Value(tale T) is not of type f64\n", false},
        {"f - 1", "Value(-1) is not of type f64\n", false},
        {"A.missing + 1", "Value(nil) is not of type f64\n", false},
        // Both operands are evaluated before == looks at them.
        {"A == print(\"right\")", "right \nCan't compare: equality\n", false},
        {"E != E", "Can't compare: inequality\n", false},
        {"A.missing == 1", "Can't compare: equality\n", false},
        {"nothing * 2", "nothing was not declared.\n", false},
        {"1 + nothing", "nothing was not declared.\n", false},
        // Member access on anything but an actor or an enumeration fails without a line.
        {"x.m", "", false},
        {"s.m", "", false},
    };
    check_rows(rows);
}

TEST_F(Evaluation, MemberAccessReadsActorFieldsAndEnumerationPositions) {
    const Expression_Row rows[] = {
        {"A.m, A.n", "1 t \n", true},
        {"E.a, E.b, E.c", "0 1 2 \n", true},
        // A missing member of an enumeration is 0; one named by no identifier finds nothing.
        {"E.zz", "0 \n", true},
        {"E.(a)", "0 \n", true},
        {"B.friend.m", "1 \n", true},
    };
    check_rows(rows);
}

TEST_F(Evaluation, BuiltInsAndTheirArguments) {
    const Expression_Row rows[] = {
        {"seconds(1)", "1e+06 \n", true},
        {"minutes(1)", "6e+07 \n", true},
        {"hours(1)", "3.6e+09 \n", true},
        {"seconds(0.5), minutes(-2)", "500000 -1.2e+08 \n", true},
        // Only the first argument counts; a String and a missing argument give 0.
        {"seconds(2, \"x\")", "2e+06 \n", true},
        {"seconds(\"x\"), minutes(\"x\"), hours(\"x\")", "0 0 0 \n", true},
        {"seconds(), minutes(), hours()", "0 0 0 \n", true},
        // print gives the number of its arguments.
        {"print(1, \"a\")", "1 a \n2 \n", true},
        {"print()", "\n0 \n", true},
        // Anything but a Number or a String cannot be passed; the line has no line end.
        {"A", "Cannot pass actor A as an argument to a function call.", false},
        {"1, E", "Cannot pass enum E as an argument to a function call.", false},
        {"T", "Cannot pass tale T as an argument to a function call.", false},
        {"f", "Cannot pass -1 as an argument to a function call.", false},
        {"A.missing", "Cannot pass nil as an argument to a function call.", false},
        {"print(\"first\"), A, print(\"never\")",
         "first \nCannot pass actor A as an argument to a function call.", false},
        {"g()", "'g' was not defined.\n", false},
        {"x()", "'x' is not a function.\n", false},
        {"A()", "'A' is not a function.\n", false},
        {"f(1)", "'f' was not binded to any function.\n", false},
    };
    check_rows(rows);
}

TEST_F(Evaluation, ABuiltInNameWinsOverAGlobalOfTheSameName) {
    Script_Host host("function print(number)\nvar r = print(5)\ntale T { print(6) }");
    EXPECT_EQ(host.created, "5 \n");
    EXPECT_EQ(host.bind_function("print", 3), "");
    EXPECT_EQ(host.start("T").printed, "6 \n");
}

TEST_F(Evaluation, ABoundFunctionIsQueuedAndGivesZero) {
    Script_Host host(R"(
function f(number)
var r = 0
tale T {
    r = f(1) + 5
    print(r)
    print(f(A))
    print("after")
}
actor A { }
)");
    EXPECT_EQ(host.bind_function("f", 2), "");
    EXPECT_EQ(host.start("T").printed, "Doing: r = f(1) + 5\n"
                                       "5 \n"
                                       "Cannot pass actor A as an argument to a function call."
                                       "after \n");
    EXPECT_EQ(host.state(), (Tale_State{1, 0, 0, 0}));
}

TEST_F(Evaluation, TheTraceLineShowsTheAssignmentAsTheTreePrinterDoes) {
    Script_Host host(R"(
var x = 1
var a = 2
actor A { m = 1 }
tale T {
    x += -(a + 1) * 2
    A.m = "s"
    x -= a.b
    x /= E.c
    x = f(1, "t", a >= 2)
}
)");
    // The start stops at the first failed statement; the advance goes on through the others.
    EXPECT_EQ(host.start("T").printed, "Doing: x += -(a + 1) * 2\n"
                                       "Doing: A.m = \"s\"\n"
                                       "Doing: x -= a.b\n");
    EXPECT_EQ(host.advance(), "Doing: x /= E.c\n"
                              "E was not declared.\n"
                              "Doing: x = f(1, \"t\", a >= 2)\n"
                              "'f' was not defined.\n");
}

// The trace line of a top-level assignment is the tree printer's line for it, byte for byte.
TEST_F(Evaluation, TheTraceLineMatchesTheTreePrintout) {
    const char* assignments[] = {
        "x = 1000000",
        "x = 0.00001",
        "x += \"text\"",
        "x -= \"\"",
        "x *= !-+y",
        "x /= (a < b) > (c <= d) >= e",
        "A.m.n = f(1, g(), \"s\") != h == i",
        "x = -(y - z) * w / v + u",
    };
    for (const char* assignment : assignments) {
        SCOPED_TRACE(assignment);
        std::string source = std::string(assignment) + "\n";
        double lexer = lexer_create_export(source.c_str(), "");
        double parser = parser_create_export(lexer, "");
        std::string tree = capture_stdout([&] { parser_print_export(parser); });
        std::string created = capture_stdout([&] { (void)interpreter_create_export(parser, ""); });
        const std::string banner = "\n========== PRINTING AST ==========\n";
        ASSERT_EQ(tree.rfind(banner, 0), 0u);
        std::string printed_line = tree.substr(banner.size());
        ASSERT_NE(printed_line, "");
        EXPECT_EQ(created.substr(0, created.find('\n') + 1), "Doing: " + printed_line);
    }
}

TEST_F(Evaluation, AssignmentsWriteThroughGlobalsFieldsAndUnaryOperators) {
    Script_Host host(R"(
var x = 1
var s = "text"
actor A { m = 1, n = "t" }
actor B { friend = A }
var alias = A
tale T {
    -x = 5
    print(x)
    x += 4
    x *= 3
    x -= 1
    x /= 2
    print(x)
    s = 2
    x = "now text"
    print(x, s)
    B.friend.m = 9
    alias.n += 0
    print(A.m, alias.m)
}
)");
    EXPECT_EQ(host.kind_of("x"), 0.0);
    // A negated variable on the left writes into the variable: the unary result keeps its place.
    EXPECT_EQ(host.start("T").printed, "Doing: -x = 5\n"
                                       "5 \n"
                                       "Doing: x += 4\n"
                                       "Doing: x *= 3\n"
                                       "Doing: x -= 1\n"
                                       "Doing: x /= 2\n"
                                       "13 \n"
                                       "Doing: s = 2\n"
                                       "Doing: x = \"now text\"\n"
                                       "now text 2 \n"
                                       "Doing: B.friend.m = 9\n"
                                       "Doing: alias.n += 0\n"
                                       "Value(t) is not of type f64\n");
    // The failed statement stalls the start; the next advance goes on after it.
    EXPECT_EQ(host.advance(), "9 9 \n");
    EXPECT_EQ(host.kind_of("x"), 1.0);
    EXPECT_EQ(host.kind_of("s"), 0.0);
}

// A left side without a storage place is refused after its trace line, as are assignments over a
// value that is neither a Number nor a String; nothing changes and the tale goes on after them.
TEST_F(Evaluation, AssignmentsWithoutAStoragePlaceOrToOtherKindsAreRefused) {
    Script_Host host(R"(
var x = 1
actor A { m = 1 }
enum E { a }
var alias = A
tale T {
    (x) = 2
    5 = 3
    x + 1 = 2
    E.a = 4
    print() = 6
    A = 1
    alias = 1
    A.missing = 1
    x = print("right") + nothing
    print(x, A.m, E.a)
}
)");
    EXPECT_EQ(host.start("T").printed, "Doing: (x) = 2\n");
    EXPECT_EQ(host.state(), (Tale_State{0, 0, 1, 0}));
    EXPECT_EQ(host.advance(), "Doing: 5 = 3\n"
                              "Doing: x + 1 = 2\n"
                              "Doing: E.a = 4\n"
                              "Doing: print() = 6\n"
                              "\n"
                              "Doing: A = 1\n"
                              "Doing: alias = 1\n"
                              "Doing: A.missing = 1\n"
                              "Doing: x = print(\"right\") + nothing\n"
                              "right \n"
                              "nothing was not declared.\n"
                              "1 1 0 \n");
    EXPECT_EQ(host.kind_of("A"), 2.0);
    EXPECT_EQ(host.kind_of("alias"), 2.0);
    EXPECT_EQ(host.state(), (Tale_State{1, 0, 0, 0}));
}

} // namespace
