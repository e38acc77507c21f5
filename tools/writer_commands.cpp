// The commands for writers' tools: the story map and the check's errors as JSON, both from the
// analysis layer's reading of the script.
#include "writer_commands.h"

#include "analysis.h"
#include "diagnostics.h"
#include "input.h"
#include "json_writer.h"
#include "script.h"
#include "story_map.h"
#include "vorlane.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#ifdef _WIN32
#include <io.h>
#define popen _popen
#define pclose _pclose
#else
#include <unistd.h>
#endif

namespace {

const char* const graph_help =
    "usage: vorlane graph FILE [--tale NAME] [--entry NAME]... [--around TALE [--depth N]] [--svg OUT.svg]\n"
    "\n"
    "Writes the story map of FILE as a Graphviz DOT graph on standard output, read left to right: one\n"
    "node per tale with its number of dialogue lines, one edge per jump labelled with the options and\n"
    "conditions it sits under (wrapped at about 30 characters). The play starts in the start tale and\n"
    "in the entry points, drawn bold at the left; jumps lead right, and jumps back to tales nearer the\n"
    "start do not bend the map. Tales no jump leads to from there are dashed and marked unreachable;\n"
    "tales in which the play can end (on some path the tale reaches its end without jumping to a\n"
    "tale) have a double border; jump targets that are not tales are red. A map of more than 500\n"
    "tales is drawn lighter, so that Graphviz finishes in seconds: the options of each jump become\n"
    "its tooltip (shown on hover in an SVG); --around draws a part with its labels.\n"
    "\n"
    "  --tale NAME     the tale the play starts in (default: main)\n"
    "  --entry NAME    a further tale the game starts; may be repeated\n"
    "  --around TALE   draw only TALE and the tales within --depth jumps of it, either way\n"
    "  --depth N       how many jumps --around reaches (default: 1)\n"
    "  --svg OUT.svg   draw the map into OUT.svg with Graphviz's `dot` instead\n"
    "\n"
    "Exits 1 when FILE has lexical or syntax errors (run 'vorlane check FILE'), 2 when a name given to\n"
    "--tale, --entry or --around is not a tale of FILE. Without --tale or --entry and with no tale main,\n"
    "every tale is drawn unreachable and a warning says so.\n";

constexpr int exit_ok = 0;
constexpr int exit_script_errors = 1;
constexpr int exit_usage = 2;

int graph_usage(const std::string& message) {
    std::fprintf(stderr, "vorlane: %s\n\n%s", message.c_str(), graph_help);
    return exit_usage;
}

#ifdef _WIN32
constexpr char path_separator = ';';
constexpr const char* dot_name = "/dot.exe";
constexpr int runnable = 0; // Windows has no execute permission: existing is enough
#else
constexpr char path_separator = ':';
constexpr const char* dot_name = "/dot";
constexpr int runnable = X_OK;
#endif

// The `dot` program on PATH, if any.
std::optional<std::string> find_dot() {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "";
    std::size_t start = 0;
    // `<=` lets the loop see an empty last entry, and gives one round when PATH is unset. An empty
    // entry stands for the current directory: on POSIX systems `/usr/bin::/bin` tries
    // `/usr/bin/dot`, `./dot` and `/bin/dot`, and the first that passes `access` is returned.
    while (start <= directories.size()) {
        std::size_t end = directories.find(path_separator, start);
        if (end == std::string::npos) end = directories.size();
        std::string candidate = (end > start ? directories.substr(start, end - start) : ".") + dot_name;
        if (access(candidate.c_str(), runnable) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

std::string shell_quoted(const std::string& text) {
#ifdef _WIN32
    return "\"" + text + "\""; // cmd.exe: paths hold no double quote
#endif
    // For a POSIX shell: nothing is special between single quotes except the single quote itself,
    // so each one closes the string, adds an escaped quote and opens it again. `it's` becomes
    // `'it'\''s'`.
    std::string quoted = "'";
    for (char byte : text)
        quoted += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    return quoted + "'";
}

// Feeds the DOT text to `dot` through a pipe, so no temporary file is needed, and leaves writing
// `output` to that program.
int write_svg(const std::string& dot_text, const std::string& output) {
    std::optional<std::string> dot = find_dot();
    if (!dot) {
        std::fprintf(
            stderr,
            "vorlane: --svg needs Graphviz's `dot` program, which is not on PATH (Debian: apt-get install "
            "graphviz); without --svg the map is written as DOT text\n");
        return exit_usage;
    }
    std::string command = shell_quoted(*dot) + " -Tsvg -o " + shell_quoted(output);
    std::FILE* pipe = popen(command.c_str(), "w");
    if (pipe == nullptr) {
        std::fprintf(stderr, "vorlane: cannot run %s\n", dot->c_str());
        return exit_usage;
    }
    std::fwrite(dot_text.data(), 1, dot_text.size(), pipe);
    // Closing the pipe tells `dot` that its input has ended, then waits for it to finish. The
    // result reflects its exit status, so a failed drawing or an output it cannot write shows up
    // only here.
    if (pclose(pipe) != 0) {
        std::fprintf(stderr, "vorlane: dot could not write %s\n", output.c_str());
        return exit_usage;
    }
    return exit_ok;
}

// The byte-order mark as one lexical record at the start of the file.
Diagnostic byte_order_mark_diagnostic(const std::string& file) {
    // Severity and category are not set and keep what `Diagnostic` starts with; `run_check_json`
    // counts this record as an error without looking at its severity.
    Diagnostic diagnostic;
    diagnostic.file = file;
    diagnostic.line = 1;
    diagnostic.column = 1;
    diagnostic.end_line = 1;
    diagnostic.end_column = 2;
    diagnostic.code = "L004";
    diagnostic.message = byte_order_mark_advice;
    return diagnostic;
}

} // namespace

// Checks the arguments, then the script, then the names given, and builds the map only when all
// three hold, so a failure there leaves no part of a graph on standard output.
int run_graph(const std::vector<std::string>& arguments) {
    std::string file;
    std::optional<std::string> svg;
    std::optional<std::string> start;
    std::optional<std::string> depth;
    Story_Map_Options options;
    for (std::size_t index = 0; index < arguments.size(); index += 1) {
        const std::string& argument = arguments[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(graph_help, stdout);
            return exit_ok;
        }
        if (argument == "--svg" || argument == "--tale" || argument == "--entry" || argument == "--around" ||
            argument == "--depth") {
            if (index + 1 == arguments.size()) return graph_usage(argument + " needs a value");
            const std::string& value = arguments[++index];
            if (argument == "--svg") svg = value;
            if (argument == "--tale") start = value;
            if (argument == "--entry") options.entries.push_back(value);
            if (argument == "--around") options.around = value;
            if (argument == "--depth") depth = value;
        } else if (argument.rfind("--", 0) == 0) {
            return graph_usage("unknown option " + argument);
        } else if (file.empty()) {
            file = argument;
        } else {
            return graph_usage("too many arguments");
        }
    }
    if (file.empty()) return graph_usage("missing FILE");
    if (depth) {
        if (!options.around) return graph_usage("--depth needs --around");
        // Digits only: `-1`, `+2` and an empty value are refused. A minus sign must not get
        // through, as `breadth_first` reads a negative depth as no bound. 0 is allowed and keeps
        // just the one tale.
        bool digits = !depth->empty() && depth->find_first_not_of("0123456789") == std::string::npos;
        if (!digits) return graph_usage("--depth needs a whole number of jumps, not " + *depth);
        std::int64_t jumps = std::strtoll(depth->c_str(), nullptr, 10); // too many digits: the largest number
        options.depth = jumps;
    }

    std::optional<std::string> source = read_script(file);
    if (!source) return exit_usage;
    Script_Analysis analysis = analysis_analyse(*source, file);
    // The library is done with once the analysis is made; everything below works from `analysis`,
    // which has to outlive the reference `graph` into it.
    vorlane_free();
    if (!analysis.parsed) return exit_usage;
    if (!analysis.diagnostics.empty()) {
        std::fprintf(stderr, "vorlane: %s has lexical or syntax errors; 'vorlane check %s' shows them\n",
                     file.c_str(), file.c_str());
        return exit_script_errors;
    }
    const Story_Outline& graph = analysis.story;

    // Names are checked in the order --tale, --entry, --around, and the first that is no tale of
    // the file ends the command. Without this, `story_reachable` would silently drop an unknown
    // entry and an unknown --around would give an empty map.
    std::vector<std::pair<const char*, std::string>> named;
    if (start) named.emplace_back("--tale", *start);
    for (const std::string& entry : options.entries)
        named.emplace_back("--entry", entry);
    if (options.around) named.emplace_back("--around", *options.around);
    for (const auto& [option, name] : named) {
        if (story_has_tale(graph, name)) continue;
        std::fprintf(stderr, "vorlane: %s %s: %s has no tale %s\n", option, name.c_str(), file.c_str(),
                     name.c_str());
        return exit_usage;
    }
    if (start) options.start = *start;
    // Only a warning, as the map can still be drawn. With an `--entry` there is a place to start
    // from even when the default `main` does not exist, so nothing is said then.
    if (!start && options.entries.empty() && !story_has_tale(graph, options.start)) {
        std::fprintf(
            stderr,
            "vorlane: warning: %s has no tale main, so every tale is drawn unreachable; name the start "
            "tale with --tale\n",
            file.c_str());
    }
    options.file = file;
    std::string dot = story_map_dot(graph, options);
    if (svg) return write_svg(dot, *svg);
    std::fwrite(dot.data(), 1, dot.size(), stdout);
    return exit_ok;
}

// The exit status of a check that found `errors` and `warnings`.
int check_status(std::size_t errors, std::size_t warnings, bool strict) {
    // Errors count whatever `strict` says. With 0 errors and 3 warnings the status is 0, or 1
    // under `--strict`.
    return errors > 0 || (strict && warnings > 0) ? exit_script_errors : exit_ok;
}

void write_text(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Takes each script through twice: first the library's exports, which print the lexical and syntax
// reports, then the analysis, from which only the warnings are used. A file that cannot be read
// ends the whole check with 2 and no summary, after the reports of the files before it.
int run_check_text(const Check_Request& request) {
    bool colour = colour_on_standard_output();
    std::size_t with_errors = 0;
    std::size_t warnings = 0;
    for (const std::string& path : request.files) {
        bool byte_order_mark = false;
        std::optional<std::string> source = read_script(path, &byte_order_mark);
        if (!source) return exit_usage;
        if (byte_order_mark) print_byte_order_mark_report(path);
        // Comes before the copy into `script`, so that the lexer, the analysis and the printed
        // reports all work on the same text.
        std::optional<Diagnostic> line_endings = analysis_take_out_cr_lf(*source, path);
        Script script;
        script.source = *source;
        if (!lex(script, path)) return exit_usage;
        bool clean = lexer_report_errors_export(script.lexer) == 1.0;
        script.parser = parser_create_export(script.lexer, nullptr);
        if (script.parser == 0.0) return exit_usage;
        // The parser call stands on the left of `&&` so that it runs, and prints its reports, even
        // when the lexer has already found errors.
        clean = parser_report_errors_export(script.parser) == 1.0 && clean;
        // The lexer and parser in `script` are finished with here; the rest of the round uses
        // `source`, which is why it was copied and not moved.
        vorlane_free();
        if (line_endings) {
            write_text(diagnostic_report(*line_endings, *source, colour));
            clean = false;
        }
        // Counts files, not errors: one with a byte-order mark, Windows line endings and syntax
        // errors adds 1.
        if (!clean || byte_order_mark) with_errors += 1;
        Script_Analysis analysis = analysis_analyse(*source, path, &request.checks);
        vorlane_free();
        for (const Diagnostic& warning : analysis.warnings)
            write_text(diagnostic_report(warning, *source, colour));
        warnings += analysis.warnings.size();
    }
    std::size_t files = request.files.size();
    std::printf("%zu file%s checked, %zu with errors", files, files == 1 ? "" : "s", with_errors);
    if (warnings > 0) std::printf(", %zu warning%s", warnings, warnings == 1 ? "" : "s");
    std::printf("\n");
    return check_status(with_errors, warnings, request.strict);
}

// A JSON array, one record per line, each file's records sorted by place.
int run_check_json(const Check_Request& request) {
    // Records are held back until every file has been handled, so a failure on a later file
    // returns before a half-written array reaches standard output.
    std::vector<std::string> records;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const std::string& file : request.files) {
        bool byte_order_mark = false;
        std::optional<std::string> source = read_script(file, &byte_order_mark);
        if (!source) return exit_usage;
        std::optional<Diagnostic> line_endings = analysis_take_out_cr_lf(*source, file);
        Script_Analysis analysis = analysis_analyse(*source, file, &request.checks);
        vorlane_free();
        if (!analysis.parsed) return exit_usage;
        if (byte_order_mark) {
            records.push_back(diagnostic_json(byte_order_mark_diagnostic(file), *source));
            errors += 1;
        }
        // The conditional picks the counter to raise: `warnings` for that severity, `errors` for
        // any other. Each record adds 1 here, where the text check counts files with errors.
        for (const Diagnostic& diagnostic : analysis_findings(analysis, line_endings)) {
            (diagnostic.severity == Diagnostic_Severity::Warning ? warnings : errors) += 1;
            records.push_back(diagnostic_json(diagnostic, *source));
        }
    }
    // No records give `[]`. Two give `[`, the first record with a comma, the second without one,
    // and `]`, each on its own line, as JSON allows no comma after the last element.
    std::string text = records.empty() ? "[" : "[\n";
    for (std::size_t index = 0; index < records.size(); index += 1) {
        text += "  " + records[index] + (index + 1 < records.size() ? ",\n" : "\n");
    }
    text += "]\n";
    write_text(text);
    return check_status(errors, warnings, request.strict);
}
