// `vorlane play`: plays a tale in the terminal through the host loop a game runs: after every step it
// performs the queued calls, starts and retires background actions, and acts on what the tale is
// stopped on.
#include "play.h"

#include "analysis.h"
#include "input.h"
#include "level_facts.h"
#include "lines.h"
#include "script.h"
#include "vorlane.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#ifndef _WIN32
#include <poll.h>
#endif
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const play_help =
    "usage: vorlane play FILE [--tale NAME] [--choose 1,2,1] [--realtime] [--trace]\n"
    "                         [--honour-conditions] [--save STATE] [--load STATE] [--strings TABLE.csv]\n"
    "                         [--watch]\n"
    "\n"
    "Plays the tale NAME of FILE (default: main, or the only tale of a script without main).\n"
    "Dialogue lines are shown with their speaker and numbered options, any tags at the end of their\n"
    "line (  #vo:intro #calm); each choice is taken in turn from the --choose list, then\n"
    "read from standard input (the end of input ends the play). Host functions, actions, waits and\n"
    "joins are shown as they happen, durations in seconds; nothing sleeps unless --realtime is given.\n"
    "Where the tale awaits the answer to a host function ([await]), the next answer is taken the same\n"
    "way: it answers with a number when it reads as one (4, -2.5), else with the text; an empty answer\n"
    "answers nothing.\n"
    "Every line and option is offered, as the library offers them; with --honour-conditions a line\n"
    "whose condition is false is skipped, an option whose condition is false is shown unavailable\n"
    "and cannot be chosen, and a once-only option (-> once) whose condition is false, as it is once\n"
    "taken, is not shown (the others keep their numbers). --save writes the play's state to STATE\n"
    "when input ends; --load resumes from it instead of starting the tale. --strings shows the texts\n"
    "of a translated string table (as 'vorlane lines' writes it) by id, the script's own where the\n"
    "table has none; at level 2 a translated text's placeholders show the values of the script's.\n"
    "--trace shows the library's trace lines (Doing:, is popping:, Old:, New:, Retrieving old actor\n"
    "value:).\n"
    "--watch reloads FILE whenever it changes: with errors, their reports are shown and the play goes on\n"
    "in the version before; otherwise the play's state is carried into the new version and goes on from\n"
    "the same line, shown again (where that line is gone, the message says so and the tale restarts).\n"
    "Exits 0 when the tale ends or input ends, 1 when the script has errors or cannot start.\n";

enum class Locking : int { None = 0, Dialogue = 1, Join = 2, Wait = 3, Synchronous_Action = 4, Awaiting = 6 };

struct Play_Options {
    std::string file;
    std::string tale = "main";
    bool tale_given = false; // by --tale
    std::vector<std::string> choices;
    bool realtime = false;
    bool honour_conditions = false;
    bool trace = false;
    std::string save_file;
    std::string load_file;
    std::string strings_file;
    bool watch = false;
};

struct Background_Action {
    double actor = 0;
    std::string action;
    double ends_at = 0;      // on the play's clock, in millionths of a second
    std::size_t started = 0; // how many background actions started before it
};

struct Player {
    double interpreter = 0;
    Play_Options options;
    std::size_t next_choice = 0;
    std::map<double, std::string> function_names; // id -> declared name
    std::map<double, std::string> actor_names;    // id -> declared name
    std::vector<Background_Action> background;    // mirrors the library's list, same order
    std::size_t background_started = 0;
    double clock = 0;
    bool input_ended = false;
    std::map<std::string, std::string> strings;      // id -> translated text
    std::map<std::string, std::string> script_texts; // id -> the script's text, placeholders included
    Level_Facts level; // read with --honour-conditions or --strings, which need it
    // With --watch: every version of the script loaded (a lexer keeps its text), the last one's text,
    // and the file's time and size when it was last read.
    std::vector<std::unique_ptr<Script>> versions;
    std::string last_text;
    std::filesystem::file_time_type written{};
    std::uintmax_t size = 0;
    bool reloaded = false; // a change was told of and the play stayed in the version before
};

bool reload_if_changed(Player& player);

// A text with placeholders cut into its pieces: the literal text before each placeholder (`{{` and
// `}}` read as one brace), then the placeholder's expression without its spaces. `literals` has one
// piece more than `expressions`. False for a text whose braces do not pair, which then has none.
struct Text_Pieces {
    std::vector<std::string> literals{""};
    std::vector<std::string> expressions;
};

bool cut_placeholders(std::string_view text, Text_Pieces& pieces) {
    for (std::size_t at = 0; at < text.size(); at += 1) {
        char byte = text[at];
        if ((byte == '{' || byte == '}') && at + 1 < text.size() && text[at + 1] == byte) {
            pieces.literals.back() += byte;
            at += 1;
        } else if (byte == '{') {
            std::size_t end = text.find('}', at);
            if (end == std::string_view::npos) return false;
            std::string expression;
            for (char part : text.substr(at + 1, end - at - 1))
                if (part != ' ' && part != '\t' && part != '\n') expression += part;
            pieces.expressions.push_back(expression);
            pieces.literals.emplace_back();
            at = end;
        } else if (byte == '}') {
            return false;
        } else {
            pieces.literals.back() += byte;
        }
    }
    return true;
}

// The library builds only the script's own text of a line. A translation holds the same placeholders,
// so each of them takes the value its expression has in the built text, found between the script
// text's literal pieces (the first place each piece fits). A placeholder the script's text lacks, or
// a built text that cannot be matched, leaves the translation's placeholders as they are written.
std::string filled_translation(const std::string& script_text, const std::string& built,
                               const std::string& translation) {
    Text_Pieces script;
    Text_Pieces translated;
    if (!cut_placeholders(translation, translated)) return translation;
    std::map<std::string, std::string> values;
    if (!translated.expressions.empty() && cut_placeholders(script_text, script) &&
        built.rfind(script.literals.front(), 0) == 0) {
        std::size_t at = script.literals.front().size();
        for (std::size_t index = 0; index < script.expressions.size(); index += 1) {
            const std::string& next = script.literals[index + 1];
            std::size_t end = std::string::npos;
            if (index + 1 == script.expressions.size()) {
                // The last piece closes the text.
                if (built.size() >= at + next.size() &&
                    built.compare(built.size() - next.size(), next.size(), next) == 0)
                    end = built.size() - next.size();
            } else if (!next.empty()) { // two placeholders side by side cannot be told apart
                end = built.find(next, at);
            }
            if (end == std::string::npos) {
                values.clear();
                break;
            }
            values.emplace(script.expressions[index], built.substr(at, end - at));
            at = end + next.size();
        }
    }
    std::string text = translated.literals.front();
    for (std::size_t index = 0; index < translated.expressions.size(); index += 1) {
        auto value = values.find(translated.expressions[index]);
        text += value != values.end() ? value->second : "{" + translated.expressions[index] + "}";
        text += translated.literals[index + 1];
    }
    return text;
}

// The translated text of the line or option `id`, else the script's own. At level 2 the translation's
// placeholders are filled and its doubled braces made one, as the library builds the script's text.
std::string shown_text(const Player& player, const char* id, const char* text) {
    auto found = player.strings.find(id);
    if (found == player.strings.end()) return text;
    if (player.level.level < 2) return found->second;
    auto script_text = player.script_texts.find(id);
    return filled_translation(script_text != player.script_texts.end() ? script_text->second : "", text,
                              found->second);
}

// Durations arrive in millionths of a second.
std::string seconds_text(double duration) {
    char text[64];
    std::snprintf(text, sizeof text, "%g s", duration / 1000000.0);
    return text;
}

void pass_time(Player& player, double duration) {
    if (!(duration > 0)) return;
    player.clock += duration;
    // A duration past a day (an infinite one included) sleeps a day: enough to show it never ends.
    constexpr double longest_sleep = 24.0 * 60 * 60 * 1000000;
    if (player.options.realtime) {
        double sleep = duration < longest_sleep ? duration : longest_sleep;
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(sleep)));
    }
}

std::string actor_name(const Player& player, double id) {
    auto found = player.actor_names.find(id);
    return found != player.actor_names.end() ? found->second : "actor " + std::to_string(id);
}

// An argument list as the script would write it: numbers in their shortest exact form, texts in quotes.
template <typename Type, typename Number, typename Text>
std::string arguments_text(double count, Type type_of, Number number_of, Text text_of) {
    std::string text = "(";
    for (double index = 0; index < count; index += 1) {
        if (index > 0) text += ", ";
        if (type_of(index) == 0) {
            double value = number_of(index);
            if (std::isnan(value)) {
                text += "NaN"; // as the library writes it, whatever the sign bit of the NaN
            } else if (std::isinf(value)) {
                text += value > 0 ? "+Inf" : "-Inf";
            } else {
                char number[40];
                auto written = std::to_chars(number, number + sizeof number, value);
                text.append(number, written.ptr);
            }
        } else {
            text += "\"" + std::string(text_of(index)) + "\"";
        }
    }
    return text + ")";
}

// Host-function calls and instant actions, oldest first; then the queue is cleared.
void perform_calls(Player& player) {
    double interpreter = player.interpreter;
    double count = interpreter_get_number_of_function_calls_export(interpreter);
    for (double call = 0; call < count; call += 1) {
        std::string arguments = arguments_text(
            interpreter_get_function_call_arguments_length_export(interpreter, call),
            [&](double argument) {
                return interpreter_get_function_call_argument_type_export(interpreter, call, argument);
            },
            [&](double argument) {
                return interpreter_get_function_call_argument_number_export(interpreter, call, argument);
            },
            [&](double argument) {
                return interpreter_get_function_call_argument_string_export(interpreter, call, argument);
            });
        double actor = interpreter_get_function_call_actor_export(interpreter, call);
        if (actor == -1) {
            double id = interpreter_get_function_call_id_export(interpreter, call);
            std::printf("[call] %s%s\n", player.function_names[id].c_str(), arguments.c_str());
        } else {
            std::printf("[%s] %s%s\n", actor_name(player, actor).c_str(),
                        interpreter_get_function_call_name_export(interpreter, call), arguments.c_str());
        }
    }
    interpreter_function_calls_clear_export(interpreter);
}

// New background actions are the entries past the ones already known (the library appends).
void start_background_actions(Player& player) {
    double interpreter = player.interpreter;
    double length = interpreter_get_asynchronous_action_calls_length_export(interpreter);
    for (double call = static_cast<double>(player.background.size()); call < length; call += 1) {
        Background_Action action;
        action.actor = interpreter_get_asynchronous_action_call_actor_export(interpreter, call);
        action.action = interpreter_get_asynchronous_action_call_action_export(interpreter, call);
        double duration = interpreter_get_asynchronous_action_call_duration_export(interpreter, call);
        action.ends_at = player.clock + duration;
        action.started = player.background_started++;
        std::string arguments = arguments_text(
            interpreter_get_asynchronous_action_call_arguments_length_export(interpreter, call),
            [&](double argument) {
                return interpreter_get_asynchronous_action_call_argument_type_export(interpreter, call,
                                                                                     argument);
            },
            [&](double argument) {
                return interpreter_get_asynchronous_action_call_argument_number_export(interpreter, call,
                                                                                       argument);
            },
            [&](double argument) {
                return interpreter_get_asynchronous_action_call_argument_string_export(interpreter, call,
                                                                                       argument);
            });
        std::printf("[%s] %s%s starts, %s in the background\n", actor_name(player, action.actor).c_str(),
                    action.action.c_str(), arguments.c_str(), seconds_text(duration).c_str());
        player.background.push_back(action);
    }
}

// The index of the background action whose time is over that ended first (the one started first of
// those ending together), or the list's size when none has ended.
std::size_t first_ended(const Player& player) {
    std::size_t first = player.background.size();
    for (std::size_t index = 0; index < player.background.size(); index += 1) {
        const Background_Action& action = player.background[index];
        if (action.ends_at > player.clock) continue;
        if (first == player.background.size() || action.ends_at < player.background[first].ends_at ||
            (action.ends_at == player.background[first].ends_at &&
             action.started < player.background[first].started)) {
            first = index;
        }
    }
    return first;
}

// Background actions whose time is over end in the order of their end times. Deleting one moves the
// last entry into its place, in the library's list and in the mirror alike.
void retire_background_actions(Player& player) {
    for (std::size_t index = first_ended(player); index < player.background.size();
         index = first_ended(player)) {
        const Background_Action& action = player.background[index];
        std::printf("[%s] %s ends\n", actor_name(player, action.actor).c_str(), action.action.c_str());
        interpreter_asynchronous_action_calls_delete_call_export(player.interpreter,
                                                                 static_cast<double>(index));
        player.background[index] = player.background.back();
        player.background.pop_back();
    }
}

// The speaker's `name` field when it has one, else the name the script calls it by.
std::string speaker(double interpreter) {
    if (interpreter_get_dialogue_actor_field_value_type_export(interpreter, "name") == 1) {
        return interpreter_get_dialogue_actor_field_value_string_export(interpreter, "name");
    }
    return interpreter_get_dialogue_actor_identifier_export(interpreter);
}

// The number an answer names, spaces and tabs around it allowed (" 2 "); 0 for anything else.
long choice_number(const std::string& answer) {
    std::size_t first = answer.find_first_not_of(" \t\r");
    if (first == std::string::npos) return 0;
    std::string number_text = answer.substr(first, answer.find_last_not_of(" \t\r") + 1 - first);
    char* end = nullptr;
    long number = std::strtol(number_text.c_str(), &end, 10);
    if (!(number_text[0] >= '0' && number_text[0] <= '9') || *end != '\0') return 0;
    return number;
}

// The next answer as typed, from the list or from standard input; nothing when input has ended. Sets
// `reloaded` instead when --watch took in a new version of the script while waiting for it (not on
// Windows, where --watch reloads only between steps).
std::optional<std::string> next_answer(Player& player, [[maybe_unused]] bool& reloaded) {
    std::string answer;
    if (player.next_choice < player.options.choices.size()) {
        answer = player.options.choices[player.next_choice++];
        std::printf("> %s\n", answer.c_str());
    } else {
        std::printf("> ");
        std::fflush(stdout);
#ifndef _WIN32
        while (player.options.watch && std::cin.rdbuf()->in_avail() <= 0) {
            pollfd input{0, POLLIN, 0};
            if (poll(&input, 1, 100) != 0) break;
            if (reload_if_changed(player)) {
                reloaded = true;
                return answer;
            }
            if (player.reloaded) {
                player.reloaded = false; // reports were shown: ask again beneath them
                std::printf("> ");
                std::fflush(stdout);
            }
        }
#endif
        if (!std::getline(std::cin, answer)) {
            std::printf("\n");
            return std::nullopt;
        }
        // A terminal shows what was typed; piped answers are written out so the transcript reads whole.
        if (!isatty(0)) std::printf("%s\n", answer.c_str());
    }
    return answer;
}

// The next choice, 1-based; -1 when the script was reloaded; nothing when input has ended.
std::optional<long> next_choice(Player& player) {
    bool reloaded = false;
    std::optional<std::string> answer = next_answer(player, reloaded);
    if (!answer) return std::nullopt;
    if (reloaded) return -1;
    return choice_number(*answer);
}

// The tags of a line or an option as the script writes them, after two spaces ("  #vo:mira_01 #calm"),
// from the library's text of them ("vo:mira_01 calm"); nothing when there are none.
std::string tags_text(const char* tags) {
    std::string text;
    std::string_view rest = tags;
    while (!rest.empty()) {
        std::size_t end = rest.find(' ');
        std::string_view tag = rest.substr(0, end);
        if (!tag.empty()) text += (text.empty() ? "  #" : " #") + std::string(tag);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return text;
}

// "<speaker>: <line>", and its tags when it has any: "<speaker>: <line>  #<tag> #<tag>"
void show_line(const Player& player) {
    double interpreter = player.interpreter;
    std::printf("%s: %s%s\n", speaker(interpreter).c_str(),
                shown_text(player, interpreter_get_dialogue_line_id_export(interpreter),
                           interpreter_get_dialogue_line_export(interpreter))
                    .c_str(),
                tags_text(interpreter_get_dialogue_tags_export(interpreter)).c_str());
}

// Numbers and shows the line's options; returns which of them can be chosen (all of them unless
// conditions are honoured).
std::vector<bool> show_options(const Player& player, long options) {
    double interpreter = player.interpreter;
    std::vector<bool> available(static_cast<std::size_t>(options), true);
    for (long option = 0; option < options; option += 1) {
        auto index = static_cast<double>(option);
        const char* id = interpreter_get_dialogue_option_id_export(interpreter, index);
        if (player.options.honour_conditions) {
            available[static_cast<std::size_t>(option)] =
                interpreter_get_dialogue_option_condition_export(interpreter, index) == 1;
            // A once-only option whose condition is false was taken (or its own condition is false):
            // it is gone from the menu, and keeps its number.
            if (!available[static_cast<std::size_t>(option)] && player.level.once_option_ids.contains(id))
                continue;
        }
        std::string text = shown_text(player, id, interpreter_get_dialogue_option_export(interpreter, index));
        std::string tags = tags_text(interpreter_get_dialogue_option_tags_export(interpreter, index));
        if (available[static_cast<std::size_t>(option)]) {
            std::printf("  %ld. %s%s\n", option + 1, text.c_str(), tags.c_str());
        } else {
            // Grey on a terminal; a transcript says it in words.
            if (colour_wanted()) {
                std::printf("\x1b[90m  %ld. %s%s\x1b[0m\n", option + 1, text.c_str(), tags.c_str());
            } else {
                std::printf("  %ld. %s (unavailable)%s\n", option + 1, text.c_str(), tags.c_str());
            }
        }
    }
    return available;
}

// Asks until an available option is chosen, and chooses it. False when input ended.
bool choose_option(Player& player, const std::vector<bool>& available) {
    double interpreter = player.interpreter;
    auto options = static_cast<long>(available.size());
    while (true) {
        std::optional<long> choice = next_choice(player);
        if (!choice) return false;
        if (*choice == -1) return true; // reloaded: the step is answered again in the new version
        if (*choice >= 1 && *choice <= options && !available[static_cast<std::size_t>(*choice - 1)]) {
            std::printf("Option %ld is not available.\n", *choice);
            continue;
        }
        if (*choice >= 1 && *choice <= options) {
            interpreter_choose_dialogue_option_export(interpreter, static_cast<double>(*choice - 1));
            return true;
        }
        std::printf("Choose a number from 1 to %ld.\n", options);
    }
}

// Shows the line and its options; chooses or advances. False when input ended.
bool answer_dialogue(Player& player) {
    double interpreter = player.interpreter;
    if (player.options.honour_conditions && interpreter_get_dialogue_condition_export(interpreter) == 0) {
        interpreter_advance_export(interpreter);
        return true;
    }
    show_line(player);
    auto options = static_cast<long>(interpreter_get_number_of_options_export(interpreter));
    if (options == 0) {
        interpreter_advance_export(interpreter);
        return true;
    }
    return choose_option(player, show_options(player, options));
}

void perform_synchronous_action(Player& player) {
    double interpreter = player.interpreter;
    double duration = interpreter_get_synchronous_action_call_duration_export(interpreter);
    std::string arguments = arguments_text(
        interpreter_get_synchronous_action_call_arguments_length_export(interpreter),
        [&](double argument) {
            return interpreter_get_synchronous_action_call_argument_type_export(interpreter, argument);
        },
        [&](double argument) {
            return interpreter_get_synchronous_action_call_argument_number_export(interpreter, argument);
        },
        [&](double argument) {
            return interpreter_get_synchronous_action_call_argument_string_export(interpreter, argument);
        });
    std::printf("[%s] %s%s for %s\n",
                actor_name(player, interpreter_get_synchronous_action_call_actor_export(interpreter)).c_str(),
                interpreter_get_synchronous_action_call_action_export(interpreter), arguments.c_str(),
                seconds_text(duration).c_str());
    pass_time(player, duration);
    interpreter_advance_export(interpreter);
}

// The number an answer to an await reads as: an optional sign, then digits with an optional fraction
// and exponent ("4", "-2.5", " 1e3 "); nothing for any other text ("four", "inf", "0x10", "4 coins").
std::optional<double> answer_number(const std::string& answer) {
    std::size_t first = answer.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::nullopt;
    std::size_t last = answer.find_last_not_of(" \t\r") + 1;
    if (answer[first] == '+') first += 1;
    std::size_t digits = first < last && answer[first] == '-' ? first + 1 : first;
    if (digits == last ||
        !(std::isdigit(static_cast<unsigned char>(answer[digits])) || answer[digits] == '.'))
        return std::nullopt;
    double number = 0;
    auto [end, error] = std::from_chars(answer.data() + first, answer.data() + last, number);
    if (error != std::errc() || end != answer.data() + last) return std::nullopt;
    return number;
}

// Stop 6: the tale waits for the answer to the call it queued last. The answer is read as a choice is;
// it answers with a number when it reads as one, else with the text, and an empty one answers nothing
// (the tale then receives 0). False when input ended.
bool answer_await(Player& player) {
    double interpreter = player.interpreter;
    std::printf("[await]\n");
    bool reloaded = false;
    std::optional<std::string> answer = next_answer(player, reloaded);
    if (!answer) return false;
    if (reloaded) return true; // the step is answered again in the new version
    if (std::optional<double> number = answer_number(*answer)) {
        interpreter_answer_function_call_export(interpreter, *number);
    } else if (answer->find_first_not_of(" \t\r") != std::string::npos) {
        interpreter_answer_function_call_string_export(interpreter, answer->c_str());
    }
    interpreter_advance_export(interpreter);
    return true;
}

void join(Player& player) {
    double last = player.clock;
    for (const Background_Action& action : player.background)
        last = std::max(last, action.ends_at);
    std::printf("[join]\n");
    pass_time(player, last - player.clock);
    retire_background_actions(player);
    interpreter_advance_export(player.interpreter);
}

// One answer to the step that just ran. False when input ended.
bool answer_step(Player& player) {
    double interpreter = player.interpreter;
    perform_calls(player);
    start_background_actions(player);
    retire_background_actions(player);
    switch (static_cast<Locking>(static_cast<int>(interpreter_get_locking_statement_export(interpreter)))) {
    case Locking::Dialogue: return answer_dialogue(player);
    case Locking::Join: join(player); return true;
    case Locking::Wait: {
        double duration = interpreter_get_wait_duration_export(interpreter);
        std::printf("[wait %s]\n", seconds_text(duration).c_str());
        pass_time(player, duration);
        interpreter_advance_export(interpreter);
        return true;
    }
    case Locking::Synchronous_Action: perform_synchronous_action(player); return true;
    case Locking::Awaiting: return answer_await(player);
    case Locking::None: break;
    }
    interpreter_advance_export(interpreter);
    return true;
}

// With --save, the state goes to its file when input ends.
bool save_state(const Player& player) {
    if (player.options.save_file.empty()) return true;
    std::ofstream file(player.options.save_file, std::ios::binary);
    file << interpreter_save_state_export(player.interpreter);
    if (!file.flush()) {
        std::fprintf(stderr, "vorlane: cannot write %s\n", player.options.save_file.c_str());
        return false;
    }
    std::printf("(saved to %s)\n", player.options.save_file.c_str());
    return true;
}

// The names the script's declarations own, in source order, that hold `kind` now: a declaration whose
// value failed left its name undeclared, and a variable that holds an actor is not the actor's own
// name (binding it would renumber that actor).
std::vector<std::string> globals_of_kind(double interpreter, const Script_Analysis& analysis,
                                         Declaration_Kind declared, std::string_view kind) {
    std::vector<std::string> names;
    for (const Declared_Name& name : analysis.declarations) {
        if (name.kind == declared &&
            interpreter_get_global_kind_export(interpreter, name.name.c_str()) == kind)
            names.push_back(name.name);
    }
    return names;
}

// Every actor, then every function, gets an id of its own.
void bind_globals(Player& player, const Script_Analysis& analysis) {
    double next_id = 1;
    for (const std::string& name :
         globals_of_kind(player.interpreter, analysis, Declaration_Kind::Actor, "actor")) {
        if (*interpreter_bind_actor_export(player.interpreter, name.c_str(), next_id) == '\0') {
            player.actor_names[next_id++] = name;
        }
    }
    for (const std::string& name :
         globals_of_kind(player.interpreter, analysis, Declaration_Kind::Function, "function")) {
        if (*interpreter_bind_function_export(player.interpreter, name.c_str(), next_id) == '\0') {
            player.function_names[next_id++] = name;
        }
    }
}

// The tale to start: the one asked for, else `main`, else the script's only tale when it has one
// and no `main`.
std::string start_tale(const Play_Options& options, const Script_Analysis& analysis) {
    if (options.tale_given) return options.tale;
    std::vector<std::string> tales;
    for (const Declared_Name& name : analysis.declarations) {
        if (name.kind == Declaration_Kind::Tale) tales.push_back(name.name);
    }
    if (tales.size() != 1 || tales.front() == options.tale) return options.tale;
    return tales.front();
}

std::optional<Play_Options> read_options(const std::vector<std::string>& arguments, int& status) {
    Play_Options options;
    auto fail = [&status](const std::string& message) {
        std::fprintf(stderr, "vorlane: %s\n\n%s", message.c_str(), play_help);
        status = 2;
        return std::nullopt;
    };
    for (std::size_t index = 0; index < arguments.size(); index += 1) {
        const std::string& argument = arguments[index];
        if (argument == "--tale" || argument == "--choose" || argument == "--save" || argument == "--load" ||
            argument == "--strings") {
            if (index + 1 == arguments.size()) return fail(argument + " needs a value");
            const std::string& value = arguments[++index];
            if (argument == "--tale") {
                options.tale = value;
                options.tale_given = true;
            } else if (argument == "--save") {
                options.save_file = value;
            } else if (argument == "--load") {
                options.load_file = value;
            } else if (argument == "--strings") {
                options.strings_file = value;
            } else {
                std::size_t start = 0;
                while (start <= value.size()) {
                    std::size_t end = value.find(',', start);
                    if (end == std::string::npos) end = value.size();
                    options.choices.push_back(value.substr(start, end - start));
                    start = end + 1;
                }
            }
        } else if (argument == "--realtime") {
            options.realtime = true;
        } else if (argument == "--honour-conditions") {
            options.honour_conditions = true;
        } else if (argument == "--trace") {
            options.trace = true;
        } else if (argument == "--watch") {
            options.watch = true;
        } else if (argument.rfind("--", 0) == 0) {
            return fail("unknown option " + argument);
        } else if (options.file.empty()) {
            options.file = argument;
        } else {
            return fail("too many arguments");
        }
    }
    if (options.file.empty()) return fail("missing FILE");
    return options;
}

[[nodiscard]] bool help_asked(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return argument == "--help" || argument == "-h"; });
}

// Loads FILE; 0 when it lexes and parses cleanly, else the exit status (2 unreadable, 1 with errors,
// which the load has reported).
int load_clean_script(Script& script, const std::string& file) {
    if (!load(script, file)) return 2;
    if (script.byte_order_mark)
        std::fprintf(stderr, "vorlane: %s: %s\n", file.c_str(), byte_order_mark_advice);
    if (!script.lexically_clean || !script.syntactically_clean) return 1;
    return 0;
}

// With --load, resumes from the saved state; 0 when resumed, else the exit status (2 unreadable,
// 1 refused, with the reason printed).
int resume(Player& player) {
    std::optional<std::string> state = read_script(player.options.load_file);
    if (!state) return 2;
    const char* loaded = interpreter_load_state_export(player.interpreter, state->c_str());
    if (*loaded == '\0') return 0;
    std::printf("%s\n", loaded);
    return 1;
}

// Starts the tale; when it cannot start, prints why and the tales there are, and returns 1.
int begin_tale(Player& player, const Script_Analysis& analysis) {
    const char* message = interpreter_start_tale_export(player.interpreter, player.options.tale.c_str());
    if (*message == '\0') return 0;
    std::printf("%s\n", message);
    std::string tales;
    for (const Declared_Name& name : analysis.declarations) {
        if (name.kind == Declaration_Kind::Tale) tales += " " + name.name;
    }
    if (tales.empty()) {
        std::printf("The script has no tales.\n");
    } else {
        std::printf("Tales:%s\n", tales.c_str());
    }
    return 1;
}

// The file's time and size now; false when it cannot be looked at.
bool file_stamp(const std::string& path, std::filesystem::file_time_type& written, std::uintmax_t& size) {
    std::error_code error;
    written = std::filesystem::last_write_time(path, error);
    if (error) return false;
    size = std::filesystem::file_size(path, error);
    return !error;
}

// The version's actors and functions bound by the ids they had in the version before, new ones by ids
// of their own.
void rebind_globals(Player& player, const Script_Analysis& analysis) {
    std::map<std::string, double> actor_ids;
    std::map<std::string, double> function_ids;
    double next_id = 1;
    for (const auto& [id, name] : player.actor_names) {
        actor_ids[name] = id;
        next_id = std::max(next_id, id + 1);
    }
    for (const auto& [id, name] : player.function_names) {
        function_ids[name] = id;
        next_id = std::max(next_id, id + 1);
    }
    player.actor_names.clear();
    player.function_names.clear();
    for (const std::string& name :
         globals_of_kind(player.interpreter, analysis, Declaration_Kind::Actor, "actor")) {
        double id = actor_ids.contains(name) ? actor_ids[name] : next_id++;
        if (*interpreter_bind_actor_export(player.interpreter, name.c_str(), id) == '\0')
            player.actor_names[id] = name;
    }
    for (const std::string& name :
         globals_of_kind(player.interpreter, analysis, Declaration_Kind::Function, "function")) {
        double id = function_ids.contains(name) ? function_ids[name] : next_id++;
        if (*interpreter_bind_function_export(player.interpreter, name.c_str(), id) == '\0')
            player.function_names[id] = name;
    }
}

// With --watch, when the file has changed since it was last read: a version with errors has its reports
// shown and the play goes on in the one before; otherwise the state is carried into the new version,
// or, where it cannot be, the tale starts again there. True when the play now runs in a new version.
bool reload_if_changed(Player& player) {
    if (!player.options.watch) return false;
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
    if (!file_stamp(player.options.file, written, size) || (written == player.written && size == player.size))
        return false;
    player.written = written;
    player.size = size;
    std::optional<std::string> text = read_script(player.options.file);
    if (!text || *text == player.last_text) return false;
    player.last_text = *text;
    auto version = std::make_unique<Script>();
    std::printf("\n(%s changed)\n", player.options.file.c_str());
    if (!load(*version, player.options.file)) return false;
    if (!version->lexically_clean || !version->syntactically_clean) {
        std::printf("(the changed script has errors: playing on in the version before)\n");
        player.reloaded = true;
        player.versions.push_back(std::move(version)); // its lexer keeps its text
        return false;
    }
    std::string saved = interpreter_save_state_export(player.interpreter);
    double before = player.interpreter;
    player.interpreter =
        interpreter_create_export(version->parser, player.options.trace ? nullptr : "{trace: false}");
    if (player.interpreter == 0.0) {
        player.interpreter = before;
        return false;
    }
    if (!player.strings.empty()) {
        player.script_texts.clear();
        (void)read_string_table_text(interpreter_get_string_table_export(player.interpreter),
                                     player.options.file, player.script_texts);
    }
    Script_Analysis analysis = analysis_analyse(version->source, player.options.file);
    if (player.options.honour_conditions || !player.strings.empty())
        player.level = analysis_level_facts(version->source);
    rebind_globals(player, analysis);
    std::string loaded =
        interpreter_load_state_into_edited_script_export(player.interpreter, saved.c_str(), "restart_tale");
    if (!loaded.empty()) std::printf("%s\n", loaded.c_str());
    if (loaded.rfind("Can't load state: ", 0) == 0) {
        const char* started = interpreter_start_tale_export(player.interpreter, player.options.tale.c_str());
        if (*started != '\0') {
            std::printf("%s\n(playing on in the version before)\n", started);
            player.interpreter = before;
            player.reloaded = true;
            return false;
        }
        std::printf("(tale '%s' starts again)\n", player.options.tale.c_str());
        player.background.clear();
    }
    player.versions.push_back(std::move(version));
    std::printf("(reloaded %s)\n", player.options.file.c_str());
    return true;
}

// Steps the tale until it ends or input does; returns the exit status.
int play_until_the_end(Player& player) {
    while (interpreter_is_executing_export(player.interpreter) == 1.0) {
        if (reload_if_changed(player) && interpreter_is_executing_export(player.interpreter) != 1.0) break;
        if (!answer_step(player)) {
            std::printf("(input ended)\n");
            return save_state(player) ? 0 : 2;
        }
    }
    // The step that ended the tale may have queued calls and started background actions too.
    perform_calls(player);
    start_background_actions(player);
    retire_background_actions(player);
    std::printf("[end]\n");
    return 0;
}

} // namespace

int run_play(const std::vector<std::string>& arguments) {
    if (help_asked(arguments)) {
        std::fputs(play_help, stdout);
        return 0;
    }
    int status = 0;
    std::optional<Play_Options> options = read_options(arguments, status);
    if (!options) return status;
    auto first_version = std::make_unique<Script>();
    Script& script = *first_version;
    status = load_clean_script(script, options->file);
    if (status != 0) return status;

    Player player;
    player.options = *options;
    if (player.options.watch) (void)file_stamp(player.options.file, player.written, player.size);
    player.last_text = script.source;
    player.versions.push_back(std::move(first_version));
    if (!options->strings_file.empty() && !read_string_table(options->strings_file, player.strings)) return 2;
    player.interpreter =
        interpreter_create_export(script.parser, player.options.trace ? nullptr : "{trace: false}");
    if (player.interpreter == 0.0) return 1;
    if (!player.strings.empty())
        (void)read_string_table_text(interpreter_get_string_table_export(player.interpreter),
                                     player.options.file, player.script_texts);
    Script_Analysis analysis = analysis_analyse(script.source, player.options.file);
    if (player.options.honour_conditions || !player.strings.empty())
        player.level = analysis_level_facts(script.source);
    bind_globals(player, analysis);
    player.options.tale = start_tale(player.options, analysis);
    status = player.options.load_file.empty() ? begin_tale(player, analysis) : resume(player);
    if (status != 0) return status;
    return play_until_the_end(player);
}
