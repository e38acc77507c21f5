/*
 * Runs the three option readers over tables of texts and compares the returned flag, the whole of
 * standard output and the resulting fields. Each row goes through read_copy, which hands the
 * reader a mutable copy of the text, captures what it prints and then overwrites the copy before
 * the test looks at the options. The lexer and interpreter tests start from records holding stale
 * values, so a field left alone by the reader shows up as a wrong result.
 */
#include "main/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads a private copy of the text and scribbles over it afterwards, so a string field that still
// points into the option text shows up as garbage.
template <typename Record, typename Read>
bool read_copy(const char* text, Record& options, std::string& output, Read read) {
    std::vector<char> copy;
    // A null text stays null, so the reader meets a real null pointer and not an empty text. The
    // extra byte copies the terminator, without which the reader could run past the buffer.
    if (text != nullptr) copy.assign(text, text + std::strlen(text) + 1);
    // Capture surrounds the read alone, so the output holds the reader's own messages and nothing
    // from the assertions that follow.
    testing::internal::CaptureStdout();
    bool ok = read(text == nullptr ? nullptr : copy.data(), options);
    output = testing::internal::GetCapturedStdout();
    std::fill(copy.begin(), copy.end(), 'X');
    return ok;
}

std::string text_or_null(const char* text) {
    return text == nullptr ? "(null)" : text;
}

// The defaulted members are the values expected when a text does not set them. They also hold for
// failing rows: `{filepath: 'a', filepath: 'b'}` must leave filepath null, not 'a'.
struct Lexer_Case {
    const char* text;
    bool ok;
    const char* output; // the whole of standard output
    const char* filepath = nullptr;
    bool absolute_filepath = false;
    std::int64_t error_context_amount = 0;
    std::int64_t maximum_amount_of_errors_to_print = 0;
};

// A string literal, so that the compiler joins it with the literal after it in a row into one
// expected message.
#define LEXER_FAILS "Error unmarshaling lexer options: "

TEST(Options, LexerOptionsReadFieldsAndReportBadTexts) {
    // Columns count from 1 and point at the offending value: in `{error_context_amount: 'x'}` the
    // brace is column 1, the name fills 2 to 21, the colon is 22, the space 23 and the value 24. A
    // leading byte order mark takes no column, as the `42` row expects column 1. An empty text is
    // accepted, while a single space is Invalid_Data.
    const Lexer_Case cases[] = {
        {nullptr, true, ""},
        {"", true, ""},
        {"{}", true, ""},
        {" // nothing\n{ /* set */ }", true, ""},
        {"{filepath: \"a.vl\", error_context_amount: 2}", true, "", "a.vl", false, 2, 0},
        {"{\"filepath\": 'b.vl', 'absolute_filepath': true, maximum_amount_of_errors_to_print: 7,}", true, "",
         "b.vl", true, 0, 7},
        {"\xEF\xBB\xBF{absolute_filepath: false, filepath: ''}", true, "", ""},
        {"{filepath: 'dir\\\\a\\u00e9\\x41.vl'}", true, "",
         "dir\\a\xC3\xA9"
         "A.vl"},
        {"{Filepath: \"a.vl\", FILEPATH: 'b', file_path: 'c'}", true, ""},
        {"{unknown: [1, {x: 2}], unknown: 'again', absolute_filepath: true, other: 1.5}", true, "", nullptr,
         true},
        {"{maximum_amount_of_errors_to_print: -1, error_context_amount: 0x10}", true, "", nullptr, false, 16,
         -1},
        {"{error_context_amount: +1, maximum_amount_of_errors_to_print: -0x2A}", true, "", nullptr, false, 1,
         -42},
        {"{error_context_amount: -9223372036854775808, maximum_amount_of_errors_to_print: "
         "9223372036854775807}",
         true, "", nullptr, false, INT64_MIN, INT64_MAX},

        {"{filepath: 'a', filepath: 'b'}", false, LEXER_FAILS "Multiple_Use_Field\n"},
        {"{error_context_amount: 1, other: 0, error_context_amount: 1}", false,
         LEXER_FAILS "Multiple_Use_Field\n"},
        {"{filepath: 'a', filepath: 5}", false, LEXER_FAILS "Multiple_Use_Field\n"},
        {"hello", false, LEXER_FAILS "Invalid_Data\n"},
        {"{filepath: 'a'", false, LEXER_FAILS "Invalid_Data\n"},
        {"{error_context_amount: 010}", false, LEXER_FAILS "Invalid_Data\n"},
        {"{filepath: 'a'} {}", false, LEXER_FAILS "Invalid_Data\n"},
        {" ", false, LEXER_FAILS "Invalid_Data\n"},

        {"{error_context_amount: 'x'}", false,
         LEXER_FAILS "Unsupported_Type_Error{expected = integer, token = \"'x'\" (line 1, column 24)}\n"},
        {"{error_context_amount: 1.5}", false,
         LEXER_FAILS "Unsupported_Type_Error{expected = integer, token = \"1.5\" (line 1, column 24)}\n"},
        {"{error_context_amount: 1e2}", false,
         LEXER_FAILS "Unsupported_Type_Error{expected = integer, token = \"1e2\" (line 1, column 24)}\n"},
        {"{error_context_amount: 9223372036854775808}", false,
         LEXER_FAILS
         "Unsupported_Type_Error{expected = integer, token = \"9223372036854775808\" (line 1, column 24)}\n"},
        {"{error_context_amount: Infinity}", false,
         LEXER_FAILS
         "Unsupported_Type_Error{expected = integer, token = \"Infinity\" (line 1, column 24)}\n"},
        {"{\n  absolute_filepath: 1,\n}", false,
         LEXER_FAILS "Unsupported_Type_Error{expected = boolean, token = \"1\" (line 2, column 22)}\n"},
        {"{absolute_filepath: 'true'}", false,
         LEXER_FAILS "Unsupported_Type_Error{expected = boolean, token = \"'true'\" (line 1, column 21)}\n"},
        {"{filepath: 5}", false,
         LEXER_FAILS "Unsupported_Type_Error{expected = string, token = \"5\" (line 1, column 12)}\n"},
        {"{filepath: null}", false,
         LEXER_FAILS "Unsupported_Type_Error{expected = string, token = \"null\" (line 1, column 12)}\n"},
        {"{filepath: ['a']}", false,
         LEXER_FAILS "Unsupported_Type_Error{expected = string, token = \"[\" (line 1, column 12)}\n"},
        {R"({error_context_amount: "a\\b"})", false,
         LEXER_FAILS R"(Unsupported_Type_Error{expected = integer, token = "\"a\\\\b\"" (line 1, column 24)})"
                     "\n"},
        {"[1]", false,
         LEXER_FAILS "Unsupported_Type_Error{expected = object, token = \"[\" (line 1, column 1)}\n"},
        {"  'text'", false,
         LEXER_FAILS "Unsupported_Type_Error{expected = object, token = \"'text'\" (line 1, column 3)}\n"},
        {"\xEF\xBB\xBF"
         "42",
         false, LEXER_FAILS "Unsupported_Type_Error{expected = object, token = \"42\" (line 1, column 1)}\n"},
    };
    for (const Lexer_Case& row : cases) {
        SCOPED_TRACE(text_or_null(row.text));
        // Every field starts with a value that differs from its default, so the reader must reset
        // all four, on failure and on a null text too. A reader that returned early without
        // clearing would leave "stale", true, 5 and 6 behind.
        Lexer_Options options{"stale", true, 5, 6};
        std::string output;
        EXPECT_EQ(read_copy(row.text, options, output, lexer_options_read), row.ok);
        EXPECT_EQ(output, row.output);
        // Null and empty are different results: a text without filepath gives null, while
        // `filepath: ''` gives an empty string. The ASSERT_NE stops the test before a null pointer
        // reaches the string comparison.
        if (row.filepath == nullptr) {
            EXPECT_EQ(options.filepath, nullptr);
        } else {
            ASSERT_NE(options.filepath, nullptr);
            EXPECT_STREQ(options.filepath, row.filepath);
        }
        EXPECT_EQ(options.absolute_filepath, row.absolute_filepath);
        EXPECT_EQ(options.error_context_amount, row.error_context_amount);
        EXPECT_EQ(options.maximum_amount_of_errors_to_print, row.maximum_amount_of_errors_to_print);
    }
}

// Expected results when a text leaves a field out: no prefix, ten million statements per step and
// tracing on. A bound of 0 is accepted and kept as 0, not turned back into the default.
struct Interpreter_Case {
    const char* text;
    bool ok;
    const char* output;
    const char* print_prefix = nullptr;
    std::int64_t maximum_statements_per_step = 10'000'000;
    bool trace = true;
};

TEST(Options, InterpreterOptionsReadThePrintPrefixTheStatementBoundAndTheTrace) {
    const Interpreter_Case cases[] = {
        {nullptr, true, ""},
        {"", true, ""},
        {"{}", true, ""},
        {"{print_prefix: '> '}", true, "", "> "},
        {"{print_prefix: \"\"}", true, "", ""},
        {"{Print_Prefix: '> ', filepath: 'a.vl'}", true, ""},
        {"{print_prefix: 'a', print_prefix: 'b'}", false,
         "Error unmarshaling interpreter options: Multiple_Use_Field\n"},
        {"print_prefix", false, "Error unmarshaling interpreter options: Invalid_Data\n"},
        {"{print_prefix: true}", false,
         "Error unmarshaling interpreter options: Unsupported_Type_Error{expected = string, token = \"true\" "
         "(line 1, "
         "column 16)}\n"},
        {"{maximum_statements_per_step: 0}", true, "", nullptr, 0},
        {"{maximum_statements_per_step: 5, print_prefix: '> '}", true, "", "> ", 5},
        {"{maximum_statements_per_step: 1e3}", false,
         "Error unmarshaling interpreter options: Unsupported_Type_Error{expected = integer, token = \"1e3\" "
         "(line 1, column 31)}\n"},
        {"{trace: false}", true, "", nullptr, 10'000'000, false},
        {"{trace: true, maximum_statements_per_step: 5}", true, "", nullptr, 5, true},
        {"{trace: 0}", false,
         "Error unmarshaling interpreter options: Unsupported_Type_Error{expected = boolean, token = \"0\" "
         "(line 1, column 9)}\n"},
    };
    for (const Interpreter_Case& row : cases) {
        SCOPED_TRACE(text_or_null(row.text));
        // Only the prefix gets a stale value here; the other two members start from whatever
        // Interpreter_Options itself gives them.
        Interpreter_Options options{"stale"};
        std::string output;
        EXPECT_EQ(read_copy(row.text, options, output, interpreter_options_read), row.ok);
        EXPECT_EQ(output, row.output);
        if (row.print_prefix == nullptr) {
            EXPECT_EQ(options.print_prefix, nullptr);
        } else {
            ASSERT_NE(options.print_prefix, nullptr);
            EXPECT_STREQ(options.print_prefix, row.print_prefix);
        }
        // After a failed read the bound and the trace flag are left unchecked, unlike the prefix,
        // which must be null in that case as well.
        if (row.ok) {
            EXPECT_EQ(options.maximum_statements_per_step, row.maximum_statements_per_step);
            EXPECT_EQ(options.trace, row.trace);
        }
    }
}

// No expected fields, because the parser test compares just the returned flag and the output.
struct Parser_Case {
    const char* text;
    bool ok;
    const char* output;
};

TEST(Options, ParserOptionsAcceptAnyObject) {
    // Names and value types inside the object do not matter here: `filepath: 5, filepath: 6`
    // passes, though the lexer's reader rejects both the repetition and the type. The text must
    // still be well formed, so `{a: }` fails, and its root must be an object, so `[]` and `null`
    // fail.
    const Parser_Case cases[] = {
        {nullptr, true, ""},
        {"", true, ""},
        {"{}", true, ""},
        {"{filepath: 5, filepath: 6, print_prefix: [], nested: {a: {b: null}}}", true, ""},
        {"{a: 1,}", true, ""},
        {"{a: }", false, "Error unmarshaling parser options: Invalid_Data\n"},
        {"[]", false,
         "Error unmarshaling parser options: Unsupported_Type_Error{expected = object, token = \"[\" (line "
         "1, column "
         "1)}\n"},
        {"null", false,
         "Error unmarshaling parser options: Unsupported_Type_Error{expected = object, token = \"null\" "
         "(line 1, "
         "column 1)}\n"},
    };
    for (const Parser_Case& row : cases) {
        SCOPED_TRACE(text_or_null(row.text));
        Parser_Options options;
        std::string output;
        EXPECT_EQ(read_copy(row.text, options, output, parser_options_read), row.ok);
        EXPECT_EQ(output, row.output);
    }
}

} // namespace
