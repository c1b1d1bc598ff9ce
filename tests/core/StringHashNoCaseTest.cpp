#include "core/StringHashNoCase.h"

#include <gtest/gtest.h>

TEST(StringHashNoCaseTest, KnownValuesAndCaseFolding)
{
    EXPECT_EQ(StringHashNoCase("abc"), 0xCA6598D0u);
    EXPECT_EQ(StringHashNoCase("ABC"), 0xCA6598D0u);
    EXPECT_EQ(StringHashNoCase(""), 0u);
    EXPECT_EQ(StringHashNoCase("Models\\Ship_01"), StringHashNoCase("models\\SHIP_01"));
    EXPECT_NE(StringHashNoCase("ship1"), StringHashNoCase("ship2"));
    // Only A-Z fold; other bytes hash as they are.
    EXPECT_NE(StringHashNoCase("\xC4"), StringHashNoCase("\xE4"));
}

TEST(StringHashNoCaseTest, AddByteIsOneStepWithoutFolding)
{
    uint32_t hash = 0;
    for (char c : std::string("abc"))
        hash = StringHashAddByte(static_cast<uint8_t>(c), hash);
    EXPECT_EQ(hash, 0xCA6598D0u);
    EXPECT_NE(StringHashAddByte('A', 0), StringHashAddByte('a', 0));
    // An asset key folds the type index into the name hash.
    EXPECT_NE(StringHashAddByte(9, StringHashNoCase("ship")), StringHashAddByte(16, StringHashNoCase("ship")));
}
