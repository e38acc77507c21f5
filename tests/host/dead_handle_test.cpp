// Every export given a handle that names no live object of its kind (0, NaN, the infinities, negative,
// fractional and out-of-range numbers, another kind's handle, one ended by vorlane_free) prints nothing
// and gives its neutral answer: reports say "there are errors", creates give no object, commands
// refuse with a message, accessors answer as for an interpreter that holds nothing.
#include "vorlane.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Commands that return text must give exactly this wording for a dead handle. The table compares
// it as a string and the failed-create test with EXPECT_STREQ, so a changed message in the library
// has to be changed here as well.
constexpr const char* refused = "The handle is not a live interpreter.";

// %g writes small whole numbers without a decimal point, so 0.0 becomes "0" and -1.0 becomes "-1",
// the form the table below uses. A negative zero would become "-0" and fail against "0". Six
// significant digits and an exponent fit easily in the 32 bytes.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The kind of object an export expects its handle to name. A new kind also needs a branch in
// own_handle and a place in the list that the test of other kinds' handles loops over.
enum class Kind { Lexer, Parser, Interpreter };

// One row of the table: an export, the kind of handle it takes, a call of it with its other
// arguments already fixed, and the expected answer as text. The name serves failure messages;
// nothing is looked up by it. Turning every answer into text lets one comparison serve numbers,
// strings and commands alike.
struct Probe {
    const char* name;
    Kind kind;
    std::function<std::string(double)> call;
    std::string neutral;
};

// Wraps a call whose answer is a number, a text or nothing.
template <typename Call> std::function<std::string(double)> answer(Call call) {
    // The callable is captured by value because the returned function outlives this call's
    // parameter.
    return [call](double handle) -> std::string {
        using Result = decltype(call(handle));
        // The choice has to be made at compile time. A void call cannot be passed to number, nor
        // can a string, so each branch must be discarded, not merely skipped, for the types it
        // does not fit.
        if constexpr (std::is_void_v<Result>) {
            // A command without a result is given the empty text, so its row holds "" as well and
            // the comparison of results passes by itself. What such a row really checks is that
            // nothing was printed and, in the tests that look afterwards, that the live objects
            // did not change.
            call(handle);
            return "";
        } else if constexpr (std::is_same_v<Result, double>) {
            return number(call(handle));
        } else {
            // The characters are copied into a std::string at once, so the later comparison does
            // not depend on how long the library keeps its text. The conversion needs a non-null
            // pointer: an export with nothing to say must return an empty string.
            return call(handle);
        }
    };
}

// A level-2 script, so that the exports of tags and answers would find them on a live handle.
const char script[] = R"(#language 2
actor Mira { mood = 1, name = "Mira" }
function f(number)
var coins = 3
tale main {
    f(coins)
    Mira: walk(1) for seconds(2) async
    Mira: "Hello." #mood:warm {
        -> "Bye." #wave
    }
}
)";

// Builds the table afresh for each sweep. The list is kept by hand, so a new export that takes a
// handle is tested here once a row is added for it. The fixed arguments, such as index 0, "mood",
// "coins" and "f", match things that exist in the script above, so a refusal can be put down to
// the handle and not to a bad index or name.
std::vector<Probe> probes() {
    using K = Kind;
    // The neutral value depends on what the answer means: counts and plain numbers give "0", ids
    // and actors "-1", texts "". The type queries give "2", which a live interpreter also answers
    // for a field that is missing or is neither number nor string. A status of "0" differs from
    // the 1 that a finished tale reports, so a dead handle does not look like a tale that has
    // ended.
    return {
        {"lexer_report_errors_export", K::Lexer,
         answer([](double h) { return lexer_report_errors_export(h); }), "0"},
        {"lexer_print_tokens_export", K::Lexer, answer([](double h) { lexer_print_tokens_export(h); }), ""},
        {"parser_create_export", K::Lexer, answer([](double h) { return parser_create_export(h, ""); }), "0"},
        {"parser_report_errors_export", K::Parser,
         answer([](double h) { return parser_report_errors_export(h); }), "0"},
        {"parser_print_export", K::Parser, answer([](double h) { parser_print_export(h); }), ""},
        {"interpreter_create_export", K::Parser,
         answer([](double h) { return interpreter_create_export(h, ""); }), "0"},
        {"interpreter_start_tale_export", K::Interpreter,
         answer([](double h) { return interpreter_start_tale_export(h, "main"); }), refused},
        {"interpreter_advance_export", K::Interpreter,
         answer([](double h) { return interpreter_advance_export(h); }), "0"},
        {"interpreter_choose_dialogue_option_export", K::Interpreter,
         answer([](double h) { interpreter_choose_dialogue_option_export(h, 0); }), ""},
        {"interpreter_get_number_of_function_calls_export", K::Interpreter,
         answer([](double h) { return interpreter_get_number_of_function_calls_export(h); }), "0"},
        {"interpreter_get_function_call_id_export", K::Interpreter,
         answer([](double h) { return interpreter_get_function_call_id_export(h, 0); }), "-1"},
        {"interpreter_get_function_call_name_export", K::Interpreter,
         answer([](double h) { return interpreter_get_function_call_name_export(h, 0); }), ""},
        {"interpreter_get_function_call_actor_export", K::Interpreter,
         answer([](double h) { return interpreter_get_function_call_actor_export(h, 0); }), "-1"},
        {"interpreter_get_function_call_arguments_length_export", K::Interpreter,
         answer([](double h) { return interpreter_get_function_call_arguments_length_export(h, 0); }), "0"},
        {"interpreter_get_function_call_argument_type_export", K::Interpreter,
         answer([](double h) { return interpreter_get_function_call_argument_type_export(h, 0, 0); }), "2"},
        {"interpreter_get_function_call_argument_number_export", K::Interpreter,
         answer([](double h) { return interpreter_get_function_call_argument_number_export(h, 0, 0); }), "0"},
        {"interpreter_get_function_call_argument_string_export", K::Interpreter,
         answer([](double h) { return interpreter_get_function_call_argument_string_export(h, 0, 0); }), ""},
        {"interpreter_function_calls_clear_export", K::Interpreter,
         answer([](double h) { interpreter_function_calls_clear_export(h); }), ""},
        {"interpreter_get_asynchronous_action_calls_length_export", K::Interpreter,
         answer([](double h) { return interpreter_get_asynchronous_action_calls_length_export(h); }), "0"},
        {"interpreter_get_asynchronous_action_call_actor_export", K::Interpreter,
         answer([](double h) { return interpreter_get_asynchronous_action_call_actor_export(h, 0); }), "-1"},
        {"interpreter_get_asynchronous_action_call_action_export", K::Interpreter,
         answer([](double h) { return interpreter_get_asynchronous_action_call_action_export(h, 0); }), ""},
        {"interpreter_get_asynchronous_action_call_arguments_length_export", K::Interpreter,
         answer(
             [](double h) { return interpreter_get_asynchronous_action_call_arguments_length_export(h, 0); }),
         "0"},
        {"interpreter_get_asynchronous_action_call_argument_type_export", K::Interpreter,
         answer(
             [](double h) { return interpreter_get_asynchronous_action_call_argument_type_export(h, 0, 0); }),
         "2"},
        {"interpreter_get_asynchronous_action_call_argument_number_export", K::Interpreter,
         answer([](double h) {
             // The first 0 picks the call and the second its argument. In the script the
             // background call is walk(1), whose argument is 1, so reading the live queue by
             // mistake would not give the expected "0".
             return interpreter_get_asynchronous_action_call_argument_number_export(h, 0, 0);
         }),
         "0"},
        {"interpreter_get_asynchronous_action_call_argument_string_export", K::Interpreter,
         answer([](double h) {
             return interpreter_get_asynchronous_action_call_argument_string_export(h, 0, 0);
         }),
         ""},
        {"interpreter_get_asynchronous_action_call_duration_export", K::Interpreter,
         answer([](double h) { return interpreter_get_asynchronous_action_call_duration_export(h, 0); }),
         "0"},
        {"interpreter_asynchronous_action_calls_delete_call_export", K::Interpreter,
         answer([](double h) { interpreter_asynchronous_action_calls_delete_call_export(h, 0); }), ""},
        {"interpreter_asynchronous_action_calls_clear_export", K::Interpreter,
         answer([](double h) { interpreter_asynchronous_action_calls_clear_export(h); }), ""},
        {"interpreter_get_synchronous_action_call_actor_export", K::Interpreter,
         answer([](double h) { return interpreter_get_synchronous_action_call_actor_export(h); }), "-1"},
        {"interpreter_get_synchronous_action_call_action_export", K::Interpreter,
         answer([](double h) { return interpreter_get_synchronous_action_call_action_export(h); }), ""},
        {"interpreter_get_synchronous_action_call_arguments_length_export", K::Interpreter,
         answer([](double h) { return interpreter_get_synchronous_action_call_arguments_length_export(h); }),
         "0"},
        {"interpreter_get_synchronous_action_call_argument_type_export", K::Interpreter,
         answer([](double h) { return interpreter_get_synchronous_action_call_argument_type_export(h, 0); }),
         "2"},
        {"interpreter_get_synchronous_action_call_argument_number_export", K::Interpreter,
         answer(
             [](double h) { return interpreter_get_synchronous_action_call_argument_number_export(h, 0); }),
         "0"},
        {"interpreter_get_synchronous_action_call_argument_string_export", K::Interpreter,
         answer(
             [](double h) { return interpreter_get_synchronous_action_call_argument_string_export(h, 0); }),
         ""},
        {"interpreter_get_synchronous_action_call_duration_export", K::Interpreter,
         answer([](double h) { return interpreter_get_synchronous_action_call_duration_export(h); }), "0"},
        {"interpreter_get_dialogue_line_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_line_export(h); }), ""},
        {"interpreter_get_number_of_options_export", K::Interpreter,
         answer([](double h) { return interpreter_get_number_of_options_export(h); }), "0"},
        {"interpreter_get_dialogue_option_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_option_export(h, 0); }), ""},
        {"interpreter_get_dialogue_actor_identifier_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_actor_identifier_export(h); }), ""},
        {"interpreter_get_dialogue_actor_number_of_keys_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_actor_number_of_keys_export(h); }), "0"},
        {"interpreter_get_dialogue_actor_field_key_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_actor_field_key_export(h, 0); }), ""},
        {"interpreter_get_dialogue_actor_field_value_type_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_actor_field_value_type_export(h, "mood"); }),
         "2"},
        {"interpreter_get_dialogue_actor_field_value_number_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_actor_field_value_number_export(h, "mood"); }),
         "0"},
        {"interpreter_get_dialogue_actor_field_value_string_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_actor_field_value_string_export(h, "name"); }),
         ""},
        {"interpreter_get_number_of_global_symbols_export", K::Interpreter,
         answer([](double h) { return interpreter_get_number_of_global_symbols_export(h); }), "0"},
        {"interpreter_get_global_key_export", K::Interpreter,
         answer([](double h) { return interpreter_get_global_key_export(h, 0); }), ""},
        {"interpreter_get_global_key_type_export", K::Interpreter,
         answer([](double h) { return interpreter_get_global_key_type_export(h, 0); }), "2"},
        {"interpreter_get_status_export", K::Interpreter,
         answer([](double h) { return interpreter_get_status_export(h); }), "0"},
        {"interpreter_get_locking_statement_export", K::Interpreter,
         answer([](double h) { return interpreter_get_locking_statement_export(h); }), "0"},
        {"interpreter_get_current_scope_id_export", K::Interpreter,
         answer([](double h) { return interpreter_get_current_scope_id_export(h); }), "0"},
        {"interpreter_get_wait_duration_export", K::Interpreter,
         answer([](double h) { return interpreter_get_wait_duration_export(h); }), "0"},
        {"interpreter_is_executing_export", K::Interpreter,
         answer([](double h) { return interpreter_is_executing_export(h); }), "0"},
        {"interpreter_bind_function_export", K::Interpreter,
         answer([](double h) { return interpreter_bind_function_export(h, "f", 1); }), refused},
        {"interpreter_bind_actor_export", K::Interpreter,
         answer([](double h) { return interpreter_bind_actor_export(h, "Mira", 1); }), refused},
        {"interpreter_analise_code_export", K::Interpreter,
         answer([](double h) { interpreter_analise_code_export(h); }), ""},
        {"interpreter_run", K::Interpreter, answer([](double h) { interpreter_run(h); }), ""},
        {"interpreter_print_global_symbols_export", K::Interpreter,
         answer([](double h) { interpreter_print_global_symbols_export(h); }), ""},
        {"interpreter_should_continue_getting_options_export", K::Interpreter,
         answer([](double h) { return interpreter_should_continue_getting_options_export(h); }), "0"},
        {"interpreter_get_dialogue_condition_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_condition_export(h); }), "-1"},
        {"interpreter_get_dialogue_option_condition_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_option_condition_export(h, 0); }), "-1"},
        {"interpreter_get_global_type_export", K::Interpreter,
         answer([](double h) { return interpreter_get_global_type_export(h, "coins"); }), "2"},
        {"interpreter_get_global_number_export", K::Interpreter,
         answer([](double h) { return interpreter_get_global_number_export(h, "coins"); }), "0"},
        {"interpreter_get_global_string_export", K::Interpreter,
         answer([](double h) { return interpreter_get_global_string_export(h, "coins"); }), ""},
        {"interpreter_set_global_number_export", K::Interpreter,
         answer([](double h) { return interpreter_set_global_number_export(h, "coins", 1); }), refused},
        {"interpreter_set_global_string_export", K::Interpreter,
         answer([](double h) { return interpreter_set_global_string_export(h, "coins", "x"); }), refused},
        {"interpreter_save_state_export", K::Interpreter,
         answer([](double h) { return interpreter_save_state_export(h); }), ""},
        {"interpreter_load_state_export", K::Interpreter,
         answer([](double h) { return interpreter_load_state_export(h, "{}"); }), refused},
        {"interpreter_get_dialogue_line_id_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_line_id_export(h); }), ""},
        {"interpreter_get_dialogue_option_id_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_option_id_export(h, 0); }), ""},
        {"interpreter_get_string_table_export", K::Interpreter,
         answer([](double h) { return interpreter_get_string_table_export(h); }), ""},
        {"interpreter_get_global_kind_export", K::Interpreter,
         answer([](double h) { return interpreter_get_global_kind_export(h, "coins"); }), ""},
        {"interpreter_load_state_into_edited_script_export", K::Interpreter, answer([](double h) {
             // The answer has to be the refusal of the handle, the same text as for the other
             // commands, and not a complaint about the state text or the last argument.
             return interpreter_load_state_into_edited_script_export(h, "{}", "restart_tale");
         }),
         refused},
        {"interpreter_get_dialogue_tags_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_tags_export(h); }), ""},
        {"interpreter_get_dialogue_option_tags_export", K::Interpreter,
         answer([](double h) { return interpreter_get_dialogue_option_tags_export(h, 0); }), ""},
        {"interpreter_answer_function_call_export", K::Interpreter,
         answer([](double h) { return interpreter_answer_function_call_export(h, 1); }), refused},
        {"interpreter_answer_function_call_string_export", K::Interpreter,
         answer([](double h) { return interpreter_answer_function_call_string_export(h, "x"); }), refused},
    };
}

// The handles of one chain, the parser made from the lexer and the interpreter from the parser.
// They are plain numbers and own nothing: vorlane_free ends the objects while a copy of this
// struct keeps the old numbers, which the test of ended handles relies on. The initial 0 names no
// object.
struct Live {
    double lexer = 0;
    double parser = 0;
    double interpreter = 0;
};

// A script played to its dialogue line, with a host call and a background action queued, so that a
// handle mistaken for a live one would find something to read.
Live make_live() {
    Live live;
    // Whatever creation and the start of the tale print is dropped, since it is not under test
    // here. Inside, f is bound before main starts because main's first statement calls it.
    discard_stdout([&] {
        // Each create takes the handle the one before it returned, so the order is fixed. A
        // failure here would give 0.0 and pass it down the chain, and the tests' later checks on
        // the live interpreter would then fail.
        live.lexer = lexer_create_export(script, "");
        live.parser = parser_create_export(live.lexer, "");
        live.interpreter = interpreter_create_export(live.parser, "");
        (void)interpreter_bind_function_export(live.interpreter, "f", 7);
        (void)interpreter_start_tale_export(live.interpreter, "main");
    });
    // The tale now stands on "Hello.", with one call of f waiting and the locking statement at 1.
    // The tests compare against this state to see whether a stray call got through.
    return live;
}

// The last branch takes whatever is neither lexer nor parser, so a kind added to the enum would
// silently get the interpreter's handle.
double own_handle(const Live& live, Kind kind) {
    return kind == Kind::Lexer ? live.lexer : kind == Kind::Parser ? live.parser : live.interpreter;
}

// Numbers that name no object of any kind, whatever is alive.
std::vector<std::pair<std::string, double>> numbers_naming_nothing(double live) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Several entries are near misses of the given handle. If it were 5, the list would hold -5
    // and 5.5, and a lookup that dropped the sign or the fraction would land on the live object.
    // NaN makes ordered comparisons false, so it slips past a check that merely rejects values too
    // small or too large. Converting an infinity, 2^64 or 1e300 to a 64-bit integer is undefined
    // in C++, so the range has to be checked before the conversion. One set of objects exists when
    // this is called, so the next handle is not yet in use.
    return {
        {"0", 0.0},
        {"-0", -0.0},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"+infinity", infinity},
        {"-infinity", -infinity},
        {"-1", -1.0},
        {"minus a live handle", -live},
        {"a live handle plus a half", live + 0.5},
        {"0.75", 0.75},
        {"the next handle of the kind", live + 4},
        {"2^53", 9007199254740992.0},
        {"2^64", 18446744073709551616.0},
        {"1e300", 1e300},
        {"the largest double", std::numeric_limits<double>::max()},
    };
}

// Makes one call and checks both its answer and its output. The expectations are non-fatal, so a
// failing pair is reported with the export's name and the handle's description, and the sweep goes
// on to the rest.
void expect_neutral(const Probe& probe, const std::string& what, double handle) {
    std::string result;
    // The capture returns the printed text, so the answer leaves the lambda through a reference.
    std::string printed = capture_stdout([&] { result = probe.call(handle); });
    EXPECT_EQ(result, probe.neutral) << probe.name << " given " << what;
    EXPECT_EQ(printed, "") << probe.name << " given " << what;
}

// Each test starts with the library initialized and ends by releasing its objects. Some tests also
// call vorlane_free themselves and then create new objects without initializing again, so the
// library has to stay usable after a free, and a free with no objects alive has to work.
class Dead_Handles : public testing::Test {
  protected:
    void SetUp() override { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};

// Runs the whole table against 14 numbers per export while real objects are alive, then checks
// that those objects still stand where make_live left them.
TEST_F(Dead_Handles, EveryExportGivesItsNeutralAnswerForANumberThatNamesNothing) {
    Live live = make_live();
    for (const Probe& probe : probes()) {
        // The numbers are derived from the live handle of the probe's own kind, so the near misses
        // aim at the very object the export would look up.
        for (const auto& [what, handle] : numbers_naming_nothing(own_handle(live, probe.kind)))
            expect_neutral(probe, what, handle);
    }
    // The live objects are untouched by all of it.
    EXPECT_EQ(interpreter_get_locking_statement_export(live.interpreter), 1.0);
    // The sweep included the exports that clear calls, advance, choose and start a tale. One of
    // them reaching the live interpreter could have emptied this queue or moved the tale off its
    // line, so the count of 1 and the texts below show that the refusals had no side effects.
    EXPECT_EQ(interpreter_get_number_of_function_calls_export(live.interpreter), 1.0);
    EXPECT_STREQ(interpreter_get_dialogue_line_export(live.interpreter), "Hello.");
    EXPECT_STREQ(interpreter_get_dialogue_tags_export(live.interpreter), "mood:warm");
    EXPECT_STREQ(interpreter_get_dialogue_option_tags_export(live.interpreter, 0), "wave");
}

// Here the numbers are live but name the wrong sort of object, so knowing that a handle is in use
// is not enough: the library must also tell which kind it belongs to. Each export is tried with
// the two other kinds.
TEST_F(Dead_Handles, EveryExportRefusesAnotherKindsHandle) {
    Live live = make_live();
    for (const Probe& probe : probes()) {
        for (Kind other : {Kind::Lexer, Kind::Parser, Kind::Interpreter}) {
            // With its own kind the export would do its real work on a live object, and the
            // neutral answer would not be expected.
            if (other == probe.kind) continue;
            expect_neutral(probe, "a handle of another kind", own_handle(live, other));
        }
    }
}

// After vorlane_free every earlier handle is dead, also once new objects of every kind exist; under
// the sanitizers this shows that nothing reads the released memory.
TEST_F(Dead_Handles, EveryExportRefusesAHandleEndedByVorlaneFree) {
    Live ended = make_live();
    // The struct still holds the old numbers after this. The first sweep runs with no objects
    // alive, the second with a fresh set.
    vorlane_free();
    for (const Probe& probe : probes())
        expect_neutral(probe, "an ended handle", own_handle(ended, probe.kind));

    Live fresh = make_live();
    // Numbers must not be handed out again after a free. If a fresh object got an old number, the
    // ended handle would name it and the second sweep would act on a live object.
    EXPECT_NE(fresh.lexer, ended.lexer);
    EXPECT_NE(fresh.parser, ended.parser);
    EXPECT_NE(fresh.interpreter, ended.interpreter);
    // The same sweep can fail in a new way now: a lookup that goes by position alone could find a
    // new object in the place of the old one.
    for (const Probe& probe : probes())
        expect_neutral(probe, "an ended handle", own_handle(ended, probe.kind));
    // Still 1, so the fresh tale is waiting on its line and no ended handle drove it.
    EXPECT_EQ(interpreter_get_locking_statement_export(fresh.interpreter), 1.0);
}

// What a careless host does: a create export fails on its options and the 0.0 goes on down the chain.
TEST_F(Dead_Handles, AFailedCreateLeadsToReportsOfErrorsAndNoObjects) {
    double lexer = 0;
    // The options text is cut off and cannot be parsed, so creation fails before there is a lexer.
    // The output is captured because this failure, unlike a dead handle, is meant to print a
    // message.
    std::string printed = capture_stdout([&] { lexer = lexer_create_export(script, "{not json5"); });
    EXPECT_EQ(printed, "Error unmarshaling lexer options: Invalid_Data\n");
    EXPECT_EQ(lexer, 0.0);
    EXPECT_EQ(lexer_report_errors_export(lexer), 0.0);
    // From here on the 0.0 is used as a host would use it, without a check. Each create turns it
    // into another 0.0, so the failure reaches the interpreter as an ordinary dead handle.
    double parser = parser_create_export(lexer, "");
    EXPECT_EQ(parser, 0.0);
    EXPECT_EQ(parser_report_errors_export(parser), 0.0);
    double interpreter = interpreter_create_export(parser, "");
    EXPECT_EQ(interpreter, 0.0);
    // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(interpreter_start_tale_export(interpreter, "main"), refused);
    // A host loop that advances while this is 1 therefore ends at once instead of spinning on an
    // interpreter that does not exist.
    EXPECT_EQ(interpreter_is_executing_export(interpreter), 0.0);
}

// Three rounds of three handles are compared with one another, across kinds as well as within one,
// which is what lets a number of the wrong kind be told apart.
TEST_F(Dead_Handles, HandlesAreDistinctNonzeroNumbersOfEveryKind) {
    std::vector<double> seen;
    for (int round = 0; round < 3; round += 1) {
        Live live = make_live();
        for (double handle : {live.lexer, live.parser, live.interpreter}) {
            EXPECT_NE(handle, 0.0);
            // A handle must be a whole number, so that adding a half, as the list above does,
            // cannot produce another valid one.
            EXPECT_EQ(handle, std::trunc(handle));
            for (double earlier : seen)
                EXPECT_NE(handle, earlier);
            // Added after the comparisons, since the handle would otherwise be compared with
            // itself and fail.
            seen.push_back(handle);
        }
        // The objects of rounds 0 and 1 are alive together, which shows that coexisting handles
        // differ. Freeing after round 1 makes round 2 show that the six ended numbers are not
        // given out again.
        if (round == 1) vorlane_free();
    }
}

} // namespace
