// The lexer passes a string literal's bytes sixteen at a time where the build has SSE2, and one by one in a
// lexer made with `Lexer_Scan::Plain` (the only way where SSE2 is missing). The two must leave the same
// tokens, lines, errors and end for every text: these tests lex many texts both ways and compare.
#include "lexer/lexer.h"
#include "support/lexer_record.h"
#include "vorlane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// A text copied so that its terminating NUL is `slack` bytes before the end of a readable page and the
// page after it cannot be read: a read past the page the text ends in faults. The slack is filled
// with quotes and newlines, which a scan that looked past the NUL would take for part of the text.
// Where pages cannot be guarded, an ordinary copy.
class Text_At_Page_End {
  public:
    Text_At_Page_End(std::string_view text, [[maybe_unused]] std::size_t slack) {
#if defined(__linux__)
        auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        readable = (text.size() + 1 + slack + page - 1) / page * page;
        void* memory =
            mmap(nullptr, readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            mapping = static_cast<char*>(memory);
            mprotect(mapping + readable, page, PROT_NONE);
            start = mapping + readable - slack - text.size() - 1;
            std::memcpy(start, text.data(), text.size());
            start[text.size()] = '\0';
            for (std::size_t at = 0; at < slack; at += 1)
                start[text.size() + 1 + at] = at % 2 == 0 ? '"' : '\n';
            return;
        }
#endif
        copy = std::string(text);
        start = copy.data();
    }
    ~Text_At_Page_End() {
#if defined(__linux__)
        if (mapping != nullptr) munmap(mapping, readable + static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
#endif
    }
    Text_At_Page_End(const Text_At_Page_End&) = delete;
    Text_At_Page_End& operator=(const Text_At_Page_End&) = delete;
    [[nodiscard]] const char* text() const {
        return start;
    }

  private:
    char* start = nullptr;
    char* mapping = nullptr;
    std::size_t readable = 0;
    std::string copy;
};

class LexerPathsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    static void TearDownTestSuite() { vorlane_free(); }

    // Lexes `script` both ways, its NUL on the last byte of a page and at three other places of a
    // 16-byte block, and compares everything the lexers keep.
    static void expect_same_both_ways(std::string_view script) {
        for (std::size_t slack : {0u, 1u, 8u, 15u}) {
            Text_At_Page_End placed(script, slack);
            const Lexer* plain = lexer_create(placed.text(), nullptr, Lexer_Scan::Plain);
            const Lexer* bulk = lexer_create(placed.text(), nullptr, Lexer_Scan::Bulk);
            ASSERT_NE(plain, nullptr);
            ASSERT_NE(bulk, nullptr);
            EXPECT_EQ(lexer_record(*bulk), lexer_record(*plain))
                << testing::PrintToString(std::string(script)) << " slack " << slack;
            // The lexers live in the scratch arena; give it back before the next text.
            vorlane_free();
        }
    }
};

// Pieces of scripts, the usual and the odd, for texts put together at random.
constexpr std::string_view pieces[] = {
    "a",
    "name_1",
    "Mira",
    "_x9",
    "var",
    "tale",
    "if",
    "then",
    "else",
    "and",
    "await",
    "true",
    "false",
    "function",
    "functions",
    "0",
    "7",
    "12",
    "3.5",
    "7.",
    "1.2.3",
    "99999999999999999999",
    "0.000000000000000000001",
    "\"text\"",
    "\"two\nlines\"",
    "\"\"",
    "\"a \\\" b\"",
    "\"\t\"",
    "// comment",
    "// \"quoted\"\n",
    "\n",
    "\n    ",
    "\n        ",
    "\n\t",
    "\t",
    " ",
    "  ",
    "\r\n",
    "\r",
    "(",
    ")",
    "{",
    "}",
    "->",
    "-",
    "-=",
    "<=",
    "<",
    ">=",
    "==",
    "!=",
    "!",
    "=",
    "+=",
    "*",
    "*=",
    "/",
    "/=",
    "%",
    "#",
    "#tag",
    "#mood:calm",
    "#a:",
    ":",
    ",",
    ".",
    "@",
    "$",
    "\x80",
    "\xc3\xa9",
    "\xff",
    "\x01",
    "\"",
    "#language 2\n",
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789",
    "                    ",
    "\n                                        x",
};

std::string random_script(std::mt19937& random, std::size_t piece_count) {
    std::string script;
    if (random() % 3 == 0) script = "#language 2\n";
    for (std::size_t count = 0; count < piece_count; count += 1) {
        script += pieces[random() % std::size(pieces)];
        if (random() % 2 == 0) script += ' ';
    }
    return script;
}

TEST_F(LexerPathsTest, ScriptsPutTogetherAtRandomLexTheSameBothWays) {
    std::mt19937 random(19);
    for (int round = 0; round < 1500; round += 1) {
        std::size_t piece_count = round < 1000 ? random() % 24 : random() % 400;
        expect_same_both_ways(random_script(random, piece_count));
    }
}

// Every cut of a script with one of each thing in it: the text ends at every place of a 16-byte
// block, inside a name, a string, a comment, a number, an indentation and the level-2 opening line.
TEST_F(LexerPathsTest, TextsEndingAnywhereLexTheSameBothWays) {
    const std::string script = "#language 2\n"
                               "var coins = 12.5 // count\n"
                               "tale tale_0 {\n"
                               "    Mira: \"gull \ttide\n fog.\" #mood:calm {\n"
                               "        -> \"bell.\" % 1.2.3\r\n"
                               "\t\t  }\n"
                               "    if coins >= 40 then coins -= 1 $\n"
                               "}\n";
    for (std::size_t length = 0; length <= script.size(); length += 1)
        expect_same_both_ways(std::string_view(script).substr(0, length));
    for (std::size_t length = 0; length <= script.size(); length += 1)
        expect_same_both_ways(std::string_view(script).substr(12, length));
}

// Each byte value alone, after and before a name, inside a string and after a newline.
TEST_F(LexerPathsTest, EveryByteValueLexesTheSameBothWays) {
    for (int value = 1; value < 256; value += 1) {
        std::string byte(1, static_cast<char>(value));
        for (const std::string& script : {byte, "x" + byte, byte + "y", "\"" + byte + "\" z",
                                          "\n" + byte + "\n", "#language 2\n" + byte + "a"})
            expect_same_both_ways(script);
    }
}

// Runs much longer than a block: indentation of every width up to 40 of spaces and tabs, names and
// strings across many blocks, a line of 100,000 bytes, and texts around the sizes of blocks and pages.
TEST_F(LexerPathsTest, LongRunsAndBlockSizedTextsLexTheSameBothWays) {
    for (std::size_t width = 0; width <= 40; width += 1) {
        expect_same_both_ways("a\n" + std::string(width, ' ') + "b");
        expect_same_both_ways("a\n" + std::string(width, '\t') + "b\n" + std::string(width, ' '));
        std::string mixed;
        for (std::size_t at = 0; at < width; at += 1)
            mixed += at % 3 == 0 ? '\t' : ' ';
        expect_same_both_ways("{\n" + mixed + "\"" + mixed + "\"" + mixed);
    }
    for (std::size_t length : {15u, 16u, 17u, 63u, 64u, 65u, 4095u, 4096u, 4097u, 20000u}) {
        expect_same_both_ways(std::string(length, 'n'));
        expect_same_both_ways("\"" + std::string(length, 's'));
        expect_same_both_ways("\"" + std::string(length, 's') + "\"");
        expect_same_both_ways(std::string(length, ' '));
        expect_same_both_ways("\n" + std::string(length, ' ') + "x");
        expect_same_both_ways(std::string(length, '7'));
    }
    std::string line;
    while (line.size() < 100000)
        line += "word \"a string with words\" 12 += ";
    expect_same_both_ways(line);
}

} // namespace
