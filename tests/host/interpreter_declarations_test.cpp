// Creating an interpreter: options, the declarations in source order, and the globals a host lists.
#include "host/interpreter_host.h"

#include <algorithm>

namespace {

using Declarations = Interpreter_Host;

// Creates interpreters and compares what the declarations printed and left behind. Declarations
// run in source order while the interpreter is made, so their output is in `created` and their
// results show in the list of globals and the kind codes; a tale is started only where a later
// assignment or jump matters. Listings with several names are sorted here before they are compared
// to a written list, so the tests don't fix the order of the globals. The last test makes several
// interpreters from one parser and looks for values leaking between them.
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
    // The code goes by the value, not the keyword: `copy` is a `var` but holds an actor, so it is
    // 2 like `A`.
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
    // One message for each of the five repeats, and no "never": neither the initializer nor the
    // actor's member is evaluated once the name is taken. `x` is still 1 when `later` prints it.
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
    // `early` fails because `late` isn't there yet, and a failed initializer declares nothing. The
    // run goes on with the next declaration, so `late` and `after` still exist.
    EXPECT_EQ(host.created, "late was not declared.\n"
                            "2 \n");
    EXPECT_EQ(sorted(host.globals()), (std::vector<std::string>{"after", "late"}));
}

TEST_F(Declarations, AnActorIsAbandonedAtItsFirstFailingMember) {
    Script_Host host(R"(
actor A { first = print("first"), second = missing, third = print("third") }
var probe = print("after")
)");
    // Members are evaluated from left to right: `first` has already printed when `second` fails,
    // and `third` isn't reached. The declaration after the actor still runs.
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
    // Enum members count from 0 and a repeat takes its own place: x is 0, y is 1, then x becomes
    // 2. In the actor, the second `m` replaces 1 with 3.
    EXPECT_EQ(host.created, "2 1 3 2 \n");
}

TEST_F(Declarations, AnInitializerThatReadsAMissingFieldDeclaresNil) {
    Script_Host host(R"(
actor A { m = 1 }
var z = A.missing
tale T { z = 1 }
)");
    // Reading a field the actor lacks is no error and prints nothing, unlike an undeclared name,
    // so `z` is declared.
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
    // The trace line comes before the assignment is tried, so it appears for failing ones too. 1 +
    // 2 makes x 3, and the failed `*=` leaves it there.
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
    // `r` is missing: the failed call gave it no value to be declared with.
    EXPECT_EQ(host.globals(), (std::vector<std::string>{"f"}));
}

TEST_F(Declarations, OptionsSetThePrintPrefixOrRefuseTheInterpreter) {
    const char* script = "var shown = print(1, \"a\")\nvar empty = print()";
    struct Row {
        const char* options;
        const char* printed;
    };
    // Null, empty text and {} mean the same: no prefix. The script prints its two arguments, then
    // a bare line end from the empty `print()`.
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
    // Options that don't fit, here a number for the prefix, give handle 0 instead of an
    // interpreter with default options.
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

namespace {

// Every interpreter made from one parsed script declares the same globals and prints the same, yet
// each holds values of its own.
TEST_F(Declarations, InterpretersOnOneScriptAnswerAlikeAndKeepTheirOwnValues) {
    const std::string source = R"(
var early = late
var late = 2
var n = print("declaring")
n += 1
enum Colour { red, green }
var green = Colour.green
var n = 5
function ring(number)
actor Mira { name = "Mira", mood = "calm" }
tale harbour { Mira: "Hello." }
tale market { jump harbour }
)";
    // Lexed and parsed once, so the interpreters below share one parser. It must report no errors,
    // or the outputs compared later would come from a broken script.
    double lexer = lexer_create_export(source.c_str(), "");
    double parser = parser_create_export(lexer, "");
    ASSERT_EQ(capture_stdout([&] { (void)parser_report_errors_export(parser); }), "");
    struct Made {
        double interpreter = 0;
        std::string printed;
    };
    auto make = [&] {
        Made made;
        made.printed = capture_stdout([&] { made.interpreter = interpreter_create_export(parser, nullptr); });
        return made;
    };
    // Joins name and kind code in listing order, unsorted, so two interpreters must agree on the
    // order as well.
    auto globals = [](double interpreter) {
        std::vector<std::string> listed;
        double count = interpreter_get_number_of_global_symbols_export(interpreter);
        for (double index = 0; index < count; index += 1) {
            listed.push_back(std::string(interpreter_get_global_key_export(interpreter, index)) + ":" +
                             std::to_string(interpreter_get_global_key_type_export(interpreter, index)));
        }
        return listed;
    };
    Made first = make();
    Made second = make();
    EXPECT_EQ(first.printed, "late was not declared.\ndeclaring \nDoing: n += 1\nn was already declared.\n");
    EXPECT_EQ(second.printed, first.printed);
    EXPECT_EQ(globals(second.interpreter), globals(first.interpreter));
    EXPECT_EQ(globals(first.interpreter).size(), 8u); // `early` failed; the second `n` is refused
    for (double interpreter : {first.interpreter, second.interpreter}) {
        // `print` gives `n` the value 1 and `n += 1` makes it 2; `green` is the second member of
        // its enum, counted from 0.
        EXPECT_EQ(interpreter_get_global_number_export(interpreter, "n"), 2.0);
        EXPECT_EQ(interpreter_get_global_number_export(interpreter, "green"), 1.0);
    }

    // Values, bindings and actors are each interpreter's own.
    EXPECT_STREQ(interpreter_set_global_number_export(first.interpreter, "n", 40), "");
    // Accepted although `harbour` is a tale, since a function binding replaces whatever the global
    // held.
    EXPECT_STREQ(interpreter_bind_function_export(first.interpreter, "harbour", 3), "");
    EXPECT_STREQ(interpreter_bind_actor_export(first.interpreter, "Mira", 7), "");
    EXPECT_EQ(interpreter_get_global_number_export(second.interpreter, "n"), 2.0);
    // The first's `harbour` is a function now: its jump fails there and nowhere else.
    EXPECT_EQ(capture_stdout([&] { (void)interpreter_start_tale_export(first.interpreter, "market"); }),
              "Value(3) is not of type Vorlane_Tale\n");
    std::string played = capture_stdout(
        [&] { EXPECT_STREQ(interpreter_start_tale_export(second.interpreter, "market"), ""); });
    EXPECT_EQ(played, "");
    EXPECT_STREQ(interpreter_get_dialogue_line_export(second.interpreter), "Hello.");
    // Line ids and the string table are the script's, whichever interpreter asks first.
    EXPECT_STREQ(interpreter_get_dialogue_line_id_export(second.interpreter), "harbour.c529d4b0");
    EXPECT_STREQ(interpreter_get_string_table_export(first.interpreter),
                 interpreter_get_string_table_export(second.interpreter));
    EXPECT_NE(std::string(interpreter_save_state_export(first.interpreter)).find("\"Mira\":{\"id\":7,"),
              std::string::npos);
    // Mira was not bound in the second interpreter, and her id is saved as 0.
    EXPECT_NE(std::string(interpreter_save_state_export(second.interpreter)).find("\"Mira\":{\"id\":0,"),
              std::string::npos);

    // A third made after all that starts from the script's values again.
    Made third = make();
    EXPECT_EQ(third.printed, first.printed);
    EXPECT_EQ(interpreter_get_global_number_export(third.interpreter, "n"), 2.0);
    EXPECT_STREQ(interpreter_start_tale_export(third.interpreter, "harbour"), "");

    // A state that carries the first's binding of `harbour` gives it to the one that loads it alone.
    std::string saved = interpreter_save_state_export(first.interpreter);
    Made fourth = make();
    // The load carries both the value 40 and the function standing in `harbour`, so the jump from
    // `market` fails here just as in the first.
    EXPECT_STREQ(interpreter_load_state_export(fourth.interpreter, saved.c_str()), "");
    EXPECT_EQ(interpreter_get_global_number_export(fourth.interpreter, "n"), 40.0);
    EXPECT_EQ(capture_stdout([&] { (void)interpreter_start_tale_export(fourth.interpreter, "market"); }),
              "Value(3) is not of type Vorlane_Tale\n");
    // The third is stopped inside `harbour` when this state is loaded. In the second, `harbour` is
    // still a tale, so the jump works afterwards and the line is shown.
    EXPECT_STREQ(
        interpreter_load_state_export(third.interpreter, interpreter_save_state_export(second.interpreter)),
        "");
    EXPECT_EQ(capture_stdout([&] { (void)interpreter_start_tale_export(third.interpreter, "market"); }), "");
    EXPECT_STREQ(interpreter_get_dialogue_line_export(third.interpreter), "Hello.");
}

} // namespace
