/*
 * Checks that vorlane_initialize_export points two globals, the keyword and builtin tables, at
 * filled tables, and that calling it again installs new ones while pointers to the first stay
 * readable.
 */
#include "interpreter/builtins.h"
#include "lexer/lexer.h"
#include "vorlane.h"

#include <gtest/gtest.h>

namespace {

TEST(Tables, InitialisingFillsBothTablesAndASecondTimeReplacesThem) {
    vorlane_initialize_export();
    const Keyword_Table* first_keywords = keyword_table;
    const Builtin_Function_Table* first_builtins = builtin_function_table;
    ASSERT_NE(first_keywords, nullptr);
    ASSERT_NE(first_builtins, nullptr);
    EXPECT_EQ(first_keywords->size(), 14u);
    ASSERT_EQ(first_builtins->size(), 4u);
    EXPECT_EQ(first_builtins->at("print"), Builtin_Function::Print);
    EXPECT_EQ(first_builtins->at("seconds"), Builtin_Function::Seconds);
    EXPECT_EQ(first_builtins->at("minutes"), Builtin_Function::Minutes);
    EXPECT_EQ(first_builtins->at("hours"), Builtin_Function::Hours);

    // The first tables still occupy their addresses, so new ones cannot land there and unequal
    // pointers do show a replacement.
    vorlane_initialize_export();
    EXPECT_NE(keyword_table, first_keywords);
    EXPECT_NE(builtin_function_table, first_builtins);
    // The earlier tables are not released.
    EXPECT_EQ(first_keywords->size(), 14u);
    EXPECT_EQ(first_builtins->size(), 4u);
}

} // namespace
