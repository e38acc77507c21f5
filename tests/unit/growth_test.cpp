// Memory stays bounded by what is live, however often the host calls: texts the host sets are let go
// once nothing holds them, a refusal repeated returns the one text it gave, and a create, play and
// vorlane_free cycle gives back all it took. Driven through the exports; the counters only watch.
#include "interpreter/builtins.h"
#include "lexer/lexer.h"
#include "vorlane.h"

#include "support/capture.h"
#include "support/counting_resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Growth : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};

double load(const char* source, const char* lexer_options = "", const char* interpreter_options = "") {
    double interpreter = 0;
    discard_stdout([&] {
        double lexer = lexer_create_export(source, lexer_options);
        double parser = parser_create_export(lexer, "");
        interpreter = interpreter_create_export(parser, interpreter_options);
    });
    return interpreter;
}

// Longer than any short-string buffer, so every text takes memory of its own.
std::string host_text(int number) {
    return "a text the host sets, longer than a short string, #" + std::to_string(number);
}

const char held_script[] = R"(
actor Mira { note = "" }
function f(string)
var name = "start"
var copy = ""
tale keep {
    copy = name
    Mira.note = name
    f(name)
    join
}
)";

TEST_F(Growth, DistinctTextsSetOnAGlobalKeepTheHeapFlat) {
    Counted_Context counted;
    double vm = load(held_script);
    auto set_many = [&](int from, int to) {
        for (int number = from; number < to; number += 1) {
            std::string text = host_text(number);
            ASSERT_STREQ(interpreter_set_global_string_export(vm, "name", text.c_str()), "");
        }
    };
    set_many(0, 5000);
    std::int64_t before = counted.heap.outstanding;
    set_many(5000, 200000);
    EXPECT_LT(counted.heap.outstanding - before, 64 * 1024) << "200,000 texts of 60 bytes each were set";
    EXPECT_STREQ(interpreter_get_global_string_export(vm, "name"), host_text(199999).c_str());
}

// A text stays while anything holds it (another global, an actor field, a queued call's argument),
// and a text the host read from a global stays valid through the call that replaces it.
TEST_F(Growth, ATextStaysWhileTheInterpreterHoldsIt) {
    Counted_Context counted;
    double vm = load(held_script);
    ASSERT_STREQ(interpreter_bind_function_export(vm, "f", 1), "");
    std::string kept = host_text(-1);
    ASSERT_STREQ(interpreter_set_global_string_export(vm, "name", kept.c_str()), "");
    discard_stdout([&] { (void)interpreter_start_tale_export(vm, "keep"); });
    ASSERT_EQ(interpreter_get_locking_statement_export(vm), 2.0);
    for (int number = 0; number < 20000; number += 1) {
        const char* read = interpreter_get_global_string_export(vm, "name");
        std::string expected = read;
        std::string text = host_text(number);
        ASSERT_STREQ(interpreter_set_global_string_export(vm, "name", text.c_str()), "");
        ASSERT_EQ(std::string(read), expected) << "the text read before the call is still there";
    }
    EXPECT_EQ(interpreter_get_global_string_export(vm, "copy"), kept);
    EXPECT_EQ(interpreter_get_function_call_argument_string_export(vm, 0, 0), kept);
    discard_stdout([&] { (void)interpreter_advance_export(vm); });
    EXPECT_EQ(interpreter_save_state_export(vm), std::string(interpreter_save_state_export(vm)));
    EXPECT_NE(std::string(interpreter_save_state_export(vm)).find(kept), std::string::npos)
        << "the actor field still holds the text";
}

// Each refusal a host may repeat every frame gives the same text each time and takes nothing more.
TEST_F(Growth, ARepeatedRefusalIsOneTextAndTakesNoMemory) {
    Counted_Context counted;
    double vm = load(held_script);
    using Refusal = const char* (*)(double);
    const Refusal refusals[] = {
        [](double h) { return interpreter_start_tale_export(h, "missing"); },
        [](double h) { return interpreter_start_tale_export(h, "copy"); },
        [](double h) { return interpreter_set_global_number_export(h, "missing", 1); },
        [](double h) { return interpreter_set_global_string_export(h, "Mira", "text"); },
        [](double h) { return interpreter_bind_actor_export(h, "keep", 1); },
        [](double h) { return interpreter_bind_actor_export(h, "missing", 1); },
        [](double h) { return interpreter_bind_function_export(h, "missing", 1); },
        [](double h) { return interpreter_load_state_export(h, "not a state"); },
    };
    for (Refusal refusal : refusals) {
        const char* first = nullptr;
        discard_stdout([&] { first = refusal(vm); });
        ASSERT_NE(std::string(first), "");
        std::string text = first;
        std::int64_t heap_before = counted.heap.outstanding;
        std::int64_t arena_before = counted.arena_upstream.outstanding;
        discard_stdout([&] {
            for (int round = 0; round < 10000; round += 1)
                ASSERT_EQ(refusal(vm), first) << text;
        });
        EXPECT_EQ(counted.heap.outstanding, heap_before) << text;
        EXPECT_EQ(counted.arena_upstream.outstanding, arena_before) << text;
        EXPECT_EQ(std::string(first), text);
    }
}

// A host that initialises the library again (every level, say) keeps the one set of tables instead
// of leaving a copy behind each time.
TEST_F(Growth, InitialisingAgainKeepsTheTables) {
    const Builtin_Function_Table* builtins = builtin_function_table;
    for (int round = 0; round < 1000; round += 1)
        vorlane_initialize_export();
    EXPECT_EQ(builtin_function_table, builtins);
    double vm = load("var x = seconds(2)\ntale main { if x then jump main }");
    EXPECT_EQ(interpreter_get_global_number_export(vm, "x"), 2000000.0)
        << "keywords and built-ins still work";
}

// Lexers, parsers and interpreters (options, actors, enumerations, line ids, saves and host texts
// included) all end with vorlane_free: the memory comes back to where it was.
TEST_F(Growth, CreatePlayAndFreeCyclesComeBackToTheSameMemory) {
    Counted_Context counted;
    const char script[] = R"(
actor Mira { mood = 1, name = "Mira" }
enum Weather { Rain, Sun }
function f(number)
var count = 0
tale main {
    count += 1
    f(count)
    Mira { mood = 2 }: "Hello." {
        -> "Bye."
    }
}
)";
    auto cycle = [&] {
        double vm = load(script, "{filepath: \"scripts/harbour.vl\"}", "{print_prefix: \"> \"}");
        (void)interpreter_bind_function_export(vm, "f", 1);
        (void)interpreter_set_global_string_export(vm, "count", host_text(1).c_str());
        (void)interpreter_set_global_number_export(vm, "count", 0);
        discard_stdout([&] { (void)interpreter_start_tale_export(vm, "main"); });
        (void)interpreter_get_dialogue_line_id_export(vm);
        (void)interpreter_get_string_table_export(vm);
        std::string state = interpreter_save_state_export(vm);
        (void)interpreter_load_state_export(vm, state.c_str());
        discard_stdout([&] { interpreter_choose_dialogue_option_export(vm, 0); });
        vorlane_free();
    };
    for (int round = 0; round < 10; round += 1)
        cycle();
    std::int64_t heap_before = counted.heap.outstanding;
    std::int64_t arena_before = counted.arena_upstream.outstanding;
    for (int round = 0; round < 2000; round += 1)
        cycle();
    EXPECT_EQ(counted.heap.outstanding, heap_before);
    EXPECT_EQ(counted.arena_upstream.outstanding, arena_before);
}

} // namespace
