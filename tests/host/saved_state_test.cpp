// Saving and loading the run-time state. The property: saving after any step, loading into a fresh
// interpreter of a fresh parse of the same script and playing on gives the same transcript (output,
// queues, dialogue, globals, states) as playing on without interruption.
#include "host/interpreter_host.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One script lexed and parsed anew, with an interpreter on it and nothing bound.
struct Fresh {
    std::string source;
    double interpreter = 0;
    // What creating the interpreter printed. Tests whose global initializers matter compare it
    // with the empty string.
    std::string created;

    // Goes through lexer, parser and interpreter in the order their handles depend on each other.
    // No destructor frees them: they last until `vorlane_free`, so a test that builds many objects
    // calls it between scripts.
    explicit Fresh(std::string text) : source(std::move(text)) {
        double lexer = lexer_create_export(source.c_str(), "");
        double parser = parser_create_export(lexer, "");
        std::string reports = capture_stdout([&] {
            (void)lexer_report_errors_export(lexer);
            (void)parser_report_errors_export(parser);
        });
        // The check does not stop the constructor, so an interpreter is created even after a
        // report and the failure shows up beside whatever follows from it.
        EXPECT_EQ(reports, "") << "the script parses";
        created = capture_stdout([&] { interpreter = interpreter_create_export(parser, ""); });
    }
    // A copy would share the same interpreter handle, and stepping one object would move the
    // other.
    Fresh(const Fresh&) = delete;
};

// Finds declarations by text, without the parser: the keyword must be the first word on its line.
// `function ring(number)` yields `ring`. Names come back in source order, each once.
std::vector<std::string> declared(const std::string& source, const char* keyword) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    // The match takes the newline before the keyword but stops at the end of the name, so the
    // newline that introduces the next declaration is still there for the next match.
    std::regex declaration(std::string("(^|\\n)[ \\t]*") + keyword + "[ \\t]+([A-Za-z_][A-Za-z0-9_]*)");
    for (auto match = std::sregex_iterator(source.begin(), source.end(), declaration);
         match != std::sregex_iterator(); ++match) {
        // The set filters repeats while the vector keeps the order, on which the ids handed out by
        // `bind_everything` depend.
        if (seen.insert((*match)[2]).second) names.push_back((*match)[2]);
    }
    return names;
}

void bind_everything(double interpreter, const std::string& source) {
    // One counter runs through both loops and actors get 100 on top. With two functions and two
    // actors the functions are 1 and 2 and the actors 103 and 104, so with fewer than a hundred
    // functions a mixed-up id shows which kind it came from.
    double id = 1;
    for (const std::string& name : declared(source, "function")) {
        (void)interpreter_bind_function_export(interpreter, name.c_str(), id++);
    }
    for (const std::string& name : declared(source, "actor")) {
        (void)interpreter_bind_actor_export(interpreter, name.c_str(), 100 + id++);
    }
}

// Uses the host class's own formatting, so numbers here read the same as those inside its views of
// calls and actions.
std::string number(double value) {
    return Script_Host::number(value);
}

// Everything a host can see between two steps, without changing anything.
std::string observe(double vm) {
    std::string seen;
    // Sorted by name, so the transcript does not depend on the order in which an interpreter lists
    // its globals.
    std::map<std::string, std::string> globals;
    double count = interpreter_get_number_of_global_symbols_export(vm);
    for (double index = 0; index < count; index += 1) {
        std::string name = interpreter_get_global_key_export(vm, index);
        double kind = interpreter_get_global_type_export(vm, name.c_str());
        if (kind == 0) globals[name] = number(interpreter_get_global_number_export(vm, name.c_str()));
        if (kind == 1)
            globals[name] = std::string("\"") + interpreter_get_global_string_export(vm, name.c_str()) + "\"";
        // Kind 2 is reduced to a question mark and any kind above it is left out, so for such
        // globals a change shows up in the saved text and in later behaviour, not in this line.
        if (kind == 2) globals[name] = "?";
    }
    for (const auto& [name, value] : globals)
        seen += name + "=" + value + " ";
    seen += "\nstatus " + number(interpreter_get_status_export(vm)) + " locking " +
            number(interpreter_get_locking_statement_export(vm)) + " executing " +
            number(interpreter_is_executing_export(vm)) + " wait " +
            number(interpreter_get_wait_duration_export(vm)) + " scope " +
            number(interpreter_get_current_scope_id_export(vm)) + "\n";
    // A host on an empty script, pointed at `vm` just to borrow its formatting of calls,
    // background actions and the synchronous action.
    Script_Host view("");
    view.interpreter = vm;
    seen += view.calls() + view.background() + "sync " + view.synchronous() + "\n";
    // Stop 1 is a line of dialogue. The dialogue and its line id are read at that stop alone,
    // since at others there is no current line to describe.
    if (interpreter_get_locking_statement_export(vm) == 1) {
        seen += view.dialogue() + interpreter_get_dialogue_line_id_export(vm) + "\n";
    }
    return seen;
}

// At level 2 the host also sees which options are still open (a once-only option taken is not).
// Asking evaluates conditions, which may queue calls, so only level-2 plays ask.
std::string observe_level_2(double vm) {
    std::string seen = observe(vm);
    // Without a dialogue stop there are no options to ask about, and the plain observation is
    // returned unchanged.
    if (interpreter_get_locking_statement_export(vm) != 1) return seen;
    seen += "open";
    double options = interpreter_get_number_of_options_export(vm);
    for (double option = 0; option < options; option += 1)
        seen += " " + number(interpreter_get_dialogue_option_condition_export(vm, option));
    return seen + "\n";
}

constexpr std::string_view level_2_opening = "#language 2\n";

[[nodiscard]] bool is_level_2(const std::string& source) {
    // Compares the first 12 bytes, newline included. A shorter source simply compares unequal, and
    // a script with the line further down does not count.
    return source.compare(0, level_2_opening.size(), level_2_opening) == 0;
}

// The host's answer at step `step`: it takes the queue, retires a background action now and then, and
// answers the stop, choosing options in a pattern that reaches all of them.
std::string act(double vm, std::int64_t step) {
    // The returned text is what the engine printed during the step. All decisions below depend on
    // `step` and on what the interpreter reports, with no state kept between calls, so a resumed
    // play given the same step numbers acts exactly as the uninterrupted one did.
    return capture_stdout([&] {
        // The queue is emptied before advancing, so the calls seen at the next observation are
        // those added since this point.
        interpreter_function_calls_clear_export(vm);
        double background = interpreter_get_asynchronous_action_calls_length_export(vm);
        // Retiring an action on every third step leaves background actions alive across several
        // steps, so that saves are taken with some still running.
        if (background > 0 && step % 3 == 0) interpreter_asynchronous_action_calls_delete_call_export(vm, 0);
        // Stop 2 is a join, which waits for background actions. Clearing them all lets the advance
        // below move on.
        if (interpreter_get_locking_statement_export(vm) == 2)
            interpreter_asynchronous_action_calls_clear_export(vm);
        // An awaited call is answered with a number, a text, or not at all, by turns.
        if (interpreter_get_locking_statement_export(vm) == 6 && step % 3 == 0)
            (void)interpreter_answer_function_call_export(vm, static_cast<double>(step));
        // With the branch above this makes a cycle of three: at an await, step 3 answers with the
        // number 3, step 4 with the text `answer 4`, and step 5 goes straight to the advance
        // without an answer.
        if (interpreter_get_locking_statement_export(vm) == 6 && step % 3 == 1)
            (void)interpreter_answer_function_call_string_export(vm,
                                                                 ("answer " + std::to_string(step)).c_str());
        // The option count is asked for at a dialogue stop only; at other stops 0 leads to a plain
        // advance, as does a line without options.
        double options = interpreter_get_locking_statement_export(vm) == 1
                             ? interpreter_get_number_of_options_export(vm)
                             : 0;
        if (options > 0) {
            // The `step / 3` term shifts the pattern so it does not lock onto one cycle. With
            // three options, steps 0, 1 and 2 choose 0, 1 and 2, while step 3 gives 22 % 3 = 1 and
            // step 4 gives 29 % 3 = 2.
            interpreter_choose_dialogue_option_export(
                vm, static_cast<double>((step * 7 + step / 3) % static_cast<std::int64_t>(options)));
        } else {
            (void)interpreter_advance_export(vm);
        }
    });
}

// When saving is on, `saves[k]` is the state from which `steps[k]` was played. `steps` ends with
// one extra entry, the look taken after the last step, so it is one longer than `saves`.
struct Played {
    std::vector<std::string> steps; // what step k saw and printed
    std::vector<std::string> saves; // the state saved before step k
};

// Plays on from `first` until the tale ends or `last` steps have run.
void play_on(double vm, std::int64_t first, std::int64_t last, Played& played, bool save, bool level_2) {
    // Both plays of a comparison must use the same level here, or their transcripts would differ
    // by the list of open options.
    auto look = [level_2](double on) { return level_2 ? observe_level_2(on) : observe(on); };
    // Numbering starts at `first`, not at 0, because `act` derives its answers from the number: a
    // state saved before step 10 has to continue with step 10.
    for (std::int64_t step = first; step < last && interpreter_is_executing_export(vm) == 1; step += 1) {
        // Saved before looking, because at level 2 the look evaluates option conditions and may
        // itself queue calls. A resumed play repeats that look, so the state must not already
        // contain its effects.
        if (save) played.saves.emplace_back(interpreter_save_state_export(vm));
        // Kept as its own statement: in `look(vm) + act(vm, step)` the language leaves the order
        // of the two calls open, and the look has to come first.
        std::string seen = look(vm);
        played.steps.push_back(seen + act(vm, step));
    }
    // Records what the last step left behind. If the tale had already ended, this is the single
    // entry.
    played.steps.push_back(look(vm));
}

// Checks the property at the steps `at` (every step when empty) of playing `tale`; returns the number
// of steps the uninterrupted play ran.
// With `patch`, each state is loaded into the script with `patch` put before it, as an edited script.
std::int64_t check_resumes(const std::string& source, const std::string& tale, std::int64_t last,
                           const std::vector<std::int64_t>& at = {}, const std::string& patch = "") {
    SCOPED_TRACE("tale " + tale);
    Fresh reference(source);
    // Binds the reference alone. The resumed interpreters further down get no binds, so the ids
    // the host gave can reach them only through the saved text.
    bind_everything(reference.interpreter, source);
    Played uninterrupted;
    std::string started =
        capture_stdout([&] { (void)interpreter_start_tale_export(reference.interpreter, tale.c_str()); });
    // The reference saves before each step while the resumed plays do not save at all. If saving
    // disturbed the interpreter, the two transcripts would part.
    play_on(reference.interpreter, 0, last, uninterrupted, true, is_level_2(source));

    std::vector<std::int64_t> steps = at;
    // An empty list means each step that has a save. With 60 saves that is 60 fresh interpreters,
    // each playing to the end, so long plays pass a chosen list instead.
    if (steps.empty()) {
        for (std::int64_t step = 0; step < static_cast<std::int64_t>(uninterrupted.saves.size()); step += 1) {
            steps.push_back(step);
        }
    }
    for (std::int64_t step : steps) {
        // The tale may end before a requested step, and then there is no state to resume from.
        if (step >= static_cast<std::int64_t>(uninterrupted.saves.size())) continue;
        SCOPED_TRACE("resumed at step " + std::to_string(step));
        // A level-2 script keeps its opening line first.
        Fresh resumed(is_level_2(source)
                          ? std::string(level_2_opening) + patch + source.substr(level_2_opening.size())
                          : patch + source);
        const std::string& saved = uninterrupted.saves[static_cast<std::size_t>(step)];
        // The message is copied into a string before other interpreter calls are made, and the
        // empty text means the load succeeded.
        std::string message = interpreter_load_state_export(resumed.interpreter, saved.c_str());
        EXPECT_EQ(message, "") << saved;
        if (!message.empty()) return 0;
        // A patched script has another fingerprint, so its own save cannot equal the original
        // text. For it the comparison of the transcripts has to do.
        if (patch.empty()) {
            EXPECT_EQ(std::string(interpreter_save_state_export(resumed.interpreter)), saved)
                << "a loaded state saves as the same text";
        }
        Played continued;
        play_on(resumed.interpreter, step, last, continued, false, is_level_2(source));
        // The tail of the reference from this step on. If 60 steps ran and the state is from step
        // 40, it holds 21 entries: steps 40 to 59 and the final look.
        std::vector<std::string> expected(uninterrupted.steps.begin() + step, uninterrupted.steps.end());
        EXPECT_EQ(continued.steps.size(), expected.size());
        // Equal lengths are needed before the loop below may index both vectors. Returning 0 also
        // makes a caller that demands a minimum number of steps fail.
        if (continued.steps.size() != expected.size()) return 0;
        for (std::size_t index = 0; index < expected.size(); index += 1) {
            EXPECT_EQ(continued.steps[index], expected[index])
                << "step " << step + static_cast<std::int64_t>(index);
            // Stops at the first difference, since later steps would mostly repeat it.
            if (continued.steps[index] != expected[index]) return 0;
        }
    }
    // The length of the uninterrupted play, not the number of resumes made: with a list in `at`
    // the two differ.
    return static_cast<std::int64_t>(uninterrupted.saves.size());
}

class Saved_State : public Interpreter_Host {};

TEST_F(Saved_State, EveryExampleResumesAtEveryStep) {
    // The golden directory lies two levels below the project root, so taking the parent twice
    // reaches the examples as well as the play scripts.
    const fs::path root = fs::path(VORLANE_GOLDEN_DIR).parent_path().parent_path();
    std::vector<fs::path> scripts;
    for (const fs::path& folder :
         {root / "examples", root / "examples" / "features", root / "tests/golden/play/scripts"}) {
        // The iterator does not descend into subfolders, which is why the `features` folder is
        // listed separately.
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".vl") scripts.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes runs go through the scripts in the same order
    // everywhere.
    std::sort(scripts.begin(), scripts.end());
    // A moved folder or a changed extension would otherwise leave little to test and still pass.
    ASSERT_GE(scripts.size(), 20u);
    std::int64_t resumed_steps = 0;
    for (const fs::path& script : scripts) {
        SCOPED_TRACE(script.string());
        std::string source = read_file(script.string());
        double lexer = lexer_create_export(source.c_str(), "");
        double parser = parser_create_export(lexer, "");
        bool clean = false;
        (void)capture_stdout([&] {
            clean = lexer_report_errors_export(lexer) == 1 && parser_report_errors_export(parser) == 1;
        });
        // `Fresh` expects a script without any report, so examples that show errors on purpose, or
        // otherwise report, are passed over here.
        if (!clean) continue;
        // Each tale gets its own start, so one that the story reaches only through a jump is
        // played from its top as well.
        for (const std::string& tale : declared(source, "tale")) {
            resumed_steps += check_resumes(source, tale, 60);
            // A comment and a blank line put before the script change its fingerprint and nothing else.
            (void)check_resumes(source, tale, 60, {}, "// a patch\n\n");
        }
        // The many lexers, parsers and interpreters made for this script are released together.
        // None of their handles is used in the next round.
        vorlane_free();
    }
    EXPECT_GT(resumed_steps, 60);
}

// A story with every kind of statement, many tales in a ring that also jump across, temporary fields,
// nested options, conditions, host calls and actions of all three kinds, and variables holding an
// actor, a tale and a function (bound by the time the tale assigns it).
std::string generated_story(std::uint32_t seed, int tales) {
    std::mt19937 random(seed);
    // Gives 0 to `count - 1` straight from the generator, without a distribution, whose mapping
    // could vary between standard libraries. `count` must be above zero.
    auto pick = [&random](int count) {
        return static_cast<int>(random() % static_cast<std::uint32_t>(count));
    };
    // `hero` lets a line be spoken through a variable, and `call` starts as a number so that a
    // later assignment turns it into a function. The global `mood` and Mira's field `mood` are
    // separate things under one name.
    std::string story = "var coins = 3\nvar name = \"Ada\"\nvar mood = 0\nenum Tide { Low, High }\n"
                        "function ring(number)\nfunction shout(string, number)\n"
                        "actor Mira { name = \"Mira\", mood = \"calm\", volume = 1 }\n"
                        "actor Pip { name = \"Pip\", tide = Tide }\n"
                        "var hero = Mira\nvar call = 0\n";
    // A `std::function` because the lambda calls itself for nested blocks. `depth` counts the
    // blocks around the statements and `tale` just labels the lines.
    std::function<std::string(int, int)> statements = [&](int depth, int tale) {
        std::string body;
        int count = 2 + pick(4);
        for (int index = 0; index < count; index += 1) {
            // Cases 7 and 9 nest further statements. From depth 3 on the draw is limited to cases
            // 0 to 6, which do not, so the recursion ends at depth 3. A new case that nests has to
            // stay at 7 or above.
            switch (pick(depth > 2 ? 7 : 10)) {
            case 0:
                body += "Mira: \"Line " + std::to_string(pick(50)) + " of tale " + std::to_string(tale) +
                        ".\" {}\n";
                break;
            case 1:
                // `volume = coins` makes the temporary value depend on the moment the line is
                // reached, so a resume that worked it out again later could give another number.
                body += std::string(pick(2) == 0 ? "Mira" : "hero") +
                        " { mood = \"cross\", volume = coins }: \"Loud " + std::to_string(pick(9)) +
                        ".\" {}\n";
                break;
            case 2:
                // Adds -1, 0 or 1, so `coins` drifts both ways and the `coins >` conditions
                // elsewhere can change their outcome during a play.
                body += "coins += " + std::to_string(pick(3) - 1) + "\nname = \"Ada" +
                        std::to_string(pick(4)) + "\"\n";
                break;
            case 3: body += "ring(coins)\nshout(name, Tide.High)\ncall = ring\ncall(mood)\n"; break;
            case 4:
                body +=
                    "Pip: hop(coins, \"far\")\nPip: dig() for seconds(" + std::to_string(1 + pick(3)) + ")\n";
                break;
            // The wait right after the async action makes the tale stop, so a save can be taken
            // there with the action in the background.
            case 5: body += "Mira: sing(\"la\") for seconds(2) async\nwait seconds(1)\n"; break;
            case 6: body += pick(2) == 0 ? "join\n" : "print(\"coins\", coins, name)\n"; break;
            case 7:
                body +=
                    "if coins > " + std::to_string(pick(5)) + " {\n" + statements(depth + 1, tale) + "}\n";
                break;
            case 8: body += "if mood then Pip: \"Moody.\" {}\n"; break;
            case 9: {
                body += "Pip { tide = Tide.Low }: \"Choose " + std::to_string(pick(20)) + ".\" {\n";
                int options = 1 + pick(3);
                for (int option = 0; option < options; option += 1) {
                    // Each option has its own condition on `coins`, with a limit from 0 to 3, so
                    // which of them are open depends on the course of the play.
                    body += "-> if coins > " + std::to_string(pick(4)) + " then \"Option " +
                            std::to_string(option) + ".\"\n";
                    if (pick(3) != 0) body += statements(depth + 1, tale);
                    // One option in four jumps out to some tale of the ring, possibly its own. The
                    // next line adds a jump through the variable `back` to one in eight, which
                    // puts a tale held by a variable to use.
                    if (pick(4) == 0) body += "jump tale_" + std::to_string(pick(tales)) + "\n";
                    if (pick(8) == 0) body += "jump back\n";
                }
                body += "}\n";
                break;
            }
            }
        }
        return body;
    };
    // The last tale leads back to the first: with 30 tales, `tale_29` gets (29 + 1) % 30 = 0.
    for (int tale = 0; tale < tales; tale += 1) {
        story += "tale tale_" + std::to_string(tale) + " {\n" + statements(0, tale);
        story += "jump tale_" + std::to_string((tale + 1) % tales) + "\n"; // a ring: the story never ends
        story += "}\n";
    }
    story += "var back = tale_0\n";
    return story;
}

TEST_F(Saved_State, AGeneratedStoryResumesAtRandomSteps) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string story = generated_story(seed, 30);
        std::mt19937 random(seed);
        std::vector<std::int64_t> steps;
        // Draws from 0 to 399, matching the 400 steps played below. A step drawn twice is merely
        // checked twice.
        for (int index = 0; index < 25; index += 1)
            steps.push_back(static_cast<std::int64_t>(random() % 400));
        // Step 0 is added by hand, since the draw may miss the state right after the start.
        steps.push_back(0);
        std::int64_t checked = check_resumes(story, "tale_0", 400, steps);
        EXPECT_GT(checked, 100) << "the story plays long enough to be resumed at many steps";
        vorlane_free();
    }
}

TEST_F(Saved_State, ALoadThatFailsChangesNothing) {
    const std::string source = R"(
var coins = 3
actor Mira { name = "Mira", mood = "calm" }
tale main {
    Mira { mood = "cross" }: "Hm." { -> "a" coins += 1 Mira: "Inside." -> "b" }
}
)";
    Fresh host(source);
    // Runs to the first line, so the saved text contains a dialogue stop, a scope and a temporary
    // field, all of which the rows below damage.
    capture_stdout([&] { (void)interpreter_start_tale_export(host.interpreter, "main"); });
    std::string saved = interpreter_save_state_export(host.interpreter);
    const std::string before = observe(host.interpreter);

    // Another script whose save is well formed in itself, so its refusal rests on where it came
    // from.
    Fresh other("var coins = 4\ntale elsewhere { }\n");
    std::string foreign = interpreter_save_state_export(other.interpreter);

    // Changes the first occurrence only. If the pattern is not in the saved text the check fails,
    // so a change of format cannot quietly turn a row into a load of the untouched state.
    auto replaced = [&saved](const std::string& from, const std::string& to) {
        std::string text = saved;
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    struct Row {
        std::string name;
        std::string text;
        std::string message;
    };
    // A row with an empty message is refused with a reason that is not fixed, as the one cut in
    // half depends on where the middle falls. For it only the prefix is compared.
    const std::vector<Row> rows = {
        {"empty", "", "Can't load state: the text is not JSON (EOF at 1:1)"},
        {"not an object", "[1, 2]", "Can't load state: the text is not a saved state"},
        {"truncated", saved.substr(0, saved.size() / 2), ""},
        {"version", replaced("\"version\":2", "\"version\":3"),
         "Can't load state: the state is of another format version"},
        {"another script", foreign, "Can't load state: the state is from another script"},
        {"unknown global", replaced("\"coins\":", "\"purse\":"),
         "Can't load state: the globals are not the script's"},
        {"unknown field", replaced("\"mood\":{\"string\":\"cross\"}", "\"temper\":{\"string\":\"cross\"}"),
         "Can't load state: an actor's fields are not the script's"},
        {"bad value", replaced("{\"number\":3}", "{\"number\":\"three\"}"),
         "Can't load state: a value is malformed"},
        {"no such tale", replaced("{\"tale\":\"main\",\"index\"", "{\"tale\":\"side\",\"index\""),
         "Can't load state: the scopes are malformed"},
        {"index past the tale", replaced("\"index\":0,", "\"index\":7,"),
         "Can't load state: the scopes are malformed"},
        {"bad line path", replaced("[\"main\",0]", "[\"main\",1]"),
         "Can't load state: a saved line's path is malformed"},
        {"bad stop", replaced("\"locking_statement\":1", "\"locking_statement\":9"),
         "Can't load state: the execution state is malformed"},
        {"a wait in a script without one", replaced("\"wait_duration\":0", "\"wait_duration\":2"),
         "Can't load state: the wait duration is not one the script gives"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string message = interpreter_load_state_export(host.interpreter, row.text.c_str());
        if (row.message.empty()) {
            EXPECT_EQ(message.rfind("Can't load state: ", 0), 0u) << message;
        } else {
            EXPECT_EQ(message, row.message);
        }
        // `observe` shows what a host can see, and the saved text in the next line covers the
        // rest, such as fields and scopes. Both must be as they were before the load.
        EXPECT_EQ(observe(host.interpreter), before);
        EXPECT_EQ(std::string(interpreter_save_state_export(host.interpreter)), saved);
    }
    // Every cut short of the closing brace (the line end after it may go).
    for (std::size_t length = 0; length + 1 < saved.size(); length += 1) {
        std::string cut = saved.substr(0, length);
        ASSERT_NE(std::string(interpreter_load_state_export(host.interpreter, cut.c_str())), "") << cut;
    }
    EXPECT_EQ(std::string(interpreter_save_state_export(host.interpreter)), saved)
        << "no cut changed anything";
}

// A state is accepted only when the script and its host could have made it: each part is checked
// against what the statements and the binds can give. A refused state changes nothing.
TEST_F(Saved_State, AStateTheScriptCannotMakeIsRefused) {
    const std::string source = R"(
function sound(string)
function give(string, number)
enum Mood { calm, cross }
var coins = 3
actor Mira { name = "Mira", mood = "calm" }
actor Cat { lives = 9 }
tale main {
    sound("door")
    Cat: purr("loud", 2) for seconds(5) async
    Cat: walk(3) for seconds(2)
    hero { mood = "cross" }: "Who?" { -> "Me." coins -= 1 give("apple", coins) -> "No." }
    wait seconds(1)
}
tale side { Cat: "Mew." }
tale trip { wait "soon" }
var hero = Mira
var road = side
var ring = sound
)";
    Fresh host(source);
    EXPECT_EQ(host.created, "");
    ASSERT_STREQ(interpreter_bind_function_export(host.interpreter, "sound", 1), "");
    ASSERT_STREQ(interpreter_bind_function_export(host.interpreter, "give", 2), "");
    // Saved before any tale starts, so it has neither a scope nor an action, which the row about
    // an action stop without an action needs.
    const std::string unstarted = interpreter_save_state_export(host.interpreter);
    capture_stdout([&] { (void)interpreter_start_tale_export(host.interpreter, "main"); });
    const std::string on_action = interpreter_save_state_export(host.interpreter); // walk, purr, sound queued
    capture_stdout([&] { (void)interpreter_advance_export(host.interpreter); });
    const std::string on_line = interpreter_save_state_export(host.interpreter); // hero's line, a saved map
    // The map keeps the value from before the line, `calm`, and not the temporary `cross`. The
    // rows below edit exactly this text, so the test stops at once if it is missing.
    ASSERT_NE(on_line.find(
                  "\"saved_fields\":[{\"line\":[\"main\",3],\"fields\":{\"mood\":{\"string\":\"calm\"}}}]"),
              std::string::npos)
        << on_line;
    const std::string before = observe(host.interpreter);

    struct Row {
        std::string name;
        // A reference, not a copy: the three saved strings above must outlive the rows and stay
        // unchanged.
        const std::string& base;
        std::string from;
        std::string to;
        std::string message; // empty: accepted
    };
    const std::string saved_map = "{\"line\":[\"main\",3],\"fields\":{\"mood\":{\"string\":\"calm\"}}}";
    // Messages are given without their common prefix. `seconds(2)` is saved as 2e+06, which is why
    // the duration row looks for that text, and 9007199254740993 is 2^53 + 1, the first whole
    // number a double cannot hold. Some rows insert well-formed JSON that is wrong only for this
    // script.
    const std::vector<Row> rows = {
        {"a field of another actor", on_line, "\"fields\":{\"mood\":{\"string\":\"calm\"}}",
         "\"fields\":{\"lives\":{\"number\":1},\"mood\":{\"string\":\"calm\"}}",
         "the saved fields are not the script's"},
        {"a field the line does not set", on_line, "\"fields\":{\"mood\":{\"string\":\"calm\"}}",
         "\"fields\":{\"mood\":{\"string\":\"calm\"},\"name\":{\"string\":\"Ada\"}}",
         "the saved fields are not the script's"},
        {"two maps for one line", on_line, saved_map, saved_map + "," + saved_map,
         "a saved line is not one the tale stands on"},
        {"a map for a line not stood on", on_action, "\"saved_fields\":[]",
         "\"saved_fields\":[" + saved_map + "]", "a saved line is not one the tale stands on"},
        {"an actor becomes a number", on_line, "\"Mira\":{\"actor\":\"Mira\"}", "\"Mira\":{\"number\":1}",
         "a global holds a kind of value it cannot take"},
        {"a variable's actor becomes another", on_line, "\"hero\":{\"actor\":\"Mira\"}",
         "\"hero\":{\"actor\":\"Cat\"}", "a global holds a kind of value it cannot take"},
        {"a tale becomes a text", on_line, "\"side\":{\"tale\":\"side\"}", "\"side\":{\"string\":\"side\"}",
         "a global holds a kind of value it cannot take"},
        {"an enumeration becomes a number", on_line, "\"Mood\":{\"enum\":\"Mood\"}",
         "\"Mood\":{\"number\":0}", "a global holds a kind of value it cannot take"},
        {"a function becomes a number", on_line, "\"give\":{\"function\":2}", "\"give\":{\"number\":2}",
         "a global holds a kind of value it cannot take"},
        {"a number names an actor by a variable", on_line, "\"coins\":{\"number\":3}",
         "\"coins\":{\"actor\":\"hero\"}", "a value is malformed"},
        {"an action name as a value", on_line, "\"coins\":{\"number\":3}", "\"coins\":{\"action\":\"walk\"}",
         "a value is malformed"},
        {"a function without an id", on_line, "\"give\":{\"function\":2}", "\"give\":{\"function\":null}",
         "a value is malformed"},
        {"an id no bind gives", on_line, "\"give\":{\"function\":2}",
         "\"give\":{\"function\":9007199254740993}", "a function id is not one a bind gives"},
        {"a global given twice", on_line, "\"hero\":{\"actor\":\"Mira\"}", "\"coins\":{\"number\":4}",
         "the globals are not the script's"},
        {"an ended tale with scopes", on_line, "\"status\":0", "\"status\":1",
         "the status disagrees with the scopes"},
        {"a join the script never makes", on_line, "\"locking_statement\":1", "\"locking_statement\":2",
         "the stop is not one the script makes"},
        {"an action stop without an action", unstarted, "\"locking_statement\":0", "\"locking_statement\":4",
         "the stop disagrees with the synchronous action"},
        {"standing on a call", on_line, "\"index\":3,", "\"index\":0,",
         "a scope stands on a statement no tale rests on"},
        {"standing past the end", on_line, "\"index\":3,", "\"index\":5,", "the scopes are malformed"},
        {"an action of no duration", on_action, "\"duration\":2e+06}", "\"duration\":0}",
         "an action is not one the script performs"},
        {"an action with an argument too many", on_action,
         "\"action\":\"walk\",\"arguments\":[{\"number\":3}]",
         "\"action\":\"walk\",\"arguments\":[{\"number\":3},{\"number\":4}]",
         "an action is not one the script performs"},
        {"an action no statement names", on_action, "\"action\":\"walk\"", "\"action\":\"run\"",
         "an action is not one the script performs"},
        {"a synchronous action in the background", on_action,
         "\"action\":\"purr\",\"arguments\":[{\"string\":\"loud\"},{\"number\":2}]",
         "\"action\":\"walk\",\"arguments\":[{\"number\":3}]", "an action is not one the script performs"},
        {"a background action without an actor", on_action, "{\"actor\":\"Cat\",\"action\":\"purr\"",
         "{\"actor\":null,\"action\":\"purr\"", "an action is not one the script performs"},
        {"a call of an unbound function", on_action, "{\"function\":{\"function\":1}",
         "{\"function\":{\"function\":-1}", "a queued call is not one the script makes"},
        {"a host call with an actor", on_action, "{\"function\":{\"function\":1},\"actor\":null",
         "{\"function\":{\"function\":1},\"actor\":\"Cat\"", "a queued call is not one the script makes"},
        {"a host call of an arity no call has", on_action, "\"arguments\":[{\"string\":\"door\"}]",
         "\"arguments\":[{\"string\":\"door\"},{\"number\":1},{\"number\":2}]",
         "a queued call is not one the script makes"},
        {"an instant action no statement queues", on_action, "{\"function\":{\"function\":1},\"actor\":null",
         "{\"function\":{\"action\":\"hop\"},\"actor\":\"Cat\"", "a queued call is not one the script makes"},
        {"a part given twice", on_line, "\"chosen_option\":0,", "\"chosen_option\":0,\"status\":0,",
         "a part of the state is given twice"},
        {"a part no state has", on_line, "\"chosen_option\":0,", "\"chosen_option\":0,\"extra\":[],",
         "the state has a part that is not a state's"},
        // What the script and the host can do is accepted.
        {"an assignment makes a number an actor", on_line, "\"coins\":{\"number\":3}",
         "\"coins\":{\"actor\":\"Cat\"}", ""},
        {"a bind makes an actor a function", on_line, "\"Mira\":{\"actor\":\"Mira\"}",
         "\"Mira\":{\"function\":7}", ""},
        {"an instant action of a timed statement", on_action, "{\"function\":{\"function\":1},\"actor\":null",
         "{\"function\":{\"action\":\"walk\"},\"actor\":\"Cat\",\"arguments\":[{\"number\":3}]},"
         "{\"function\":{\"function\":1},\"actor\":null",
         ""},
        {"a line spoken by an actor is no wait", on_line, "\"locking_statement\":1",
         "\"locking_statement\":3", "the stop disagrees with the statement the tale stands on"},
    };
    // The host stands on the line throughout. Rows based on `on_action` or `unstarted` are loaded
    // over that, so after a refusal the state to find is `on_line`, whatever the row's base was.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = row.base;
        std::size_t at = text.find(row.from);
        ASSERT_NE(at, std::string::npos) << row.from;
        text.replace(at, row.from.size(), row.to);
        std::string message = interpreter_load_state_export(host.interpreter, text.c_str());
        if (row.message.empty()) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(std::string(interpreter_save_state_export(host.interpreter)), text);
            // An accepted row has replaced the host's state. Putting `on_line` back keeps the
            // comparisons of the following rows valid.
            ASSERT_STREQ(interpreter_load_state_export(host.interpreter, on_line.c_str()), "");
            continue;
        }
        EXPECT_EQ(message, "Can't load state: " + row.message);
        EXPECT_EQ(observe(host.interpreter), before);
        EXPECT_EQ(std::string(interpreter_save_state_export(host.interpreter)), on_line);
    }
    // A tale started above the line whose first statement fails leaves the line's stop as it was while
    // the tale stands on the failed wait: a state the engine makes, so a load takes it.
    capture_stdout([&] { (void)interpreter_start_tale_export(host.interpreter, "trip"); });
    const std::string stalled = interpreter_save_state_export(host.interpreter);
    EXPECT_NE(stalled.find("\"locking_statement\":1,"), std::string::npos) << stalled;
    EXPECT_STREQ(interpreter_load_state_export(host.interpreter, stalled.c_str()), "");
}

// A line's saved map holds only what the line set on its own actor: a field of another actor given to
// it is refused, so the advance never puts that field on the speaker.
TEST_F(Saved_State, ASavedFieldOfAnotherActorIsRefused) {
    // The two actors have different fields, so `y` exists in the script but can belong only to B.
    // The line sets `x` to 5 for its duration and the saved map keeps the 1 it has to go back to.
    const std::string source = "actor A { x = 1 }\nactor B { y = 2 }\ntale main { A { x = 5 }: \"hi\" }\n";
    Fresh host(source);
    capture_stdout([&] { (void)interpreter_start_tale_export(host.interpreter, "main"); });
    const std::string saved = interpreter_save_state_export(host.interpreter);
    std::string forged = saved;
    const std::string fields = "\"fields\":{\"x\":{\"number\":1}}";
    ASSERT_NE(forged.find(fields), std::string::npos) << saved;
    forged.replace(forged.find(fields), fields.size(),
                   "\"fields\":{\"x\":{\"number\":1},\"y\":{\"number\":2}}");
    EXPECT_STREQ(interpreter_load_state_export(host.interpreter, forged.c_str()),
                 "Can't load state: the saved fields are not the script's");
    // Leaving the line applies the map the host holds. After a refused load this must be the
    // original one, with `x` alone.
    capture_stdout([&] { (void)interpreter_advance_export(host.interpreter); });
    const std::string after = interpreter_save_state_export(host.interpreter);
    // The closing braces are part of the pattern, so it matches only if `x` is back at 1 and no
    // `y` follows it in A's fields.
    EXPECT_NE(after.find("\"A\":{\"id\":0,\"fields\":{\"x\":{\"number\":1}}}"), std::string::npos) << after;
    EXPECT_STREQ(interpreter_load_state_export(host.interpreter, after.c_str()), "");
}

// Variables may hold actors, tales and functions; each actor is saved once, under its own name, and
// lines spoken through such a variable keep their saved fields.
TEST_F(Saved_State, VariablesHoldingActorsTalesAndFunctionsResume) {
    // The three variables are declared after the tale that uses them, and each is used in its own
    // way: `hero` speaks, `bell` is called and `next` is jumped to.
    const std::string source = R"(
function chime(number)
actor Mira { name = "Mira", mood = "calm" }
tale main {
    hero { mood = "sly" }: "Through a variable." { -> "On." bell(2) jump next -> "Stay." }
    hero: "Stayed."
}
tale side { Mira: "Side." print(Mira.mood) }
var hero = Mira
var next = side
var bell = chime
)";
    Fresh host(source);
    EXPECT_EQ(host.created, "");
    const std::string saved = interpreter_save_state_export(host.interpreter);
    EXPECT_NE(saved.find("\"actors\":{\"Mira\":{\"id\":0,"), std::string::npos) << saved;
    // `hero` refers to Mira and must not get an entry of its own, or one actor would be saved
    // twice.
    EXPECT_EQ(saved.find("\"hero\":{\"id\""), std::string::npos) << saved;
    EXPECT_STREQ(interpreter_load_state_export(host.interpreter, saved.c_str()), "");
    // The result can be ignored, as the function reports any mismatch through its own checks.
    check_resumes(source, "main", 20);

    // Saves written when such an actor came twice, identical, still load; two that differ do not.
    const std::string mira =
        "\"Mira\":{\"id\":0,\"fields\":{\"mood\":{\"string\":\"calm\"},\"name\":{\"string\":\"Mira\"}}}";
    std::string twice = saved;
    ASSERT_NE(twice.find(mira), std::string::npos) << saved;
    // This puts the same key twice into one JSON object, with equal contents.
    twice.replace(twice.find(mira), mira.size(), mira + "," + mira);
    EXPECT_STREQ(interpreter_load_state_export(host.interpreter, twice.c_str()), "") << twice;
    // The duplicate must leave no trace: saving again gives the form with a single entry.
    EXPECT_EQ(std::string(interpreter_save_state_export(host.interpreter)), saved);
    std::string different = twice;
    // The last `"id":0` in the text is that of the second copy, so the two entries now disagree.
    // The 6 is the length of that pattern.
    different.replace(different.rfind("\"id\":0"), 6, "\"id\":1");
    EXPECT_STREQ(interpreter_load_state_export(host.interpreter, different.c_str()),
                 "Can't load state: the actors are not the script's");
}

// Texts that are no token texts (set by the host) and numbers JSON has no digits for travel too.
TEST_F(Saved_State, HostTextsAndNumbersWithoutDigitsTravel) {
    const std::string source =
        "var answer = \"\"\nvar n = 0\nvar m = 0\nvar q = 0\ntale main { wait 1\n print(answer, n, m, q) }\n";
    Fresh first(source);
    capture_stdout([&] { (void)interpreter_start_tale_export(first.interpreter, "main"); });
    // Covers what JSON has to escape (quote, backslash, tab, newline) and a character of two
    // bytes.
    std::string reply = "quote \" backslash \\ tab \t line\nend \xc3\xa9";
    ASSERT_STREQ(interpreter_set_global_string_export(first.interpreter, "answer", reply.c_str()), "");
    // Negative zero, infinity and NaN each need care. -0.0 equals 0 in a comparison, so it is
    // checked by its sign bit below; NaN equals nothing, so it is checked with `isnan`.
    ASSERT_STREQ(interpreter_set_global_number_export(first.interpreter, "n", -0.0), "");
    ASSERT_STREQ(interpreter_set_global_number_export(first.interpreter, "m", 1.0 / 0.0), "");
    ASSERT_STREQ(interpreter_set_global_number_export(first.interpreter, "q", std::nan("")), "");
    std::string saved = interpreter_save_state_export(first.interpreter);
    Fresh second(source);
    ASSERT_STREQ(interpreter_load_state_export(second.interpreter, saved.c_str()), "");
    // Overwrites the caller's text after the load. An interpreter that still pointed into it would
    // now print blanks.
    saved.assign(saved.size(), ' ');
    // Both plays leave the wait and print all four globals, which is also how the infinity in `m`
    // gets compared.
    EXPECT_EQ(capture_stdout([&] { (void)interpreter_advance_export(second.interpreter); }),
              capture_stdout([&] { (void)interpreter_advance_export(first.interpreter); }));
    EXPECT_TRUE(std::signbit(interpreter_get_global_number_export(second.interpreter, "n")));
    EXPECT_TRUE(std::isnan(interpreter_get_global_number_export(second.interpreter, "q")));
}

// Strict UTF-8, checked here on its own: no overlong form, no surrogate, nothing past U+10FFFF.
bool is_strict_utf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        // The lead byte gives the length of the sequence: 110 in its top bits means two bytes,
        // 1110 three and 11110 four. A continuation byte in this place, or anything from 0xF8 up,
        // gives 0 and is refused.
        auto byte = static_cast<unsigned char>(text[at]);
        std::size_t length = byte < 0x80         ? 1
                             : (byte >> 5) == 6  ? 2
                             : (byte >> 4) == 14 ? 3
                             : (byte >> 3) == 30 ? 4
                                                 : 0;
        // The second test catches a sequence cut off by the end of the text and keeps the loop
        // below from reading past it.
        if (length == 0 || at + length > text.size()) return false;
        // The mask keeps the payload bits: 0x1F, 0x0F and 0x07 for two, three and four bytes. For
        // C3 A9 this leaves 3, and the loop makes 3 * 64 + 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? byte : byte & (0x7Fu >> length);
        for (std::size_t next = 1; next < length; next += 1) {
            auto continuation = static_cast<unsigned char>(text[at + next]);
            if ((continuation >> 6) != 2) return false;
            code = code << 6 | (continuation & 0x3Fu);
        }
        // Indexed by length, the lowest code that needs so many bytes. C0 AF decodes to 0x2F,
        // below the 0x80 for two bytes, and is refused as overlong.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

// A script written in a single-byte encoding keeps its bytes in its texts, and a host may set texts
// that are not UTF-8 (here the bytes of a lone surrogate); the state is UTF-8 all the same, and every
// text comes back byte for byte.
TEST_F(Saved_State, TextsThatAreNotUtf8Resume) {
    const std::string source = "actor Door { name = \"The d\xe9or\xda\" }\nvar note = \"caf\xe9\"\n"
                               "var escape = \"\\ud800 \\u00e9\"\nvar reply = \"\"\n"
                               "tale main { Door: \"Kn\xf6"
                               "ck.\" print(note, Door.name, escape, reply) }\n";
    // Four cases in one text: ED A0 80 decodes to the surrogate D800, F4 90 80 80 to 0x110000 just
    // past the last code point, C0 AF is an overlong form, and C3 A9 is valid.
    const std::string reply = "\xed\xa0\x80 and \xf4\x90\x80\x80 and \xc0\xaf and caf\xc3\xa9";
    Fresh first(source);
    capture_stdout([&] { (void)interpreter_start_tale_export(first.interpreter, "main"); });
    ASSERT_STREQ(interpreter_set_global_string_export(first.interpreter, "reply", reply.c_str()), "");
    std::string saved = interpreter_save_state_export(first.interpreter);
    EXPECT_TRUE(is_strict_utf8(saved)) << saved;
    // A text that is not UTF-8 is saved as hexadecimal bytes: `c`, `a`, `f` are 63, 61, 66,
    // followed by the raw e9.
    EXPECT_NE(saved.find("\"note\":{\"bytes\":\"636166e9\"}"), std::string::npos) << saved;
    // This text holds backslashes and ASCII letters, so it is valid UTF-8 and stays a string, with
    // each backslash doubled for JSON.
    EXPECT_NE(saved.find("\"escape\":{\"string\":\"\\\\ud800 \\\\u00e9\"}"), std::string::npos) << saved;
    Fresh second(source);
    ASSERT_STREQ(interpreter_load_state_export(second.interpreter, saved.c_str()), "");
    EXPECT_EQ(std::string(interpreter_save_state_export(second.interpreter)), saved);
    for (const char* name : {"note", "escape", "reply"}) {
        EXPECT_EQ(std::string(interpreter_get_global_string_export(second.interpreter, name)),
                  std::string(interpreter_get_global_string_export(first.interpreter, name)))
            << name;
    }
    // The loop compares the two interpreters with each other. This compares with the bytes the
    // test gave, so a change made alike in both would still be noticed.
    EXPECT_EQ(std::string(interpreter_get_global_string_export(second.interpreter, "reply")), reply);
    EXPECT_EQ(capture_stdout([&] { (void)interpreter_advance_export(second.interpreter); }),
              capture_stdout([&] { (void)interpreter_advance_export(first.interpreter); }));
    // Bytes are pairs of lower-case hexadecimal digits, none of them a NUL.
    for (const char* bytes : {"\"e\"", "\"0g\"", "\"E9\"", "\"00\""}) {
        std::string damaged = saved;
        // The 10 covers eight digits and two quotes. The replacements bring their own quotes, so
        // the JSON stays well formed and the refusal concerns the digits: an odd count, a `g`, an
        // upper-case E and a zero byte.
        damaged.replace(damaged.find("\"636166e9\""), 10, bytes);
        EXPECT_STREQ(interpreter_load_state_export(second.interpreter, damaged.c_str()),
                     "Can't load state: a value is malformed")
            << bytes;
    }
}

// A tale started above a running one, inside an option's statements and a temporary field value:
// both resume, each where it stood.
TEST_F(Saved_State, TalesStartedAboveEachOtherResume) {
    const std::string source = R"(
actor Mira { name = "Mira", mood = "calm" }
tale main {
    Mira { mood = "sly" }: "Outer." { -> "a" if 1 { Mira: "Inner." {} } Mira: "After." }
    Mira: "Last of main."
}
tale side { Mira { mood = "cross" }: "Side." {} wait 2 }
)";
    Fresh reference(source);
    capture_stdout([&] {
        (void)interpreter_start_tale_export(reference.interpreter, "main");
        // Option 0 leads through the `if` to the line `Inner.`, where the tale stops. Starting
        // `side` from there leaves two lines open at once, each with a temporary or plain state of
        // its own.
        interpreter_choose_dialogue_option_export(reference.interpreter, 0);
        (void)interpreter_start_tale_export(reference.interpreter, "side");
    });
    std::string saved = interpreter_save_state_export(reference.interpreter);
    // Four scopes from the bottom up: `main` at its first statement, the statements of the chosen
    // option, the body of the `if` with branch -1, and `side` on top. The order matters, since the
    // tale on top is the one that plays on.
    EXPECT_NE(
        saved.find(
            "\"scopes\":[{\"tale\":\"main\",\"index\":0,\"at\":{\"id\":\"main.8d7df273\",\"kind\":"
            "\"line\",\"speaker\":\"Mira\",\"next\":\"main.c027fe16\"}},{\"branch\":0,\"option\":"
            "\"main.178d143a\",\"index\":0,\"at\":{\"id\":\"main.0a3e32d0\",\"kind\":\"if\",\"speaker\":"
            "\"\",\"next\":\"main.777e398a\"}},{\"branch\":-1,\"index\":0,\"at\":{\"id\":\"main.6aad2a40\","
            "\"kind\":\"line\",\"speaker\":\"Mira\",\"next\":\"\"}},{\"tale\":\"side\",\"index\":0,"
            "\"at\":{\"id\":\"side.38b2dbfb\",\"kind\":\"line\",\"speaker\":\"Mira\",\"next\":"
            "\"side.b387e874\"}}]"),
        std::string::npos)
        << saved;
    Played uninterrupted;
    // The reference keeps playing from where it was saved, without saves and as level 1. Both
    // plays count from step 0, so they receive the same answers from `act`.
    play_on(reference.interpreter, 0, 50, uninterrupted, false, false);
    Fresh resumed(source);
    ASSERT_STREQ(interpreter_load_state_export(resumed.interpreter, saved.c_str()), "");
    Played continued;
    play_on(resumed.interpreter, 0, 50, continued, false, false);
    EXPECT_EQ(continued.steps, uninterrupted.steps);
    // Two empty or very short plays would also be equal. More than four entries show that the play
    // went on for several stops after the load.
    EXPECT_GT(uninterrupted.steps.size(), 4u);
}

} // namespace

namespace {

// Level 2: visit counts, once-only options taken at their lines and an await with or without its
// answer resume from any step, in the same script and in an edited one.
const char level_2_story[] = R"(#language 2
function ask(text)
function note(number, text)
function hint()
var answer = 0
var rounds = 0
actor Mira { name = "Mira", mood = "calm" }
tale main {
    note(visits(main), "main")
    if rounds % 3 == 0 and visits(cellar) > 0 {
        Mira: "Back from the cellar, {answer}." #mood:calm
    } else if rounds % 3 == 1 {
        wait seconds(1)
    } else {
        Mira: "Round {rounds}{hint()}." {}
    }
    Mira { mood = "sly" }: "Pick one." {
        -> once "The key." answer = await ask("Which door?") note(visits(cellar), answer)
        -> once if rounds > 1 then "The map." jump cellar
        -> "Nothing." await ask("Sure?")
    }
    rounds += 1
    if rounds < 12 { jump main }
}
tale cellar {
    Mira: "Dark down here." {
        -> once "Light a match." answer = await ask("How many?")
        -> "Go back." jump main
    }
    jump main
}
)";

} // namespace

TEST_F(Saved_State, ALevel2StoryResumesAtEveryStep) {
    // The story's text starts with its `#language 2` line directly after the opening parenthesis,
    // which `is_level_2` relies on, so the play is observed with its open options. It ends by
    // itself once `rounds` reaches 12, or at 80 steps.
    std::int64_t steps = check_resumes(level_2_story, "main", 80);
    // If the resume checks fail, the count returned is 0, so this also catches a play that broke
    // off early.
    EXPECT_GT(steps, 20);
    (void)check_resumes(level_2_story, "main", 80, {}, "// a patch\n\n");
}
