#pragma once

// A host that runs one script through the public header only: lexer, parser, interpreter, then the
// tale loop. Every call returns what the library printed meanwhile, so a test reads as a transcript.
#include "vorlane.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>
#include <vector>

// The figures a host polls after every step.
struct Tale_State {
    double status = 0;
    double locking_statement = 0;
    double executing = 0;
    double wait_duration = 0;
    bool operator==(const Tale_State&) const = default;
};

inline void PrintTo(const Tale_State& state, std::ostream* stream) {
    *stream << "{status " << state.status << ", locking " << state.locking_statement << ", executing "
            << state.executing << ", wait " << state.wait_duration << "}";
}

// What starting a tale printed and returned.
struct Start {
    std::string printed;
    std::string message;
};

class Script_Host {
  public:
    explicit Script_Host(std::string source, const char* options = nullptr) : source_(std::move(source)) {
        double lexer = lexer_create_export(source_.c_str(), "");
        double parser = parser_create_export(lexer, "");
        EXPECT_EQ(capture_stdout([&] { (void)parser_report_errors_export(parser); }), "")
            << "the script parses";
        created = capture_stdout([&] { interpreter = interpreter_create_export(parser, options); });
    }

    Start start(const char* tale) {
        Start result;
        result.printed =
            capture_stdout([&] { result.message = interpreter_start_tale_export(interpreter, tale); });
        return result;
    }

    std::string advance() {
        return capture_stdout([&] { EXPECT_EQ(interpreter_advance_export(interpreter), 0.0); });
    }

    std::string choose(double option) {
        return capture_stdout([&] { interpreter_choose_dialogue_option_export(interpreter, option); });
    }

    // The queued calls, one a line: "call <id>(<arguments>)" for a host function,
    // "<actor>.<name>(<arguments>)" for an instant action. The queue is left as it is.
    [[nodiscard]] std::string calls() const {
        std::string listed;
        double count = interpreter_get_number_of_function_calls_export(interpreter);
        for (double call = 0; call < count; call += 1) {
            double actor = interpreter_get_function_call_actor_export(interpreter, call);
            std::string arguments = listed_arguments(
                interpreter_get_function_call_arguments_length_export(interpreter, call),
                [&](double argument) {
                    return Argument{
                        interpreter_get_function_call_argument_type_export(interpreter, call, argument),
                        interpreter_get_function_call_argument_number_export(interpreter, call, argument),
                        interpreter_get_function_call_argument_string_export(interpreter, call, argument)};
                });
            if (actor == -1) {
                listed += "call " + number(interpreter_get_function_call_id_export(interpreter, call));
            } else {
                listed += number(actor) + "." + interpreter_get_function_call_name_export(interpreter, call);
            }
            listed += "(" + arguments + ")\n";
        }
        return listed;
    }

    // The background actions, one a line: "<actor>.<name>(<arguments>) for <duration>".
    [[nodiscard]] std::string background() const {
        std::string listed;
        double count = interpreter_get_asynchronous_action_calls_length_export(interpreter);
        for (double call = 0; call < count; call += 1) {
            std::string arguments = listed_arguments(
                interpreter_get_asynchronous_action_call_arguments_length_export(interpreter, call),
                [&](double argument) {
                    return Argument{interpreter_get_asynchronous_action_call_argument_type_export(
                                        interpreter, call, argument),
                                    interpreter_get_asynchronous_action_call_argument_number_export(
                                        interpreter, call, argument),
                                    interpreter_get_asynchronous_action_call_argument_string_export(
                                        interpreter, call, argument)};
                });
            listed += number(interpreter_get_asynchronous_action_call_actor_export(interpreter, call)) + "." +
                      interpreter_get_asynchronous_action_call_action_export(interpreter, call) + "(" +
                      arguments + ") for " +
                      number(interpreter_get_asynchronous_action_call_duration_export(interpreter, call)) +
                      "\n";
        }
        return listed;
    }

    // The action the tale waits on: "<actor>.<name>(<arguments>) for <duration>".
    [[nodiscard]] std::string synchronous() const {
        std::string arguments = listed_arguments(
            interpreter_get_synchronous_action_call_arguments_length_export(interpreter),
            [&](double argument) {
                return Argument{
                    interpreter_get_synchronous_action_call_argument_type_export(interpreter, argument),
                    interpreter_get_synchronous_action_call_argument_number_export(interpreter, argument),
                    interpreter_get_synchronous_action_call_argument_string_export(interpreter, argument)};
            });
        return number(interpreter_get_synchronous_action_call_actor_export(interpreter)) + "." +
               interpreter_get_synchronous_action_call_action_export(interpreter) + "(" + arguments +
               ") for " + number(interpreter_get_synchronous_action_call_duration_export(interpreter));
    }

    // The dialogue line as a host shows it: "<actor> {<field>=<value>, ...}: <line>" and one line per
    // option, "  -> <option>". Fields are listed by name (the key snapshot has no fixed order); a
    // String value is quoted, a field of another kind shows as "?".
    [[nodiscard]] std::string dialogue() const {
        std::vector<std::string> fields;
        double keys = interpreter_get_dialogue_actor_number_of_keys_export(interpreter);
        for (double key = 0; key < keys; key += 1) {
            std::string name = interpreter_get_dialogue_actor_field_key_export(interpreter, key);
            double kind = interpreter_get_dialogue_actor_field_value_type_export(interpreter, name.c_str());
            std::string value = "?";
            if (kind == 0) {
                value = number(
                    interpreter_get_dialogue_actor_field_value_number_export(interpreter, name.c_str()));
            } else if (kind == 1) {
                value = std::string("\"") +
                        interpreter_get_dialogue_actor_field_value_string_export(interpreter, name.c_str()) +
                        "\"";
            }
            fields.push_back(name + "=" + value);
        }
        std::sort(fields.begin(), fields.end());
        std::string shown = interpreter_get_dialogue_actor_identifier_export(interpreter);
        shown += " {";
        for (std::size_t field = 0; field < fields.size(); field += 1) {
            shown += (field == 0 ? "" : ", ") + fields[field];
        }
        shown += std::string("}: ") + interpreter_get_dialogue_line_export(interpreter) + "\n";
        double options = interpreter_get_number_of_options_export(interpreter);
        for (double option = 0; option < options; option += 1) {
            shown +=
                std::string("  -> ") + interpreter_get_dialogue_option_export(interpreter, option) + "\n";
        }
        return shown;
    }

    // Whole numbers plainly, others as the shortest text that reads back as the same number.
    [[nodiscard]] static std::string number(double value) {
        if (value > -1e15 && value < 1e15 && value == static_cast<double>(static_cast<long long>(value))) {
            return std::to_string(static_cast<long long>(value));
        }
        char text[64];
        auto written = std::to_chars(text, text + sizeof text, value);
        return std::string(text, written.ptr);
    }

    std::string bind_function(const char* name, double id) {
        return interpreter_bind_function_export(interpreter, name, id);
    }

    std::string bind_actor(const char* name, double id) {
        return interpreter_bind_actor_export(interpreter, name, id);
    }

    [[nodiscard]] Tale_State state() const {
        return {
            interpreter_get_status_export(interpreter), interpreter_get_locking_statement_export(interpreter),
            interpreter_is_executing_export(interpreter), interpreter_get_wait_duration_export(interpreter)};
    }

    [[nodiscard]] double scope_id() const { return interpreter_get_current_scope_id_export(interpreter); }

    // The global names in snapshot order.
    [[nodiscard]] std::vector<std::string> globals() const {
        std::vector<std::string> names;
        double count = interpreter_get_number_of_global_symbols_export(interpreter);
        for (double index = 0; index < count; index += 1) {
            names.emplace_back(interpreter_get_global_key_export(interpreter, index));
        }
        return names;
    }

    // The kind code of the global `name` (takes a fresh snapshot); -1 when there is no such global.
    [[nodiscard]] double kind_of(const std::string& name) const {
        std::vector<std::string> names = globals();
        for (std::size_t index = 0; index < names.size(); index += 1) {
            if (names[index] == name) {
                return interpreter_get_global_key_type_export(interpreter, static_cast<double>(index));
            }
        }
        return -1;
    }

    double interpreter = 0;
    std::string created; // printed while the declarations ran

  private:
    struct Argument {
        double kind = 2;
        double number = 0;
        std::string text;
    };

    // "<argument>, <argument>": a Number as a number, a String quoted, anything else as "?".
    template <typename Read> static std::string listed_arguments(double count, Read read) {
        std::string listed;
        for (double index = 0; index < count; index += 1) {
            Argument argument = read(index);
            if (index > 0) listed += ", ";
            if (argument.kind == 0) {
                listed += number(argument.number);
            } else if (argument.kind == 1) {
                listed += "\"" + argument.text + "\"";
            } else {
                listed += "?";
            }
        }
        return listed;
    }

    std::string source_; // the lexer reads it by reference
};

// Each test starts from a fresh arena.
class Interpreter_Host : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};
