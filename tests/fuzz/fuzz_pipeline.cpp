// A whole play as a game runs it, of the script read at both language levels: lex, parse, report, create,
// bind every function and actor, start every tale and answer its stops with choices, advances and clears
// taken from the input; now and then the state is saved and resumed in a second interpreter, which must play
// on exactly as the first, and loaded into an interpreter of an edited copy of the script, which refuses it
// changing nothing or takes it and plays on without ever reaching a state whose save is refused.
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_targets.h"

#include "interpreter/interpreter.h"
#include "main/handle.h"
#include "vorlane.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Host steps per input, over all tales: enough to walk deep into a script, small enough to stay fast.
constexpr int step_budget = 2000;

// A jump starts its target within the same step, so `tale t { jump t }` would run for ever inside
// one call but for the statement bound: each start, advance or choice runs at most this many
// statements, so every input's work stays small however its tales loop.
constexpr const char* interpreter_options = "{print_prefix: \"> \", maximum_statements_per_step: 64}";

struct Host {
    double interpreter = 0;
    Fuzz_Cursor answers;
    int steps = 0;
};

void read_arguments(double count, auto type, auto number, auto text) {
    for (double argument = -1; argument <= count && argument < 8; argument += 1) {
        (void)type(argument);
        (void)number(argument);
        (void)std::strlen(text(argument));
    }
}

// The entries of a queue that one answer reads: the first few, the last and the index just past it.
// A host that seldom clears lets a queue grow by a step's worth of calls at every step; reading all
// of it every time would make an input's work grow with the square of its steps.
std::vector<double> calls_to_read(double count) {
    constexpr double first_few = 8;
    std::vector<double> calls;
    for (double call = 0; call < count && call < first_few; call += 1)
        calls.push_back(call);
    if (count > first_few) calls.push_back(count - 1);
    calls.push_back(count);
    return calls;
}

void perform_function_calls(Host& host) {
    double vm = host.interpreter;
    double count = interpreter_get_number_of_function_calls_export(vm);
    for (double call : calls_to_read(count)) {
        (void)interpreter_get_function_call_id_export(vm, call);
        (void)std::strlen(interpreter_get_function_call_name_export(vm, call));
        (void)interpreter_get_function_call_actor_export(vm, call);
        read_arguments(
            interpreter_get_function_call_arguments_length_export(vm, call),
            [&](double a) { return interpreter_get_function_call_argument_type_export(vm, call, a); },
            [&](double a) { return interpreter_get_function_call_argument_number_export(vm, call, a); },
            [&](double a) { return interpreter_get_function_call_argument_string_export(vm, call, a); });
    }
    // A host that forgets to clear now and then only makes the queue longer.
    if (fuzz_choice(host.answers, 8) != 7) interpreter_function_calls_clear_export(vm);
}

void update_background_actions(Host& host) {
    double vm = host.interpreter;
    double count = interpreter_get_asynchronous_action_calls_length_export(vm);
    for (double call : calls_to_read(count)) {
        (void)interpreter_get_asynchronous_action_call_actor_export(vm, call);
        (void)std::strlen(interpreter_get_asynchronous_action_call_action_export(vm, call));
        (void)interpreter_get_asynchronous_action_call_duration_export(vm, call);
        read_arguments(
            interpreter_get_asynchronous_action_call_arguments_length_export(vm, call),
            [&](double a) {
                return interpreter_get_asynchronous_action_call_argument_type_export(vm, call, a);
            },
            [&](double a) {
                return interpreter_get_asynchronous_action_call_argument_number_export(vm, call, a);
            },
            [&](double a) {
                return interpreter_get_asynchronous_action_call_argument_string_export(vm, call, a);
            });
    }
    switch (fuzz_choice(host.answers, 4)) {
    case 0: break;
    case 1: interpreter_asynchronous_action_calls_clear_export(vm); break;
    default: interpreter_asynchronous_action_calls_delete_call_export(vm, fuzz_number(host.answers)); break;
    }
}

void show_dialogue(Host& host) {
    double vm = host.interpreter;
    (void)std::strlen(interpreter_get_dialogue_line_export(vm));
    (void)std::strlen(interpreter_get_dialogue_tags_export(vm));
    (void)std::strlen(interpreter_get_dialogue_actor_identifier_export(vm));
    double keys = interpreter_get_dialogue_actor_number_of_keys_export(vm);
    for (double key = 0; key <= keys; key += 1) {
        std::string field = interpreter_get_dialogue_actor_field_key_export(vm, key);
        (void)interpreter_get_dialogue_actor_field_value_type_export(vm, field.c_str());
        (void)interpreter_get_dialogue_actor_field_value_number_export(vm, field.c_str());
        (void)std::strlen(interpreter_get_dialogue_actor_field_value_string_export(vm, field.c_str()));
    }
    double options = interpreter_get_number_of_options_export(vm);
    for (double option = 0; option <= options; option += 1) {
        (void)std::strlen(interpreter_get_dialogue_option_export(vm, option));
        (void)std::strlen(interpreter_get_dialogue_option_tags_export(vm, option));
        (void)interpreter_get_dialogue_option_condition_export(vm, option);
    }
    // Mostly an option in range; sometimes a stale index, or an advance over a line with options.
    std::uint8_t answer = fuzz_byte(host.answers);
    if (options == 0 || answer >= 240)
        (void)interpreter_advance_export(vm);
    else if (answer >= 224)
        interpreter_choose_dialogue_option_export(vm, fuzz_number(host.answers));
    else
        interpreter_choose_dialogue_option_export(vm,
                                                  static_cast<double>(answer % static_cast<int>(options)));
}

void perform_synchronous_action(double vm) {
    (void)interpreter_get_synchronous_action_call_actor_export(vm);
    (void)std::strlen(interpreter_get_synchronous_action_call_action_export(vm));
    (void)interpreter_get_synchronous_action_call_duration_export(vm);
    read_arguments(
        interpreter_get_synchronous_action_call_arguments_length_export(vm),
        [&](double a) { return interpreter_get_synchronous_action_call_argument_type_export(vm, a); },
        [&](double a) { return interpreter_get_synchronous_action_call_argument_number_export(vm, a); },
        [&](double a) { return interpreter_get_synchronous_action_call_argument_string_export(vm, a); });
}

// An awaited call (level 2): answered with a number or a text, now and then twice, or not at all,
// then the advance hands the answer over.
void answer_awaited_call(Host& host) {
    double vm = host.interpreter;
    for (int answers = 0; answers < 2; answers += 1) {
        std::uint8_t kind = fuzz_byte(host.answers);
        if (kind < 96) {
            (void)std::strlen(interpreter_answer_function_call_export(vm, fuzz_number(host.answers)));
        } else if (kind < 192) {
            char text[4] = {static_cast<char>(fuzz_byte(host.answers) | 1), 'o', 'k', '\0'};
            (void)std::strlen(interpreter_answer_function_call_string_export(vm, text));
        }
        if (kind % 4 != 0) break;
    }
    (void)interpreter_advance_export(vm);
}

// One answer to what the tale stands on. False when the tale has ended.
bool step(Host& host) {
    double vm = host.interpreter;
    perform_function_calls(host);
    update_background_actions(host);
    (void)interpreter_get_status_export(vm);
    (void)interpreter_get_current_scope_id_export(vm);
    if (interpreter_is_executing_export(vm) == 0) return false;
    switch (static_cast<int>(interpreter_get_locking_statement_export(vm))) {
    case 1: show_dialogue(host); break;
    case 3:
        (void)interpreter_get_wait_duration_export(vm);
        (void)interpreter_advance_export(vm);
        break;
    case 4:
        perform_synchronous_action(vm);
        (void)interpreter_advance_export(vm);
        break;
    case 6: answer_awaited_call(host); break;
    default: (void)interpreter_advance_export(vm); break;
    }
    return true;
}

void bind_and_collect_tales(Host& host, std::vector<std::string>& tales);

// Saving, then loading into a second interpreter of the same script, must give a copy that saves to
// the same text and, answered the same way, stays the same as the original for the next steps.
constexpr int twins_per_input = 4;
constexpr int twin_steps = 8;

void check_a_resumed_twin(Host& host, double parser) {
    std::string saved = interpreter_save_state_export(host.interpreter);
    Host twin;
    twin.interpreter = interpreter_create_export(parser, interpreter_options);
    std::vector<std::string> tales;
    bind_and_collect_tales(twin, tales);
    if (*interpreter_load_state_export(twin.interpreter, saved.c_str()) != '\0') __builtin_trap();
    if (saved != interpreter_save_state_export(twin.interpreter)) __builtin_trap();
    twin.answers = host.answers;
    for (int steps = 0; steps < twin_steps; steps += 1) {
        bool going = step(host);
        bool twin_going = step(twin);
        if (going != twin_going) __builtin_trap();
        std::string original = interpreter_save_state_export(host.interpreter);
        if (original != interpreter_save_state_export(twin.interpreter)) __builtin_trap();
        if (!going) return;
    }
}

// An edit as a writer makes one: a comment or a blank line put in, a line deleted, doubled or moved
// down past the next, or one byte of it changed. The lines are cut at line feeds.
std::string edited_script(const std::string& source, Fuzz_Cursor& answers) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        lines.push_back(source.substr(start, end - start));
        start = end + 1;
    }
    std::size_t at = fuzz_choice(answers, lines.size());
    switch (fuzz_choice(answers, 6)) {
    case 0: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), "// patched"); break;
    case 1: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), ""); break;
    case 2: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at)); break;
    case 3: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]); break;
    case 4:
        if (at + 1 < lines.size()) std::swap(lines[at], lines[at + 1]);
        break;
    default:
        if (!lines[at].empty())
            lines[at][fuzz_choice(answers, lines[at].size())] = static_cast<char>(fuzz_byte(answers) | 1);
        break;
    }
    std::string edited;
    for (std::size_t index = 0; index < lines.size(); index += 1) {
        if (index > 0) edited += '\n';
        edited += lines[index];
    }
    return edited;
}

struct Edited {
    std::string source; // lives as long as the interpreter refers to it
    double parser = 0;
    Host host;
};

void create_edited(Edited& edited) {
    double lexer = lexer_create_export(edited.source.c_str(), "");
    edited.parser = parser_create_export(lexer, "");
    edited.host.interpreter = interpreter_create_export(edited.parser, interpreter_options);
    std::vector<std::string> tales;
    bind_and_collect_tales(edited.host, tales);
}

// The state loads into an edited script or is refused leaving it as it was; once loaded, every state
// the edited script then reaches saves to a text that loads into a fresh interpreter of it.
void check_an_edited_twin(Host& host, const std::string& source) {
    std::string saved = interpreter_save_state_export(host.interpreter);
    Edited edited{edited_script(source, host.answers), 0, {}};
    create_edited(edited);
    double vm = edited.host.interpreter;
    std::string before = interpreter_save_state_export(vm);
    const char* policy = fuzz_choice(host.answers, 2) == 0 ? "strict" : "restart_tale";
    std::string message = interpreter_load_state_into_edited_script_export(vm, saved.c_str(), policy);
    if (message.rfind("Can't load state: ", 0) == 0) {
        if (before != interpreter_save_state_export(vm)) __builtin_trap();
        return;
    }
    edited.host.answers = host.answers;
    for (int steps = 0; steps < twin_steps; steps += 1) {
        std::string now = interpreter_save_state_export(vm);
        Edited fresh{edited.source, 0, {}};
        create_edited(fresh);
        if (*interpreter_load_state_export(fresh.host.interpreter, now.c_str()) != '\0') __builtin_trap();
        if (now != interpreter_save_state_export(fresh.host.interpreter)) __builtin_trap();
        if (!step(edited.host)) return;
    }
}

void play(Host& host, double parser, const std::string& source, int& twins) {
    for (; host.steps < step_budget; host.steps += 1) {
        if (twins < twins_per_input && fuzz_choice(host.answers, 32) == 0) {
            twins += 1;
            check_a_resumed_twin(host, parser);
            check_an_edited_twin(host, source);
        }
        if (!step(host)) return;
    }
}

// The game's own tables: it knows which of the script's names are its functions and actors.
void bind_and_collect_tales(Host& host, std::vector<std::string>& tales) {
    double vm = host.interpreter;
    Interpreter& record = *handle_to<Interpreter>(vm);
    double count = interpreter_get_number_of_global_symbols_export(vm);
    for (double index = 0; index <= count; index += 1) {
        (void)interpreter_get_global_key_type_export(vm, index);
        std::string name = interpreter_get_global_key_export(vm, index);
        const Vorlane_Value* value = interpreter_find_global(record, name);
        if (value == nullptr) continue;
        if (std::holds_alternative<Vorlane_Function>(*value))
            (void)interpreter_bind_function_export(vm, name.c_str(), index);
        else if (std::holds_alternative<Vorlane_Actor*>(*value))
            (void)interpreter_bind_actor_export(vm, name.c_str(), index + 100);
        else if (std::holds_alternative<Vorlane_Tale>(*value))
            tales.push_back(name);
    }
}

} // namespace

int fuzz_pipeline(const std::uint8_t* data, std::size_t size) {
    std::size_t script_size = 0;
    while (script_size < size && data[script_size] != 0)
        script_size += 1;
    for (const std::string& source : fuzz_scripts_of_both_levels(data, script_size)) {
        Input_Session input_session;
        Host host;
        host.answers = {data, size, script_size < size ? script_size + 1 : size};

        double lexer = lexer_create_export(source.c_str(), "{maximum_amount_of_errors_to_print: -1}");
        (void)lexer_report_errors_export(lexer);
        double parser = parser_create_export(lexer, "");
        (void)parser_report_errors_export(parser);
        host.interpreter = interpreter_create_export(parser, interpreter_options);
        std::vector<std::string> tales;
        bind_and_collect_tales(host, tales);
        int twins = 0;
        for (const std::string& tale : tales) {
            if (interpreter_start_tale_export(host.interpreter, tale.c_str())[0] == '\0')
                play(host, parser, source, twins);
        }
        (void)interpreter_start_tale_export(host.interpreter, "no such tale");
    }
    return 0;
}
