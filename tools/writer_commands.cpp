// The commands for writers' tools: the story map and the check's errors as JSON, both from the
// analysis layer's reading of the script.
#include "writer_commands.h"

#include "analysis.h"
#include "diagnostics.h"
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
    "usage: vorlane graph FILE [--svg OUT.svg]\n"
    "\n"
    "Writes the story map of FILE as a Graphviz DOT graph on standard output: one node per tale with\n"
    "its number of dialogue lines, one edge per jump labelled with the options and conditions it sits\n"
    "under. Entry points (tales no other tale jumps to) are drawn bold, unreachable tales dashed, and\n"
    "jump targets that are not tales in red. With --svg, Graphviz's `dot` draws the map into OUT.svg\n"
    "instead. Exits 1 when FILE has lexical or syntax errors (run 'vorlane check FILE').\n";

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
    std::string quoted = "'";
    for (char byte : text) quoted += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    return quoted + "'";
}

int write_svg(const std::string& dot_text, const std::string& output) {
    std::optional<std::string> dot = find_dot();
    if (!dot) {
        std::fprintf(stderr,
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
    if (pclose(pipe) != 0) {
        std::fprintf(stderr, "vorlane: dot could not write %s\n", output.c_str());
        return exit_usage;
    }
    return exit_ok;
}

} // namespace

int run_graph(const std::vector<std::string>& arguments) {
    std::string file;
    std::optional<std::string> svg;
    for (std::size_t index = 0; index < arguments.size(); index += 1) {
        const std::string& argument = arguments[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(graph_help, stdout);
            return exit_ok;
        }
        if (argument == "--svg") {
            if (index + 1 == arguments.size()) return graph_usage("--svg needs a value");
            svg = arguments[++index];
        } else if (argument.rfind("--", 0) == 0) {
            return graph_usage("unknown option " + argument);
        } else if (file.empty()) {
            file = argument;
        } else {
            return graph_usage("too many arguments");
        }
    }
    if (file.empty()) return graph_usage("missing FILE");

    std::optional<std::string> source = read_script(file);
    if (!source) return exit_usage;
    Script_Analysis analysis = analysis_analyse(*source, file);
    vorlane_free();
    if (!analysis.parsed) return exit_usage;
    if (!analysis.diagnostics.empty()) {
        std::fprintf(stderr, "vorlane: %s has lexical or syntax errors; 'vorlane check %s' shows them\n", file.c_str(),
                     file.c_str());
        return exit_script_errors;
    }
    std::string dot = story_map_dot(analysis.story, file);
    if (svg) return write_svg(dot, *svg);
    std::fwrite(dot.data(), 1, dot.size(), stdout);
    return exit_ok;
}

// The exit status of a check that found `errors` and `warnings`.
int check_status(std::size_t errors, std::size_t warnings, bool strict) {
    return errors > 0 || (strict && warnings > 0) ? exit_script_errors : exit_ok;
}

void write_text(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int run_check_text(const Check_Request& request) {
    bool colour = colour_on_standard_output();
    std::size_t with_errors = 0;
    std::size_t warnings = 0;
    for (const std::string& path : request.files) {
        std::optional<std::string> source = read_script(path);
        if (!source) return exit_usage;
        std::optional<Diagnostic> line_endings = analysis_take_out_cr_lf(*source, path);
        Script script;
        script.source = *source;
        if (!lex(script, path)) return exit_usage;
        bool clean = lexer_report_errors_export(script.lexer) == 1.0;
        script.parser = parser_create_export(script.lexer, nullptr);
        if (script.parser == 0.0) return exit_usage;
        clean = parser_report_errors_export(script.parser) == 1.0 && clean;
        vorlane_free();
        if (line_endings) {
            write_text(diagnostic_report(*line_endings, *source, colour));
            clean = false;
        }
        if (!clean) with_errors += 1;
        Script_Analysis analysis = analysis_analyse(*source, path, &request.checks);
        vorlane_free();
        for (const Diagnostic& warning : analysis.warnings) write_text(diagnostic_report(warning, *source, colour));
        warnings += analysis.warnings.size();
    }
    std::size_t files = request.files.size();
    std::printf("%zu file%s checked, %zu with errors", files, files == 1 ? "" : "s", with_errors);
    if (warnings > 0) std::printf(", %zu warning%s", warnings, warnings == 1 ? "" : "s");
    std::printf("\n");
    return check_status(with_errors, warnings, request.strict);
}

// A JSON array, one record per line, each file's errors before its warnings.
int run_check_json(const Check_Request& request) {
    std::vector<std::string> records;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const std::string& file : request.files) {
        std::optional<std::string> source = read_script(file);
        if (!source) return exit_usage;
        std::optional<Diagnostic> line_endings = analysis_take_out_cr_lf(*source, file);
        Script_Analysis analysis = analysis_analyse(*source, file, &request.checks);
        vorlane_free();
        if (!analysis.parsed) return exit_usage;
        if (line_endings) analysis.diagnostics.insert(analysis.diagnostics.begin(), *line_endings);
        errors += analysis.diagnostics.size();
        warnings += analysis.warnings.size();
        for (const Diagnostic& diagnostic : analysis.diagnostics) records.push_back(diagnostic_json(diagnostic));
        for (const Diagnostic& warning : analysis.warnings) records.push_back(diagnostic_json(warning));
    }
    std::string text = records.empty() ? "[" : "[\n";
    for (std::size_t index = 0; index < records.size(); index += 1) {
        text += "  " + records[index] + (index + 1 < records.size() ? ",\n" : "\n");
    }
    text += "]\n";
    write_text(text);
    return check_status(errors, warnings, request.strict);
}
