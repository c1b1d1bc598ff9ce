/*
 * Captures what LogError writes to stderr and compares it with the expected text: a fixed prefix,
 * the message on one line and a single closing break, for short messages as for one too long to
 * print whole.
 */
#include "core/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogTest, ReportsAreOnePrefixedLine)
{
    const std::string longText(3000, 'x');
    struct Case
    {
        const char* what;
        std::string text;
        std::string expected;
    };
    // In the last case \r and \n each turn into a space, hence the two before "three".
    const Case cases[] = {
        {"plain", "Database/Engine.dx9.database: file not found",
         "voidrunners: Database/Engine.dx9.database: file not found\n"},
        {"a trailing line break is not doubled", "done\n", "voidrunners: done\n"},
        {"inner line breaks become spaces", "one\ntwo\r\nthree", "voidrunners: one two  three\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        LogError("%s", c.text.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.what;
    }

    testing::internal::CaptureStderr();
    LogError("%s", longText.c_str());
    const std::string cut = testing::internal::GetCapturedStderr();
    EXPECT_LT(cut.size(), 1100u);
    EXPECT_EQ(cut.rfind("voidrunners: xxx", 0), 0u);
    EXPECT_EQ(cut.find('\n'), cut.size() - 1) << "a cut report still ends its line, once";
}

} // namespace
