// vorlane_bench_script SHAPE SIZE: writes a synthetic script to standard output.
//   dialogue LINES | expressions BYTES | silent TALES | declarations COUNT | branching TALES
#include "script_generator.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Builds the whole script in memory before writing it, so a refused argument exits with 2 and
// leaves standard output empty; messages go to standard error, apart from the script.
int main(int argument_count, char** arguments) {
    if (argument_count != 3) {
        std::fprintf(stderr,
                     "usage: vorlane_bench_script dialogue|expressions|silent|declarations|branching SIZE\n");
        return 2;
    }
    std::string_view shape = arguments[1];
    // Parsing stops at the first character that is not a digit: "12k" gives 12, and text with no
    // leading number gives 0.
    std::int64_t size = std::strtoll(arguments[2], nullptr, 10);
    std::string script;
    // Silent scripts fix the second argument at 8, while declarations passes the size twice.
    if (shape == "dialogue")
        script = generate_dialogue_script(size);
    else if (shape == "expressions")
        script = generate_expression_script(size);
    else if (shape == "silent")
        script = generate_silent_script(size, 8);
    else if (shape == "declarations")
        script = generate_declarations_script(size, size);
    else if (shape == "branching")
        script = generate_branching_script(size);
    else {
        std::fprintf(stderr, "unknown shape: %s\n", arguments[1]);
        return 2;
    }
    // Writes by length, adding no final newline.
    std::fwrite(script.data(), 1, script.size(), stdout);
    return 0;
}
