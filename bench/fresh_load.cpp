// One load of a script as a game does it at the start of a level (lex, check, parse, check, create,
// bind the game's functions and actors), in this fresh process: prints the wall-clock milliseconds of
// the whole load and of its phases on one line, "total lex parse create". Linked against the shared
// library, so that bench/compare_load.sh can run the same program on another build's library.
//   vorlane_fresh_load SCRIPT
#include "game_binding.h"
#include "vorlane.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

double milliseconds_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorlane_fresh_load SCRIPT\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vorlane_fresh_load: cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream read;
    read << file.rdbuf();
    const std::string script = read.str();
    // The library prints to standard output; the figures go to the terminal the program was given.
    std::fflush(stdout);
    int figures = dup(STDOUT_FILENO);
    int null_file = open("/dev/null", O_WRONLY);
    dup2(null_file, STDOUT_FILENO);
    close(null_file);

    double start = milliseconds_now();
    double lexer = lexer_create_export(script.c_str(), nullptr);
    if (lexer_report_errors_export(lexer) != 1.0) return 1;
    double lexed = milliseconds_now();
    double parser = parser_create_export(lexer, nullptr);
    if (parser_report_errors_export(parser) != 1.0) return 1;
    double parsed = milliseconds_now();
    double interpreter = interpreter_create_export(parser, nullptr);
    bind_globals(interpreter);
    double created = milliseconds_now();
    dprintf(figures, "%.2f %.2f %.2f %.2f\n", created - start, lexed - start, parsed - lexed,
            created - parsed);
    return 0;
}
