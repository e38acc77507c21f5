// What a tale leaves for the host inside the interpreter record, and the memory it keeps while it runs.
#include "interpreter/interpreter.h"
#include "main/context.h"
#include "main/handle.h"
#include "vorlane.h"

#include "support/capture.h"
#include "support/counting_resource.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An interpreter built through the exports, read from the inside.
struct Script {
    // The lexer gets this text by pointer, so the record keeps it alive after make_script returns.
    std::string source;
    // Borrowed: nothing in a test deletes it, and the fixture's TearDown ends it through
    // vorlane_free.
    Interpreter* interpreter = nullptr;
    // What creating the interpreter printed, kept apart from the output of a started tale so a
    // test can check either or join the two.
    std::string created;
};

// Runs the text through lexer, parser and interpreter in that order, since each create call takes
// the handle the one before it returned. Printing is captured at both noisy steps, so a test's own
// captures start out empty.
Script make_script(std::string source) {
    Script script{std::move(source), nullptr, {}};
    double lexer = lexer_create_export(script.source.c_str(), "");
    double parser = parser_create_export(lexer, "");
    // Errors are found by what the report prints, so an empty capture means the script parsed.
    // This is an EXPECT: a broken script is named here and the test still goes on to create the
    // interpreter.
    EXPECT_EQ(capture_stdout([&] { (void)parser_report_errors_export(parser); }), "") << "the script parses";
    double handle = 0;
    script.created = capture_stdout([&] { handle = interpreter_create_export(parser, ""); });
    script.interpreter = handle_to<Interpreter>(handle);
    return script;
}

// Returns what the tale printed until it stopped or ended. The text the export itself returns is
// dropped, so a refusal it gives does not show up here.
std::string start(Script& script, const char* tale) {
    return capture_stdout(
        [&] { (void)interpreter_start_tale_export(handle_from(script.interpreter), tale); });
}

// The library is initialised once for the suite, while vorlane_free runs after every test. A
// Script's interpreter pointer must therefore not be kept from one test to the next.
class Interpreter_Record : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};

// A value of another type comes back as -12345, which no test expects, so a wrong type fails the
// comparison instead of dereferencing null. An index past the end throws from at().
[[nodiscard]] double number_at(const Vorlane_Arguments& arguments, std::size_t index) {
    const double* number = std::get_if<double>(&arguments.at(index));
    return number != nullptr ? *number : -12345;
}

[[nodiscard]] std::string text_at(const Vorlane_Arguments& arguments, std::size_t index) {
    const char* const* text = std::get_if<const char*>(&arguments.at(index));
    return text != nullptr ? *text : "<not a text>";
}

// Reads the callee as a host id; a record that holds the other kind of callee gives the marker
// -12345.
[[nodiscard]] std::int64_t id_of(const Function_Call& call) {
    const std::int64_t* id = std::get_if<std::int64_t>(&call.function);
    return id != nullptr ? *id : -12345;
}

// The queue order is the left-to-right order of evaluation: f(1, "a"), then g(), then the f of the
// second statement. A host call yields 0 inside the expression, so r becomes 0 + 0 * 2 = 0 and r +
// 1 passes 1 to the last call.
TEST_F(Interpreter_Record, HostCallsAreQueuedInEvaluationOrderWithTheirArguments) {
    Script script = make_script(R"(
function f(number, string)
function g()
var r = 0
tale T {
    r = f(1, "a") + g() * 2
    f(r + 1, "b")
}
)");
    // The fraction is cut off, not rounded: binding 2.9 queues calls with id 2, as checked below.
    ASSERT_EQ(interpreter_bind_function_export(handle_from(script.interpreter), "f", 2.9), std::string());
    ASSERT_EQ(interpreter_bind_function_export(handle_from(script.interpreter), "g", 8), std::string());
    // The assignment leaves a trace line, while the bare call f(r + 1, "b") prints nothing.
    EXPECT_EQ(start(script, "T"), "Doing: r = f(1, \"a\") + g() * 2\n");
    const auto& calls = script.interpreter->function_calls;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(id_of(calls[0]), 2);
    EXPECT_EQ(calls[0].actor, nullptr);
    ASSERT_EQ(calls[0].arguments.size(), 2u);
    EXPECT_EQ(number_at(calls[0].arguments, 0), 1);
    EXPECT_EQ(text_at(calls[0].arguments, 1), "a");
    EXPECT_EQ(id_of(calls[1]), 8);
    // A call without arguments keeps no storage for them.
    EXPECT_TRUE(calls[1].arguments.empty());
    EXPECT_EQ(calls[1].arguments.capacity(), 0u);
    EXPECT_EQ(id_of(calls[2]), 2);
    EXPECT_EQ(number_at(calls[2].arguments, 0), 1);
    EXPECT_EQ(text_at(calls[2].arguments, 1), "b");
    // Each queued record owns a sequence sized for its arguments.
    EXPECT_EQ(calls[2].arguments.capacity(), 2u);
    // Nothing is left on the working stack the arguments were gathered on.
    EXPECT_TRUE(script.interpreter->argument_stack.empty());
}

// The four statements fail one after another without ending the tale. What had been evaluated
// before a failure stays queued, but the call whose argument failed is not queued itself.
TEST_F(Interpreter_Record, AFailedExpressionKeepsWhatItQueuedBeforeTheFailureAndQueuesNothingAfter) {
    Script script = make_script(R"(
function f(number)
actor A { }
tale T {
    print(f(1) + "text")
    f(A)
    f(1, nothing)
    f(f(2), A)
}
)");
    ASSERT_EQ(interpreter_bind_function_export(handle_from(script.interpreter), "f", 1), std::string());
    // The messages come in statement order. The one about passing an actor ends without a newline,
    // so the next message continues on the same line.
    EXPECT_EQ(start(script, "T"), "Value(text) is not of type f64\n"
                                  "Cannot pass actor A as an argument to a function call."
                                  "nothing was not declared.\n"
                                  "Cannot pass actor A as an argument to a function call.");
    const auto& calls = script.interpreter->function_calls;
    // f(1) and the nested f(2): an argument's own call is queued before its failing neighbour.
    ASSERT_EQ(calls.size(), 2u);
    // This is the f(1) inside print. The later f(1, nothing) has the same first argument but never
    // reaches the queue, because its second argument fails.
    EXPECT_EQ(number_at(calls[0].arguments, 0), 1);
    EXPECT_EQ(number_at(calls[1].arguments, 0), 2);
    // In f(1, nothing) the 1 has already been gathered when the second argument fails, so a
    // failing call must take its gathered values off again.
    EXPECT_TRUE(script.interpreter->argument_stack.empty());
}

// The alias and the field hold a pointer to the same actor record, so binding through one name is
// seen through the others. Unlike a function id, an actor id keeps its fraction: 4.5 stays 4.5.
TEST_F(Interpreter_Record, BindingAnActorSetsItsIdUnchangedForEveryReference) {
    Script script = make_script("actor A { m = 1 }\nvar alias = A\nactor B { friend = A }");
    ASSERT_EQ(interpreter_bind_actor_export(handle_from(script.interpreter), "alias", 4.5), std::string());
    Vorlane_Value* actor = interpreter_find_global(*script.interpreter, "A");
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(std::holds_alternative<Vorlane_Actor*>(*actor));
    EXPECT_EQ((*std::get_if<Vorlane_Actor*>(actor))->id, 4.5);
    Vorlane_Actor* b = *std::get_if<Vorlane_Actor*>(interpreter_find_global(*script.interpreter, "B"));
    EXPECT_EQ(*std::get_if<Vorlane_Actor*>(&b->field_map.at("friend")), *std::get_if<Vorlane_Actor*>(actor));
}

// Enumeration fields are numbered from 0 in the order they are written. Nothing is bound here, so
// the ids show their starting values: 0 for an actor and -1 for a function.
TEST_F(Interpreter_Record, TheEnumerationAndActorTablesFollowTheDeclaration) {
    Script script = make_script("enum E { a, b, c }\nactor A { m = 1, n = \"t\", m = 3 }\nfunction f()");
    const auto* enumeration = std::get_if<Vorlane_Enum>(interpreter_find_global(*script.interpreter, "E"));
    ASSERT_NE(enumeration, nullptr);
    EXPECT_EQ(enumeration->field_map->size(), 3u);
    EXPECT_EQ(enumeration->field_map->at("a"), 0);
    EXPECT_EQ(enumeration->field_map->at("b"), 1);
    EXPECT_EQ(enumeration->field_map->at("c"), 2);
    Vorlane_Actor* actor = *std::get_if<Vorlane_Actor*>(interpreter_find_global(*script.interpreter, "A"));
    EXPECT_EQ(actor->id, 0);
    // Three fields are written but two names are distinct. The field map holds one entry per name,
    // while the key map below has one per written position.
    EXPECT_EQ(actor->field_map.size(), 2u);
    // A repeated field keeps its later value and is named at both positions.
    EXPECT_EQ(*std::get_if<double>(&actor->field_map.at("m")), 3);
    EXPECT_STREQ(actor->key_map.at(0), "m");
    EXPECT_STREQ(actor->key_map.at(1), "n");
    EXPECT_STREQ(actor->key_map.at(2), "m");
    const auto* function = std::get_if<Vorlane_Function>(interpreter_find_global(*script.interpreter, "f"));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(*std::get_if<std::int64_t>(function), -1);
}

[[nodiscard]] std::string repeated(const std::string& piece, std::int64_t times) {
    std::string text;
    for (std::int64_t time = 0; time < times; time += 1)
        text += piece;
    return text;
}

// The evaluator recurses over expressions, the engine does not recurse over blocks: the deepest trees
// the parser makes run on the smallest stack a host may call from.
TEST_F(Interpreter_Record, TheDeepestTreesRunOnAHostStack) {
    // The sources are built from the parser's own limit, so they follow it when it changes. Take
    // care with b: it has limit - 1 minus signs, and the expected -1 holds only while that count
    // is odd, that is, while the limit is even.
    constexpr std::int64_t limit = parser_maximum_depth;
    std::string source = "var a = " + repeated("(", limit - 1) + "1" + repeated(")", limit - 1) + "\n";
    source += "var b = " + repeated("-", limit - 1) + "1\n";
    // Two levels fewer of seconds( than the limit leave room for print and its argument.
    source += "var c = " + repeated("seconds(", limit - 2) + "print(2)" + repeated(")", limit - 2) + "\n";
    // The tale's own block is one level, so limit - 1 nested ifs fill the rest. That is why there
    // is one closing brace more than there are ifs: a limit of 3 would give two ifs and three
    // braces.
    source += "tale t {" + repeated(" if a {", limit - 1) + " join" + repeated(" }", limit) + "\n";
    std::string printed;
    std::int64_t locking = -1;
    std::size_t scopes = 0;
    // Lexing and parsing run on the small stack too, not just the tale. Results are copied into
    // the outer variables because the script is gone when the lambda returns.
    run_on_small_stack([&] {
        Script script = make_script(source);
        printed = script.created + start(script, "t");
        locking = static_cast<std::int64_t>(script.interpreter->locking_statement);
        scopes = script.interpreter->scopes.size();
        EXPECT_EQ(*std::get_if<double>(interpreter_find_global(*script.interpreter, "a")), 1);
        EXPECT_EQ(*std::get_if<double>(interpreter_find_global(*script.interpreter, "b")), -1);
        EXPECT_TRUE(std::holds_alternative<double>(*interpreter_find_global(*script.interpreter, "c")));
        // The tale stands on the innermost join. One advance has to leave all the nested blocks,
        // and it adds nothing to the printed text.
        printed += capture_stdout([&] { (void)interpreter_advance_export(handle_from(script.interpreter)); });
        EXPECT_TRUE(script.interpreter->scopes.empty());
    });
    EXPECT_EQ(printed, "2 \n");
    // A tale waiting on join has the value 2 here; in the looping test below, wait gives 3.
    EXPECT_EQ(locking, 2);
    EXPECT_EQ(scopes, static_cast<std::size_t>(limit));
}

// A tale that loops for as long as the host lets it, with trace lines, messages, queued calls,
// blocks and a jump on every round, keeps its memory flat: printed texts live in a reused buffer,
// and clearing the queue gives the argument storage back.
TEST_F(Interpreter_Record, MemoryStaysFlatHoweverLongATaleRuns) {
    Counted_Context counted;
    Script script = make_script(R"(
function f(number, string)
var n = 0
tale Loop {
    n += 1
    f(n, "argument text that is longer than a short-string buffer")
    if n > 0 {
        print("round", n)
        if 1 then nothing()
        n = n + undeclared
    }
    wait seconds(1)
    jump Loop
}
)");
    ASSERT_EQ(interpreter_bind_function_export(handle_from(script.interpreter), "f", 1), std::string());
    double handle = handle_from(script.interpreter);
    // The queue is cleared before the advance, not after it, so the call queued by the last round
    // is still there to be counted at the end.
    auto run_rounds = [&](int rounds) {
        discard_stdout([&] {
            for (int round = 0; round < rounds; round += 1) {
                interpreter_function_calls_clear(*script.interpreter);
                (void)interpreter_advance_export(handle);
                (void)interpreter_get_number_of_global_symbols_export(handle);
            }
        });
    };
    discard_stdout([&] { (void)interpreter_start_tale_export(handle, "Loop"); });
    // These rounds let buffers and pools grow to their working size before the counters are read.
    run_rounds(100);
    std::int64_t heap_before = counted.heap.outstanding;
    std::int64_t arena_before = counted.arena_upstream.allocations;
    run_rounds(20000);
    // The two counters differ on purpose. Argument storage may be taken and given back on the
    // heap, so the bytes outstanding must match; the arena's upstream must not be asked even once
    // more.
    EXPECT_EQ(counted.heap.outstanding, heap_before);
    EXPECT_EQ(counted.arena_upstream.allocations, arena_before);
    EXPECT_EQ(script.interpreter->function_calls.size(), 1u);
    EXPECT_EQ(static_cast<std::int64_t>(script.interpreter->locking_statement), 3);
    // The if block has been left and the jumps have piled up no scopes, so just the tale's own
    // scope remains.
    EXPECT_EQ(script.interpreter->scopes.size(), 1u);
}

// Statements that queue nothing take nothing from the heap, however often they run.
TEST_F(Interpreter_Record, StatementsThatQueueNothingAllocateNothing) {
    Counted_Context counted;
    Script script = make_script(R"(
actor A { m = 1 }
var n = 0
tale Loop {
    n += 1
    A.m = n * 2
    if A.m > n then print("round", n, seconds(n))
    if missing then join
    n = "text" + 1
    join
    jump Loop
}
)");
    double handle = handle_from(script.interpreter);
    discard_stdout([&] {
        (void)interpreter_start_tale_export(handle, "Loop");
        for (int round = 0; round < 100; round += 1)
            (void)interpreter_advance_export(handle);
    });
    // Counts allocations rather than bytes outstanding, so even a block taken and given back at
    // once would fail the test.
    std::int64_t allocations_before = counted.heap.allocations;
    discard_stdout([&] {
        for (int round = 0; round < 20000; round += 1)
            (void)interpreter_advance_export(handle);
    });
    EXPECT_EQ(counted.heap.allocations, allocations_before);
    EXPECT_EQ(static_cast<std::int64_t>(script.interpreter->locking_statement), 2);
}

} // namespace

// A further interpreter on a parsed script takes the same from the heap, and nothing from the arena,
// however many tales, lines and enumerations the script holds: they are the parser's, read by all.
TEST_F(Interpreter_Record, AFurtherInterpreterCopiesNoDeclarationOfTheScript) {
    // Differences between two readings of the counters, that is, the cost of the second
    // interpreter alone.
    struct Taken {
        std::int64_t allocations = 0;
        std::int64_t bytes = 0;
        std::int64_t arena_allocations = 0;
    };
    // Builds a script with the given number of tales and as many enumerations, and measures what a
    // second interpreter on the same parser takes.
    auto second_interpreter = [](int tales) {
        std::string source = "var coins = 3\nfunction ring(number)\nactor Mira { name = \"Mira\" }\n";
        for (int tale = 0; tale < tales; tale += 1) {
            std::string name = std::to_string(tale);
            source += "enum E" + name + " { a, b, c }\ntale t" + name + " {\n    Mira: \"Line " + name +
                      ".\" { -> \"Go.\" jump t" + name + " }\n    coins += 1\n}\n";
        }
        Counted_Context counted;
        double parser = parser_create_export(lexer_create_export(source.c_str(), ""), "");
        double first = interpreter_create_export(parser, "");
        EXPECT_NE(first, 0.0);
        // Read after the first interpreter exists, so the cost of parsing and of that interpreter
        // is left out.
        Taken before{counted.heap.allocations, counted.heap.outstanding, counted.arena_upstream.allocations};
        double second = interpreter_create_export(parser, "");
        EXPECT_NE(second, 0.0);
        EXPECT_STREQ(interpreter_start_tale_export(second, "t0"), "");
        // Read before the save below, so the saved text and the loading do not count; starting t0
        // does.
        Taken taken{counted.heap.allocations - before.allocations, counted.heap.outstanding - before.bytes,
                    counted.arena_upstream.allocations - before.arena_allocations};
        // A save loaded back puts the same tales and enumerations back: nothing of them is copied.
        std::string saved = interpreter_save_state_export(second);
        EXPECT_STREQ(interpreter_load_state_export(second, saved.c_str()), "");
        EXPECT_TRUE(handle_to<Interpreter>(second)->rebound_globals.empty());
        return taken;
    };
    // With 500 times the tales the cost must be exactly equal, so one allocation per declaration
    // would already show.
    Taken small = second_interpreter(4);
    Taken large = second_interpreter(2000);
    EXPECT_EQ(large.allocations, small.allocations);
    EXPECT_EQ(large.bytes, small.bytes);
    EXPECT_EQ(large.arena_allocations, 0);
    EXPECT_LT(small.bytes, 16 * 1024);
}
