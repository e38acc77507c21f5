// The `vorlane` command: a reference host that checks, shows and plays scripts. It drives the library
// only through its public header, as a game does.
#include "vorlane.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_script_errors = 1;
constexpr int exit_usage = 2;

const char* const general_help =
    "usage: vorlane COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  play FILE [--tale NAME] [--choose 1,2,1] [--realtime]\n"
    "                      play a script in the terminal as a game would\n"
    "  check FILE...       report every lexical and syntax error; exit 1 if any file has one\n"
    "  tokens FILE         list the tokens of a script\n"
    "  ast FILE            print the syntax tree of a script\n"
    "\n"
    "Run 'vorlane COMMAND --help' for the options of a command.\n";

const char* const play_help =
    "usage: vorlane play FILE [--tale NAME] [--choose 1,2,1] [--realtime]\n"
    "\n"
    "Plays the tale NAME (default: main) of FILE. Dialogue lines are shown with their speaker and\n"
    "numbered options; the choice is read from standard input, or taken in turn from the --choose\n"
    "list (0 or an empty entry moves on past a line). Host functions, actions, waits and joins are\n"
    "shown as they happen; durations are shown in seconds and nothing sleeps unless --realtime.\n"
    "Exits 0 when the tale ends, 1 when the script has errors.\n";

const char* const check_help =
    "usage: vorlane check FILE...\n"
    "\n"
    "Lexes and parses each FILE and prints every lexical and syntax report. Exits 1 if any file has\n"
    "an error, 0 otherwise.\n";

const char* const tokens_help =
    "usage: vorlane tokens FILE\n"
    "\n"
    "Prints the lexical reports of FILE, then one line per token: its kind and its value.\n";

const char* const ast_help =
    "usage: vorlane ast FILE\n"
    "\n"
    "Prints the lexical and syntax reports of FILE, then its syntax tree.\n";

int usage_error(const std::string& message, const char* help) {
    std::fprintf(stderr, "vorlane: %s\n\n%s", message.c_str(), help);
    return exit_usage;
}

bool wants_help(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

// The whole file, or nothing (with the reason printed) when it cannot be read.
std::optional<std::string> read_script(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vorlane: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    std::stringstream content;
    content << file.rdbuf();
    if (file.bad()) {
        std::fprintf(stderr, "vorlane: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    return content.str();
}

// `text` as a JSON5 string literal.
std::string quoted(const std::string& text) {
    std::string literal = "\"";
    for (char byte : text) {
        if (byte == '"' || byte == '\\') literal += '\\';
        if (byte == '\n') {
            literal += "\\n";
            continue;
        }
        literal += byte;
    }
    return literal + "\"";
}

// A script read, lexed and parsed; `source` stays alive as long as the lexer reports on it.
struct Script {
    std::string source;
    double lexer = 0;
    double parser = 0;
    bool lexically_clean = false;
    bool syntactically_clean = false;
};

// Lexes with the file's name in reports, two lines of context and every error printed.
bool lex(Script& script, const std::string& path) {
    std::string options = "{filepath: " + quoted(path) +
                          ", error_context_amount: 2, maximum_amount_of_errors_to_print: -1}";
    script.lexer = lexer_create_export(script.source.c_str(), options.c_str());
    return script.lexer != 0.0;
}

// Reads, lexes and parses, printing the reports. False when the file cannot be read at all.
bool load(Script& script, const std::string& path) {
    std::optional<std::string> source = read_script(path);
    if (!source) return false;
    script.source = std::move(*source);
    if (!lex(script, path)) return false;
    script.lexically_clean = lexer_report_errors_export(script.lexer) == 1.0;
    script.parser = parser_create_export(script.lexer, nullptr);
    if (script.parser == 0.0) return false;
    script.syntactically_clean = parser_report_errors_export(script.parser) == 1.0;
    return true;
}

int run_check(const std::vector<std::string>& arguments) {
    if (wants_help(arguments)) {
        std::fputs(check_help, stdout);
        return exit_ok;
    }
    if (arguments.empty()) return usage_error("check needs at least one FILE", check_help);
    for (const std::string& argument : arguments) {
        if (argument.rfind("--", 0) == 0) return usage_error("unknown option " + argument, check_help);
    }
    int status = exit_ok;
    std::size_t with_errors = 0;
    for (const std::string& path : arguments) {
        Script script;
        if (!load(script, path)) return exit_usage;
        if (!script.lexically_clean || !script.syntactically_clean) {
            status = exit_script_errors;
            with_errors += 1;
        }
        vorlane_free();
    }
    std::printf("%zu file%s checked, %zu with errors\n", arguments.size(), arguments.size() == 1 ? "" : "s",
                with_errors);
    return status;
}

// One FILE argument and no options.
std::optional<std::string> single_file(const std::vector<std::string>& arguments, const char* help, int& status) {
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
    Script script;
    std::optional<std::string> source = read_script(*path);
    if (!source) return exit_usage;
    script.source = std::move(*source);
    if (!lex(script, *path)) return exit_usage;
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
    if (!load(script, *path)) return exit_usage;
    parser_print_export(script.parser);
    return script.lexically_clean && script.syntactically_clean ? exit_ok : exit_script_errors;
}

} // namespace

int main(int argument_count, char** argument_values) {
    std::vector<std::string> arguments(argument_values + 1, argument_values + argument_count);
    if (arguments.empty()) return usage_error("missing COMMAND", general_help);
    std::string command = arguments.front();
    arguments.erase(arguments.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(general_help, stdout);
        return exit_ok;
    }

    vorlane_initialize_export();
    if (command == "check") return run_check(arguments);
    if (command == "tokens") return run_tokens(arguments);
    if (command == "ast") return run_ast(arguments);
    return usage_error("unknown command '" + command + "'", general_help);
}
