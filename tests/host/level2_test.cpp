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
        {"    A: \"{1 @ 2}\"", "(3:12) " + error + "Invalid character '" + yellow + "@" + reset + "'\n"},
        {"    A: \"{1.2.3}\"",
         "(3:10) " + error + "Invalid number format '" + yellow + "1.2.3" + reset + "'\n"},
        {"    A: \"{a b}\"", "(3:12) " + error + "Unexpected token.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        double result = 1.0;
        EXPECT_SAME_OUTPUT(report(std::string("#language 2\ntale t {\n") + row.body + "\n}\n", &result),
                           row.report);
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

} // namespace
