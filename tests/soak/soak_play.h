#pragma once

// The soak's script and host, shared by the soak program and its shortened form in the test suite:
// a tale that loops for as long as the host lets it, with everything a game meets on the way.
#include "vorlane.h"

#include <cstdint>
#include <cstring>

// One round: host calls, a line with temporary actor fields and options, instant, synchronous and
// background actions, a wait, a join, and a jump back to the start.
inline constexpr const char* soak_script = R"(
function chime(string, number)
function rest()
var round = 0
actor Keeper { name = "Keeper", mood = "calm", lamp = 1 }
actor Gull { name = "A gull", hunger = 3 }
tale Loop {
    round += 1
    chime("bell", round)
    Keeper { mood = "busy", lamp = round * 2 }: "Round and round." {
        -> "Again." chime("again", 1)
        -> if round > 2 then "Rest." rest() Gull { "sated" }: "Kree."
        -> "Look." Gull: flap()
    }
    Gull: flap()
    Gull: glide(round, "far out to sea") for seconds(2) async
    Keeper: trim("the wick", round) for seconds(1)
    wait seconds(0.5)
    Gull: circle() for seconds(1) async
    join
    jump Loop
}
)";

struct Soak_Host {
    double interpreter = 0;
    std::int64_t steps = 0;
    double checksum = 0; // what the host read, so no read is optimised away
};

[[nodiscard]] inline double soak_text(const char* text) {
    return static_cast<double>(std::strlen(text));
}

// Reads and clears the queued calls, reads the background actions and retires them as a game does
// once their time is over (here: when the tale waits on a join).
inline void soak_host_work(Soak_Host& host) {
    double vm = host.interpreter;
    double calls = interpreter_get_number_of_function_calls_export(vm);
    for (double call = 0; call < calls; call += 1) {
        host.checksum += interpreter_get_function_call_id_export(vm, call);
        host.checksum += interpreter_get_function_call_actor_export(vm, call);
        host.checksum += soak_text(interpreter_get_function_call_name_export(vm, call));
        double arguments = interpreter_get_function_call_arguments_length_export(vm, call);
        for (double argument = 0; argument < arguments; argument += 1) {
            host.checksum += interpreter_get_function_call_argument_number_export(vm, call, argument);
            host.checksum +=
                soak_text(interpreter_get_function_call_argument_string_export(vm, call, argument));
        }
    }
    interpreter_function_calls_clear_export(vm);
    double background = interpreter_get_asynchronous_action_calls_length_export(vm);
    for (double call = 0; call < background; call += 1) {
        host.checksum += interpreter_get_asynchronous_action_call_duration_export(vm, call);
        host.checksum += soak_text(interpreter_get_asynchronous_action_call_action_export(vm, call));
        host.checksum +=
            soak_text(interpreter_get_asynchronous_action_call_argument_string_export(vm, call, 1));
    }
    if (interpreter_get_locking_statement_export(vm) == 2) {
        for (double call = background - 1; call >= 0; call -= 1)
            interpreter_asynchronous_action_calls_delete_call_export(vm, call);
    }
}

// Answers the stop the tale stands on: a line is read with its speaker's fields and options and
// answered with the options in turn; every other stop is advanced.
inline void soak_answer(Soak_Host& host) {
    double vm = host.interpreter;
    switch (static_cast<int>(interpreter_get_locking_statement_export(vm))) {
    case 1: {
        host.checksum += soak_text(interpreter_get_dialogue_line_export(vm));
        double keys = interpreter_get_dialogue_actor_number_of_keys_export(vm);
        for (double key = 0; key < keys; key += 1) {
            const char* field = interpreter_get_dialogue_actor_field_key_export(vm, key);
            host.checksum += interpreter_get_dialogue_actor_field_value_number_export(vm, field);
            host.checksum += soak_text(interpreter_get_dialogue_actor_field_value_string_export(vm, field));
        }
        double options = interpreter_get_number_of_options_export(vm);
        for (double option = 0; option < options; option += 1)
            host.checksum += soak_text(interpreter_get_dialogue_option_export(vm, option));
        if (options > 0)
            interpreter_choose_dialogue_option_export(vm, static_cast<double>(host.steps % 3));
        else
            (void)interpreter_advance_export(vm);
        break;
    }
    case 3:
        host.checksum += interpreter_get_wait_duration_export(vm);
        (void)interpreter_advance_export(vm);
        break;
    case 4:
        host.checksum += interpreter_get_synchronous_action_call_duration_export(vm);
        host.checksum += soak_text(interpreter_get_synchronous_action_call_argument_string_export(vm, 0));
        (void)interpreter_advance_export(vm);
        break;
    default: (void)interpreter_advance_export(vm); break;
    }
}

// Lexes, parses, creates and binds the soak script, and starts its tale; the script text must
// outlive the play. Returns false when any of it fails.
[[nodiscard]] inline bool soak_start(Soak_Host& host) {
    double lexer = lexer_create_export(soak_script, "");
    double parser = parser_create_export(lexer, "");
    if (lexer_report_errors_export(lexer) != 1.0 || parser_report_errors_export(parser) != 1.0) return false;
    host.interpreter = interpreter_create_export(parser, "");
    if (interpreter_bind_function_export(host.interpreter, "chime", 1)[0] != '\0') return false;
    if (interpreter_bind_function_export(host.interpreter, "rest", 2)[0] != '\0') return false;
    if (interpreter_bind_actor_export(host.interpreter, "Keeper", 10)[0] != '\0') return false;
    if (interpreter_bind_actor_export(host.interpreter, "Gull", 11)[0] != '\0') return false;
    return interpreter_start_tale_export(host.interpreter, "Loop")[0] == '\0';
}

// Plays `steps` more host steps; false if the tale stopped running, which it never should.
[[nodiscard]] inline bool soak_play(Soak_Host& host, std::int64_t steps) {
    for (std::int64_t step = 0; step < steps; step += 1, host.steps += 1) {
        soak_host_work(host);
        if (interpreter_is_executing_export(host.interpreter) != 1.0) return false;
        soak_answer(host);
    }
    return true;
}
