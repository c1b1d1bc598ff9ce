/*
 * Checks how $(id) tokens in narrow and wide text are expanded from user strings and loaded
 * tables. The fixture installs its own UILocalize as the shared instance, so tables loaded through
 * LocalizeAsset land in the object that the tests query. Expanded strings stay owned by that
 * object until they are given back, and the tests count them. Table bytes have to stay alive and
 * in place while their table is listed.
 */
#include "support/AssetTestSupport.h"

#include "ui/LocalizeAsset.h"
#include "ui/UILocalize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>

namespace {

// A real UILocalize answers UILocalize::Instance(), so loaded "Localize" assets reach it.
class UILocalizeTest : public ::testing::Test {
protected:
    void SetUp() override { SetLocalizationTableForTests(&m_loc); }
    void TearDown() override
    {
        // Tables are unloaded while the instance is still installed, since LocalizeAsset reaches
        // it through Instance(). Some tests have already dropped a table by then, so Unload is
        // also called for tables no longer listed.
        for (auto& table : m_tables)
            LocalizeAsset::Unload(Data(table));
        m_loc.Clear();
        SetLocalizationTableForTests(nullptr);
    }

    // The result points into the vector and copies nothing, so the vector must not be resized or
    // destroyed while the asset is in use.
    static AssetData Data(std::vector<uint8_t>& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return data;
    }

    std::vector<uint8_t>& LoadTable(const std::vector<std::pair<std::string, std::u16string>>& entries)
    {
        m_tables.push_back(asset_bytes::Localize(entries));
        LocalizeAsset::Load(Data(m_tables.back()));
        return m_tables.back();
    }

    // The expansion as text (empty for null) and given back.
    std::u16string Localize(const char* text)
    {
        // A null result becomes the text <null>, which keeps it apart from an empty expansion. The
        // characters are copied before FreeString, because the buffer goes back to m_loc there.
        char16_t* result = m_loc.LocalizeString(text);
        std::u16string out = result != nullptr ? std::u16string(result) : u"<null>";
        m_loc.FreeString(result);
        return out;
    }
    std::u16string Localize(const char16_t* text)
    {
        char16_t* result = m_loc.LocalizeString(text);
        std::u16string out = result != nullptr ? std::u16string(result) : u"<null>";
        m_loc.FreeString(result);
        return out;
    }

    UILocalize m_loc;
    // A list, because adding a table must not move the earlier ones: LoadTable returns references
    // to them, and tables are recognised by address.
    std::list<std::vector<uint8_t>> m_tables;
};

TEST_F(UILocalizeTest, TableIdsIgnoreCaseUserIdsAreExactAndComeFirst)
{
    LoadTable({{"Title", u"Void Runners"}});
    EXPECT_EQ(Localize("$(Title)"), u"Void Runners");
    EXPECT_EQ(Localize("$(TITLE)"), u"Void Runners");

    ASSERT_TRUE(m_loc.AddUserString("TITLE", u"upper"));
    // The user id TITLE does not match Title, so the lookup goes on to the table, which ignores
    // case.
    EXPECT_EQ(Localize("$(Title)"), u"Void Runners") << "a user id matches exactly";
    EXPECT_EQ(Localize("$(TITLE)"), u"upper");
    ASSERT_TRUE(m_loc.AddUserString("Title", u"user"));
    EXPECT_EQ(Localize("$(Title)"), u"user") << "user strings win over the tables";
    EXPECT_EQ(std::u16string(m_loc.Exists(u"Title")), u"user");

    m_loc.RemoveUserString("Title");
    EXPECT_EQ(Localize("$(Title)"), u"Void Runners");
    m_loc.RemoveAllUserStrings();
    EXPECT_EQ(Localize("$(TITLE)"), u"Void Runners");
}

TEST_F(UILocalizeTest, ExpansionTable)
{
    LoadTable(
        {{"Name", u"Kai"}, {"Greeting", u"Hello $(Name)!"}, {"Self", u"[$(Self)]"}, {"Accent", u"\u00e9t\u00e9"}});
    struct Case
    {
        const char* text;
        std::u16string expected;
    };
    // Null means that the text holds no complete token. An unclosed token after a complete one is
    // kept as it stands, and the first closing bracket ends a token, so the outer brackets around
    // Name survive. Narrow text is read as UTF-8, and a byte that does not fit, such as \xe9,
    // becomes the character of the same value.
    const Case cases[] = {
        {"plain text", u"<null>"},
        {"$(Name", u"<null>"},
        {"a ) b $(", u"<null>"},
        {"($(Name))", u"(Kai)"},
        {"$(Name) and $(name", u"Kai and $(name"},
        {"$(Greeting)", u"Hello Kai!"},
        {"$(Missing)", u"<NOT FOUND: Missing>"},
        {"$()", u"<NOT FOUND: >"},
        {"caf\xc3\xa9 $(Accent)", u"caf\u00e9 \u00e9t\u00e9"},
        {"\xe9 $(Name)", u"\u00e9 Kai"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Localize(c.text), c.expected) << c.text;
    // The cast picks the narrow overload; a bare nullptr would be ambiguous between the two.
    EXPECT_EQ(m_loc.LocalizeString(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(Localize(u"\u00e0 $(Name)"), u"\u00e0 Kai");
    EXPECT_EQ(Localize(u"$(\xd800)"), u"<NOT FOUND: \xd800>") << "an id that does not convert is not found";
    EXPECT_EQ(Localize(u"no token"), u"<null>");

    // An id whose text names itself ends after a bounded number of rounds.
    std::u16string self = Localize("$(Self)");
    // The first expansion gives one pair of brackets around the token and each further round adds
    // another, so the limit leaves MaxReexpansions + 1 pairs with the token unexpanded in the
    // middle.
    EXPECT_EQ(self,
              std::u16string(UILocalize::MaxReexpansions + 1, u'[') + u"$(Self)" +
                  std::u16string(UILocalize::MaxReexpansions + 1, u']'));
}

TEST_F(UILocalizeTest, LimitsOfIdsAndTheWorkBuffer)
{
    const std::string id63(63, 'i');
    const std::string id64(64, 'i');
    ASSERT_TRUE(m_loc.AddUserString(id63.c_str(), u"found"));
    // An id of 64 characters is accepted here, but lookups stop at 63, so it is not found by
    // Exists or by either form of expansion.
    ASSERT_TRUE(m_loc.AddUserString(id64.c_str(), u"found"));
    EXPECT_EQ(Localize(("$(" + id63 + ")").c_str()), u"found");
    EXPECT_EQ(m_loc.Exists(id64.c_str()), nullptr);
    EXPECT_EQ(Localize(("$(" + id64 + ")").c_str()), u"<NOT FOUND: " + std::u16string(64, u'i') + u">");
    EXPECT_EQ(Localize((u"$(" + std::u16string(64, u'i') + u")").c_str()),
              u"<NOT FOUND: " + std::u16string(64, u'i') + u">");

    // A long id's not-found text is cut to 255 characters.
    const std::string id300(300, 'x');
    // The full message would be 12 + 300 + 1 = 313 characters.
    EXPECT_EQ(Localize(("$(" + id300 + ")").c_str()).size(), 255u);

    // An expansion stops at the work buffer's 2047 characters.
    ASSERT_TRUE(m_loc.AddUserString("Long", std::u16string(1500, u'a').c_str()));
    // The first Long gives 1500 characters and the second fills the remaining 547, so the tail is
    // lost.
    const std::u16string longer = Localize("$(Long)$(Long)tail");
    EXPECT_EQ(longer, std::u16string(UILocalize::MaxExpansion, u'a'));
}

TEST_F(UILocalizeTest, EarlierTableWinsUntilUnloaded)
{
    std::vector<uint8_t>& first = LoadTable({{"Id", u"first"}});
    // Id and id are the same key for tables, so load order decides between them.
    LoadTable({{"id", u"second"}});
    EXPECT_EQ(m_loc.GetTableCount(), 2);
    EXPECT_EQ(Localize("$(ID)"), u"first");
    LocalizeAsset::Unload(Data(first));
    EXPECT_EQ(Localize("$(ID)"), u"second");
    EXPECT_EQ(m_loc.GetTableCount(), 1);
    // The table is recognised by its address, so adding the same bytes again changes nothing.
    m_loc.AddTable(m_tables.back().data());
    EXPECT_EQ(m_loc.GetTableCount(), 1) << "a table is listed once";
}

TEST_F(UILocalizeTest, CacheUserStringShadowsTheTables)
{
    LoadTable({{"Score", u"Points"}});
    // Caching stores the expansion of $(id) as a user string, and for an unknown id that is the
    // not-found text.
    m_loc.CacheUserString("Missing");
    EXPECT_EQ(std::u16string(m_loc.Exists("Missing")), u"<NOT FOUND: Missing>");
    m_loc.CacheUserString("Score");
    EXPECT_EQ(std::u16string(m_loc.Exists("Score")), u"Points");
    // The cached copy has the exact id Score, so SCORE passes it by; the texts are equal, but the
    // pointers differ.
    EXPECT_NE(m_loc.Exists("SCORE"), m_loc.Exists("Score")) << "SCORE still reaches the table";
    EXPECT_EQ(std::u16string(m_loc.Exists("SCORE")), u"Points");
    EXPECT_EQ(m_loc.GetReturnedCount(), 0) << "the expansion was given back";

    // A shorter text reuses the buffer, a longer one replaces it.
    ASSERT_TRUE(m_loc.AddUserString("Score", u"Pts"));
    EXPECT_EQ(std::u16string(m_loc.Exists("Score")), u"Pts");
    ASSERT_TRUE(m_loc.AddUserString("Score", "Points scored"));
    EXPECT_EQ(std::u16string(m_loc.Exists("Score")), u"Points scored");
    // Text that is too long is not refused: the 2000 characters are cut to MaxUserText and the
    // call still succeeds.
    ASSERT_TRUE(m_loc.AddUserString("Wide", std::string(2000, 'w').c_str()));
    EXPECT_EQ(std::u16string(m_loc.Exists("Wide")).size(), static_cast<size_t>(UILocalize::MaxUserText));
}

TEST_F(UILocalizeTest, HandedOutStringsAreTrackedAndFreed)
{
    // Neither id exists, yet the not-found texts are handed out and tracked like other expansions.
    char16_t* a = m_loc.LocalizeString("$(A)");
    char16_t* b = m_loc.LocalizeString(u"$(B)");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m_loc.GetReturnedCount(), 2);
    char16_t foreign[] = u"foreign";
    m_loc.FreeString(foreign);
    m_loc.FreeString(nullptr);
    EXPECT_EQ(m_loc.GetReturnedCount(), 2) << "foreign pointers are ignored";
    m_loc.FreeString(a);
    // The second free finds the pointer no longer listed and is ignored like a foreign one, so the
    // count stays at 1.
    m_loc.FreeString(a);
    EXPECT_EQ(m_loc.GetReturnedCount(), 1);
    m_loc.FreeAllStrings();
    EXPECT_EQ(m_loc.GetReturnedCount(), 0);

    // The result is left unreturned on purpose, so that Clear has a string, a user entry and a
    // table to drop.
    m_loc.LocalizeString("$(C)");
    m_loc.AddUserString("U", u"u");
    LoadTable({{"T", u"t"}});
    m_loc.Clear();
    EXPECT_EQ(m_loc.GetReturnedCount(), 0);
    EXPECT_EQ(m_loc.GetTableCount(), 0);
    EXPECT_EQ(m_loc.Exists("U"), nullptr);
}

// Entries are padded to even offsets from the asset's start, wherever the asset lies.
TEST_F(UILocalizeTest, LoaderPadsFromTheAssetsStart)
{
    const std::vector<uint8_t> entries = asset_bytes::Localize({{"Odd", u"first"}, {"Ab", u"second"}});
    // The extra byte lets the asset start one byte into the buffer. Padding worked out from the
    // memory address instead of the asset's start would then be off by one, and the entries would
    // be misread.
    std::vector<uint8_t> buffer(entries.size() + 1);
    std::memcpy(buffer.data() + 1, entries.data(), entries.size());
    AssetData data;
    data.m_cpu = buffer.data() + 1;
    data.m_cpuSize = static_cast<uint32_t>(entries.size());
    LocalizeAsset::Load(data);
    EXPECT_EQ(LocalizeAsset::GetCount(data.m_cpu), 2);
    EXPECT_EQ(Localize("$(Odd)|$(Ab)"), u"first|second");
    // The buffer is local and not in m_tables, so TearDown would not unload it, and the table has
    // to go before the bytes do.
    LocalizeAsset::Unload(data);
    EXPECT_EQ(m_loc.GetTableCount(), 0);
}

} // namespace
