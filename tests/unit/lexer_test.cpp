/*
 * Feeds scripts to the lexer and compares what it leaves behind, from tokens and errors to line
 * starts, level and file path, with expected results. `describe_tokens` and `describe_errors`
 * flatten a lexer into one-line strings, so the table-driven tests hold just a source and the
 * strings it should give. The fixture initialises the library before the first test and frees it
 * after the last, and `lex` builds a lexer in between, whose results must not be used after
 * `vorlane_free`. The path tests call `lexer_create` directly because they pass an options string.
 */
#include "lexer/lexer.h"
#include "main/number_format.h"
#include "vorlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#if !defined(__wasi__)
#include <filesystem>
#endif
#include <random>
#include <string>

namespace {

// Tokens as "Kind[value]@column:line", separated by spaces; a token without value has no brackets.
std::string describe_tokens(const Lexer& lexer) {
    std::string text;
    for (const Token& token : lexer.tokens) {
        if (!text.empty()) text += ' ';
        text += token_kind_names[token_kind_index(token.essence.kind)];
        // The number is tried before the text, so a zero still gets its brackets: `false` shows as
        // "Number_Literal[0]". An empty string has no text to show, so `""` comes out as a bare
        // "String_Literal".
        if (const auto* number = std::get_if<double>(&token.essence.value)) {
            text += "[" + std::string(number_format(*number).view()) + "]";
        } else if (std::string_view value = token_value_text(token.essence.value); !value.empty()) {
            text += "[" + std::string(value) + "]";
        }
        // The position is column first, then line. The column is that of the last byte for
        // numbers, closed strings and two-byte operators, but of the first byte for names,
        // keywords and tags: in "12abc" the number is at 2:1 and the name at 3:1.
        std::array<std::int64_t, 2> position = token_position(lexer, token);
        text += "@" + std::to_string(position[0]) + ":" + std::to_string(position[1]);
    }
    return text;
}

// Errors as "char(byte)@column:line" and "number(text,length)@column:line", separated by spaces
// and in recorded order; a lexer without errors gives an empty string.
std::string describe_errors(const Lexer& lexer) {
    std::string text;
    for (const Lexer_Error& error : arena_array_view(lexer.errors)) {
        if (!text.empty()) text += ' ';
        if (const auto* unknown = std::get_if<Lexer_Error_Unknown_Character>(&error)) {
            text += "char(" + std::to_string(unknown->char_) + ")@" + std::to_string(unknown->position[0]) +
                    ":" + std::to_string(unknown->position[1]);
        } else if (const auto* number = std::get_if<Lexer_Error_Invalid_Number_Format>(&error)) {
            // The text is built from a pointer and a length, so just the malformed number is taken
            // and not the source after it. Its position is the number's first byte, while the
            // token for the same number stands at its last: "1.2.3" has its error at 1:1 and its
            // token at 5:1.
            text += "number(" + std::string(number->number, static_cast<std::size_t>(number->token_len)) +
                    "," + std::to_string(number->token_len) + ")@" + std::to_string(number->position[0]) +
                    ":" + std::to_string(number->position[1]);
        }
    }
    return text;
}

class LexerTest : public testing::Test {
  protected:
    // Runs once for the whole suite, not before each test. One test calls `vorlane_free` midway
    // and goes on lexing without initialising again, so `lexer_create` has to keep working after a
    // free.
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    static void TearDownTestSuite() { vorlane_free(); }

    // Lexes with no options and the default scan. The lexer lives in the scratch arena, so the
    // reference is good until the next `vorlane_free`; later calls to `lex` do not end it.
    static const Lexer& lex(const char* source) {
        const Lexer* lexer = lexer_create(source, nullptr);
        EXPECT_NE(lexer, nullptr);
        return *lexer;
    }
};

TEST_F(LexerTest, ScansTokensWithKindsValuesAndPositions) {
    struct Row {
        const char* source;
        const char* tokens;
    };
    // Rows worth knowing before a change: a space splits a pair, so "a< =b" gives two tokens;
    // pairs are taken from the left, so "!===" is "!=" and then "=="; a sign is a token of its
    // own, so "-5" is a minus and 5; there are no exponents, so "1e5" is 1 and the name "e5";
    // keywords match whole words in exact case, so "varx" and "True" are names.
    const Row rows[] = {
        {"", ""},
        {"a<=b", "Identifier[a]@1:1 Lesser_Than_Equal@3:1 Identifier[b]@4:1"},
        {"a< =b", "Identifier[a]@1:1 Lesser_Than@2:1 Equal@4:1 Identifier[b]@5:1"},
        {"x->y", "Identifier[x]@1:1 Arrow_Right@3:1 Identifier[y]@4:1"},
        {"x- >y", "Identifier[x]@1:1 Minus@2:1 Greater_Than@4:1 Identifier[y]@5:1"},
        {"var x = true", "Keyword_Var[var]@1:1 Identifier[x]@5:1 Equal@7:1 Number_Literal[1]@9:1"},
        {"false True FALSE", "Number_Literal[0]@1:1 Identifier[True]@7:1 Identifier[FALSE]@12:1"},
        {"12abc 3.5 7. 2.50", "Number_Literal[12]@2:1 Identifier[abc]@3:1 Number_Literal[3.5]@9:1 "
                              "Number_Literal[7]@12:1 Number_Literal[2.5]@17:1"},
        {"-5 1e5", "Minus@1:1 Number_Literal[5]@2:1 Number_Literal[1]@4:1 Identifier[e5]@5:1"},
        {"a // words\nb", "Identifier[a]@1:1 Identifier[b]@1:2"},
        {"x >= 1", "Identifier[x]@1:1 Greater_Than_Equal@4:1 Number_Literal[1]@6:1"},
        {"( ) { } , . : ! = > * + / < -",
         "Parentheses_Left@1:1 Parentheses_Right@3:1 Curly_Left@5:1 Curly_Right@7:1 Comma@9:1 Period@11:1 "
         "Colon@13:1 Exclamation@15:1 Equal@17:1 Greater_Than@19:1 Star@21:1 Plus@23:1 Slash@25:1 "
         "Lesser_Than@27:1 Minus@29:1"},
        {"+=-=*=/=!===",
         "Plus_Equal@2:1 Minus_Equal@4:1 Star_Equal@6:1 Slash_Equal@8:1 Exclamation_Equal@10:1 "
         "Equal_Equal@12:1"},
        {"if for then actor tale function enum jump join wait async",
         "Keyword_If[if]@1:1 Keyword_For[for]@4:1 Keyword_Then[then]@8:1 Keyword_Actor[actor]@13:1 "
         "Keyword_Tale[tale]@19:1 Keyword_Function[function]@24:1 Keyword_Enum[enum]@33:1 "
         "Keyword_Jump[jump]@38:1 Keyword_Join[join]@43:1 Keyword_Wait[wait]@48:1 Keyword_Async[async]@53:1"},
        {"_a1 varx", "Identifier[_a1]@1:1 Identifier[varx]@5:1"},
        // Strings: no escapes, the closing quote's column; a newline inside one counts a line and
        // starts one, and the value keeps it.
        {"\"hi\" \"\"", "String_Literal[hi]@4:1 String_Literal@7:1"},
        {"\"a\\nb\"", "String_Literal[a\\nb]@6:1"},
        {"\"a\nb\" c\nd", "String_Literal[a\nb]@2:2 Identifier[c]@4:2 Identifier[d]@1:3"},
        {"\"\n\n\" x", "String_Literal[\n\n]@1:3 Identifier[x]@3:3"},
        {"\tx", "Identifier[x]@2:1"},
        // A literal that runs to the end keeps every byte after its quote.
        {"x \"abc", "Identifier[x]@1:1 String_Literal[abc]@6:1"},
        {"\"", "String_Literal@1:1"},
        {"\"a", "String_Literal[a]@2:1"},
        {"/", "Slash@1:1"},
        {"//", ""},
    };
    for (const Row& row : rows) {
        // Names the source in a failure, since all rows share one assertion.
        SCOPED_TRACE(row.source);
        EXPECT_EQ(describe_tokens(lex(row.source)), row.tokens);
    }
}

TEST_F(LexerTest, RecordsErrorsAndGoesOn) {
    struct Row {
        const char* source;
        const char* tokens;
        const char* errors;
    };
    // A bad number still leaves a token, whose value stops before the second period: "1.2.3" reads
    // as 1.2 and "1..2" as 1, yet the error holds the whole run. Unknown characters leave no
    // token. They are counted as unsigned bytes, one column each, so the two bytes of "\xc3\xa9"
    // give 195 and 169 at columns 1 and 2.
    const Row rows[] = {
        {"1.2.3", "Number_Literal[1.2]@5:1", "number(1.2.3,5)@1:1"},
        {"x = 1..2", "Identifier[x]@1:1 Equal@3:1 Number_Literal[1]@8:1", "number(1..2,4)@5:1"},
        {"a\n  $b", "Identifier[a]@1:1 Identifier[b]@4:2", "char(36)@3:2"},
        {"a\r\nb\r\n", "Identifier[a]@1:1 Identifier[b]@1:2", "char(13)@2:1 char(13)@2:2"},
        {"#$%&';?[\\]^`|~@", "",
         "char(35)@1:1 char(36)@2:1 char(37)@3:1 char(38)@4:1 char(39)@5:1 char(59)@6:1 char(63)@7:1 "
         "char(91)@8:1 char(92)@9:1 char(93)@10:1 char(94)@11:1 char(96)@12:1 char(124)@13:1 char(126)@14:1 "
         "char(64)@15:1"},
        {"\xc3\xa9", "", "char(195)@1:1 char(169)@2:1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        const Lexer& lexer = lex(row.source);
        // Both strings come from the same lexer, which shows that an error neither stops the scan
        // nor shifts the tokens after it.
        EXPECT_EQ(describe_tokens(lexer), row.tokens);
        EXPECT_EQ(describe_errors(lexer), row.errors);
    }
}

// Only a script that opens with "#language 2" and a newline is read at level 2; its first line is no
// token and every later token keeps its place in the file.
TEST_F(LexerTest, LevelTwoIsOptedIntoByTheFirstLine) {
    struct Row {
        const char* source;
        std::int64_t level;
        const char* tokens;
        const char* errors;
    };
    // A tag's value leaves out the '#', but its column is that of the '#': in "a % b #mood" the
    // tag is at column 7. A colon inside a tag stays in it when a name byte follows, as in
    // "vo:line_12". The lines after the opening one are still counted from 2.
    const Row rows[] = {
        {"#language 2\n", 2, "", ""},
        {"#language 2\nelse and or not once await", 2,
         "Keyword_Else[else]@1:2 Keyword_And[and]@6:2 Keyword_Or[or]@10:2 Keyword_Not[not]@13:2 "
         "Keyword_Once[once]@17:2 Keyword_Await[await]@22:2",
         ""},
        {"#language 2\na % b #mood #vo:line_12 #1", 2,
         "Identifier[a]@1:2 Percent@3:2 Identifier[b]@5:2 Tag[mood]@7:2 Tag[vo:line_12]@13:2 Tag[1]@25:2",
         ""},
        // A '#' before no name byte is an invalid character; a ':' with no name byte after it ends the tag.
        {"#language 2\n# #a: x", 2, "Tag[a]@3:2 Colon@5:2 Identifier[x]@7:2", "char(35)@1:2"},
        // Anything else is level 1, where the six words are names and '#' and '%' invalid characters.
        {"else and or not once await", 1,
         "Identifier[else]@1:1 Identifier[and]@6:1 Identifier[or]@10:1 Identifier[not]@13:1 "
         "Identifier[once]@17:1 Identifier[await]@22:1",
         ""},
        {"#language 2", 1, "Identifier[language]@2:1 Number_Literal[2]@11:1", "char(35)@1:1"},
        {"#language 2\r\nx", 1, "Identifier[language]@2:1 Number_Literal[2]@11:1 Identifier[x]@1:2",
         "char(35)@1:1 char(13)@12:1"},
        {" #language 2\na % b", 1,
         "Identifier[language]@3:1 Number_Literal[2]@12:1 Identifier[a]@1:2 Identifier[b]@5:2",
         "char(35)@2:1 char(37)@3:2"},
        {"#language  2\n", 1, "Identifier[language]@2:1 Number_Literal[2]@12:1", "char(35)@1:1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        const Lexer& lexer = lex(row.source);
        EXPECT_EQ(lexer.level, row.level);
        EXPECT_EQ(describe_tokens(lexer), row.tokens);
        EXPECT_EQ(describe_errors(lexer), row.errors);
    }
}

TEST_F(LexerTest, RecordsLineStartsAndFinalCursor) {
    // The bytes are a, newline, quote, x, newline, y, quote, newline, b, newline, at offsets 0 to
    // 9. Each newline starts a line at the offset after it: 1 gives 2, 4 gives 5, 7 gives 8 and 9
    // gives 10.
    const Lexer& lexer = lex("a\n\"x\ny\"\nb\n");
    // The newline inside the string starts line 3 like the others.
    ASSERT_EQ(lexer.line_starts.count, 5);
    EXPECT_EQ(lexer.line_starts.data[0], 0);
    EXPECT_EQ(lexer.line_starts.data[1], 2);
    EXPECT_EQ(lexer.line_starts.data[2], 5);
    EXPECT_EQ(lexer.line_starts.data[3], 8);
    EXPECT_EQ(lexer.line_starts.data[4], 10);
    // The last newline opens a fifth line with nothing on it, and the cursor rests at the text's
    // length, 10.
    EXPECT_EQ(lexer.line, 5);
    EXPECT_EQ(lexer.index, 10);

    // An empty text still has one line, starting at offset 0.
    const Lexer& empty = lex("");
    EXPECT_EQ(empty.line_starts.count, 1);
    EXPECT_EQ(empty.tokens.size(), 0u);
    EXPECT_EQ(empty.errors.count, 0);
}

TEST_F(LexerTest, OnlyThePairsCarryATrailingByte) {
    const Lexer& lexer = lex("+= -= *= /= >= != == -> <= =");
    std::string trailing;
    for (const Token& token : lexer.tokens) {
        // An underscore stands for a kind without a trailing byte, so every token adds exactly one
        // character and the string lines up with the source.
        std::string_view bytes = token_trailing(token.essence.kind);
        trailing += bytes.empty() ? std::string("_") : std::string(bytes);
    }
    // Seven '=' for the pairs from "+=" to "==", then '>' for "->". Both "<=" and the single "="
    // report no trailing byte.
    EXPECT_EQ(trailing, "=======>__");
}

// The value shares its padding with the kind, and the essence with the offset: writing a kind, a value
// or a whole essence must leave the offset alone, and copies of the token must carry it all.
TEST_F(LexerTest, WritingTheEssenceLeavesTheOffsetAlone) {
    Token token;
    // The four bytes differ and none is zero, so a stray write over any part of the offset would
    // show.
    token.offset = 0x12345678u;
    token.essence.kind = Token_Kind::Identifier;
    token.essence.value = "text";
    EXPECT_EQ(token.essence.kind, Token_Kind::Identifier);
    token.essence.value = 2.5;
    // Replaces value and kind in one assignment, the write most likely to spill into neighbouring
    // bytes.
    token.essence = {.value = 1.0, .kind = Token_Kind::Number_Literal};
    Token copy = token;
    Token assigned;
    assigned = copy;
    // The original, the copy-constructed token and the copy-assigned one must all agree.
    for (const Token* each : {&token, &copy, &assigned}) {
        EXPECT_EQ(each->offset, 0x12345678u);
        EXPECT_EQ(each->essence.kind, Token_Kind::Number_Literal);
        EXPECT_EQ(std::get<double>(each->essence.value), 1.0);
    }
}

TEST_F(LexerTest, DigitRunsBeyondTheIntegerRangeReadAsTheNearestDouble) {
    // 2^63 - 1 has no exact double; the nearest is 2^63, printed as 9.223372036854776e+18. The
    // next number, 10^20, is past even an unsigned 64-bit integer.
    EXPECT_EQ(describe_tokens(lex("9223372036854775807")), "Number_Literal[9.223372036854776e+18]@19:1");
    EXPECT_EQ(describe_tokens(lex("100000000000000000000")), "Number_Literal[1e+20]@21:1");
    // 10^400 is above the largest double and must read as infinity; below, 10^-401 is under the
    // smallest subnormal and must read as zero. Neither is an error.
    std::string huge = "1" + std::string(400, '0');
    EXPECT_EQ(std::get<double>(lex(huge.c_str()).tokens[0].essence.value), HUGE_VAL);
    std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(std::get<double>(lex(tiny.c_str()).tokens[0].essence.value), 0.0);
}

// Short numbers take a fast path; every number, short or long, with one period or none, must read to
// the correctly rounded double, as a full decimal reading gives it.
TEST_F(LexerTest, EveryNumberReadsToTheCorrectlyRoundedDouble) {
    // A fixed seed gives the same numbers on every run, so a failure can be repeated.
    std::mt19937_64 random(20261221);
    for (int round = 0; round < 200'000; ++round) {
        std::string number(1, static_cast<char>('0' + random() % 10));
        std::size_t digits = random() % 24;
        // One leading digit is followed by 0 to 23 more. A period goes before the digit at index
        // `period`: with two more digits and `period` 1, the result looks like "47.3". When
        // `period` equals `digits` the loop never reaches it and the number stays whole, so no
        // random number ends in a period; "1." is tried separately below.
        std::size_t period = random() % 2 == 0 ? random() % (digits + 1) : std::string::npos;
        for (std::size_t at = 0; at < digits; ++at) {
            if (at == period) number += '.';
            number += static_cast<char>('0' + random() % 10);
        }
        double expected = std::strtod(number.c_str(), nullptr);
        const Lexer& lexer = lex(number.c_str());
        // A single token shows that the whole run was read as one number. The values are then
        // compared exactly, since a result one step off the nearest double is a failure.
        ASSERT_EQ(lexer.tokens.size(), 1u) << number;
        ASSERT_EQ(std::get<double>(lexer.tokens[0].essence.value), expected) << number;
        // Gives back the arena every 1000 rounds so that 200,000 lexers do not pile up. It comes
        // last in the round because `lexer` is dead after it.
        if (round % 1000 == 999) vorlane_free();
    }
    // Edge cases: 9007199254740993 is 2^53 + 1, halfway between two doubles, and 900719925474099.3
    // has the same digits, which as an integer do not fit a double exactly.
    for (const char* number :
         {"1.", "0.5", "9007199254740993", "900719925474099.3", "123456789012345.6", "0.000000000000001"}) {
        EXPECT_EQ(std::get<double>(lex(number).tokens[0].essence.value), std::strtod(number, nullptr))
            << number;
    }
}

// The WebAssembly build has no working directory to resolve against (paths stay as given) and its C++
// library no file system: these run natively only.
#if !defined(__wasi__)
// A path as UTF-8 bytes, the form the lexer keeps.
std::string utf8(const std::filesystem::path& path) {
    // In C++20 `u8string` returns `char8_t` text, which does not convert to `std::string`, so the
    // bytes are copied one by one.
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST_F(LexerTest, FilepathIsShownAsGivenOrMadeAbsolute) {
    // Without `absolute_filepath` the path is kept as written, and with no options at all it is
    // empty rather than null.
    EXPECT_STREQ(lexer_create("", "{filepath: \"tale.vl\"}")->filepath, "tale.vl");
    EXPECT_STREQ(lexer_create("", nullptr)->filepath, "");

    std::string here = utf8(std::filesystem::current_path());
#ifdef _WIN32
    const std::string separator = "\\";
    // A path rooted without a drive is on the drive of the working directory.
    const std::string rooted = here.substr(0, 2) + "\\x\\y\\z.vl";
#else
    const std::string separator = "/";
    const std::string rooted = "/x/y/z.vl";
#endif
    struct Row {
        const char* options;
        std::string filepath;
    };
    // Dot segments and doubled slashes are removed by the text of the path alone, so the
    // directories need not exist. No filepath gives the working directory without a trailing
    // separator, and a rooted path does not get the working directory put before it.
    const Row rows[] = {
        {"{filepath: \"tale.vl\", absolute_filepath: true}", here + separator + "tale.vl"},
        {"{filepath: \"./a/../missing/tale.vl\", absolute_filepath: true}",
         here + separator + "missing" + separator + "tale.vl"},
        {"{absolute_filepath: true}", here},
        {"{filepath: \"/x//y/./z.vl\", absolute_filepath: true}", rooted},
        {"{filepath: \"Grüße/täle.vl\", absolute_filepath: true}",
         here + separator + "Grüße" + separator + "täle.vl"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        EXPECT_EQ(std::string(lexer_create("", row.options)->filepath), row.filepath);
    }
}

TEST_F(LexerTest, AbsoluteFilepathKeepsANonAsciiWorkingDirectoryIntact) {
    namespace fs = std::filesystem;
    fs::path directory = fs::temp_directory_path() / fs::path(u8"vorlane_lexer_Grüße_ĳ_雨");
    fs::create_directories(directory);
    // The working directory belongs to the whole process, so it is saved here and put back before
    // anything is checked.
    fs::path previous = fs::current_path();
    fs::current_path(directory);
    // Asked back from the system rather than taken from `directory`, because the temporary path
    // may run through a symbolic link and be reported under another name.
    std::string expected = utf8(fs::current_path());
    std::string filepath = lexer_create("", "{absolute_filepath: true}")->filepath;
    // Has to come before the removal, as some platforms refuse to delete the current directory.
    fs::current_path(previous);
    fs::remove(directory);
    EXPECT_EQ(filepath, expected);
    // Checks the name itself too, since the comparison above would also pass if both sides had
    // lost the same characters.
    EXPECT_NE(filepath.find("Grüße_ĳ_雨"), std::string::npos);
}
#endif

} // namespace
