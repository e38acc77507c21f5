// Memory growth under repeated host calls. Each row drives one kind of call many times through
// include/vorlane.h, as a game does, and prints how much the resident memory grew: memory must stay
// bounded by what is live, never by how often the host calls. The last rows give the resident memory
// of a lexed and parsed script as a multiple of its size.
//
// Usage: vorlane_growth [rounds]   (default 1,000,000; create/free cycles run rounds / 50 times)
#include "process_memory.h"
#include "script_generator.h"
#include "vorlane.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

double resident_kilobytes() {
    return status_kilobytes("VmRSS");
}

// Starts the peak over: writing 5 to clear_refs resets VmHWM to the current resident size.
bool reset_peak() {
    std::ofstream file("/proc/self/clear_refs");
    file << "5";
    file.flush();
    return bool(file);
}

const char* const script = R"(
actor Mira { mood = 1 }
function f(number)
var name = "start"
var count = 0
tale main {
    count += 1
    f(count)
    Mira: "Hello." {
        -> "Bye."
    }
}
)";

double load(const char* source) {
    double lexer = lexer_create_export(source, nullptr);
    double parser = parser_create_export(lexer, nullptr);
    return interpreter_create_export(parser, nullptr);
}

template <typename Call> void row(const char* what, long rounds, Call call) {
    double vm = load(script);
    for (long round = 0; round < 1000; round += 1)
        call(vm, round); // warm up
    double before = resident_kilobytes();
    for (long round = 0; round < rounds; round += 1)
        call(vm, round);
    double after = resident_kilobytes();
    std::fprintf(stderr, "%-58s x%-8ld %+10.0f KiB\n", what, rounds, after - before);
    vorlane_free();
}

void cycles(long rounds) {
    auto cycle = [] {
        double vm = load(script);
        (void)interpreter_bind_function_export(vm, "f", 1);
        (void)interpreter_start_tale_export(vm, "main");
        (void)interpreter_advance_export(vm);
        vorlane_free();
    };
    for (int round = 0; round < 1000; round += 1)
        cycle();
    double before = resident_kilobytes();
    for (long round = 0; round < rounds; round += 1)
        cycle();
    double after = resident_kilobytes();
    std::fprintf(stderr, "%-58s x%-8ld %+10.0f KiB (%.0f bytes a cycle)\n",
                 "lexer, parser, interpreter created, played, vorlane_free", rounds, after - before,
                 (after - before) * 1024 / double(rounds));
}

// Resident memory once the script is lexed and parsed, and the peak while it is lexed, parsed and
// given an interpreter, as multiples of the script's size (the script's own bytes not counted).
void source_multiple(const char* what, const std::string& source) {
    double before = resident_kilobytes();
    double reserved_before = status_kilobytes("VmSize");
    bool peak_known = reset_peak();
    double lexer = lexer_create_export(source.c_str(), nullptr);
    double parser = parser_create_export(lexer, nullptr);
    double parsed = resident_kilobytes();
    double reserved = status_kilobytes("VmSize");
    (void)interpreter_create_export(parser, nullptr);
    double peak = peak_known ? status_kilobytes("VmHWM") : -1;
    double size = double(source.size());
    std::fprintf(stderr,
                 "%-40s %5.1f MB: parsed %5.1f times the source (address space %5.1f), peak with the "
                 "interpreter %5.1f\n",
                 what, size / 1e6, (parsed - before) * 1024 / size,
                 (reserved - reserved_before) * 1024 / size, (peak - before) * 1024 / size);
    vorlane_free();
}

} // namespace

int main(int argument_count, char** arguments) {
    long rounds = argument_count > 1 ? std::atol(arguments[1]) : 1000000;
    std::freopen("/dev/null", "w", stdout); // the library prints its messages there
    vorlane_initialize_export();
    row("interpreter_set_global_string_export, distinct texts", rounds, [](double vm, long round) {
        std::string text = "a text the host sets, number " + std::to_string(round);
        (void)interpreter_set_global_string_export(vm, "name", text.c_str());
    });
    row("refused interpreter_start_tale_export", rounds,
        [](double vm, long) { (void)interpreter_start_tale_export(vm, "missing"); });
    row("refused interpreter_set_global_number_export", rounds,
        [](double vm, long) { (void)interpreter_set_global_number_export(vm, "missing", 1); });
    row("refused interpreter_set_global_string_export", rounds,
        [](double vm, long) { (void)interpreter_set_global_string_export(vm, "Mira", "x"); });
    row("interpreter_bind_actor_export refused on a tale name", rounds,
        [](double vm, long) { (void)interpreter_bind_actor_export(vm, "main", 1); });
    cycles(rounds / 50);

    for (std::int64_t lines : {10000, 50000, 200000})
        source_multiple("the dialogue shape", generate_dialogue_script(lines));
    for (std::size_t bytes : {1000000, 5000000, 20000000}) {
        std::string increments = "var x = 0\n";
        while (increments.size() < bytes)
            increments += "x += 1\n";
        source_multiple("one `x += 1` per line", increments);
    }
    return 0;
}
