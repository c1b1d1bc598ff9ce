/*
 * Checks the text helpers of the core: hashing, bounded copying and formatting, case and number
 * conversion, the text form of entity ids, and the table of shared strings. Most tests are tables
 * of inputs with their exact results, edge cases included. The id tests go from id to text and
 * back again, while the string table test is one sequence in which each step depends on the
 * reference counts left by the one before.
 */
#include "core/EntityID.h"
#include "core/StringHash.h"
#include "core/StringTable.h"
#include "core/StringUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(StringHashTest, KnownValues)
{
    struct Case
    {
        const char* text;
        uint32_t hash;
    };
    // Each step shifts the hash up four bits and adds the byte: "ab" gives 0x61 * 16 + 0x62 =
    // 0x672. Bits that reach the top nibble are folded back lower down and cleared: the last step
    // of "abcdefgh" reaches 0x789ABAD8, then 0xD8 ^ 0x70 = 0xA8 gives 0x089ABAA8.
    const Case cases[] = {
        {"", 0x0u},
        {"a", 0x61u},
        {"ab", 0x672u},
        {"abcdefgh", 0x089ABAA8u},
        // Bytes above 0x7F count as negative.
        {"\xFF", 0x0FFFFF0Fu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringHash(c.text), c.hash) << '"' << c.text << '"';
}

TEST(StringHashTest, StaysBelowTheTopNibbleAndFoldsCaseOnlyWhenAsked)
{
    // The top nibble is first reached at the seventh letter, so 300 letters go through the folding
    // many times.
    const std::string longText(300, 'z');
    EXPECT_LT(StringHash(longText.c_str()), 0x10000000u);
    EXPECT_LT(StringHash("SceneManager.PreTickPhysics"), 0x10000000u);
    EXPECT_NE(StringHash("Enable"), StringHash("enable"));
    EXPECT_EQ(HashNameNoCase("Enable"), HashNameNoCase("eNABLE"));
    EXPECT_EQ(HashNameNoCase("enable"), StringHash("enable"));
    EXPECT_TRUE(StringEquals("abc", "abc"));
    EXPECT_FALSE(StringEquals("abc", "abcd"));
}

TEST(StringUtilTest, BoundedCopyAndFormat)
{
    char buffer[8];
    // Leaves no terminator in the buffer, so the empty string below can only come from the copy
    // writing one. The size counts the terminator: 1 leaves room for no text, 4 for three letters.
    std::memset(buffer, 'x', sizeof(buffer));
    StringCopy(buffer, "abcdef", 1);
    EXPECT_STREQ(buffer, "");
    StringCopy(buffer, "abcdef", 4);
    EXPECT_STREQ(buffer, "abc");

    std::memset(buffer, 'x', sizeof(buffer));
    // Text that does not fit is cut to seven characters plus the terminator and reported by a
    // negative result; text that fits returns its length.
    EXPECT_LT(FormatString(buffer, sizeof(buffer), "%s", "01234567890123456789"), 0);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(FormatString(buffer, sizeof(buffer), "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
    EXPECT_EQ(FormatString(buffer, 0, "%d", 42), 0);

    char16_t wide[4];
    WideStringCopy(wide, u"abcdef", 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
}

TEST(StringUtilTest, CaseAndReverse)
{
    // 0xE0 to 0xFF drop by 0x20 just as a-z do, so 0xFF becomes 0xDF.
    char text[] = "ab\xE0\xFFz!";
    StringToUpper(text);
    EXPECT_STREQ(text, "AB\xC0\xDFZ!");
    char16_t wide[] = {u'a', 224, 255, u'z', 0};
    WideStringToUpper(wide);
    EXPECT_EQ(std::u16string(wide), (std::u16string{u'A', 192, 223, u'Z'}));
    char word[] = "abcd";
    StringReverse(word);
    EXPECT_STREQ(word, "dcba");
}

TEST(StringUtilTest, IntToString)
{
    struct Case
    {
        int32_t value;
        int base;
        const char* text;
    };
    // Only base 10 shows a sign; the other bases print the 32 bits as unsigned, so -255 is
    // ffffff01 in base 16. Bases outside 2 to 36 give an empty text.
    const Case cases[] = {
        {-255, 10, "-255"},
        {-255, 16, "ffffff01"},
        {255, 16, "ff"},
        {0, 10, "0"},
        {0, 2, "0"},
        {5, 2, "101"},
        {35, 36, "z"},
        {INT32_MIN, 10, "-2147483648"},
        {-1, 2, "11111111111111111111111111111111"},
        {7, 1, ""},
        {7, 37, ""},
    };
    for (const Case& c : cases) {
        // The longest result is 32 binary digits and a terminator, 33 characters.
        char buffer[40];
        EXPECT_STREQ(IntToString(buffer, c.value, c.base), c.text) << c.value << " base " << c.base;
    }
}

TEST(StringUtilTest, ParseHex)
{
    struct Case
    {
        const char* text;
        int32_t value;
    };
    // A character that is no hex digit counts as a digit 0 and does not end the number: "1g" is 1
    // * 16 + 0 = 16. Eight digits fill all 32 bits, so the result can be negative.
    const Case cases[] = {{"ff", 255}, {"FF", 255}, {"0", 0},
                          {"", 0},     {"1g", 16},  {"deadbeef", static_cast<int32_t>(0xDEADBEEF)}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
}

TEST(EntityIDTest, TextFormsRoundTrip)
{
    struct Case
    {
        EntityID id;
        const char* text;
    };
    const Case cases[] = {
        {EntityID::Dynamic(7), "DynamicEntity 7"},
        {EntityID::Dynamic(0), "DynamicEntity 0"},
        {EntityID(0x0123ABCD, 0x4567EF01, 0x89AB2345, 0x0000CDEF), "0123abcd-4567-ef01-89ab-23450000cdef"},
        {EntityID(0, 0, 0, 0), "00000000-0000-0000-0000-000000000000"},
        {EntityID(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0), "ffffffff-ffff-ffff-ffff-ffff00000000"},
    };
    for (const Case& c : cases) {
        char text[EntityID::TextSize];
        c.id.GetString(text);
        EXPECT_STREQ(text, c.text);
        // Starts with other words than any id in the table, so a word the parser fails to set
        // shows up.
        EntityID parsed(1, 2, 3, 4);
        parsed.SetFromString(text);
        EXPECT_EQ(parsed, c.id) << c.text;
    }
}

TEST(EntityIDTest, ParsingUpperCaseDashesAndShortText)
{
    EntityID id;
    id.SetFromString("0123ABCD-4567-EF01-89AB-23450000CDEF");
    EXPECT_EQ(id, EntityID(0x0123ABCD, 0x4567EF01, 0x89AB2345, 0x0000CDEF));
    id.SetFromString("0123abcd4567ef0189ab23450000cdef");
    EXPECT_EQ(id, EntityID(0x0123ABCD, 0x4567EF01, 0x89AB2345, 0x0000CDEF));
    // A text that ends early stops there: the cut word keeps its digits, the rest are 0.
    id.SetFromString("0123abcd-45");
    // The id still held the full value of the parse before, so the zeros also show that old words
    // are overwritten.
    EXPECT_EQ(id, EntityID(0x0123ABCD, 0x45, 0, 0));
    id.SetFromString("DynamicEntity 42");
    EXPECT_TRUE(id.IsDynamic());
    // The number is read as decimal, unlike the hex words of the other form.
    EXPECT_EQ(id.m_words[0], 42u);
    EXPECT_NE(EntityID::Dynamic(1), EntityID::Dynamic(2));
    EXPECT_TRUE(EntityID().IsNull());
}

TEST(StringTableTest, InterningSharesOneEntryUntilTheLastRelease)
{
    StringTable table(64, -1);
    char text[] = "Enable";
    InternedString* first = table.Intern(text);
    // Changing the caller's buffer must not affect the entry, which needs its own copy of the
    // text.
    text[0] = 'X';
    InternedString* second = table.Intern("Enable");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->m_refCount, 2);
    EXPECT_STREQ(first->m_text, "Enable");
    EXPECT_NE(table.Intern("enable"), first);

    EXPECT_EQ(table.Release(first), 1);
    // The last release takes the entry out of the table, so first must not be used from here on.
    // Only "enable" remains, which makes the count 1.
    EXPECT_EQ(table.Release(first), 0);
    EXPECT_EQ(table.Release(nullptr), 0);
    EXPECT_EQ(table.GetCount(), 1);
    InternedString* third = table.Intern("Enable");
    EXPECT_EQ(third->m_refCount, 1);
    EXPECT_EQ(table.GetBucketCount(), 64);
}

} // namespace
