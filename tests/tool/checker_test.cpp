// The checker as a writer meets it: `vorlane check` on scripts with the usual mistakes, read back
// from `--format json` as the line and code of each warning.
#include "support/capture.h"
#include "support/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What every mistake's script starts with: one of each kind of declaration.
const std::string prelude = "function play_sound(string)\n" // line 1
                            "var coins = 3\n"               // line 2
                            "actor Mira { name = \"Mira\", mood = \"calm\" }\n"
                            "enum Mood { Calm, Wary }\n"      // line 4
                            "tale next { Mira: \"Next.\" }\n" // line 5
                            "tale main {\n";                  // line 6; the body starts on line 7

// The outcome of one check. `places` and `hints` grow together, one entry each per reported
// problem, so the same index in both means the same problem. `output` keeps the raw report for
// failure messages and for tests that look at more than these two lists.
struct Found {
    std::string output;
    int status = -1;
    std::vector<std::string> places; // "LINE:CODE" for each warning, "LINE:error" for each error
    std::vector<std::string> hints;
};

// Saves the script to a temporary file, runs the command on it and removes the file before reading
// the report. `options` goes into the command line unquoted, ahead of the path, so one string can
// carry several flags, such as `--entry cellar --entry attic`.
Found check(const std::string& script, const std::string& options = "") {
    std::string path = write_temporary("checked.vl", script);
    Command_Run run = vorlane("check --format json " + options + " '" + path + "'");
    fs::remove(path);
    Found found{run.output, run.status, {}, {}};
    // Expects a whole record on one line with its fields in this order. The quote before `line`
    // keeps `"end_line"` from matching. A null code or hint leaves its group empty, and a hint is
    // captured with its JSON escapes still in place. The pattern itself contains `)"`, so the raw
    // string needs the `re` delimiter.
    std::regex record(
        R"re("line": (\d+).*"severity": "(\w+)", "code": (?:"(\w+)"|null).*"hint": (?:"((?:[^"\\]|\\.)*)"|null))re");
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // Lines that hold no record, such as the `[]` of a quiet report, are passed over. A record
        // whose layout changed would be passed over too, which is why the tests for quiet scripts
        // also compare the raw output.
        if (!std::regex_search(line, match, record)) continue;
        found.places.push_back(match[1].str() + ":" + (match[2] == "warning" ? match[3].str() : "error"));
        // Pushed even when the hint is null, as an empty string, to keep the two lists in step.
        found.hints.push_back(match[4].str());
    }
    return found;
}

// The prelude's `next` is reached only by the jumps some bodies make: the game is said to start it.
Found check_body(const std::string& body) {
    // The brace added here closes the block the body leaves open. That is normally `main`, but a
    // body may close `main` itself and end inside a tale of its own, as the `#language 2` row
    // further down does with `tale other {`.
    return check(prelude + body + "}\n", "--entry next");
}

// One row of a table-driven test. `places` is the full expected list in report order, so a
// missing, extra or reordered warning fails the row. `what` names the row in a failure message.
struct Mistake {
    const char* what;
    const char* body; // the statements of `main`, from line 7
    std::vector<std::string> places;
    const char* hint; // in the first warning's hint; "" for none asked
};

TEST(Checker, EachMistakeGivesItsLineAndCode) {
    const std::vector<Mistake> mistakes = {
        // A misspelt keyword: the words after it on its line belong to it and give nothing more.
        {"wiat before a call", "    wiat seconds(2)\n", {"7:V001"}, "did you mean 'wait'?"},
        {"jmup before a tale", "    jmup next\n", {"7:V001"}, "did you mean 'jump'?"},
        {"Jump in capitals", "    Jump next\n", {"7:V001"}, "did you mean 'jump'?"},
        {"joni", "    joni\n", {"7:V001"}, "did you mean 'join'?"},
        {"fro leaves the action instant",
         "    Mira: walk() fro seconds(2)\n",
         {"7:V001"},
         "'for'? As written"},
        {"the next line is checked again", "    wiat\n    42\n", {"7:V001", "8:V001"}, "'wait'"},
        {"a tale's name alone", "    next\n", {"7:V001"}, "did you mean 'jump next'?"},
        {"a misspelt name alone", "    coinz\n", {"7:V001"}, "did you mean 'coins'?"},
        {"a function without its parentheses", "    play_sound\n", {"7:V001"}, "'play_sound(...)'"},
        {"a number alone", "    42\n", {"7:V001"}, ""},
        {"a text alone", "    \"a loose string\"\n", {"7:V001"}, "a line needs its speaker"},
        {"a value never used", "    coins + 1\n", {"7:V001"}, ""},
        {"a speaker dropped before a number", "    Mira: 42\n", {"7:V001"}, ""},
        {"an option without its arrow",
         "    Mira: \"Pick\" {\n        -> \"Yes\"\n        \"No\"\n    }\n",
         {"9:V008"},
         "to offer it as an option"},
        {"options never offered",
         "    Mira: \"Never\" {\n        -> if false then \"A\"\n        -> if 0 then \"B\"\n    }\n",
         {"7:V009", "8:V011", "9:V011"},
         ""},
        {"a wait of microseconds",
         "    wait 2\n    wait 999.5\n    wait 1000000\n",
         {"7:V010", "8:V010"},
         "write 'wait seconds(2)'"},
        {"an action of microseconds", "    Mira: walk() for 3 async\n", {"7:V010"}, "write 'for seconds(3)'"},
        {"a literal condition",
         "    if 1 { Mira: \"x\" }\n    if \"yes\" then join\n    Mira: \"y\" if true\n",
         {"7:V011", "8:V011", "9:V011"},
         ""},
        {"an undeclared name read", "    print(coinz)\n", {"7:V002"}, "did you mean 'coins'?"},
        {"an undeclared name assigned", "    coinz += 1\n", {"7:V002"}, "did you mean 'coins'?"},
        {"an undeclared function", "    play_sond(\"door\")\n", {"7:V002"}, "did you mean 'play_sound'?"},
        {"an undeclared speaker",
         "    Mria: \"Hi.\"\n    Oskar: wave()\n",
         {"7:V002", "8:V002"},
         "did you mean 'Mira'?"},
        {"an undeclared tale", "    jump nxet\n", {"7:V002"}, "did you mean 'next'?"},
        {"an undeclared name in a condition", "    if coinz > 1 then join\n", {"7:V002"}, "'coins'"},
        {"a call of a variable", "    coins(1)\n    x = Mira(2)\n", {"7:V003", "8:V002", "8:V003"}, ""},
        {"a speaker that is no actor", "    Mood: \"Hi.\"\n    coins: wave()\n", {"7:V004", "8:V004"}, ""},
        {"a jump to no tale", "    jump coins\n", {"7:V005"}, ""},
        {"fields the actor lacks",
         "    print(Mira.mod)\n    Mira.mod = 1\n    Mira { mod = 2 }: \"x\"\n",
         {"7:V006", "8:V006", "9:V006"},
         "did you mean 'mood'?"},
        {"a call that does not match its declaration",
         "    play_sound()\n    play_sound(\"a\", 2)\n    play_sound(3)\n    var_sound(coins)\n",
         {"7:V014", "8:V014", "9:V014", "10:V002"},
         "the game receives the call as it is written"},
        {"an enumeration's missing member", "    coins = Mood.Clam\n", {"7:V006"}, "did you mean 'Calm'?"},
    };
    for (const Mistake& mistake : mistakes) {
        // The rows share the same assertions, so without this trace a failure would not say which
        // row it came from.
        SCOPED_TRACE(mistake.what);
        Found found = check_body(mistake.body);
        EXPECT_EQ(found.places, mistake.places) << found.output;
        EXPECT_EQ(found.status, 0) << "warnings do not fail the check";
        // The place comparison above does not stop the test when it fails, so the list of hints
        // may be empty here and `front()` must not be called on it.
        if (*mistake.hint != '\0' && !found.hints.empty()) {
            // Looks for a fragment, so the rest of the hint can be reworded freely. The text
            // searched is still JSON-escaped: a fragment with a double quote or a backslash in it
            // would have to be written in its escaped form.
            EXPECT_NE(found.hints.front().find(mistake.hint), std::string::npos) << found.output;
        }
    }
}

TEST(Checker, DeclarationsAndReachability) {
    Found twice = check("var coins = 1\ntale main { coins = 2 }\nvar coins = 3\nactor main { }\n");
    EXPECT_EQ(twice.places, (std::vector<std::string>{"3:V007", "4:V007"})) << twice.output;
    EXPECT_NE(twice.hints.front().find("on line 1"), std::string::npos);

    // Declarations run from the top: a value naming what is declared further down fails.
    Found early = check(
        "var hero = Mira\nactor Mira { }\nMira.name = coins\nvar coins = 1\ntale main { hero: \"Hi.\" }\n");
    EXPECT_EQ(early.places, (std::vector<std::string>{"1:V013", "3:V006", "3:V013"})) << early.output;

    // `main` leads to `road` through an option and `road` leads to `inn` through a condition, so a
    // jump counts even if it may not be taken. No tale jumps to `cellar` or `attic`.
    const std::string tales = "actor A { }\n"
                              "tale main { A: \"Go?\" { -> \"Yes\" jump road -> \"No\" } }\n"
                              "tale road { if 1 == 1 then jump inn }\n"
                              "tale inn { A: \"Inn.\" }\n"
                              "tale cellar { jump inn }\n"     // line 5
                              "tale attic { A: \"Dust.\" }\n"; // line 6
    EXPECT_EQ(check(tales).places, (std::vector<std::string>{"5:V012", "6:V012"}));
    // `--entry` may be repeated, and each one adds a tale the game starts by itself, on top of
    // those reached from `main`.
    EXPECT_EQ(check(tales, "--entry cellar --entry attic").places, std::vector<std::string>{});
    // `--tale` replaces the start instead of adding to it. From `cellar` only `inn` is reached, so
    // `main`, `road` and `attic` are reported. `road` is among them although `main` jumps to it,
    // because jumps out of an unreached tale do not count.
    EXPECT_EQ(check(tales, "--tale cellar").places, (std::vector<std::string>{"2:V012", "3:V012", "6:V012"}));
    // Without the start tale, every tale no other tale jumps to may be where the game begins.
    EXPECT_EQ(check("tale a { jump b }\ntale b { }\ntale c { jump c }\n").places, std::vector<std::string>{});
}

TEST(Checker, ScriptsThatUseTheLanguageFullyAreQuiet) {
    // Many lines here sit close to a mistake from the table above: a speaker that is a variable
    // holding an actor, a field read through a second such variable, `wait 0` beside the reported
    // `wait 2`, and a call nested in another call's arguments. A check made too eager shows up
    // here first.
    Found found = check("function give(string, number)\n"
                        "var coins = 2\n"
                        "actor Mira { name = \"Mira\", mood = \"calm\", coins = 2 }\n"
                        "var hero = Mira\n"
                        "var again = hero\n"
                        "enum Mood { Calm, Wary }\n"
                        "var feeling = Mood.Calm\n"
                        "hero.mood = \"cross\"\n"
                        "tale main {\n"
                        "    hero: \"Hello.\" {}\n"
                        "    if again.coins > 1 then Mira { mood = \"glad\", 3 }: \"Rich!\"\n"
                        "    Mira { \"sleepy\" }: walk(1, -2) for seconds(2) async\n"
                        "    wait minutes(0.5)\n"
                        "    wait 0\n"
                        "    join\n"
                        "    give(\"apple\", print(seconds(1), Mood.Wary, feeling))\n"
                        "    Mira: \"Choose.\" if feeling == Mood.Calm {\n"
                        "        -> if coins > 0 then \"Pay.\" coins -= 1\n"
                        "        -> \"Leave.\" jump end\n"
                        "    }\n"
                        "}\n"
                        "tale end { }\n");
    EXPECT_EQ(found.places, std::vector<std::string>{}) << found.output;
    // Stricter than the empty list of places, since `check` skips output lines its pattern does
    // not recognise.
    EXPECT_EQ(found.output, "[]\n");
}

// In a script that parses, `wiat` would give V001 and the unreached tale `other` would give V012.
// Neither may appear beside the syntax error.
TEST(Checker, WarningsWaitForTheSyntaxErrors) {
    // Names after a syntax error are lost, so a warning about them could only be wrong.
    Found found = check("tale main { wiat seconds(2) jump }\ntale other { }\n");
    // (`jump }` is one mistake, a missing name, though the parser finds the brace unexpected too.)
    EXPECT_EQ(found.places, (std::vector<std::string>{"1:error"})) << found.output;
    // An error fails the command without `--strict`, where warnings alone leave the status at 0.
    EXPECT_EQ(found.status, 1);
}

TEST(Checker, TextReportAndStrictExit) {
    // The tab is deliberate: it counts as one column, which puts `wiat` at column 2, and the
    // report has to repeat it to keep the marks under the word.
    std::string path = write_temporary("slip.vl", "tale main {\n\twiat seconds(2)\n}\n");
    Command_Run text = vorlane("check '" + path + "'");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.output, path + "(2:2) Warning V001: 'wiat' on its own does nothing\n"
                                  "  2 \u2502 \twiat seconds(2)\n"
                                  "    \u2502 \t^^^^ did you mean 'wait'?\n"
                                  "1 file checked, 0 with errors, 1 warning\n");
    // The same script that gave status 0 above now gives 1, in both report formats: `--strict`
    // changes the exit status.
    EXPECT_EQ(vorlane("check --strict '" + path + "'").status, 1);
    EXPECT_EQ(vorlane("check --format json --strict '" + path + "'").status, 1);
    Command_Run json = vorlane("check --format json '" + path + "'");
    // The end column lies one past the last character: `wiat` starts at column 2 with length 4, so
    // it ends at 6.
    EXPECT_NE(json.output.find(R"("line": 2, "column": 2, "length": 4, "end_line": 2, "end_column": 6, )"
                               R"("severity": "warning", "code": "V001", "category": "semantic")"),
              std::string::npos)
        << json.output;
    fs::remove(path);

    Command_Run help = vorlane("check --help");
    // The help has to name the JSON fields as well as the options, since other programs read them.
    for (const char* listed :
         {"--strict", "--tale NAME", "--entry NAME", "end_line", "end_column", "severity", "code"}) {
        EXPECT_NE(help.output.find(listed), std::string::npos) << listed;
    }
    // Searching backwards from position 0 can match only at the very start, so this asks that the
    // output begins with the message.
    EXPECT_EQ(vorlane("check --entry").output.rfind("vorlane: --entry needs a value", 0), 0u);
}

// What a shell command writes on standard output.
std::string shell_output(const std::string& command) {
    // Unlike `vorlane`, this neither changes folder nor redirects anything, so the caller's
    // command decides both. The exit status is dropped, and a pipe that could not be opened yields
    // an empty string.
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    // The null test has to come first in the condition, because it keeps `fread` from being called
    // on a pipe that failed to open.
    for (std::size_t got = 0; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    if (pipe != nullptr) pclose(pipe);
    return output;
}

TEST(Checker, WarningsAreColouredOnATerminalOnly) {
    // The `vorlane` helper reads through a pipe, which is not a terminal, so the coloured case
    // needs the `script` utility. Where it is not installed the test is skipped, not failed.
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no `script` to give a terminal";
    std::string path = write_temporary("coloured.vl", "tale main { joni }\n");
    // `script` runs the command on a terminal of its own.
    std::string on_terminal = "script -qec \"'" VORLANE_TOOL "' check '" + path + "'\" /dev/null";
    std::string terminal = shell_output(on_terminal);
    // The variable is set for `script` and inherited by the command it runs, so the two runs
    // differ in nothing but `NO_COLOR`.
    std::string plain = shell_output("NO_COLOR=1 " + on_terminal);
    fs::remove(path);
    // `joni` stands at column 13, after the twelve characters of `tale main { `. The escape
    // sequences switch to bright yellow and back, and they enclose the word `Warning` alone.
    EXPECT_NE(terminal.find("(1:13) \x1b[93mWarning\x1b[0m V001: 'joni' on its own does nothing"),
              std::string::npos)
        << terminal;
    EXPECT_NE(plain.find("(1:13) Warning V001: 'joni'"), std::string::npos) << plain;
    // Catches an escape byte anywhere in the output, including places the comparison above does
    // not cover.
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
}

TEST(Checker, WindowsLineEndingsAreOneErrorPerFile) {
    // Four lines end in CR LF and the last in LF alone, so the count in the message must be 4, not
    // 5.
    std::string script = "actor A { }\r\ntale main {\r\n    A: \"Hi.\"\r\n    wiat\r\n}\n";
    Found found = check(script);
    EXPECT_EQ(found.places, (std::vector<std::string>{"1:error", "4:V001"})) << found.output;
    // The error marks the carriage return itself: `actor A { }` has 11 characters, so it is
    // character 12.
    EXPECT_NE(found.output.find(R"("line": 1, "column": 12, "length": 1, )"), std::string::npos)
        << found.output;
    EXPECT_NE(
        found.output.find("\"Windows line endings (CR LF) on 4 lines: save the file with LF line endings\""),
        std::string::npos)
        << found.output;
    EXPECT_EQ(found.status, 1);

    std::string path = write_temporary("windows.vl", script);
    Command_Run text = vorlane("check '" + path + "'");
    fs::remove(path);
    // The carriage returns must not be reported a second time as characters the lexer does not
    // know.
    EXPECT_EQ(text.output.find("Invalid character"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find(path + "(1:12) Error: Windows line endings (CR LF) on 4 lines"),
              std::string::npos)
        << text.output;
    // The file counts as one with errors, and the warning for `wiat` is counted beside it.
    EXPECT_NE(text.output.find("1 file checked, 1 with errors, 1 warning\n"), std::string::npos)
        << text.output;
}

TEST(Checker, LevelTwoFormsInALevelOneScriptSayWhatWasMeant) {
    const std::vector<Mistake> forms = {
        // A syntax error at level 1 (or an invalid `#`): the hint comes with the error.
        {"else after a block",
         "    if coins > 1 { Mira: \"Rich.\" } else { Mira: \"Poor.\" }\n",
         {"7:V015"},
         "add '#language 2' as the first line of the script"},
        {"else if", "    if coins > 1 { join }\n    else if coins > 0 { join }\n", {"8:V015"}, ""},
        {"a remainder", "    coins = coins % 2\n", {"7:V015"}, ""},
        {"and in a condition", "    if coins > 1 and coins < 5 then join\n", {"7:V015"}, ""},
        {"not before a name", "    Mira: \"Hi.\" if not coins\n", {"7:V015"}, ""},
        {"a tag after a line", "    Mira: \"Hi.\" #mood:warm #vo_3\n", {"7:V015", "7:V015"}, ""},
        {"a once-only option", "    Mira: \"Pick\" {\n        -> once \"Again\"\n    }\n", {"8:V015"}, ""},
        // Valid at level 1, but not what was meant: the checker's own words for these are dropped.
        {"or in an assignment", "    coins = coins or 1\n", {"7:V015"}, ""},
        {"await a call",
         "    await play_sound(\"door\")\n    coins = await play_sound(\"bell\")\n",
         {"7:V015", "8:V015"},
         "add '#language 2'"},
        {"visits of a tale", "    if visits(next) > 0 then join\n", {"7:V015"}, "add '#language 2'"},
        {"a value in a line", "    Mira: \"You have {coins} coins and {{no}} {Gold}.\"\n", {"7:V015"}, ""},
        {"a visit count in a line", "    Mira: \"Visit {visits(main)}.\"\n", {"7:V015"}, ""},
        {"a value in an option",
         "    Mira: \"Pick\" {\n        -> if coins > 0 then \"Pay {Mira.name}\"\n    }\n",
         {"8:V015"},
         ""},
        {"the first line further down",
         "    join\n}\n#language 2\ntale other {\n",
         {"9:V015"},
         "move it to the first line"},
    };
    for (const Mistake& form : forms) {
        SCOPED_TRACE(form.what);
        Found found = check_body(form.body);
        std::vector<std::string> warnings;
        // Some forms are also syntax errors at level 1. Those entries are dropped here because the
        // rows describe the warnings alone, and `hints` is left unfiltered, so from here on its
        // indexes match `found.places` but not `warnings`.
        std::copy_if(found.places.begin(), found.places.end(), std::back_inserter(warnings),
                     [](const std::string& place) { return !place.ends_with(":error"); });
        EXPECT_EQ(warnings, form.places) << found.output;
        if (*form.hint != '\0') {
            // An error without a hint leaves an empty string in the list and may come before the
            // warning, so the first entry cannot be relied on. The first one with text is taken.
            auto hint = std::find_if(found.hints.begin(), found.hints.end(),
                                     [](const std::string& text) { return !text.empty(); });
            // An assertion that ends the test, because the next line dereferences the iterator.
            ASSERT_NE(hint, found.hints.end()) << found.output;
            EXPECT_NE(hint->find(form.hint), std::string::npos) << found.output;
        }
    }

    // The words are names at level 1: declared, or used where no level-2 form could stand, they are
    // only names. Braces that name nothing declared are text.
    Found names = check("var once = 1\n"
                        "var await = 2\n"
                        "var else = 3\n"
                        "function and(number)\n"
                        "actor not { }\n"
                        "tale main {\n"
                        "    once = await + else\n"
                        "    if once > 0 { and(1) }\n"
                        "    and(once)\n"
                        "    not: \"Press {A} or {1}, {{coins}}.\" {\n"
                        "        -> if once > 0 then \"A\" once = 2\n"
                        "    }\n"
                        "    if await > 1 then not: wave()\n"
                        "}\n");
    EXPECT_EQ(names.places, std::vector<std::string>{}) << names.output;
    // Once `else` is a declared name, even a block placed like a level-2 else must not draw the
    // hint. Only the absence of V015 is asked for, whatever else the report says about this
    // script.
    Found declared_else = check("var else = 1\ntale main { if else > 0 { join } else { join } }\n");
    EXPECT_EQ(declared_else.output.find("V015"), std::string::npos) << declared_else.output;
    Found level_2 = check("#language 2\ntale main { join }\n");
    EXPECT_EQ(level_2.output.find("V015"), std::string::npos) << level_2.output;

    // On the first line, but with more on it or no line end: the hint says what keeps it from counting.
    for (const char* opening : {"#language 2", "#language 2 // two\ntale main { join }\n"}) {
        // Two openings that fail to count for different reasons: the first has no line end after
        // it, the second has a comment on the same line. Both get the same hint.
        SCOPED_TRACE(opening);
        Found kept = check(opening);
        // Searched for instead of compared as a whole list, since other reports may stand beside
        // it.
        auto warning = std::find(kept.places.begin(), kept.places.end(), "1:V015");
        ASSERT_NE(warning, kept.places.end()) << kept.output;
        // The position found in `places` selects the matching hint, which relies on `check`
        // filling both lists in step.
        EXPECT_EQ(kept.hints[static_cast<std::size_t>(warning - kept.places.begin())],
                  "end the line right after '#language 2'")
            << kept.output;
    }
}

// Level 2: every check reads else blocks, values in texts, once-only options, tags and awaits, and
// two more checks its forms need.
TEST(Checker, LevelTwoScriptsAreCheckedWhole) {
    // The language line has to be the first of the script, so it goes before the prelude and moves
    // everything down by one. This is why the rows below call `check` themselves instead of
    // `check_body`, which would put the prelude first.
    const std::string level_2 = "#language 2\n" + prelude; // the body starts on line 8
    const std::vector<Mistake> mistakes = {
        {"an undeclared name in a line's value", "    Mira: \"You have {coinz}.\"\n", {"8:V002"}, "'coins'"},
        {"a field the actor lacks, in an option's value",
         "    Mira: \"Pick\" {\n        -> once \"Ask {Mira.nmae}\" #ask\n    }\n",
         {"9:V006"},
         "did you mean 'name'?"},
        {"an else block and an else if's condition",
         "    if coins > 1 { join } else if 1 { wiat } else { jump nxet }\n",
         {"8:V011", "8:V001", "8:V002"},
         ""},
        {"visits of what is no tale",
         "    if visits(coins) > 0 or visits(Mira) > 0 then join\n",
         {"8:V016", "8:V016"},
         "give it a tale's name"},
        {"visits with two tales", "    coins = visits(main, next)\n", {"8:V016"}, "write 'visits(tale)'"},
        {"an undeclared tale to visit", "    coins = visits(nxet) % 2\n", {"8:V002"}, "did you mean 'next'?"},
        {"await of a built-in", "    await seconds(2)\n", {"8:V017"}, "call it without 'await'"},
        {"await of what is no function, and of a misspelt one",
         "    coins = await coins()\n    await play_sond(\"x\")\n",
         {"8:V003", "9:V002"},
         ""},
        {"await checks its arguments and its target",
         "    coinz = await play_sound(3)\n",
         {"8:V002", "8:V014"},
         ""},
        {"a misspelt level-2 keyword",
         "    if coins > 1 { join }\n    esle\n",
         {"9:V001"},
         "did you mean 'else'?"},
        {"options that can never be offered, once or not",
         "    Mira: \"Never\" {\n        -> once if false then \"A\" #a\n    }\n",
         {"8:V009", "9:V011"},
         ""},
    };
    for (const Mistake& mistake : mistakes) {
        SCOPED_TRACE(mistake.what);
        // `--entry next` is passed here for the same reason as in `check_body`: few of these
        // bodies jump to `next`, and the others would get an extra V012.
        Found found = check(level_2 + mistake.body + "}\n", "--entry next");
        EXPECT_EQ(found.places, mistake.places) << found.output;
        if (*mistake.hint != '\0' && !found.hints.empty()) {
            EXPECT_NE(found.hints.front().find(mistake.hint), std::string::npos) << found.output;
        }
    }

    // Everything level 2 adds, used as meant: no warning. A tale reached only through an else is reached.
    Found quiet =
        check("#language 2\n"
              "function ask(string)\n"
              "var coins = 3\n"
              "var name = \"\"\n"
              "actor Mira { name = \"Mira\" }\n"
              "tale main {\n"
              "    if coins > 1 and not (coins % 2 == 0) or coins == 0 {\n"
              "        Mira: \"{coins} coins, {{braces}}, {Mira.name}.\" if coins > 0 #mood:warm #vo_1\n"
              "    } else if coins > 2 {\n"
              "        jump road\n"
              "    } else {\n"
              "        jump cellar\n"
              "    }\n"
              "    name = await ask(\"name\")\n"
              "    await ask(\"again\")\n"
              "    Mira: \"Seen {visits(main)} times.\" {\n"
              "        -> once \"Hello {name}.\" #hi jump main\n"
              "        -> once if visits(inn) < 2 then \"Inn.\" jump inn\n"
              "        -> \"Bye.\"\n"
              "    }\n"
              "}\n"
              "tale road { }\n"
              "tale cellar { }\n"
              "tale inn { }\n");
    // `road` is reached only through the else-if block, `cellar` only through the else block and
    // `inn` only through a once-only option. If the checker failed to follow one of these, V012
    // would appear here.
    EXPECT_EQ(quiet.output, "[]\n");
}

TEST(Checker, EveryExampleAndPlayScriptChecksClean) {
    std::vector<std::string> files;
    for (const char* folder : {"examples", "examples/features", "tests/golden/play/scripts"}) {
        // The iterator does not go into subfolders, so `examples/features` has to be listed beside
        // `examples`.
        for (const auto& entry : fs::directory_iterator(fs::path(VORLANE_SOURCE_DIR) / folder)) {
            if (entry.path().extension() == ".vl") files.push_back(entry.path().string());
        }
    }
    // Without a minimum, a moved or emptied folder would leave the loop below with nothing to
    // check and the test would still pass.
    ASSERT_GT(files.size(), 12u);
    for (const std::string& file : files) {
        // The exceptions below go by file name alone, so a script with one of these names is
        // treated the same way in whichever folder it stands.
        std::string name = fs::path(file).filename().string();
        SCOPED_TRACE(file);
        // With `--strict` a single warning makes the status 1. The two files with expected
        // warnings do not use this result: they are checked again through `check`, which copies
        // the text to a temporary file and so keeps its line numbers.
        Command_Run run = vorlane("check --format json --strict '" + file + "'");
        // These two show the library's own answer to the mistakes the checker warns of.
        if (name == "errors.vl") {
            EXPECT_EQ(check(read_file(file)).places,
                      (std::vector<std::string>{"9:V002", "14:V002", "15:V003", "16:V002", "18:V005"}));
        } else if (name == "declared_twice.vl") {
            EXPECT_EQ(check(read_file(file)).places, (std::vector<std::string>{"3:V007", "10:V007"}));
        } else if (name == "broken.vl") {
            // Only the failing status is asked for, so the errors in this script can change
            // without touching the test.
            EXPECT_EQ(run.status, 1);
        } else {
            EXPECT_EQ(run.output, "[]\n");
            EXPECT_EQ(run.status, 0);
        }
    }
}

} // namespace
