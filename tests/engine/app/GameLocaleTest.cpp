/*
 * Checks how a user's language id becomes number, date and time conventions, and how the format
 * functions write with them. A fake locale source supplies the id and the Windows settings;
 * DetermineUserLocale turns them into static conventions, which the format functions then read.
 * DetermineUserLocale therefore has to run before a format call whose text depends on the
 * language. The last two tests leave the fake out and check the platform layer, which derives ids
 * and settings from locale names and environment variables.
 */
#include "engine/app/GameLocale.h"
#include "platform/os/Locale.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>

namespace {

// A user whose language id and Windows settings the test sets; an item left out fails.
class FakeLocale : public platform::LocaleSource {
public:
    platform::LANGID GetLanguageId() const override { return m_id; }
    // Fails both for an item left out and for a buffer without room for the terminator: "1" needs
    // a size of 2. On failure the buffer is left untouched.
    bool GetInfo(platform::LCTYPE type, char* data, int size) const override
    {
        auto it = m_items.find(type);
        if (it == m_items.end() || static_cast<int>(it->second.size()) + 1 > size)
            return false;
        std::memcpy(data, it->second.c_str(), it->second.size() + 1);
        return true;
    }
    // Primary language 9 with sublanguage 1: 1 << 10 is 0x0400, plus 0x09.
    platform::LANGID m_id = 0x0409;
    std::map<platform::LCTYPE, std::string> m_items;
};

class GameLocaleTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetLocaleSource(&m_user); }
    void TearDown() override
    {
        // The platform layer holds a pointer to m_user, so it is withdrawn before the fixture is
        // destroyed.
        platform::SetLocaleSource(nullptr);
        m_user.m_id = 0x0409;
        int32_t language = 0;
        int32_t locale = 0;
        // The conventions are static and outlive the test, so they are determined once more with
        // the fake gone.
        GameLocale::DetermineUserLocale(language, locale);
    }

    // The conventions as "thousands decimal date time order clock", e.g. ", . / : 0 12".
    std::string Determine(uint16_t primary, uint16_t sublanguage, int32_t* language = nullptr)
    {
        // The sublanguage sits above the ten bits of the primary language, and the shift binds
        // tighter than the or: 0x0C with sublanguage 3 gives 0x0C0C.
        m_user.m_id = static_cast<platform::LANGID>(primary | sublanguage << 10);
        int32_t lang = 0;
        int32_t locale = 0;
        GameLocale::DetermineUserLocale(lang, locale);
        if (language != nullptr)
            *language = lang;
        const LocaleConventions& c = GameLocale::Current();
        char text[32];
        std::snprintf(text, sizeof(text), "%c %c %c %c %d %s", c.m_thousands, c.m_decimal, c.m_date, c.m_time,
                      c.m_dateOrder, c.m_clock24 ? "24" : "12");
        return text;
    }

    FakeLocale m_user;
};

TEST_F(GameLocaleTest, EveryWindowsLanguageGetsItsConventions)
{
    // Settings that must not matter unless the language's list lacks the sublanguage.
    m_user.m_items = {{platform::LOCALE_ITIME, "1"},     {platform::LOCALE_IDATE, "2"},
                      {platform::LOCALE_SDATE, "#"},     {platform::LOCALE_SDECIMAL, "~"},
                      {platform::LOCALE_STHOUSAND, "_"}, {platform::LOCALE_STIME, "h"}};
    const struct
    {
        uint16_t primary;
        // Unused places are zero and skipped by the loop, except in the 0x0A row, where
        // sublanguage 0 is a case of its own.
        uint16_t sublanguages[20];
        const char* conventions;
    } rows[] = {
        {0x09, {1, 9, 12, 13}, ", . / : 0 12"},
        {0x09, {3, 4, 5, 8, 10, 11}, ", . / : 1 12"},
        {0x09, {2, 6}, ", . / : 1 24"},
        {0x09, {7}, ", . / : 2 12"},
        {0x0C, {1, 2, 5, 6}, ". , / : 1 24"},
        {0x0C, {3}, ". , - : 1 24"},
        {0x0C, {4}, "' . . : 1 24"},
        {0x07, {1, 3, 4}, ". , . : 1 24"},
        {0x07, {2, 5}, "' . . : 1 24"},
        {0x0A, {1, 2, 3, 11, 20, 21, 0}, ", . / : 0 12"},
        {0x10, {1, 2}, ", . / : 0 12"},
        {0x19, {1}, ", . / : 0 12"},
        {0x11, {1}, ", . / : 0 12"},
        {0x04, {1, 2, 5}, ", . / : 0 12"},
        {0x12, {1}, ", . / : 0 12"},
        {0x16, {1, 2}, ", . / : 0 12"},
        {0x15, {1}, ", . / : 0 12"},
    };
    for (const auto& row : rows) {
        for (uint16_t sub : row.sublanguages) {
            if (sub != 0 || row.primary == 0x0A) {
                // For example 0x0C with sublanguage 4 becomes id 0x100C and must give an
                // apostrophe for thousands and points for decimals and dates. None of the user's
                // odd settings, such as "#" or "~", may show up.
                EXPECT_EQ(Determine(row.primary, sub), row.conventions) << row.primary << " " << sub;
            }
        }
    }
}

TEST_F(GameLocaleTest, UnlistedSublanguagesAndUnknownLanguagesTakeTheUsersSettings)
{
    m_user.m_items = {{platform::LOCALE_ITIME, "1"},
                      {platform::LOCALE_IDATE, "2"},
                      {platform::LOCALE_SDATE, "-"},
                      {platform::LOCALE_SDECIMAL, ","},
                      {platform::LOCALE_STHOUSAND, " "}};
    // The time separator query fails: that value stays the row's.
    EXPECT_EQ(Determine(0x09, 14), "  , - : 2 24");
    // Of the two leading spaces, the first is the thousands separator itself and the second
    // belongs to the format of the text.
    EXPECT_EQ(Determine(0x0C, 7), "  , - : 2 24");
    // The assignment replaces the whole map, so the other queries now fail and those values stay
    // the German row's.
    m_user.m_items = {{platform::LOCALE_IDATE, "7"}};
    EXPECT_EQ(Determine(0x07, 9), ". , . : 1 24") << "an unknown date order is left alone";
    int32_t language = -1;
    // Only the thousands separator can be read, so it alone replaces the English comma: ", . /"
    // becomes ". . /".
    m_user.m_items = {{platform::LOCALE_STHOUSAND, "."}};
    EXPECT_EQ(Determine(0x13, 1, &language), ". . / : 0 12") << "Dutch: over the first English row";
    EXPECT_EQ(language, 0);
    Determine(0x0A, 3, &language);
    EXPECT_EQ(language, 0) << "Spanish is not supported";
    // The language index is 0 for English, 1 for French and 2 for German; Dutch and Spanish fall
    // back to 0.
    Determine(0x0C, 3, &language);
    EXPECT_EQ(language, 1);
    Determine(0x07, 1, &language);
    EXPECT_EQ(language, 2);
}

TEST_F(GameLocaleTest, TheFormatFunctionsFollowTheConventions)
{
    Determine(0x09, 1);
    // With decimals a number always gets two places, so 1234.5 ends in ".50".
    EXPECT_STREQ(GameLocale::FormatNumber(1234.5f, true), "1,234.50");
    EXPECT_STREQ(GameLocale::FormatNumber(0.5f, true), "0.50");
    EXPECT_STREQ(GameLocale::FormatNumber(1000.0f, false), "1,000");
    EXPECT_STREQ(GameLocale::FormatNumber(0.0f, false), "0");
    EXPECT_STREQ(GameLocale::FormatNumber(1234567.0f, false), "1,234,567");
    // The sign stands outside the grouping and does not count as a digit.
    EXPECT_STREQ(GameLocale::FormatNumber(-1234.5f, true), "-1,234.50");
    // 3725.5 s is 1 hour (3600), 2 minutes (120) and 5.5 seconds.
    EXPECT_STREQ(GameLocale::FormatTime2(3725.5f, GameLocale::TimeFormat_SSMs), "01:02:05.50");

    char text[32];
    // Format 3 leaves out leading fields that are zero: "09", then "01:09". Format 0 follows the
    // clock convention, where hours 0 and 12 are both written as 12, with am and pm. The fraction
    // has two digits: 456 gives 45, and 7 gives 07.
    const struct
    {
        int32_t h, m, s, ms, format;
        const char* expected;
    } times[] = {
        {0, 0, 9, 0, 3, "09"},
        {0, 1, 9, 0, 3, "01:09"},
        {2, 1, 9, 0, 3, "02:01:09"},
        {0, 0, 0, 0, 0, "12:00:00am"},
        {12, 0, 0, 0, 0, "12:00:00pm"},
        {13, 5, 0, 0, 0, "01:05:00pm"},
        {1, 2, 3, 456, 5, "01:02:03.45"},
        {0, 2, 3, 45, 6, "02:03.45"},
        {0, 0, 3, 7, 6, "03.07"},
    };
    for (const auto& t : times) {
        GameLocale::FormatTime(t.h, t.m, t.s, t.ms, t.format, text, sizeof(text));
        EXPECT_STREQ(text, t.expected) << t.format;
    }
    // An unknown format writes nothing, so the old content of the buffer survives.
    std::strcpy(text, "kept");
    GameLocale::FormatTime(1, 1, 1, 1, 7, text, sizeof(text));
    EXPECT_STREQ(text, "kept");
    // The arguments come as year, month, day whatever the order on output: order 0 puts the month
    // first, 1 the day and 2 the year.
    GameLocale::FormatDate(2026, 12, 3, text, sizeof(text));
    EXPECT_STREQ(text, "12/03/2026");

    Determine(0x07, 1);
    EXPECT_STREQ(GameLocale::FormatNumber(1234.5f, true), "1.234,50");
    // The same arguments gave "01:05:00pm" under the English convention; on a 24 hour clock the
    // suffix disappears.
    GameLocale::FormatTime(13, 5, 0, 0, 0, text, sizeof(text));
    EXPECT_STREQ(text, "13:05:00");
    GameLocale::FormatDate(2026, 12, 3, text, sizeof(text));
    EXPECT_STREQ(text, "03.12.2026");
    Determine(0x09, 7);
    GameLocale::FormatDate(2026, 12, 3, text, sizeof(text));
    EXPECT_STREQ(text, "2026/12/03");
}

TEST_F(GameLocaleTest, TimesAndDatesOutOfRangeGiveEmptyOrClampedTexts)
{
    Determine(0x09, 1);
    const struct
    {
        float seconds;
        int32_t format;
        const char* expected;
    } times[] = {
        {std::numeric_limits<float>::quiet_NaN(), 1, ""},
        {std::numeric_limits<float>::infinity(), 1, ""},
        {-std::numeric_limits<float>::infinity(), 4, ""},
        {1e38f, 1, "2147483647:59:59"},
        {3e13f, 4, "2147483647:59:59.99"},
        {-5.0f, 3, "00"},
        {-1e38f, 1, "00:00:00"},
    };
    // Values that are not finite give an empty text and negative ones count as zero. Too many
    // hours stop at the largest int: 3e13 s is about 8.3e9 hours, so the text shows 2147483647
    // with its other fields at their highest.
    for (const auto& t : times)
        EXPECT_STREQ(GameLocale::FormatTime2(t.seconds, t.format), t.expected) << t.seconds;

    // What the script layer makes of a NaN or a huge number: 0 or an end of int.
    const struct
    {
        // Accepted are years 0 to 9999, months 1 to 12 and days 1 to 31. Each row breaks at least
        // one of these; the first has a valid year but month and day 0.
        int32_t year, month, day;
    } dates[] = {{0, 0, 0},    {2010, 0, 31}, {2010, 13, 1},     {2010, 12, 0},       {2010, 12, 32},
                 {-1, 12, 31}, {10000, 1, 1}, {INT32_MIN, 1, 1}, {2010, INT32_MAX, 1}};
    char text[16];
    for (const auto& d : dates) {
        // A refused date clears the buffer, unlike an unknown time format, which keeps it. The
        // prefilled text makes the difference visible.
        std::strcpy(text, "kept");
        GameLocale::FormatDate(d.year, d.month, d.day, text, sizeof(text));
        EXPECT_STREQ(text, "") << d.year << " " << d.month << " " << d.day;
    }
    // Both ends of the year range are accepted, and the year is padded to four digits.
    GameLocale::FormatDate(0, 1, 1, text, sizeof(text));
    EXPECT_STREQ(text, "01/01/0000");
    GameLocale::FormatDate(9999, 12, 31, text, sizeof(text));
    EXPECT_STREQ(text, "12/31/9999");
}

TEST_F(GameLocaleTest, NumbersThatAreNotFiniteGiveAnEmptyTextAndEveryFiniteOneIsWrittenInFull)
{
    Determine(0x09, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The largest float has 39 digits before the point, and 12 separators join them. Going through
    // an integer type would not hold it, nor 2147483648, one past the largest int32_t.
    const float top = std::numeric_limits<float>::max();
    const struct
    {
        float value;
        bool withDecimals;
        const char* expected;
    } numbers[] = {
        {nan, true, ""},
        {nan, false, ""},
        {-nan, true, ""},
        {inf, true, ""},
        {-inf, false, ""},
        {top, false, "340,282,346,638,528,859,811,704,183,484,516,925,440"},
        {-top, true, "-340,282,346,638,528,859,811,704,183,484,516,925,440.00"},
        {2147483648.0f, true, "2,147,483,648.00"},
        {0.999f, true, "0.99"},
        {1e-30f, true, "0.00"},
    };
    // Decimals are cut, not rounded: 0.999 gives "0.99" and 1e-30 gives "0.00".
    for (const auto& n : numbers)
        EXPECT_STREQ(GameLocale::FormatNumber(n.value, n.withDecimals), n.expected) << n.value;
}

TEST(LocaleNameTest, LanguageIdsComeFromTheLocaleName)
{
    // The part after "." or "@" does not matter. An unknown country leaves the sublanguage at 0,
    // as in en_XX with 0x0009, while an unknown language makes the whole id 0.
    const struct
    {
        const char* name;
        platform::LANGID id;
    } cases[] = {
        {"fr_CA.UTF-8", 0x0C | 3 << 10},
        {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},
        {"de_AT@euro", 0x07 | 3 << 10},
        {"en_XX.UTF-8", 0x0009},
        {"es_ES", 0x0A | 3 << 10},
        {"zh_TW", 0x0404},
        {"xx_YY", 0},
        {"C", 0},
        {"", 0},
        {"english", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::LanguageIdFromLocaleName(c.name), c.id) << c.name;
    EXPECT_EQ(platform::LanguageIdFromLocaleName(nullptr), 0);
}

TEST(LocaleNameTest, TheUsersLocaleAnswersFromItsOwnConventionsAndFailsWhenNotInstalled)
{
    char text[16] = {};
    {
        // LC_ALL overrides LANG, so it has to be unset for the LANG value to take effect.
        ScopedEnv all("LC_ALL", std::nullopt);
        ScopedEnv lang("LANG", std::string("C"));
        // The result counts the terminator: one character and its zero make 2. A failed query
        // returns 0.
        EXPECT_EQ(platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_SDECIMAL, text, 16), 2);
        EXPECT_STREQ(text, ".");
        EXPECT_EQ(platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_STIME, text, 16), 2);
        EXPECT_STREQ(text, ":");
        EXPECT_EQ(platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_IDATE, text, 16), 2);
        EXPECT_STREQ(text, "0") << "month/day/year";
        EXPECT_EQ(platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, 0x7777, text, 16), 0);
        EXPECT_EQ(platform::GetUserDefaultLangID(), 0);
    }
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv lang("LANG", std::string("fr_CA.NOT-INSTALLED"));
    // The language id is read from the name alone and needs no installed locale. The conventions
    // do need one, so the query after it fails.
    EXPECT_EQ(platform::GetUserDefaultLangID(), 0x0C | 3 << 10);
    EXPECT_EQ(platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_SDECIMAL, text, 16), 0);
}

} // namespace
