/*
 * Checks the JSON5 reader from three sides: what it accepts and the values it builds, what it
 * refuses and with which error, and how a place in the text turns into a line and a column. Most
 * tests run tables of inputs through the fixture's parse, which hands json5_parse a private copy
 * of the text and the fixture's memory resource. Others sweep over byte values, nesting depths and
 * cut-off lengths, where a table would leave gaps. Results are read while the fixture lives, since
 * it owns both the memory and the copies.
 */
#include "main/json5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#if !defined(__wasi__)
#include <filesystem>
#endif
#include <fstream>
#include <iterator>
#include <limits>
#include <memory_resource>
#include <string>
#include <vector>

namespace {

// Each case parses a copy of exactly its own bytes and a NUL, so a read past the end is a sanitizer
// error rather than a lucky look at whatever follows.
struct Parse_Fixture : testing::Test {
    // A monotonic resource frees nothing until it is destroyed, so values from several parses in
    // one test stay usable side by side.
    std::pmr::monotonic_buffer_resource memory;
    // Growing the outer vector moves the inner ones without moving their bytes, so a pointer into
    // an earlier copy, such as error_at, stays valid after further parses.
    std::vector<std::vector<char>> texts;

    // The copy has one element more than the text. The vector starts out zeroed, so that last
    // element is the terminating NUL. A NUL inside the text would look like its end.
    Json5_Result parse(std::string_view text) {
        std::vector<char>& copy = texts.emplace_back(text.size() + 1);
        std::copy(text.begin(), text.end(), copy.begin());
        return json5_parse(copy.data(), memory);
    }
};

// Leaves 0x20 to 0x7E as they are and writes other bytes as hexadecimal, so the byte 0xE9 shows as
// \xE9 and a failure message stays readable for broken UTF-8 and control characters.
std::string printable(std::string_view bytes) {
    std::string shown;
    for (char byte : bytes) {
        // Where char is signed, 0xE9 would be -23 and would print with extra leading F digits;
        // going through unsigned char keeps it at two.
        auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7F) {
            shown.push_back(byte);
        } else {
            // An escape takes four characters and a NUL, so eight bytes are enough.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", value);
            shown += escape;
        }
    }
    return shown;
}

// The shared suite: every .json and .json5 file is valid JSON5, every .js and .txt file is not. (Not
// in the WebAssembly build, whose C++ library has no file system.)
#if !defined(__wasi__)
TEST_F(Parse_Fixture, SharedSuiteFilesAreAcceptedOrRejectedByExtension) {
    namespace fs = std::filesystem;
    const fs::path folder = VORLANE_SHARED_DATA "/json5-tests";
    std::error_code error;
    // With the error_code overload a missing folder gives false instead of throwing, and the test
    // is skipped rather than failed.
    if (!fs::is_directory(folder, error)) GTEST_SKIP() << "no suite at " << folder;

    std::vector<fs::path> files;
    // The error is tested before the iterator in the loop condition. A failed step ends the loop
    // early, and the assertion after it keeps a partial list from passing as a full run.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error)) files.push_back(it->path());
    }
    ASSERT_FALSE(error) << error.message();
    // Directory order is unspecified; sorting makes the runs, and the order of their failures,
    // repeatable.
    std::sort(files.begin(), files.end());

    int checked = 0;
    for (const fs::path& file : files) {
        const std::string extension = file.extension().string();
        const bool valid = extension == ".json" || extension == ".json5";
        // Files with other extensions, such as notes beside the suite, say nothing about validity
        // and are passed over.
        if (!valid && extension != ".js" && extension != ".txt") continue;
        SCOPED_TRACE(file.string());
        // Binary mode keeps carriage returns as they are on platforms that would translate line
        // ends, and the parser's handling of them is part of what is tested.
        std::ifstream stream(file, std::ios::binary);
        ASSERT_TRUE(stream) << "cannot open";
        // The extra parentheses around the first argument keep this from being read as a function
        // declaration.
        std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        Json5_Result result = parse(text);
        EXPECT_EQ(result.ok, valid) << "error " << json5_error_name(result.error);
        checked += 1;
    }
    // An empty folder, or one without a known extension, would otherwise pass without having
    // tested anything.
    EXPECT_GT(checked, 0);
}
#endif

// The expected text is a view because it may contain NUL bytes. The input is a plain C string, so
// a NUL has to be written there as an escape.
struct String_Case {
    const char* input;
    std::string_view decoded;
};

TEST_F(Parse_Fixture, StringsDecodeEveryEscape) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of texts with a NUL, which would otherwise end there. A
    // surrogate pair becomes one code point: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
    // 0x1F600, four bytes in UTF-8. A surrogate without its partner becomes U+FFFD, bytes EF BF
    // BD, and two in the wrong order become two of them. A literal is split before "A" because the
    // compiler would read that letter as part of the hex escape.
    const String_Case cases[] = {
        {R"("plain")", "plain"},
        {R"('single "inner"')", R"(single "inner")"},
        {R"("double 'inner'")", "double 'inner'"},
        {R"("\b\f\n\r\t\v")", "\b\f\n\r\t\v"},
        {R"("\0")", "\0"sv},
        {R"("\0a")", "\0a"sv},
        {R"('\'\"\\\/')", R"('"\/)"},
        {R"("\a\c\q\ ")", "acq "},
        {R"("\x41\x7a")", "Az"},
        {R"("\xE9")", "\xC3\xA9"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\u0000")", "\0"sv},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uD83D")", "\xEF\xBF\xBD"},
        {R"("\uDE00\uD83D")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\uD83Dx")", "\xEF\xBF\xBDx"},
        {R"("\uD83D\u0041")", "\xEF\xBF\xBD"
                              "A"},
        {"\"one \\\ntwo\"", "one two"},
        {"\"one \\\r\ntwo\"", "one two"},
        {"\"one \\\rtwo\"", "one two"},
        {"\"one \\\xE2\x80\xA8two\"", "one two"},
        {"\"one \\\xE2\x80\xA9two\"", "one two"},
        {"\"bare \xE2\x80\xA8 separator\"", "bare \xE2\x80\xA8 separator"},
        {"\"tab\there\"", "tab\there"},
        {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"\"\\\xC3\xA9\"", "\xC3\xA9"},
        {R"("")", ""},
    };
    for (const String_Case& row : cases) {
        SCOPED_TRACE(printable(row.input));
        Json5_Result result = parse(row.input);
        ASSERT_TRUE(result.ok) << json5_error_name(result.error);
        ASSERT_EQ(result.value.kind, Json5_Kind::String);
        // Both sides go through printable, so a mismatch shows its bytes instead of raw control
        // characters.
        EXPECT_EQ(printable(result.value.string), printable(row.decoded));
        // The token is the text as written, with quotes and escapes undecoded.
        EXPECT_EQ(result.value.token, row.input);
    }
}

// is_integer speaks of the notation, not the value: "5." and "1e3" are whole numbers but count as
// floats. When fits_int64 is false, integer is 0 and number alone carries the value.
struct Number_Case {
    const char* input;
    bool is_integer;
    bool fits_int64;
    std::int64_t integer;
    double number;
};

TEST_F(Parse_Fixture, NumbersKeepIntegersApartFromFloats) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // The rows stand on both sides of the 64-bit limits. 9223372036854775807 fits, while one more
    // is still an integer but leaves integer at 0; the negative side reaches one further, to
    // -9223372036854775808. In the two long rows neither exponent, -300 or 300, is out of range
    // alone: the position of the digits pushes the value down to 0 or up to infinity, so digits
    // and exponent have to be weighed together.
    const Number_Case cases[] = {
        {"0", true, true, 0, 0},
        {"42", true, true, 42, 42},
        {"+1", true, true, 1, 1},
        {"-17", true, true, -17, -17},
        {"9223372036854775807", true, true, INT64_MAX, 9223372036854775807.0},
        {"-9223372036854775808", true, true, INT64_MIN, -9223372036854775808.0},
        {"9223372036854775808", true, false, 0, 9223372036854775808.0},
        {"-9223372036854775809", true, false, 0, -9223372036854775809.0},
        {"123456789012345678901234567890", true, false, 0, 123456789012345678901234567890.0},
        {"0x1F", true, true, 31, 31},
        {"0XaB", true, true, 171, 171},
        {"0xc8e4", true, true, 0xC8E4, 0xC8E4},
        {"-0x10", true, true, -16, -16},
        {"+0x10", true, true, 16, 16},
        {"0x7FFFFFFFFFFFFFFF", true, true, INT64_MAX, 9223372036854775807.0},
        {"-0x8000000000000000", true, true, INT64_MIN, -9223372036854775808.0},
        {"0xFFFFFFFFFFFFFFFF", true, false, 0, 18446744073709551615.0},
        {"0x10000000000000000", true, false, 0, 18446744073709551616.0},
        {"1.5", false, false, 0, 1.5},
        {"-0.25", false, false, 0, -0.25},
        {".5", false, false, 0, 0.5},
        {"-.5", false, false, 0, -0.5},
        {"5.", false, false, 0, 5},
        {"1e3", false, false, 0, 1000},
        {"1E+2", false, false, 0, 100},
        {"25e-2", false, false, 0, 0.25},
        {"5.e1", false, false, 0, 50},
        {".5e1", false, false, 0, 5},
        {"0e0", false, false, 0, 0},
        {"1e400", false, false, 0, infinity},
        {"-1e400", false, false, 0, -infinity},
        {"1e-400", false, false, 0, 0},
        {"0.0000000000000000000000000000000000001e-300", false, false, 0, 0},
        {"100000000000000000000000000000000000000000e300", false, false, 0, infinity},
        {"1e99999999999999999999999", false, false, 0, infinity},
        {"Infinity", false, false, 0, infinity},
        {"+Infinity", false, false, 0, infinity},
        {"-Infinity", false, false, 0, -infinity},
    };
    for (const Number_Case& row : cases) {
        SCOPED_TRACE(row.input);
        Json5_Result result = parse(row.input);
        ASSERT_TRUE(result.ok) << json5_error_name(result.error);
        const Json5_Value& value = result.value;
        ASSERT_EQ(value.kind, Json5_Kind::Number);
        EXPECT_EQ(value.is_integer, row.is_integer);
        EXPECT_EQ(value.fits_int64, row.fits_int64);
        EXPECT_EQ(value.integer, row.integer);
        // Exact comparison is meant: the nearest double is expected, and an infinity equals
        // itself. Negative zero and NaN cannot be checked this way and follow below.
        EXPECT_EQ(value.number, row.number);
        EXPECT_EQ(value.token, row.input);
    }

    Json5_Result negative_zero = parse("-0");
    ASSERT_TRUE(negative_zero.ok);
    EXPECT_TRUE(negative_zero.value.fits_int64);
    // -0.0 == 0.0 is true, so only the sign bit tells them apart. The integer has no negative
    // zero, which leaves number to keep the sign.
    EXPECT_TRUE(std::signbit(negative_zero.value.number));
    for (const char* nan : {"NaN", "-NaN", "+NaN"}) {
        Json5_Result result = parse(nan);
        ASSERT_TRUE(result.ok) << nan;
        // NaN is unequal to itself, so a row in the table above could never pass.
        EXPECT_TRUE(std::isnan(result.value.number)) << nan;
        EXPECT_FALSE(result.value.is_integer) << nan;
    }
}

// Members are a sequence, not a map: b stands at 0 and again at 2 with both values kept, and a
// caller that wants one of them has to choose. The keys cover quoted, reserved, escaped and
// non-ASCII names, and the object ends with a permitted trailing comma.
TEST_F(Parse_Fixture, ObjectsKeepKeyOrderDuplicatesAndDecodedKeys) {
    Json5_Result result = parse("{b: 1, a: [true, false, null], b: 'x', 'q k': {}, \"w\": [], while: 2,"
                                " $_a1: 3, sig\\u03A3ma: 4, \xC3\xBCml\xC3\xA5\xC3\xBBt: 5, a\xE2\x80\x8C"
                                "b: 6,"
                                " \\u0061\\u0062: 7, x\xCC\x81: 8, a\xD9\xA3: 9,}");
    ASSERT_TRUE(result.ok) << json5_error_name(result.error);
    ASSERT_EQ(result.value.kind, Json5_Kind::Object);
    const std::vector<std::string_view> keys = {"b",
                                                "a",
                                                "b",
                                                "q k",
                                                "w",
                                                "while",
                                                "$_a1",
                                                "sig\xCE\xA3ma",
                                                "\xC3\xBCml\xC3\xA5\xC3\xBBt",
                                                "a\xE2\x80\x8C"
                                                "b",
                                                "ab",
                                                "x\xCC\x81",
                                                "a\xD9\xA3"};
    // Has to stop the test on a mismatch, because the loop and the checks below index by position.
    ASSERT_EQ(result.value.members.size(), keys.size());
    for (std::size_t index = 0; index < keys.size(); index += 1) {
        EXPECT_EQ(result.value.members[index].key, keys[index]) << index;
    }
    const auto& members = result.value.members;
    EXPECT_EQ(members[0].value.integer, 1);
    EXPECT_EQ(members[2].value.string, "x");
    // key_token keeps the key as written, while key holds the decoded form checked in the loop.
    EXPECT_EQ(members[7].key_token, "sig\\u03A3ma");
    ASSERT_EQ(members[1].value.elements.size(), 3u);
    EXPECT_TRUE(members[1].value.elements[0].boolean);
    EXPECT_EQ(members[1].value.elements[1].kind, Json5_Kind::Boolean);
    EXPECT_FALSE(members[1].value.elements[1].boolean);
    EXPECT_EQ(members[1].value.elements[2].kind, Json5_Kind::Null);
    // The token of a container is its opening bracket alone, not the whole text up to the closing
    // one.
    EXPECT_EQ(members[1].value.token, "[");
    EXPECT_TRUE(members[3].value.members.empty());
    EXPECT_EQ(members[3].value.kind, Json5_Kind::Object);
    EXPECT_EQ(members[4].value.kind, Json5_Kind::Array);
}

// Each number is looked up by its full path, so an element closed into the wrong parent would be
// noticed. The 3, for instance, is element 1 of the array that is itself element 1 of the first
// element.
TEST_F(Parse_Fixture, NestedContainersHoldTheirOwnElements) {
    Json5_Result result = parse("[[1, [2, 3]], {a: [4], b: {c: 5}}, 6]");
    ASSERT_TRUE(result.ok);
    const auto& outer = result.value.elements;
    ASSERT_EQ(outer.size(), 3u);
    ASSERT_EQ(outer[0].elements.size(), 2u);
    EXPECT_EQ(outer[0].elements[0].integer, 1);
    ASSERT_EQ(outer[0].elements[1].elements.size(), 2u);
    EXPECT_EQ(outer[0].elements[1].elements[1].integer, 3);
    ASSERT_EQ(outer[1].members.size(), 2u);
    EXPECT_EQ(outer[1].members[0].value.elements[0].integer, 4);
    EXPECT_EQ(outer[1].members[1].value.members[0].key, "c");
    EXPECT_EQ(outer[1].members[1].value.members[0].value.integer, 5);
    EXPECT_EQ(outer[2].integer, 6);
}

TEST_F(Parse_Fixture, BlanksCommentsAndByteOrderMark) {
    const char* accepted[] = {
        "\xEF\xBB\xBF{}",
        "\xEF\xBB\xBF 1",
        "[1,\xEF\xBB\xBF 2]",
        "\t\n\v\f\r 1 "
        "\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F"
        "\xE3\x80\x80",
        "/**/1/**/",
        "/* a * b ** / */ 1 // trailing",
        "// first\n1",
        "// first\r1",
        "// first\xE2\x80\xA8"
        "1",
        "[1 /* between */, // line\n 2]",
        "{/*k*/a/*c*/:/*v*/1/*,*/,/*e*/}",
        "'a /* not a comment */ // nor this'",
    };
    for (const char* text : accepted) {
        SCOPED_TRACE(printable(text));
        Json5_Result result = parse(text);
        EXPECT_TRUE(result.ok) << json5_error_name(result.error);
    }
    // Two of the mark's three bytes are no blank but a broken character.
    EXPECT_FALSE(parse("\xEF\xBB").ok);
    EXPECT_FALSE(parse("1 \xE2\x80\x8B").ok) << "a zero-width space is no blank";
    // A mark with nothing after it is a document without a value.
    EXPECT_FALSE(parse("\xEF\xBB\xBF").ok);
}

struct Reject_Case {
    const char* input;
    Json5_Error error;
};

// The kind of error is checked as well as the refusal, since inputs that look alike fail for
// different reasons depending on where reading stops.
TEST_F(Parse_Fixture, MalformedTextsFailWithTheirError) {
    using enum Json5_Error;
    const Reject_Case cases[] = {
        {"", End_Of_File},
        {" \n\t", End_Of_File},
        {"// only a comment", End_Of_File},
        {"/* only a comment */", End_Of_File},
        {"/* unterminated", End_Of_File},
        {"1 /* unterminated *", End_Of_File},
        {"[", End_Of_File},
        {"[1,", End_Of_File},
        {"{a:", End_Of_File},
        {"{a", End_Of_File},
        {"{\"a\" 1}", Expected_Colon_After_Key},
        {"{a 1}", Expected_Colon_After_Key},
        {"{multi-word: 1}", Expected_Colon_After_Key},
        {"{1: 2}", Expected_String_For_Object_Key},
        {"{10twenty: 2}", Expected_String_For_Object_Key},
        {"{,}", Expected_String_For_Object_Key},
        {"{,a: 1}", Expected_String_For_Object_Key},
        {"{a: 1,,}", Expected_String_For_Object_Key},
        {"{\\u0020a: 1}", Illegal_Character},
        {"{a\\u002Db: 1}", Illegal_Character},
        {"{a\\x41: 1}", Invalid_String},
        {"{\\u00G1: 1}", Invalid_String},
        {"[,]", Unexpected_Token},
        {"[,1]", Unexpected_Token},
        {"[1,,2]", Unexpected_Token},
        {"[1 2]", Unexpected_Token},
        {"{a: 1 b: 2}", Unexpected_Token},
        {"[}", Unexpected_Token},
        {"1 2", Unexpected_Token},
        {"{} x", Unexpected_Token},
        {"undefined", Unexpected_Token},
        {"True", Unexpected_Token},
        {"nul", Unexpected_Token},
        {"\\u0074rue", Unexpected_Token},
        {"infinity", Unexpected_Token},
        {"010", Invalid_Number},
        {"-010", Invalid_Number},
        {"+010", Invalid_Number},
        {"0010", Invalid_Number},
        {"00", Invalid_Number},
        {"08", Invalid_Number},
        {"-08.5", Invalid_Number},
        {".", Invalid_Number},
        {"-.", Invalid_Number},
        {"+", Invalid_Number},
        {"-", Invalid_Number},
        {"- 1", Invalid_Number},
        {".e1", Invalid_Number},
        {"1e", Invalid_Number},
        {"1e+", Invalid_Number},
        {"1e1.5", Invalid_Number},
        {"1.2.3", Invalid_Number},
        {"1a", Invalid_Number},
        {"1_000", Invalid_Number},
        {"0x", Invalid_Number},
        {"-0x", Invalid_Number},
        {"0xg", Invalid_Number},
        {"0x1p3", Invalid_Number},
        {"0x1.8", Invalid_Number},
        {"0o17", Invalid_Number},
        {"0b101", Invalid_Number},
        {"Infinityx", Unexpected_Token},
        {"-Infinityx", Invalid_Number},
        {"-Inf", Invalid_Number},
        {"-null", Invalid_Number},
        {"\"abc", String_Not_Terminated},
        {"'abc\"", String_Not_Terminated},
        {"\"a\nb\"", String_Not_Terminated},
        {"\"a\rb\"", String_Not_Terminated},
        {"\"a\\", String_Not_Terminated},
        {"\"\\1\"", Invalid_String},
        {"\"\\01\"", Invalid_String},
        {"\"\\x4\"", Invalid_String},
        {"\"\\x\"", Invalid_String},
        {"\"\\u12G4\"", Invalid_String},
        {"\"\\u{41}\"", Invalid_String},
        {"\"\\uD83D\\uZZZZ\"", Invalid_String},
        {"\xFF", Invalid_Rune},
        {"\"\xC3\"", Invalid_Rune},
        {"\"\xC0\xAF\"", Invalid_Rune},
        {"\"\xE0\x80\xAF\"", Invalid_Rune},
        {"\"\xED\xA0\x80\"", Invalid_Rune},
        {"\"\xF4\x90\x80\x80\"", Invalid_Rune},
        {"\"\x80\"", Invalid_Rune},
        {"// \xFE\n1", Invalid_Rune},
        {"{\xC3: 1}", Invalid_Rune},
        {"#", Illegal_Character},
        {"/x", Illegal_Character},
        {"`a`", Illegal_Character},
        {"\xE2\x82\xAC", Illegal_Character},
    };
    for (const Reject_Case& row : cases) {
        SCOPED_TRACE(printable(row.input));
        Json5_Result result = parse(row.input);
        EXPECT_FALSE(result.ok);
        // Comparing names rather than enum values makes a failure say which error was given.
        EXPECT_EQ(json5_error_name(result.error), json5_error_name(row.error));
    }
    // Calls json5_parse directly, because the fixture's parse would turn any text into a buffer
    // that is not null.
    Json5_Result null_text = json5_parse(nullptr, memory);
    EXPECT_FALSE(null_text.ok);
    EXPECT_EQ(null_text.error, Json5_Error::Invalid_Parameter);
}

// The limit itself is still allowed and one level more is not. Arrays and objects are checked
// separately, so both have to count their depth.
TEST_F(Parse_Fixture, NestingStopsAtTheLimit) {
    const auto limit = static_cast<std::size_t>(json5_nesting_limit);
    EXPECT_TRUE(parse(std::string(limit, '[') + std::string(limit, ']')).ok);
    std::string objects;
    for (std::size_t depth = 0; depth < limit; depth += 1)
        objects += "{a:";
    objects += "1" + std::string(limit, '}');
    EXPECT_TRUE(parse(objects).ok);

    Json5_Result too_deep = parse(std::string(limit + 1, '[') + std::string(limit + 1, ']'));
    EXPECT_FALSE(too_deep.ok);
    // Too much nesting has no error of its own; it is reported as Out_Of_Memory.
    EXPECT_EQ(too_deep.error, Json5_Error::Out_Of_Memory);
    // Here objects already holds the permitted number of levels, so one more around it goes over.
    EXPECT_FALSE(parse("{a:" + objects + "}").ok);
    // The brackets are never closed, yet the error is not End_Of_File: reading stops at the limit
    // and does not go a million levels deep first.
    EXPECT_EQ(parse(std::string(1'000'000, '[')).error, Json5_Error::Out_Of_Memory);
}

TEST_F(Parse_Fixture, EveryByteIsHandledAloneAndInsideAString) {
    // Starts at 1 because a NUL would end the text.
    for (int byte = 1; byte <= 0xFF; byte += 1) {
        const char character = static_cast<char>(byte);
        SCOPED_TRACE(byte);
        // A digit is the one byte that makes a whole document by itself.
        const bool digit = byte >= '0' && byte <= '9';
        EXPECT_EQ(parse(std::string(1, character)).ok, digit);

        // Bytes from 0x80 up are incomplete UTF-8 when alone. A quote closes the string early and
        // leaves another one open, a backslash escapes the closing quote, and a raw line end is
        // not allowed in a string.
        const bool plain = byte < 0x80 && byte != '"' && byte != '\\' && byte != '\n' && byte != '\r';
        Json5_Result quoted = parse(std::string("\"") + character + "\"");
        EXPECT_EQ(quoted.ok, plain);
        if (plain) {
            EXPECT_EQ(quoted.value.string, std::string(1, character));
        }

        // The digits 1 to 9 are refused after a backslash, and x and u need hex digits that are
        // not there. \0 is allowed, and so is a line end, which continues the string on the next
        // line.
        const bool escapable = byte < 0x80 && !(byte >= '1' && byte <= '9') && byte != 'x' && byte != 'u';
        EXPECT_EQ(parse(std::string("\"\\") + character + "\"").ok, escapable);
        // A further digit or a blank would be fine in itself but leaves the array open, so "]"
        // alone completes it.
        EXPECT_EQ(parse(std::string("[1") + character).ok, character == ']');
        EXPECT_FALSE(parse(std::string("{a") + character).ok);
        EXPECT_FALSE(parse(std::string("\"\\u00") + character).ok);
    }
}

TEST_F(Parse_Fixture, EveryTruncationOfADocumentFails) {
    // The closing brace is the last byte, so any shorter piece is incomplete. The cuts also fall
    // inside the byte order mark, an escape, a line continuation, a surrogate pair, a number and
    // both kinds of comment.
    const std::string document = "\xEF\xBB\xBF{a: [1, -2.5e3, 0x1F, 'x\\u0041\\\n', {b: null, \"c\": true}],"
                                 " /* note */ d: \"\\uD83D\\uDE00\", e: Infinity, // end\n f: NaN,}";
    // Without this check a mistake in the document would make the failures below prove nothing.
    ASSERT_TRUE(parse(document).ok);
    for (std::size_t length = 0; length < document.size(); length += 1) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(parse(document.substr(0, length)).ok);
    }
}

// Offsets are in bytes, while lines and columns start at 1 and columns count code points.
TEST(Json5_Position, CountsLinesAndCodePoints) {
    struct Case {
        const char* text;
        std::size_t offset;
        std::int64_t line;
        std::int64_t column;
    };
    const Case cases[] = {
        {"abc", 0, 1, 1},
        {"abc", 2, 1, 3},
        {"a\nbc", 3, 2, 2},
        {"a\r\nbc", 4, 2, 2},
        {"a\rbc", 3, 2, 2},
        {"a\n\nb", 3, 3, 1},
        {"a\xE2\x80\xA8"
         "b",
         4, 2, 1},
        {"\xC3\xA9\xE2\x82\xAC"
         "x",
         5, 1, 3},
        {"\xEF\xBB\xBFx", 3, 1, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(printable(row.text));
        Json5_Position position = json5_position(row.text, row.text + row.offset);
        EXPECT_EQ(position.line, row.line);
        EXPECT_EQ(position.column, row.column);
    }
}

TEST_F(Parse_Fixture, ErrorPointsWhereReadingStopped) {
    const char* text = "{\n  a: 1,\n  b: 012\n}";
    // Parses text itself and not a copy, because error_at points into the buffer that was parsed
    // and json5_position needs both pointers in the same one.
    Json5_Result result = json5_parse(text, memory);
    ASSERT_FALSE(result.ok);
    Json5_Position position = json5_position(text, result.error_at);
    EXPECT_EQ(position.line, 3);
    // Column 6 is the 0 of 012, after two blanks, the b, the colon and a blank: the error points
    // to the start of the number, not to the digit that makes it invalid.
    EXPECT_EQ(position.column, 6);
}

} // namespace
