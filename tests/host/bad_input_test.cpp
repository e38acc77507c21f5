// No script text, however malformed, may crash the lexer, hang it or make it read outside its input.
// Run under the sanitizer build, these tests catch any stray read.
#include "vorlane.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

class BadInput : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    void TearDown() override { vorlane_free(); }
};

// Lexes `source` exactly as given (copied to a buffer of its own size, so a read past the end is
// caught), reports every error with wide context and lists the tokens.
void lex_report_and_list(const std::string& source, const char* options) {
    std::vector<char> exact(source.begin(), source.end());
    exact.push_back('\0');
    double lexer = lexer_create_export(exact.data(), options);
    ASSERT_NE(lexer, 0.0);
    discard_stdout([&] {
        (void)lexer_report_errors_export(lexer);
        lexer_print_tokens_export(lexer);
    });
}

TEST_F(BadInput, SurvivesEveryByteAndOddShapes) {
    std::string every_byte;
    for (int byte = 1; byte < 256; byte += 1)
        every_byte += static_cast<char>(byte);
    const std::string sources[] = {
        "",
        "\"",
        "\"\n\n",
        "/",
        "//",
        "-",
        "1.",
        "1..",
        "..1.",
        "$",
        "\n\n\n$",
        "\r",
        every_byte,
        every_byte + every_byte,
        std::string(1000, '\n') + "$" + std::string(1000, '\n'),
    };
    const char* option_texts[] = {
        "{maximum_amount_of_errors_to_print: -1, error_context_amount: 3}",
        "{maximum_amount_of_errors_to_print: -1, error_context_amount: 9223372036854775807}",
        "{maximum_amount_of_errors_to_print: -1, error_context_amount: -9223372036854775808}",
    };
    for (const char* options : option_texts) {
        for (const std::string& source : sources) {
            SCOPED_TRACE(testing::Message() << options << " / " << source.size() << " bytes");
            lex_report_and_list(source, options);
        }
    }
}

TEST_F(BadInput, SurvivesHugeLinesAndNumbers) {
    const char* options = "{maximum_amount_of_errors_to_print: -1, error_context_amount: 2}";
    std::string long_line(10 * 1024 * 1024, 'a');
    long_line[long_line.size() / 2] = '$';
    lex_report_and_list(long_line, options);
    lex_report_and_list(std::string(100000, '7'), options);
    lex_report_and_list(std::string(50000, '7') + "." + std::string(50000, '7') + "." + "1", options);
    lex_report_and_list("\"" + std::string(1024 * 1024, 'x'), options);
}

TEST_F(BadInput, SurvivesRandomBytes) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> length(0, 400);
    for (int round = 0; round < 300; round += 1) {
        std::string source(static_cast<std::size_t>(length(random)), ' ');
        for (char& each : source)
            each = static_cast<char>(byte(random));
        lex_report_and_list(source, "{maximum_amount_of_errors_to_print: -1, error_context_amount: 1}");
    }
}

} // namespace
