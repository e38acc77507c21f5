/*
 * Checks that output_print and text_append_format write long texts whole, whatever their length.
 */
#include "main/output.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Output, TextsLongerThanTheFormattingBufferAreWrittenWhole) {
    // Lengths sit on both sides of 1024; the added "!" brings 1023 to exactly 1024.
    for (std::size_t length :
         {std::size_t{1023}, std::size_t{1024}, std::size_t{1025}, std::size_t{100000}}) {
        SCOPED_TRACE(length);
        std::string long_text(length, 'w');
        EXPECT_EQ(capture_stdout([&] { output_print("<%s|%d>", long_text.c_str(), 7); }),
                  "<" + long_text + "|7>");
        Text_Builder builder;
        text_append_format(builder, "%s%s", long_text.c_str(), "!");
        EXPECT_EQ(builder.text, long_text + "!");
    }
}

} // namespace
