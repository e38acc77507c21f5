// What dialogue lines and actions leave inside the interpreter record: the stack of saved actor fields
// and the memory the action records hold, however long a tale runs.
#include "interpreter/interpreter.h"
#include "main/handle.h"
#include "vorlane.h"

#include "support/capture.h"
#include "support/counting_resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Script {
    std::string source;
    Interpreter* interpreter = nullptr;
};

Script make_script(std::string source) {
    Script script{std::move(source)};
    double lexer = lexer_create_export(script.source.c_str(), "");
    double parser = parser_create_export(lexer, "");
    EXPECT_EQ(capture_stdout([&] { (void)parser_report_errors_export(parser); }), "") << "the script parses";
    double handle = 0;
    discard_stdout([&] { handle = interpreter_create_export(parser, ""); });
    script.interpreter = handle_to<Interpreter>(handle);
    return script;
}

class Dialogue_Action_Record : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};

[[nodiscard]] double number_field(Interpreter& interpreter, const char* actor, const char* field) {
    Vorlane_Actor* record = *std::get_if<Vorlane_Actor*>(interpreter_find_global(interpreter, actor));
    const double* number = std::get_if<double>(&record->field_map.at(field));
    return number != nullptr ? *number : -12345;
}

// Each round stops on a line with temporary values, chooses into a second one inside the option, and
// jumps out of both option scopes. The jump puts both lines' fields back, so the stack of saved maps
// never grows, and once the pool has its blocks the lines take nothing more from the heap.
TEST_F(Dialogue_Action_Record, JumpingOutOfOptionScopesLeavesNoSavedFieldsBehind) {
    Counted_Context counted;
    Script script = make_script(R"(
actor A { m = 1, n = "text" }
tale Loop {
    A { 2, "temporary text longer than a short string" }: "line" {
        -> "go"
            A { m = 3 }: "inner" {
                -> "leave" if 1 { jump Loop }
            }
    }
}
)");
    Interpreter& interpreter = *script.interpreter;
    double handle = handle_from(script.interpreter);
    auto run_rounds = [&](int rounds) {
        discard_stdout([&] {
            for (int round = 0; round < rounds; round += 1) {
                interpreter_choose_dialogue_option_export(handle, 0);
                interpreter_choose_dialogue_option_export(handle, 0);
            }
        });
    };
    discard_stdout([&] { (void)interpreter_start_tale_export(handle, "Loop"); });
    run_rounds(100);
    std::int64_t allocations_before = counted.heap.allocations;
    run_rounds(20000);
    EXPECT_EQ(counted.heap.allocations, allocations_before);
    // Standing on "line" again: only its own map is saved, holding the declared values.
    ASSERT_EQ(interpreter.saved_fields.size(), 1u);
    const Vorlane_Field_Map& saved = interpreter.saved_fields.back().fields;
    EXPECT_EQ(*std::get_if<double>(&saved.at("m")), 1);
    EXPECT_STREQ(*std::get_if<const char*>(&saved.at("n")), "text");
    EXPECT_EQ(number_field(interpreter, "A", "m"), 2);
    EXPECT_EQ(static_cast<std::int64_t>(interpreter.locking_statement), 1);
}

// A tale started while another stands on a line with temporary values fails on a line of its own; the
// host answers that one. Its restore finds the other line's map on top and leaves it in place.
TEST_F(Dialogue_Action_Record, ARestoreTakesBackOnlyTheMapItsOwnLineSaved) {
    Script script = make_script(R"(
actor A { m = 1 }
tale Outer { A { 2 }: "outer line" }
tale Inner { Ghost { 5 }: "boo" { -> "no statements" } join }
)");
    Interpreter& interpreter = *script.interpreter;
    double handle = handle_from(script.interpreter);
    discard_stdout([&] { (void)interpreter_start_tale_export(handle, "Outer"); });
    EXPECT_EQ(capture_stdout([&] { (void)interpreter_start_tale_export(handle, "Inner"); }),
              "Ghost was not declared.\n");
    // The outer line's stop still stands, and the failed line is the current statement.
    EXPECT_EQ(static_cast<std::int64_t>(interpreter.locking_statement), 1);
    discard_stdout([&] { interpreter_choose_dialogue_option_export(handle, 0); });
    EXPECT_EQ(static_cast<std::int64_t>(interpreter.locking_statement), 2);
    ASSERT_EQ(interpreter.saved_fields.size(), 1u);
    EXPECT_EQ(interpreter.saved_fields.back().items,
              std::get_if<AST_Node_Statement_Tale_Dialogue>(&interpreter.scopes.front().statements[0].node)
                  ->actor.assignment_list.data());
    EXPECT_EQ(number_field(interpreter, "A", "m"), 2);
}

// Every round queues an instant action, two background actions and a synchronous one, each with a
// long text argument; the host clears the queue and deletes the background entries, once by moving
// the last into the first place and once as the last. Every record gives its argument storage back.
TEST_F(Dialogue_Action_Record, ClearedAndDeletedActionsGiveTheirArgumentStorageBack) {
    Counted_Context counted;
    Script script = make_script(R"(
actor A { }
var text = "an argument text that is longer than a short string buffer"
tale Loop {
    A: instant(text, 1)
    A: first(text, 2) for 1 async
    A: second(text, 3) for 2 async
    A: waited_on(text, 4) for 1
    jump Loop
}
)");
    Interpreter& interpreter = *script.interpreter;
    double handle = handle_from(script.interpreter);
    auto run_rounds = [&](int rounds) {
        for (int round = 0; round < rounds; round += 1) {
            interpreter_function_calls_clear_export(handle);
            interpreter_asynchronous_action_calls_delete_call_export(handle, 0);
            interpreter_asynchronous_action_calls_delete_call_export(handle, 0);
            (void)interpreter_advance_export(handle);
        }
    };
    (void)interpreter_start_tale_export(handle, "Loop");
    run_rounds(100);
    std::int64_t heap_before = counted.heap.outstanding;
    std::int64_t arena_before = counted.arena_upstream.allocations;
    run_rounds(20000);
    EXPECT_EQ(counted.heap.outstanding, heap_before);
    EXPECT_EQ(counted.arena_upstream.allocations, arena_before);
    ASSERT_EQ(interpreter.asynchronous_action_calls.size(), 2u);
    EXPECT_EQ(interpreter.function_calls.size(), 1u);
    // Each record owns a sequence with room for exactly its arguments.
    EXPECT_EQ(interpreter.function_calls[0].arguments.capacity(), 2u);
    EXPECT_EQ(interpreter.asynchronous_action_calls[1].arguments.capacity(), 2u);
    EXPECT_EQ(interpreter.synchronous_action_call.arguments.capacity(), 2u);

    std::int64_t before_clearing = counted.heap.outstanding;
    interpreter_asynchronous_action_calls_clear_export(handle);
    interpreter_function_calls_clear_export(handle);
    EXPECT_LT(counted.heap.outstanding, before_clearing);
}

} // namespace
