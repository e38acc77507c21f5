// The `vorlane` command: a reference host that checks, shows and plays scripts. It drives the library
// only through its public header, as a game does; the writers' tools (`graph`, `check --format json`,
// `lsp`) read the syntax tree and the error records, which no export hands out (see `diagnostics.h`).
#include "vorlane.h"
#include "input.h"
#include "lines.h"
#include "lsp.h"
#include "migrate.h"
#include "play.h"
#include "script.h"
#include "writer_commands.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Exit statuses: 0 when the command did its work and nothing counts against the script, 1 when the
// script was read but has errors (or, under `check --strict`, warnings), 2 for a bad command line
// or a file that cannot be read. `writer_commands.cpp` defines the same three for itself and
// `main` passes its results straight on, so the two sets must agree.
constexpr int exit_ok = 0;
constexpr int exit_script_errors = 1;
constexpr int exit_usage = 2;

const char* const general_help =
    "usage: vorlane COMMAND [ARGUMENTS]\n"
    "       vorlane --version\n"
    "\n"
    "Commands:\n"
    "  play FILE [--tale NAME] [--choose 1,2,1] [--realtime] [--honour-conditions]\n"
    "       [--save STATE] [--load STATE] [--strings TABLE.csv] [--watch]\n"
    "                      play a script in the terminal as a game would\n"
    "  check [--format json] [--strict] [--tale NAME] [--entry NAME]... FILE...\n"
    "                      report every lexical and syntax error and warn of likely mistakes;\n"
    "                      exit 1 if any file has an error\n"
    "  tokens FILE         list the tokens of a script\n"
    "  ast FILE            print the syntax tree of a script\n"
    "  graph FILE [--tale NAME] [--entry NAME]... [--around TALE [--depth N]] [--svg OUT.svg]\n"
    "                      write the story map of a script as a Graphviz graph\n"
    "  lines FILE          write the dialogue lines and options of a script as CSV, by stable id\n"
    "  migrate OLD.vl NEW.vl\n"
    "                      list the places a save can stand on in OLD that NEW has lost\n"
    "  lsp                 serve editors over the Language Server Protocol on standard input and output\n"
    "\n"
    "Run 'vorlane COMMAND --help' for the options of a command.\n";

const char* const check_help =
    "usage: vorlane check [--format json] [--strict] [--tale NAME] [--entry NAME]... FILE...\n"
    "\n"
    "Lexes and parses each FILE, prints every lexical and syntax report, then warns of what the\n"
    "library accepts but cannot be what was meant: a statement that does nothing (a misspelt keyword),\n"
    "a name declared nowhere, a call of something that is not a function, a speaker that is not an\n"
    "actor, a jump to something that is not a tale, a field the actor does not declare, a name declared\n"
    "twice or used above its declaration, a call unlike the function's declaration, a text where an\n"
    "option was expected, options that can never be offered, a duration or condition written as a\n"
    "plain literal, a tale that cannot be reached. Each warning has a code (V001...) listed under\n"
    "\"Checks\" in the language guide. Warnings are given only for files without syntax errors. A\n"
    "file with Windows line endings gets one error for them. Exits 1 if any file has an error (with\n"
    "--strict, or a warning), 0 otherwise.\n"
    "\n"
    "Options:\n"
    "  --format json   write every error and warning as one JSON array of records instead, each\n"
    "                  file's sorted by place, with the fields file, line, column (both from 1,\n"
    "                  columns in UTF-8 bytes; the first byte of the whole token), length (its bytes\n"
    "                  on that line), end_line, end_column (the column just after the last byte),\n"
    "                  severity (\"error\" or \"warning\"), code (L001... lexical, P001... syntax,\n"
    "                  V001... warnings), category (\"lexical\", \"syntax\" or \"semantic\"), message,\n"
    "                  hint (or null), and the expected and found token kinds of a syntax error\n"
    "                  (else null)\n"
    "  --strict        exit 1 on warnings too\n"
    "  --tale NAME     the tale a play starts with, for the unreachable-tale warning (default: main)\n"
    "  --entry NAME    a tale the game starts by itself, reachable however; may be repeated\n";

const char* const tokens_help =
    "usage: vorlane tokens FILE\n"
    "\n"
    "Prints the lexical reports of FILE, then one line per token: its kind and its value.\n";

const char* const ast_help = "usage: vorlane ast FILE\n"
                             "\n"
                             "Prints the lexical and syntax reports of FILE, then its syntax tree.\n";

// Returns the status as well as printing, so that a caller can end with `return usage_error(...)`.
// Message and help go to standard error, which keeps standard output for what the command
// produces.
int usage_error(const std::string& message, const char* help) {
    std::fprintf(stderr, "vorlane: %s\n\n%s", message.c_str(), help);
    return exit_usage;
}

// Looks through the whole list before anything is parsed, so help wins over every other argument:
// `check --tale --help` prints the help instead of taking `--help` as the tale's name.
bool wants_help(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

// Only turns the arguments into a `Check_Request`; reading the files, reporting and working out
// the status belong to `run_check_text` and `run_check_json`.
int run_check(const std::vector<std::string>& arguments) {
    if (wants_help(arguments)) {
        std::fputs(check_help, stdout);
        return exit_ok;
    }
    Check_Request request;
    std::string format = "text";
    for (std::size_t index = 0; index < arguments.size(); index += 1) {
        const std::string& argument = arguments[index];
        if (argument == "--format" || argument == "--tale" || argument == "--entry") {
            // An option in last place has no value to take. For `a.vl --tale` the size is 2 and
            // `index` is 1, so this returns before `arguments[++index]` could read past the end.
            if (index + 1 == arguments.size()) return usage_error(argument + " needs a value", check_help);
            // Moving `index` on here keeps the loop from reading the value again as a FILE. The
            // value is taken whatever it looks like, even with leading dashes.
            const std::string& value = arguments[++index];
            if (argument == "--format") {
                format = value;
            } else if (argument == "--tale") {
                request.checks.start_tale = value;
            } else {
                request.checks.entries.push_back(value);
            }
        } else if (argument == "--strict") {
            request.strict = true;
        } else if (argument.rfind("--", 0) == 0) {
            // `rfind` with position 0 can match only at the very start, so the test above means
            // "begins with --". An argument with a single dash counts as a file name.
            return usage_error("unknown option " + argument, check_help);
        } else {
            request.files.push_back(argument);
        }
    }
    // Checked after the loop because a repeated `--format` replaces the earlier one: only the last
    // has to be valid.
    if (format != "text" && format != "json")
        return usage_error("unknown format '" + format + "'", check_help);
    if (request.files.empty()) return usage_error("check needs at least one FILE", check_help);
    return format == "json" ? run_check_json(request) : run_check_text(request);
}

// One FILE argument and no options.
std::optional<std::string> single_file(const std::vector<std::string>& arguments, const char* help,
                                       int& status) {
    // `status` is written only on failure; a caller sets it beforehand and returns it when the
    // result is empty. Options are refused before the files are counted, so `--x a.vl b.vl` is
    // reported as an unknown option and not as too many arguments.
    for (const std::string& argument : arguments) {
        if (argument.rfind("--", 0) == 0) {
            status = usage_error("unknown option " + argument, help);
            return std::nullopt;
        }
    }
    if (arguments.size() != 1) {
        status = usage_error(arguments.empty() ? "missing FILE" : "too many arguments", help);
        return std::nullopt;
    }
    return arguments.front();
}

int run_tokens(const std::vector<std::string>& arguments) {
    if (wants_help(arguments)) {
        std::fputs(tokens_help, stdout);
        return exit_ok;
    }
    int status = exit_ok;
    std::optional<std::string> path = single_file(arguments, tokens_help, status);
    if (!path) return status;
    // Goes through `read_script` and `lex` itself because `load` would also parse and print the
    // syntax reports, which this command leaves out.
    Script script;
    std::optional<std::string> source = read_script(*path);
    if (!source) return exit_usage;
    // The text has to be in `script` before `lex` runs, since `lex` hands the lexer a pointer into
    // `script.source`; changing or moving the string afterwards could leave that pointer dangling.
    script.source = std::move(*source);
    if (!lex(script, *path)) return exit_usage;
    // The reports come first, and the tokens are printed even when there are errors; `clean` is
    // kept so that the status can still tell at the end.
    bool clean = lexer_report_errors_export(script.lexer) == 1.0;
    lexer_print_tokens_export(script.lexer);
    return clean ? exit_ok : exit_script_errors;
}

int run_ast(const std::vector<std::string>& arguments) {
    if (wants_help(arguments)) {
        std::fputs(ast_help, stdout);
        return exit_ok;
    }
    int status = exit_ok;
    std::optional<std::string> path = single_file(arguments, ast_help, status);
    if (!path) return status;
    Script script;
    // `load` has printed both kinds of report by the time it returns true. A script with errors
    // still gives true, so its tree is printed below and the two flags decide the status; false
    // means there is no parser to print from.
    if (!load(script, *path)) return exit_usage;
    parser_print_export(script.parser);
    return script.lexically_clean && script.syntactically_clean ? exit_ok : exit_script_errors;
}

} // namespace

int main(int argument_count, char** argument_values) {
#ifdef _WIN32
    // "\n" ends a line, as on every other platform, not "\r\n": the library's own output already does.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // Leaves out the program's own name. `vorlane check a.vl` gives `check` and `a.vl`, and once
    // the command is taken off the front the handlers see just `a.vl`.
    std::vector<std::string> arguments(argument_values + 1, argument_values + argument_count);
    if (arguments.empty()) return usage_error("missing COMMAND", general_help);
    std::string command = arguments.front();
    arguments.erase(arguments.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(general_help, stdout);
        return exit_ok;
    }
    if (command == "--version") {
        std::printf("vorlane %s\n", VORLANE_VERSION);
        return exit_ok;
    }

    // Has to come before the dispatch: commands below create lexers and parsers through the
    // library.
    vorlane_initialize_export();
    // The language server speaks JSON; every other command writes for a person.
    if (command != "lsp") plain_output_unless_coloured();
    // Each handler gets the arguments without the command's name and returns the exit status of
    // the process. A name that matches none falls through to the usage error.
    if (command == "check") return run_check(arguments);
    if (command == "tokens") return run_tokens(arguments);
    if (command == "ast") return run_ast(arguments);
    if (command == "play") return run_play(arguments);
    if (command == "graph") return run_graph(arguments);
    if (command == "lsp") return run_lsp(arguments);
    if (command == "lines") return run_lines(arguments);
    if (command == "migrate") return run_migrate(arguments);
    return usage_error("unknown command '" + command + "'", general_help);
}
