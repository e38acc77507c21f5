// Every export in random order with random arguments on live handles, on a script of each language
// level: indices out of range, a dialogue
// asked for where there is none, texts read from numbers, saved states handed back whole, cut short or
// damaged, a free in the middle and a fresh start; now and then on a handle that names no interpreter.
// Each save is also loaded into an edited copy of the script, which refuses it changing nothing or
// takes it into a state whose own save loads back.
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_targets.h"

#include "vorlane.h"

#include <array>
#include <cstring>
#include <deque>
#include <string>

namespace {

// A script that stops at every kind of statement and queues every kind of call.
constexpr const char* script = R"(
function sound(string)
function give(string, number)
enum Mood { calm, cross }
var coins = 3
var label = "harbour"
actor Mira { name = "Mira", mood = "calm", volume = 1 }
actor Cat { name = "Soot", lives = 9 }
tale main {
    sound("door")
    Cat: stretch()
    Cat: walk(3, "far") for seconds(2)
    Cat: purr("loudly", 2) for seconds(5) async
    Mira { mood = "cross", volume = 3 }: "Who left the gate open?" {
        -> "Me." coins -= 1 give("apple", coins)
        -> if coins > 5 then "Not me." jump side
        -> "Nobody."
    }
    Mira: "Right."
    wait seconds(1.5)
    join
    jump main
}
tale side {
    hero { mood = "sly" }: "A side road."
    Cat: sleep() for seconds(1)
    bell("side")
}
var hero = Mira
var road = side
var bell = sound
)";

// The same at language level 2, with a stop of each kind it adds: awaited calls (answered, or not),
// values in texts, tags, once-only options, else chains and visits.
constexpr const char* level_2_script = R"(#language 2
function sound(string)
function give(string, number)
function ask(string)
enum Mood { calm, cross }
var coins = 3
var label = "harbour"
actor Mira { name = "Mira", mood = "calm", volume = 1 }
actor Cat { name = "Soot", lives = 9 }
tale main {
    sound("door")
    label = await ask("name?")
    Cat: walk(3, "far") for seconds(2)
    Mira { mood = "cross", volume = 3 }: "Who left {label} open, {{you}}?" #mood:cross #vo_1 {
        -> once "Me, {coins % 2}." #me coins -= 1 give("apple", coins)
        -> once if coins > 5 and not (coins == 7) then "Not me." jump side
        -> "Nobody {visits(main)}." #nobody
    }
    Mira: "Right." if coins > 0 or visits(side) > 0 #after
    if coins > 2 { await ask("more?") } else if coins > 0 { coins = await give("x", 1) } else { join }
    wait seconds(1.5)
    join
    jump main
}
tale side {
    hero { mood = "sly" }: "A side road, {hero.name}."
    Cat: sleep() for seconds(1)
    bell("side")
}
var hero = Mira
var road = side
var bell = sound
)";

constexpr std::array<const char*, 17> names = {"main",  "side",    "sound", "give", "Mira", "Cat",
                                               "coins", "label",   "Mood",  "name", "mood", "lives",
                                               "",      "missing", "hero",  "road", "bell"};

struct Session {
    std::string source;
    bool level_2 = false;
    std::string own_source; // a script from the input, lexed on demand
    double lexer = 0;
    double parser = 0;
    double interpreter = 0;
    int interpreters = 0; // made by this input: each holds heap memory until the next vorlane_free
    std::string saved;    // the last state saved, as the host keeps it
    double ended = 0;     // an interpreter handle from before the last vorlane_free
    bool on_dead_handle = false;
    std::string checked;                    // the last state whose save was loaded back
    std::deque<std::string> edited_sources; // edited scripts, kept as long as their lexers
};

// A state text a host might hand back: the last save whole, cut short, or with one byte changed.
std::string damaged_state(const Session& session, Fuzz_Cursor& input) {
    std::string state = session.saved;
    if (state.empty()) return state;
    std::size_t at = static_cast<std::size_t>(fuzz_byte(input)) * state.size() / 256;
    switch (fuzz_choice(input, 3)) {
    case 0: break;
    case 1: state.resize(at); break;
    case 2: state[at] = static_cast<char>(fuzz_byte(input) | 1); break;
    }
    return state;
}

// A load that is refused must change nothing: the next save gives the same text as before it.
void load_state(Session& session, const std::string& state) {
    std::string before = interpreter_save_state_export(session.interpreter);
    const char* message = interpreter_load_state_export(session.interpreter, state.c_str());
    if (*message == '\0') return;
    if (before != interpreter_save_state_export(session.interpreter)) __builtin_trap();
}

// Whatever the calls did, the state they left is one a load accepts, and loading it changes nothing: an
// accepted state, played on, never reaches a state whose save is refused. Checked whenever it changed.
void check_own_save(Session& session) {
    std::string saved = interpreter_save_state_export(session.interpreter);
    if (saved == session.checked) return;
    if (*interpreter_load_state_export(session.interpreter, saved.c_str()) != '\0') __builtin_trap();
    if (saved != interpreter_save_state_export(session.interpreter)) __builtin_trap();
    session.checked = std::move(saved);
}

void open_session(Session& session, bool print) {
    session.lexer = lexer_create_export(session.source.c_str(), "{maximum_amount_of_errors_to_print: -1}");
    session.parser = parser_create_export(session.lexer, "");
    if (print) {
        (void)lexer_report_errors_export(session.lexer);
        lexer_print_tokens_export(session.lexer);
        (void)parser_report_errors_export(session.parser);
        parser_print_export(session.parser);
    }
    session.interpreter = interpreter_create_export(session.parser, "");
    session.interpreters += 1;
}

constexpr int interpreters_per_input = 8;

// Edits a writer makes, each a text of the script and what takes its place; taken in turn, so the
// input's bytes mean what they meant before.
constexpr std::array<std::array<const char*, 2>, 6> edits = {{
    {"tale main {", "// a patch\n\ntale main {"},
    {"    Mira: \"Right.\"\n", ""},
    {"tale side {", "tale aside {"},
    {"        -> \"Me.\"", "        -> \"Nobody.\"\n        -> \"Me.\""},
    {"lives = 9", "lives = \"nine\", tail = 1"},
    {"    wait seconds(1.5)\n", "    Cat: stretch()\n    wait seconds(1.5)\n"},
}};

void check_edited_load(Session& session, const std::string& saved) {
    if (session.interpreters >= interpreters_per_input || session.on_dead_handle) return;
    session.interpreters += 1;
    const auto& edit = edits[static_cast<std::size_t>(session.interpreters) % edits.size()];
    std::string& edited = session.edited_sources.emplace_back(session.source);
    std::size_t at = edited.find(edit[0]);
    if (at != std::string::npos) edited.replace(at, std::strlen(edit[0]), edit[1]);
    double lexer = lexer_create_export(edited.c_str(), "");
    double vm = interpreter_create_export(parser_create_export(lexer, ""), "");
    std::string before = interpreter_save_state_export(vm);
    const char* policy = session.interpreters % 2 == 0 ? "strict" : "restart_tale";
    std::string message = interpreter_load_state_into_edited_script_export(vm, saved.c_str(), policy);
    if (message.rfind("Can't load state: ", 0) == 0) {
        if (before != interpreter_save_state_export(vm)) __builtin_trap();
        return;
    }
    std::string now = interpreter_save_state_export(vm);
    if (*interpreter_load_state_export(vm, now.c_str()) != '\0') __builtin_trap();
    if (now != interpreter_save_state_export(vm)) __builtin_trap();
}

void call_one_export(Session& session, Fuzz_Cursor& input) {
    double vm = session.interpreter;
    auto number = [&] { return fuzz_number(input); };
    auto text = [&] { return fuzz_string(input, names); };
    switch (fuzz_choice(input, 69)) {
    case 0: (void)interpreter_start_tale_export(vm, text().c_str()); break;
    case 1: (void)interpreter_advance_export(vm); break;
    case 2: interpreter_choose_dialogue_option_export(vm, number()); break;
    case 3: (void)interpreter_get_number_of_function_calls_export(vm); break;
    case 4: (void)interpreter_get_function_call_id_export(vm, number()); break;
    case 5: (void)std::strlen(interpreter_get_function_call_name_export(vm, number())); break;
    case 6: (void)interpreter_get_function_call_actor_export(vm, number()); break;
    case 7: (void)interpreter_get_function_call_arguments_length_export(vm, number()); break;
    case 8: (void)interpreter_get_function_call_argument_type_export(vm, number(), number()); break;
    case 9: (void)interpreter_get_function_call_argument_number_export(vm, number(), number()); break;
    case 10:
        (void)std::strlen(interpreter_get_function_call_argument_string_export(vm, number(), number()));
        break;
    case 11: interpreter_function_calls_clear_export(vm); break;
    case 12: (void)interpreter_get_asynchronous_action_calls_length_export(vm); break;
    case 13: (void)interpreter_get_asynchronous_action_call_actor_export(vm, number()); break;
    case 14: (void)std::strlen(interpreter_get_asynchronous_action_call_action_export(vm, number())); break;
    case 15: (void)interpreter_get_asynchronous_action_call_arguments_length_export(vm, number()); break;
    case 16:
        (void)interpreter_get_asynchronous_action_call_argument_type_export(vm, number(), number());
        break;
    case 17:
        (void)interpreter_get_asynchronous_action_call_argument_number_export(vm, number(), number());
        break;
    case 18:
        (void)std::strlen(
            interpreter_get_asynchronous_action_call_argument_string_export(vm, number(), number()));
        break;
    case 19: (void)interpreter_get_asynchronous_action_call_duration_export(vm, number()); break;
    case 20: interpreter_asynchronous_action_calls_delete_call_export(vm, number()); break;
    case 21: interpreter_asynchronous_action_calls_clear_export(vm); break;
    case 22: (void)interpreter_get_synchronous_action_call_actor_export(vm); break;
    case 23: (void)std::strlen(interpreter_get_synchronous_action_call_action_export(vm)); break;
    case 24: (void)interpreter_get_synchronous_action_call_arguments_length_export(vm); break;
    case 25: (void)interpreter_get_synchronous_action_call_argument_type_export(vm, number()); break;
    case 26: (void)interpreter_get_synchronous_action_call_argument_number_export(vm, number()); break;
    case 27:
        (void)std::strlen(interpreter_get_synchronous_action_call_argument_string_export(vm, number()));
        break;
    case 28: (void)interpreter_get_synchronous_action_call_duration_export(vm); break;
    case 29:
        (void)std::strlen(interpreter_get_dialogue_line_export(vm));
        (void)std::strlen(interpreter_get_dialogue_tags_export(vm));
        break;
    case 30: (void)interpreter_get_number_of_options_export(vm); break;
    case 31: {
        double option = number();
        (void)std::strlen(interpreter_get_dialogue_option_export(vm, option));
        (void)std::strlen(interpreter_get_dialogue_option_tags_export(vm, option));
        break;
    }
    case 32: (void)std::strlen(interpreter_get_dialogue_actor_identifier_export(vm)); break;
    case 33: (void)interpreter_get_dialogue_actor_number_of_keys_export(vm); break;
    case 34: (void)std::strlen(interpreter_get_dialogue_actor_field_key_export(vm, number())); break;
    case 35: (void)interpreter_get_dialogue_actor_field_value_type_export(vm, text().c_str()); break;
    case 36: (void)interpreter_get_dialogue_actor_field_value_number_export(vm, text().c_str()); break;
    case 37:
        (void)std::strlen(interpreter_get_dialogue_actor_field_value_string_export(vm, text().c_str()));
        break;
    case 38: (void)interpreter_get_number_of_global_symbols_export(vm); break;
    case 39: (void)std::strlen(interpreter_get_global_key_export(vm, number())); break;
    case 40: (void)interpreter_get_global_key_type_export(vm, number()); break;
    case 41: (void)interpreter_get_status_export(vm); break;
    case 42:
        (void)interpreter_get_locking_statement_export(vm);
        // At level 2 the host answers an awaited call (or answers when nothing awaits), with a number,
        // a text, or not at all; at level 1 the input's bytes mean what they did.
        if (session.level_2) {
            switch (fuzz_choice(input, 3)) {
            case 0: (void)std::strlen(interpreter_answer_function_call_export(vm, number())); break;
            case 1:
                (void)std::strlen(interpreter_answer_function_call_string_export(vm, text().c_str()));
                break;
            default: break;
            }
        }
        break;
    case 43: (void)interpreter_get_current_scope_id_export(vm); break;
    case 44: (void)interpreter_get_wait_duration_export(vm); break;
    case 45: (void)interpreter_is_executing_export(vm); break;
    case 46: (void)std::strlen(interpreter_bind_function_export(vm, text().c_str(), number())); break;
    case 47: (void)std::strlen(interpreter_bind_actor_export(vm, text().c_str(), number())); break;
    case 48:
        interpreter_analise_code_export(vm);
        interpreter_run(vm);
        interpreter_print_global_symbols_export(vm);
        (void)interpreter_should_continue_getting_options_export(vm);
        break;
    case 49: // a second interpreter on the same parser, with options from the input
        if (session.interpreters >= interpreters_per_input) break;
        session.interpreters += 1;
        session.interpreter = interpreter_create_export(session.parser, text().c_str());
        if (session.interpreter == 0) session.interpreter = interpreter_create_export(session.parser, "");
        break;
    case 50: (void)lexer_report_errors_export(session.lexer); break;
    case 51: lexer_print_tokens_export(session.lexer); break;
    case 52: (void)parser_report_errors_export(session.parser); break;
    case 53: parser_print_export(session.parser); break;
    case 54: // everything ends; the host starts again without initialising
        if (session.interpreters >= interpreters_per_input) break;
        session.ended = session.interpreter;
        vorlane_free();
        open_session(session, false);
        break;
    case 56: (void)interpreter_get_dialogue_condition_export(vm); break;
    case 57: (void)interpreter_get_dialogue_option_condition_export(vm, number()); break;
    case 58: {
        std::string name = text();
        (void)interpreter_get_global_type_export(vm, name.c_str());
        (void)std::strlen(interpreter_get_global_kind_export(vm, name.c_str()));
        break;
    }
    case 59: (void)interpreter_get_global_number_export(vm, text().c_str()); break;
    case 60: (void)std::strlen(interpreter_get_global_string_export(vm, text().c_str())); break;
    case 61: (void)std::strlen(interpreter_set_global_number_export(vm, text().c_str(), number())); break;
    case 62: {
        std::string name = text();
        (void)std::strlen(interpreter_set_global_string_export(vm, name.c_str(), text().c_str()));
        break;
    }
    case 63:
        session.saved = interpreter_save_state_export(vm);
        check_edited_load(session, session.saved);
        break;
    case 64: load_state(session, damaged_state(session, input)); break;
    case 65: load_state(session, text()); break;
    case 66: (void)std::strlen(interpreter_get_dialogue_line_id_export(vm)); break;
    case 67:
        (void)std::strlen(interpreter_get_dialogue_option_id_export(vm, number()));
        (void)std::strlen(interpreter_get_string_table_export(vm));
        break;
    case 68: { // the next export on a number that is no live interpreter (once that one has run, the
               // session goes on with a new interpreter if the export made one, else with the live one)
        if (session.on_dead_handle) break;
        double live = session.interpreter;
        const double dead[] = {0.0,        session.lexer, session.parser, session.ended,
                               live + 0.5, -live,         number()};
        double handle = dead[fuzz_choice(input, 7)];
        session.interpreter = handle;
        session.on_dead_handle = true;
        call_one_export(session, input);
        session.on_dead_handle = false;
        if (std::memcmp(&session.interpreter, &handle, sizeof handle) == 0)
            session.interpreter = live; // NaN too
        break;
    }
    case 55: { // a lexer and parser with options from the input, beside the live ones
        session.own_source = text();
        double lexer = lexer_create_export(session.own_source.c_str(), text().c_str());
        if (lexer == 0) break;
        (void)lexer_report_errors_export(lexer);
        double parser = parser_create_export(lexer, text().c_str());
        if (parser != 0) (void)parser_report_errors_export(parser);
        break;
    }
    }
}

} // namespace

int fuzz_host_interface(const std::uint8_t* data, std::size_t size) {
    for (bool level_2 : {false, true}) {
        Input_Session input_session;
        Session session;
        session.source = level_2 ? level_2_script : script;
        session.level_2 = level_2;
        open_session(session, true);
        Fuzz_Cursor input{data, size, 0};
        for (int calls = 0; calls < 4096 && !fuzz_done(input); calls += 1) {
            call_one_export(session, input);
            check_own_save(session);
        }
    }
    return 0;
}
