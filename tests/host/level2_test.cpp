// Level 2 as a host sees it: the syntax a script opts into, its reports, and the tales it runs.
#include "interpreter_host.h"

#include "support/capture.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Level_Two : public Interpreter_Host {};

// The report of a script, and whether it had errors.
std::string report(const std::string& source, double* result = nullptr) {
    double lexer = lexer_create_export(source.c_str(), "{maximum_amount_of_errors_to_print: -1}");
    double parser = parser_create_export(lexer, nullptr);
    std::string printed = capture_stdout([&] { (void)lexer_report_errors_export(lexer); });
    printed += capture_stdout([&] {
        double ok = parser_report_errors_export(parser);
        if (result != nullptr) *result = ok;
    });
    return printed;
}

const std::string error = "\x1b[91mError\x1b[0m: ";
// Without the trace lines: what a tale prints is its own.
const char* const quiet = "{trace: false}";
const std::string yellow = "\x1b[93m";
const std::string reset = "\x1b[0m";

// Faults inside a line's text are reported at their byte in the file, after escapes of any kind
// (there are none: a backslash is a byte like another), across the lines a text spans.
TEST_F(Level_Two, FaultsInATextAreReportedWhereTheyStand) {
    struct Row {
        const char* body;
        std::string report;
    };
    const std::string unmatched = "Unmatched '" + yellow + "}" + reset + "' in the text (write '" + yellow +
                                  "}}" + reset + "' for a brace)\n";
    const std::string unclosed = "Unclosed '" + yellow + "{" + reset + "' in the text (write '" + yellow +
                                 "{{" + reset + "' for a brace)\n";
    const Row rows[] = {
        {"    A: \"a } b\"", "(3:11) " + error + unmatched},
        {"    A: \"a {b\"", "(3:11) " + error + unclosed},
        {"    A: \"\\\\{x} }\"", "(3:15) " + error + unmatched},
        {"    A: \"{{x}\"", "(3:12) " + error + unmatched},
        {"    A: \"x\" {\n        -> \"{\" }", "(4:13) " + error + unclosed},
        {"    A: \"one\n  two }\"", "(4:7) " + error + unmatched},
        // A lexical fault inside a placeholder is reported as anywhere else, its excerpt after it.
        {"    A: \"{1 @ 2}\"", "(3:12) " + error + "Invalid character '" + yellow + "@" + reset + "'\n"},
        {"    A: \"{1.2.3}\"",
         "(3:10) " + error + "Invalid number format '" + yellow + "1.2.3" + reset + "'\n"},
        {"    A: \"{a b}\"", "(3:12) " + error + "Unexpected token.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        double result = 1.0;
        std::string printed = report(std::string("#language 2\ntale t {\n") + row.body + "\n}\n", &result);
        // The first row of the report: the place and the message (the golden files show whole reports).
        EXPECT_SAME_OUTPUT(printed.substr(0, printed.find('\n') + 1), row.report);
        EXPECT_EQ(result, 0.0);
    }
}

// The level-2 statements take only their own forms.
TEST_F(Level_Two, StatementsOutsideTheirFormsAreSyntaxErrors) {
    struct Row {
        const char* body;
        const char* position_and_message;
    };
    const Row rows[] = {
        // `else` follows only the block form of `if`, and `else if` takes the block form too.
        {"if x then join else { join }", "(3:20) Error: Expected an expression, got the else keyword"},
        {"if x { join } else if y then join", "(3:29) Error: Expected '{', got the then keyword"},
        {"if x { join } else join", "(3:24) Error: Expected '{', got the join keyword"},
        // `await` takes a call, and stands alone or on the right of `=`.
        {"await x", "(3:11) Error: Unexpected token."},
        {"x += await f()", "(3:10) Error: Expected an expression, got the await keyword"},
        // `once` comes right after the arrow.
        {"A: \"x\" {\n        -> if c then once \"y\"\n    }",
         "(4:22) Error: Expected a string, got the once keyword"},
        // A tag stands only after a line or an option's text.
        {"#mood A: \"x\"", "(3:5) Error: Expected an expression, got a tag"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        std::string printed = report(std::string("#language 2\ntale t {\n    ") + row.body + "\n}\n");
        // The first row of the report; colours left out.
        std::string first = printed.substr(0, printed.find('\n'));
        std::string plain;
        for (std::size_t at = 0; at < first.size(); at += 1) {
            if (first[at] == '\x1b') {
                at = first.find('m', at);
                continue;
            }
            plain += first[at];
        }
        EXPECT_EQ(plain, row.position_and_message);
    }
}

// At level 1 the six words are names, and '#' and '%' are invalid characters, as they always were.
TEST_F(Level_Two, ALevelOneScriptKeepsItsMeaning) {
    Script_Host host("var else = 1\nvar and = 2\nvar or = 3\nvar not = 4\nvar once = 5\nvar await = 6\n"
                     "actor A {}\n"
                     "tale t {\n    A: \"{else} {{and}}\" if else + and + or + not + once + await == 21\n    "
                     "print(not)\n}\n");
    EXPECT_EQ(host.start("t").printed, "");
    EXPECT_EQ(host.dialogue(), "A {}: {else} {{and}}\n");
    EXPECT_EQ(host.advance(), "\"{else} {{and}}\" is popping: 4 \n");

    double result = 1.0;
    std::string printed = report("var x = 7 % 2 #tag\n", &result);
    EXPECT_NE(printed.find("(1:11) " + error + "Invalid character '\x1b[93m%\x1b[0m'"), std::string::npos);
    EXPECT_NE(printed.find("(1:15) " + error + "Invalid character '\x1b[93m#\x1b[0m'"), std::string::npos);
    EXPECT_EQ(result, 0.0);
}

// What `print` shows for each expression, one tale per row.
std::string printed_values(const std::string& declarations, const std::string& expressions) {
    Script_Host host("#language 2\n" + declarations + "tale t {\n    print(" + expressions + ")\n}\n", quiet);
    return host.start("t").printed;
}

TEST_F(Level_Two, RemainderIsFmodAtTheLevelOfMultiplication) {
    struct Row {
        const char* expression;
        const char* printed;
    };
    const Row rows[] = {
        {"7 % 3", "1 \n"},     {"-7 % 3", "-1 \n"},   {"7 % -3", "1 \n"},    {"-7 % -3", "-1 \n"},
        {"5.5 % 2", "1.5 \n"}, {"7 % 0", "NaN \n"},   {"0 % 5", "0 \n"},     {"2 * 7 % 4", "2 \n"},
        {"1 + 7 % 4", "4 \n"}, {"8 % 5 * 2", "6 \n"}, {"-1 % 0.5", "-0 \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        EXPECT_EQ(printed_values("", row.expression), row.printed);
    }
    // A text is no number.
    EXPECT_EQ(printed_values("", "\"a\" % 2"), "Value(a) is not of type f64\n");
}

TEST_F(Level_Two, AndOrNotGiveOneOrZeroByTheTruthOfTruncatedNumbers) {
    struct Row {
        const char* expression;
        const char* printed;
    };
    const Row rows[] = {
        {"1 and 1", "1 \n"},
        {"1 and 0", "0 \n"},
        {"0 or 0", "0 \n"},
        {"0 or 3", "1 \n"},
        // A number is true when truncated toward zero it is not 0.
        {"0.5 and 1", "0 \n"},
        {"-0.7 or 0", "0 \n"},
        {"2 and -1", "1 \n"},
        {"-1.5 or 0", "1 \n"},
        {"not 0", "1 \n"},
        {"not 0.9", "1 \n"},
        {"not 2", "0 \n"},
        {"not not 7", "1 \n"},
        // Below comparison, `and` above `or`, `not` as `!` (it binds its operand before any operator).
        {"1 or 0 and 0", "1 \n"},
        {"0 and 0 or 1", "1 \n"},
        {"1 == 1 and 2 > 1", "1 \n"},
        {"1 < 2 or 1 / 0 == 0", "1 \n"},
        {"not 1 + 1", "1 \n"},
        {"!1 + 1", "1 \n"},
        {"(0 or 1) and (1 and 5 % 2)", "1 \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        EXPECT_EQ(printed_values("", row.expression), row.printed);
    }
    EXPECT_EQ(printed_values("", "\"yes\" and 1"), "Value(yes) is not of type f64\n");
    EXPECT_EQ(printed_values("", "1 and \"yes\""), "Value(yes) is not of type f64\n");
    EXPECT_EQ(printed_values("", "not \"yes\""), "Value(yes) is not of type f64\n");
}

// The right side runs only when the left does not decide: a host call there is queued only then.
TEST_F(Level_Two, AndOrLeaveTheirRightSideAloneWhenTheLeftDecides) {
    struct Row {
        const char* condition;
        const char* calls;
        const char* printed;
    };
    const Row rows[] = {
        {"0 and ask(1)", "", ""},
        {"1 and ask(2)", "call 7(2)\n", ""},
        {"1 or ask(3)", "", "yes \n"},
        {"0 or ask(4)", "call 7(4)\n", ""},
        // A call that has not been answered gives 0.
        {"0 or ask(5) or ask(6)", "call 7(5)\ncall 7(6)\n", ""},
        {"1 and not ask(7)", "call 7(7)\n", "yes \n"},
        // A name not declared on the right is never looked up when the left decides.
        {"0 and missing", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.condition);
        Script_Host host(std::string("#language 2\nfunction ask(number)\ntale t {\n    if ") + row.condition +
                             " { print(\"yes\") }\n}\n",
                         quiet);
        EXPECT_EQ(host.bind_function("ask", 7), "");
        EXPECT_EQ(host.start("t").printed, row.printed);
        EXPECT_EQ(host.calls(), row.calls);
    }
}

// `else` and `else if` chains, in a tale and in an option's statements.
TEST_F(Level_Two, ElseChainsRunExactlyOneBranch) {
    const std::string script =
        "#language 2\nvar n = 0\nactor A {}\ntale t {\n"
        "    if n == 1 { print(\"one\") } else if n == 2 { print(\"two\") }"
        " else if n == 3 { print(\"three\") } else { print(\"other\") }\n"
        "    if n == 2 { print(\"no else\") }\n"
        "    A: \"Pick\" {\n"
        "        -> \"x\"\n"
        "            if n > 2 { print(\"big\") } else if n > 1 { print(\"middle\") } else {\n"
        "                print(\"small\")\n"
        "            }\n"
        "            print(\"after\")\n"
        "    }\n}\n";
    struct Row {
        double n;
        const char* started;
        const char* chosen;
    };
    const Row rows[] = {
        {1, "one \n", "small \nafter \n"},
        {2, "two \nno else \n", "middle \nafter \n"},
        {3, "three \n", "big \nafter \n"},
        {0, "other \n", "small \nafter \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        Script_Host host(script, quiet);
        EXPECT_STREQ(interpreter_set_global_number_export(host.interpreter, "n", row.n), "");
        EXPECT_EQ(host.start("t").printed, row.started);
        EXPECT_EQ(host.dialogue(), "A {}: Pick\n  -> x\n");
        EXPECT_EQ(host.choose(0), row.chosen);
        EXPECT_EQ(host.state().status, 1.0);
    }
}

// A save taken inside an `else` block resumes there, and not in the block beside it.
TEST_F(Level_Two, ASaveInsideAnElseResumesInIt) {
    const std::string script =
        "#language 2\nactor A {}\ntale t {\n"
        "    if 0 { A: \"then one\" A: \"then two\" } else { A: \"else one\" A: \"else two\" }\n"
        "}\n";
    Script_Host first(script, quiet);
    first.start("t");
    ASSERT_EQ(first.dialogue(), "A {}: else one\n");
    std::string saved = interpreter_save_state_export(first.interpreter);
    Script_Host second(script, quiet);
    EXPECT_STREQ(interpreter_load_state_export(second.interpreter, saved.c_str()), "");
    EXPECT_EQ(second.dialogue(), "A {}: else one\n");
    second.advance();
    EXPECT_EQ(second.dialogue(), "A {}: else two\n");
}

// Values in lines: built when the line is reached, rendered as `print` renders them; `{{` and `}}`
// are braces.
TEST_F(Level_Two, PlaceholdersShowTheValuesOfWhenTheLineWasReached) {
    struct Row {
        const char* text;
        const char* shown;
    };
    const Row rows[] = {
        {"You have {coins} coins", "You have 3 coins"},
        {"{coins * 2 + 0.5}", "6.5"},
        {"Hello, {name}!", "Hello, Mira!"},
        {"{{literal}} and }} {{", "{literal} and } {"},
        {"{{{coins}}}", "{3}"},
        {"mood {A.mood}, {A.missing}", "mood 5, nil"},
        {"{coins > 2 and coins % 2}", "1"},
        {"{name}{coins}{name}", "Mira3Mira"},
        {"{ coins }", "3"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Script_Host host(std::string("#language 2\nvar coins = 3\nvar name = \"Mira\"\nactor A { mood = 1 }\n"
                                     "tale t {\n    A{mood = 5}: \"") +
                             row.text + "\" {\n        -> \"" + row.text + "\"\n    }\n}\n",
                         quiet);
        EXPECT_EQ(host.start("t").printed, "");
        EXPECT_EQ(host.dialogue(), std::string("A {mood=5}: ") + row.shown + "\n  -> " + row.shown + "\n");
    }

    // The texts stay as they were built while the values change, until the line is reached again.
    Script_Host host("#language 2\nvar coins = 3\nactor A {}\n"
                     "tale t {\n    A: \"{coins}\" { -> \"take {coins}\" coins -= 1 jump t }\n}\n",
                     quiet);
    host.start("t");
    EXPECT_STREQ(interpreter_set_global_number_export(host.interpreter, "coins", 9), "");
    EXPECT_EQ(host.dialogue(), "A {}: 3\n  -> take 3\n");
    host.choose(0);
    EXPECT_EQ(host.dialogue(), "A {}: 8\n  -> take 8\n");
    // A value renders as `print` renders it.
    Script_Host values("#language 2\nactor A {}\ntale t {\n    print(0.1, 1 / 0, -0.0)\n"
                       "    A: \"{0.1} {1 / 0} {-0.0} {A} {t}\"\n}\n",
                       quiet);
    EXPECT_EQ(values.start("t").printed, "0.1 +Inf -0 \n");
    EXPECT_EQ(values.dialogue(), "A {}: 0.1 +Inf -0 actor A tale t\n");
}

// A placeholder that fails to evaluate fails the line as any evaluation does: its message is printed,
// the line is not shown, and the tale goes on after it with the line's own field values put back.
TEST_F(Level_Two, AFailingPlaceholderFailsTheLine) {
    Script_Host host("#language 2\nactor A { mood = 1 }\ntale t {\n"
                     "    A{mood = 2}: \"bad {missing}\"\n    A: \"mood {A.mood}\"\n"
                     "    A: \"options\" {\n        -> \"fine\"\n        -> \"bad {nope + 1}\"\n    }\n"
                     "    A: \"end\"\n}\n",
                     quiet);
    EXPECT_EQ(host.start("t").printed, "missing was not declared.\n");
    // The start stops at the failed line, standing on nothing to show; the advance goes on after it.
    EXPECT_EQ(host.state().locking_statement, 0.0);
    EXPECT_EQ(host.advance(), "");
    EXPECT_EQ(host.dialogue(), "A {mood=1}: mood 1\n");
    // The options' texts are built when the line is reached: one that fails fails the line.
    EXPECT_EQ(host.advance(), "nope was not declared.\n");
    EXPECT_EQ(host.dialogue(), "A {mood=1}: end\n");
}

TEST_F(Level_Two, TagsOfLinesAndOptions) {
    Script_Host host("#language 2\nactor A {}\ntale t {\n"
                     "    A: \"Hi\" if 1 #mood:calm #vo_12 {\n"
                     "        -> once if 1 then \"Buy\" #shop #price:3\n"
                     "        -> \"Leave\"\n    }\n"
                     "    A: \"Plain\"\n}\n",
                     quiet);
    host.start("t");
    EXPECT_STREQ(interpreter_get_dialogue_tags_export(host.interpreter), "mood:calm vo_12");
    EXPECT_STREQ(interpreter_get_dialogue_option_tags_export(host.interpreter, 0), "shop price:3");
    EXPECT_STREQ(interpreter_get_dialogue_option_tags_export(host.interpreter, 1), "");
    // The neutral answer for an option that does not exist and for a handle that names nothing.
    for (double option : {-1.0, 2.0, 99.0})
        EXPECT_STREQ(interpreter_get_dialogue_option_tags_export(host.interpreter, option), "");
    for (double handle : {0.0, -1.0, 123456.0}) {
        EXPECT_STREQ(interpreter_get_dialogue_tags_export(handle), "");
        EXPECT_STREQ(interpreter_get_dialogue_option_tags_export(handle, 0), "");
    }
    host.choose(1);
    EXPECT_EQ(host.dialogue(), "A {}: Plain\n");
    EXPECT_STREQ(interpreter_get_dialogue_tags_export(host.interpreter), "");
    host.advance();
    EXPECT_STREQ(interpreter_get_dialogue_tags_export(host.interpreter), "");
}

// Line ids and the string table keep the texts as written, placeholders included, so a translation
// carries the same ones; a level-2 table has a column of tags.
TEST_F(Level_Two, TheStringTableKeepsTheWrittenTextsAndShowsTheTags) {
    const char* table_script = "#language 2\nvar n = 1\nactor A {}\ntale t {\n"
                               "    A: \"You have {n}, {{sic}}\" #mood:calm #vo_1 {\n"
                               "        -> \"Take {n}\" #shop\n        -> \"Go\"\n    }\n}\n";
    Script_Host host(table_script, quiet);
    host.start("t");
    std::string line_id = interpreter_get_dialogue_line_id_export(host.interpreter);
    std::string option_id = interpreter_get_dialogue_option_id_export(host.interpreter, 0);
    std::string go_id = interpreter_get_dialogue_option_id_export(host.interpreter, 1);
    EXPECT_EQ(std::string(interpreter_get_string_table_export(host.interpreter)),
              "id,tale,speaker,kind,text,tags\r\n" + line_id +
                  ",t,A,line,\"You have {n}, {{sic}}\",mood:calm vo_1\r\n" + option_id +
                  ",t,A,option,Take {n},shop\r\n" + go_id + ",t,A,option,Go,\r\n");
    // The id is the one the same text as written has: the value shown does not enter it.
    Script_Host other(std::string(table_script).replace(std::string(table_script).find("n = 1"), 5, "n = 2"),
                      quiet);
    other.start("t");
    EXPECT_EQ(host.dialogue(), "A {}: You have 1, {sic}\n  -> Take 1\n  -> Go\n");
    EXPECT_EQ(other.dialogue(), "A {}: You have 2, {sic}\n  -> Take 2\n  -> Go\n");
    EXPECT_EQ(std::string(interpreter_get_dialogue_line_id_export(other.interpreter)), line_id);
}

} // namespace
