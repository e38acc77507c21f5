// The benchmark suite. Every figure drives libvorlane through include/vorlane.h as a game does:
// handles as doubles, texts as UTF-8 strings. Run it pinned to one core (see the README).
#include "game_binding.h"
#include "process_memory.h"
#include "script_generator.h"
#include "vorlane.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr std::int64_t story_lines = 100'000; // about 10 MB of script
constexpr std::int64_t expression_bytes = 10'000'000;
constexpr std::int64_t declaration_count = 10'000; // variables, and as many actors
constexpr std::int64_t silent_tales = 64;
constexpr std::int64_t silent_blocks = 8;
constexpr std::int64_t conversation_tales = 64; // the script the many interpreters share
constexpr std::int64_t interpreter_count = 10'000;

// Generated once, on first use, and kept for the whole run.
const std::string& dialogue_script() {
    static const std::string script = generate_dialogue_script(story_lines);
    return script;
}
const std::string& expression_script() {
    static const std::string script = generate_expression_script(expression_bytes);
    return script;
}
const std::string& declarations_script() {
    static const std::string script = generate_declarations_script(declaration_count, declaration_count);
    return script;
}
const std::string& silent_script() {
    static const std::string script = generate_silent_script(silent_tales, silent_blocks);
    return script;
}
const std::string& conversation_script() {
    static const std::string script = generate_dialogue_script(conversation_tales * 40);
    return script;
}

// The library writes trace lines and prints to standard output; a game sends them to its log. Here
// they go to /dev/null while a figure is taken, and the benchmark's own report keeps the terminal.
struct Silenced_Output {
    int saved = -1;
};

Silenced_Output silence_output() {
    std::fflush(stdout);
    Silenced_Output silenced{.saved = dup(STDOUT_FILENO)};
    int null_file = open("/dev/null", O_WRONLY);
    dup2(null_file, STDOUT_FILENO);
    close(null_file);
    return silenced;
}

void restore_output(Silenced_Output& silenced) {
    std::fflush(stdout);
    dup2(silenced.saved, STDOUT_FILENO);
    close(silenced.saved);
}

// Load as a game does it at the start of a level: lex, check, parse, check, create, bind.
// Returns the interpreter, or 0.0 when the script has errors.
double load_script(const std::string& script, const char* interpreter_options = nullptr) {
    double lexer = lexer_create_export(script.c_str(), nullptr);
    if (lexer_report_errors_export(lexer) != 1.0) return 0.0;
    double parser = parser_create_export(lexer, nullptr);
    if (parser_report_errors_export(parser) != 1.0) return 0.0;
    double interpreter = interpreter_create_export(parser, interpreter_options);
    bind_globals(interpreter);
    return interpreter;
}

// A game that keeps its log quiet turns the trace lines off.
constexpr const char* untraced = "{trace: false}";

double megabytes(const std::string& script) {
    return double(script.size()) / 1e6;
}

// One host step on a dialogue stop: read the line, the speaker and the options, then choose the
// first option or advance. Every other stop is advanced at once. The queues are cleared every step.
std::int64_t play_to_end(double interpreter, const char* tale) {
    std::int64_t lines = 0;
    benchmark::DoNotOptimize(interpreter_start_tale_export(interpreter, tale));
    while (interpreter_is_executing_export(interpreter) == 1.0) {
        interpreter_function_calls_clear_export(interpreter);
        interpreter_asynchronous_action_calls_clear_export(interpreter);
        if (interpreter_get_locking_statement_export(interpreter) != 1.0) {
            interpreter_advance_export(interpreter);
            continue;
        }
        benchmark::DoNotOptimize(interpreter_get_dialogue_line_export(interpreter));
        benchmark::DoNotOptimize(interpreter_get_dialogue_actor_identifier_export(interpreter));
        double options = interpreter_get_number_of_options_export(interpreter);
        for (double option = 0; option < options; ++option)
            benchmark::DoNotOptimize(interpreter_get_dialogue_option_export(interpreter, option));
        ++lines;
        if (options > 0)
            interpreter_choose_dialogue_option_export(interpreter, 0);
        else
            interpreter_advance_export(interpreter);
    }
    return lines;
}

// Frees the scratch arena between iterations without counting it.
void free_untimed(benchmark::State& state) {
    state.PauseTiming();
    vorlane_free();
    state.ResumeTiming();
}

void set_throughput(benchmark::State& state, const std::string& script) {
    state.counters["MB"] =
        benchmark::Counter(megabytes(script), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["script_MB"] = megabytes(script);
}

// ---- Front end ---------------------------------------------------------------------------------

void lex(benchmark::State& state, const std::string& script) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(lexer_create_export(script.c_str(), nullptr));
        free_untimed(state);
    }
    set_throughput(state, script);
}

void lex_and_parse(benchmark::State& state, const std::string& script) {
    for (auto _ : state) {
        double lexer = lexer_create_export(script.c_str(), nullptr);
        benchmark::DoNotOptimize(parser_create_export(lexer, nullptr));
        free_untimed(state);
    }
    set_throughput(state, script);
}

void load(benchmark::State& state, const std::string& script) {
    Silenced_Output silenced = silence_output();
    for (auto _ : state) {
        if (load_script(script) == 0.0) state.SkipWithError("the script has errors");
        free_untimed(state);
    }
    restore_output(silenced);
    set_throughput(state, script);
}

void BM_lex_dialogue(benchmark::State& state) {
    lex(state, dialogue_script());
}
void BM_lex_expressions(benchmark::State& state) {
    lex(state, expression_script());
}
void BM_lex_parse_dialogue(benchmark::State& state) {
    lex_and_parse(state, dialogue_script());
}
void BM_lex_parse_expressions(benchmark::State& state) {
    lex_and_parse(state, expression_script());
}
void BM_load_dialogue(benchmark::State& state) {
    load(state, dialogue_script());
}
void BM_load_expressions(benchmark::State& state) {
    load(state, expression_script());
}

// Declarations executed: one interpreter per iteration on one parsed script of 10,000 variables
// and 10,000 actors. Interpreters are never freed one by one, so the iterations are few.
void BM_create_interpreter(benchmark::State& state) {
    const std::string& script = declarations_script();
    double parser = parser_create_export(lexer_create_export(script.c_str(), nullptr), nullptr);
    Silenced_Output silenced = silence_output();
    for (auto _ : state)
        benchmark::DoNotOptimize(interpreter_create_export(parser, nullptr));
    restore_output(silenced);
    vorlane_free();
    state.counters["declarations"] =
        benchmark::Counter(double(2 * declaration_count), benchmark::Counter::kIsIterationInvariantRate);
}

// ---- Playing -----------------------------------------------------------------------------------

void play_dialogue(benchmark::State& state, const char* interpreter_options) {
    double interpreter = load_script(dialogue_script(), interpreter_options);
    std::int64_t lines = 0;
    Silenced_Output silenced = silence_output();
    for (auto _ : state)
        lines += play_to_end(interpreter, "tale_0");
    restore_output(silenced);
    vorlane_free();
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

// With the trace lines written (to /dev/null), and without them.
void BM_play_dialogue(benchmark::State& state) {
    play_dialogue(state, nullptr);
}
void BM_play_dialogue_untraced(benchmark::State& state) {
    play_dialogue(state, untraced);
}

// if, if-then, host calls, waits of zero and jumps; one wait of a microsecond per tale is the stop
// at which the host advances and clears the call queue.
void BM_play_silent_mix(benchmark::State& state) {
    double interpreter = load_script(silent_script());
    Silenced_Output silenced = silence_output();
    benchmark::DoNotOptimize(interpreter_start_tale_export(interpreter, "silent_0"));
    for (auto _ : state) {
        interpreter_advance_export(interpreter);
        interpreter_function_calls_clear_export(interpreter);
    }
    restore_output(silenced);
    vorlane_free();
    state.counters["statements"] = benchmark::Counter(double(silent_statements_per_tale(silent_blocks)),
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

// ---- Host accessors ----------------------------------------------------------------------------

double thread_cpu_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The tale stands on its first dialogue line while the accessor is called.
template <typename Call> void accessor(benchmark::State& state, Call call) {
    double interpreter = load_script(conversation_script());
    benchmark::DoNotOptimize(interpreter_start_tale_export(interpreter, "tale_0"));
    // Processor time, as the other figures: on a loaded machine the wall clock counts other programs.
    double start = thread_cpu_nanoseconds();
    for (auto _ : state)
        call(interpreter);
    double elapsed = thread_cpu_nanoseconds() - start;
    vorlane_free();
    state.counters["ns"] = elapsed / double(state.iterations());
}

void BM_accessor_locking_statement(benchmark::State& state) {
    accessor(state,
             [](double vm) { benchmark::DoNotOptimize(interpreter_get_locking_statement_export(vm)); });
}
void BM_accessor_number_of_options(benchmark::State& state) {
    accessor(state,
             [](double vm) { benchmark::DoNotOptimize(interpreter_get_number_of_options_export(vm)); });
}
void BM_accessor_number_of_function_calls(benchmark::State& state) {
    accessor(state, [](double vm) {
        benchmark::DoNotOptimize(interpreter_get_number_of_function_calls_export(vm));
    });
}
void BM_accessor_actor_field_read(benchmark::State& state) {
    accessor(state, [](double vm) {
        benchmark::DoNotOptimize(interpreter_get_dialogue_actor_field_value_string_export(vm, "name"));
    });
}

// ---- Memory ------------------------------------------------------------------------------------

// Starts the peak over: writing 5 to clear_refs resets VmHWM to the current resident size.
bool reset_peak() {
    int file = open("/proc/self/clear_refs", O_WRONLY);
    if (file < 0) return false;
    bool done = write(file, "5", 1) == 1;
    close(file);
    return done;
}

// Peak resident memory while a game loads a script and starts its first tale, as a multiple of the
// script's size; the script's own bytes, which the host keeps alive, count once.
double measure_peak_memory(const std::string& script, const char* tale) {
    double before = status_kilobytes("VmRSS");
    if (!reset_peak()) return -1.0;
    double interpreter = load_script(script);
    benchmark::DoNotOptimize(interpreter_start_tale_export(interpreter, tale));
    double peak = status_kilobytes("VmHWM");
    return ((peak - before) * 1024 + double(script.size())) / double(script.size());
}

double wall_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The load a game sees at the start of a level: lex, check, parse, check, create and bind the 10 MB
// story, the first time in a process (nothing warmed, every page fresh), wall clock in milliseconds.
double measure_fresh_load() {
    const std::string& script = dialogue_script();
    double start = wall_seconds();
    double interpreter = load_script(script);
    double elapsed = wall_seconds() - start;
    return interpreter == 0.0 ? -1.0 : elapsed * 1000;
}

constexpr std::int64_t further_interpreters = 200;

// Resident growth per interpreter after the first on the 10 MB story (2,500 tales), each bound and
// started on a tale: what a game pays for one more conversation on a script it already runs.
double measure_memory_per_further_interpreter() {
    const std::string& script = dialogue_script();
    double parser = parser_create_export(lexer_create_export(script.c_str(), nullptr), nullptr);
    double first = interpreter_create_export(parser, nullptr);
    bind_globals(first);
    benchmark::DoNotOptimize(interpreter_start_tale_export(first, "tale_0"));
    double before = status_kilobytes("VmRSS");
    for (std::int64_t index = 0; index < further_interpreters; ++index) {
        double interpreter = interpreter_create_export(parser, nullptr);
        bind_globals(interpreter);
        std::string tale = "tale_" + std::to_string(index);
        benchmark::DoNotOptimize(interpreter_start_tale_export(interpreter, tale.c_str()));
    }
    double after = status_kilobytes("VmRSS");
    return (after - before) / double(further_interpreters);
}

// One parsed script of 64 tales; 10,000 interpreters on it, each bound and started on a tale, as a
// game with one conversation per character keeps them. Resident growth per interpreter, globals
// (4 numbers, 4 actors of 2 fields, 64 tales) included.
double measure_memory_per_interpreter() {
    const std::string& script = conversation_script();
    double lexer = lexer_create_export(script.c_str(), nullptr);
    double parser = parser_create_export(lexer, nullptr);
    double before = status_kilobytes("VmRSS");
    for (std::int64_t index = 0; index < interpreter_count; ++index) {
        double interpreter = interpreter_create_export(parser, nullptr);
        bind_globals(interpreter);
        std::string tale = "tale_" + std::to_string(index % conversation_tales);
        benchmark::DoNotOptimize(interpreter_start_tale_export(interpreter, tale.c_str()));
    }
    double after = status_kilobytes("VmRSS");
    return (after - before) / double(interpreter_count);
}

constexpr std::string_view measure_flag = "--measure-in-fresh-process";

// A memory figure is taken in a fresh process (this program started again), so that nothing earlier
// figures left in the heap, nor pages shared with a parent, counts. The child writes the figure to
// the pipe it is given; -1 when it fails.
double in_fresh_process(const char* measurement) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        std::string descriptor = std::to_string(pipe_ends[1]);
        execl("/proc/self/exe", "vorlane_bench", measure_flag.data(), measurement, descriptor.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    double result = -1;
    if (read(pipe_ends[0], &result, sizeof result) != sizeof result) result = -1;
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

// The child's side: standard output goes to /dev/null (the library prints there), the figure to the pipe.
int run_measurement(std::string_view measurement, int descriptor) {
    int null_file = open("/dev/null", O_WRONLY);
    dup2(null_file, STDOUT_FILENO);
    close(null_file);
    double result = measurement == "peak"               ? measure_peak_memory(dialogue_script(), "tale_0")
                    : measurement == "peak_expressions" ? measure_peak_memory(expression_script(), "busy_0")
                    : measurement == "interpreters"     ? measure_memory_per_interpreter()
                    : measurement == "further_interpreters" ? measure_memory_per_further_interpreter()
                    : measurement == "fresh_load"           ? measure_fresh_load()
                                                            : -1.0;
    return write(descriptor, &result, sizeof result) == sizeof result ? 0 : 1;
}

// ---- Saved state ---------------------------------------------------------------------------------

// A script whose state is large in one dimension: `count` globals, tales or actors, each also held
// by a variable of the tale, so the globals name them.
std::string state_script(std::int64_t shape, std::int64_t count) {
    if (shape == 0) return generate_declarations_script(count, 0) + "tale main { wait 1 }\n";
    if (shape == 2) return generate_declarations_script(0, count) + "tale main { wait 1 }\n";
    std::string out = "tale main { wait 1 }\n";
    for (std::int64_t tale = 0; tale < count; ++tale)
        out += "tale tale_" + std::to_string(tale) + " { wait 1 }\n";
    return out;
}

// Loading a state saved on the same script: the argument pair is (shape, count), shape 0 globals,
// 1 tales, 2 actors.
void BM_load_state(benchmark::State& state) {
    const std::string script = state_script(state.range(0), state.range(1));
    Silenced_Output silenced = silence_output();
    double interpreter = load_script(script);
    benchmark::DoNotOptimize(interpreter_start_tale_export(interpreter, "main"));
    const std::string saved = interpreter_save_state_export(interpreter);
    for (auto _ : state) {
        if (*interpreter_load_state_export(interpreter, saved.c_str()) != '\0')
            state.SkipWithError("refused");
            // A game loads once: the memory of the load before goes back to the system, so every load
            // starts on fresh pages whatever its size.
#if defined(__GLIBC__)
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
#endif
    }
    restore_output(silenced);
    state.counters["state_MB"] = megabytes(saved);
    vorlane_free();
}

// Saving the same states; and loading each into the script with a comment put before it, so that
// every global, actor and scope is found again by name and id.
void BM_save_state(benchmark::State& state) {
    const std::string script = state_script(state.range(0), state.range(1));
    Silenced_Output silenced = silence_output();
    double interpreter = load_script(script);
    benchmark::DoNotOptimize(interpreter_start_tale_export(interpreter, "main"));
    std::size_t size = 0;
    for (auto _ : state)
        size = std::strlen(interpreter_save_state_export(interpreter));
    restore_output(silenced);
    state.counters["state_MB"] = double(size) / 1e6;
    vorlane_free();
}

void BM_load_state_into_edited_script(benchmark::State& state) {
    const std::string script = state_script(state.range(0), state.range(1));
    const std::string edited = "// a patch\n" + script;
    Silenced_Output silenced = silence_output();
    double interpreter = load_script(script);
    benchmark::DoNotOptimize(interpreter_start_tale_export(interpreter, "main"));
    const std::string saved = interpreter_save_state_export(interpreter);
    double patched = load_script(edited);
    for (auto _ : state) {
        if (*interpreter_load_state_into_edited_script_export(patched, saved.c_str(), "strict") != '\0')
            state.SkipWithError("refused");
#if defined(__GLIBC__)
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
#endif
    }
    restore_output(silenced);
    vorlane_free();
}

void BM_peak_memory_dialogue(benchmark::State& state) {
    double multiple = 0;
    for (auto _ : state)
        multiple = in_fresh_process("peak");
    if (multiple < 0) state.SkipWithError("could not read the resident size");
    state.counters["peak_x_script"] = multiple;
    state.counters["script_MB"] = megabytes(dialogue_script());
}

void BM_peak_memory_expressions(benchmark::State& state) {
    double multiple = 0;
    for (auto _ : state)
        multiple = in_fresh_process("peak_expressions");
    if (multiple < 0) state.SkipWithError("could not read the resident size");
    state.counters["peak_x_script"] = multiple;
    state.counters["script_MB"] = megabytes(expression_script());
}

// Five fresh processes; the best is reported, as the machine is shared.
void BM_load_dialogue_fresh_process(benchmark::State& state) {
    double best = -1;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            double milliseconds = in_fresh_process("fresh_load");
            if (milliseconds >= 0 && (best < 0 || milliseconds < best)) best = milliseconds;
        }
    }
    if (best < 0) state.SkipWithError("the load failed");
    state.counters["load_ms"] = best;
    state.counters["script_MB"] = megabytes(dialogue_script());
}

void BM_memory_per_further_interpreter(benchmark::State& state) {
    double per_interpreter = 0;
    for (auto _ : state)
        per_interpreter = in_fresh_process("further_interpreters");
    if (per_interpreter < 0) state.SkipWithError("could not read the resident size");
    state.counters["KiB_per_interpreter"] = per_interpreter;
    state.counters["interpreters"] = double(further_interpreters);
    state.counters["script_MB"] = megabytes(dialogue_script());
}

void BM_memory_per_interpreter(benchmark::State& state) {
    double per_interpreter = 0;
    for (auto _ : state)
        per_interpreter = in_fresh_process("interpreters");
    if (per_interpreter < 0) state.SkipWithError("could not read the resident size");
    state.counters["KiB_per_interpreter"] = per_interpreter;
    state.counters["interpreters"] = double(interpreter_count);
}

} // namespace

BENCHMARK(BM_lex_dialogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lex_expressions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lex_parse_dialogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lex_parse_expressions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_create_interpreter)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_load_dialogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_expressions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_play_dialogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_play_dialogue_untraced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_play_silent_mix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_accessor_locking_statement);
BENCHMARK(BM_accessor_number_of_options);
BENCHMARK(BM_accessor_number_of_function_calls);
BENCHMARK(BM_accessor_actor_field_read);
BENCHMARK(BM_load_state)
    ->Unit(benchmark::kMillisecond)
    ->Args({0, 10'000})
    ->Args({0, 100'000})
    ->Args({0, 300'000})
    ->Args({1, 100'000})
    ->Args({2, 100'000});
BENCHMARK(BM_save_state)
    ->Unit(benchmark::kMillisecond)
    ->Args({0, 100'000})
    ->Args({1, 100'000})
    ->Args({2, 100'000});
BENCHMARK(BM_load_state_into_edited_script)
    ->Unit(benchmark::kMillisecond)
    ->Args({0, 100'000})
    ->Args({1, 100'000})
    ->Args({2, 100'000});
BENCHMARK(BM_peak_memory_dialogue)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_peak_memory_expressions)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_load_dialogue_fresh_process)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_memory_per_interpreter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_memory_per_further_interpreter)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argument_count, char** arguments) {
    vorlane_initialize_export();
    if (argument_count == 4 && arguments[1] == measure_flag)
        return run_measurement(arguments[2], std::atoi(arguments[3]));
    benchmark::Initialize(&argument_count, arguments);
    if (benchmark::ReportUnrecognizedArguments(argument_count, arguments)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
