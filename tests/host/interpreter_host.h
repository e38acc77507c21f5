#pragma once

// A host that runs one script through the public header only: lexer, parser, interpreter, then the
// tale loop. Every call returns what the library printed meanwhile, so a test reads as a transcript.
#include "vorlane.h"

#include "support/capture.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(capture_stdout([&] { (void)parser_report_errors_export(parser); }), "") << "the script parses";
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

    std::string bind_function(const char* name, double id) {
        return interpreter_bind_function_export(interpreter, name, id);
    }

    std::string bind_actor(const char* name, double id) {
        return interpreter_bind_actor_export(interpreter, name, id);
    }

    [[nodiscard]] Tale_State state() const {
        return {interpreter_get_status_export(interpreter), interpreter_get_locking_statement_export(interpreter),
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
    std::string source_; // the lexer reads it by reference
};

// Each test starts from a fresh arena.
class Interpreter_Host : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};
