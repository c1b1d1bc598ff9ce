#include "OverlayRecord.h"

#include "platform/gpu/headless/Gpu.h"
#include "render/FontTable.h"
#include "render/GraphicsDevice.h"
#include "render/RenderCommands.h"
#include "ui/UILocalize.h"
#include "ui/UITextItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using UITextItemLines = std::vector<std::string>;

// The small font is 8 x 12, the large one 16 x 18: lines of 16 and 22 pixels.
static_assert(FontTable::CharacterWidth(FontTable::SmallFont) == 8 && FontTable::Height(FontTable::SmallFont) == 12);
static_assert(FontTable::CharacterWidth(FontTable::LargeFont) == 16 && FontTable::Height(FontTable::LargeFont) == 18);

// A layout as text: lines split by " / ", pieces by " | ", each "x y width font text" (wide
// characters above 127 as \u{hex}, control codes as ^n).
std::string Describe(const VisualText& text)
{
    std::string out;
    for (int32_t l = 0; l < text.GetLineCount(); ++l) {
        const VisualText::Line& line = text.GetLine(l);
        if (l > 0)
            out += " / ";
        for (uint32_t p = 0; p < line.m_pieceCount; ++p) {
            const VisualText::Piece& piece = line.m_pieces[p];
            if (p > 0)
                out += " | ";
            out += std::to_string(piece.m_x) + " " + std::to_string(piece.m_y) + " " + std::to_string(piece.m_width) +
                " " + std::to_string(piece.m_font) + " ";
            for (int32_t k = 0; k < piece.m_length; ++k) {
                const uint32_t c =
                    text.IsWide() ? text.GetWide(piece)[k] : static_cast<uint8_t>(text.GetNarrow(piece)[k]);
                if (c < 32) {
                    out += '^';
                    out += std::to_string(c);
                } else if (c < 128) {
                    out += static_cast<char>(c);
                } else {
                    char hex[16];
                    std::snprintf(hex, sizeof(hex), "\\u{%x}", c);
                    out += hex;
                }
            }
        }
    }
    return out;
}

struct LayoutCase
{
    const char* what;
    const char* text;
    bool large;
    bool wrap;
    float areaWidth, areaHeight;
    int32_t hAlign, vAlign;
    const char* expected;
    float width, height;
};

class UITextItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLocalizationTableForTests(&m_loc);
        RenderCommands::ResetForTests();
    }
    void TearDown() override
    {
        m_loc.Clear();
        SetLocalizationTableForTests(nullptr);
        RenderCommands::ResetForTests();
    }

    UILocalize m_loc;
};

TEST_F(UITextItemTest, GoldenLayouts)
{
    const LayoutCase cases[] = {
        {"two lines", "ab\nc", false, false, 0, 0, 0, 0, "0 0 16 1 ab / 0 16 8 1 c", 16, 32},
        {"large font", "ab\nc", true, false, 0, 0, 0, 0, "0 0 32 2 ab / 0 22 16 2 c", 32, 44},
        {"empty", "", false, false, 0, 0, 0, 0, "", 0, 0},
        {"final newline", "ab\n", false, false, 0, 0, 0, 0, "0 0 16 1 ab", 16, 16},
        {"empty middle line", "a\n\nb", false, false, 0, 0, 0, 0, "0 0 8 1 a / 0 16 0 1  / 0 32 8 1 b", 8, 48},
        {"wrap at spaces", "aaaaa bbbbb ccccc", false, true, 80, 100, 0, 0,
         "0 0 40 1 aaaaa / 0 16 40 1 bbbbb / 0 32 40 1 ccccc", 80, 48},
        {"wrap after a hyphen", "abc well-known", false, true, 80, 100, 0, 0, "0 0 72 1 abc well- / 0 16 40 1 known",
         80, 32},
        {"word longer than the area", "abcdefghijkl", false, true, 80, 100, 0, 0, "0 0 80 1 abcdefghi- / 0 16 16 1 kl",
         80, 32},
        {"large word falls back to small", "abcdefghijkl", true, true, 80, 100, 0, 0,
         "0 0 80 1 abcdefghi- / 0 16 16 1 kl", 80, 32},
        {"large lines past the area's height fall back", "a\nb", true, false, 200, 30, 0, 0, "0 0 8 1 a / 0 16 8 1 b",
         200, 32},
        {"left truncation", "abcdefghijklmnopqrst", false, false, 80, 100, 0, 0, "0 0 80 1 abcdefghi-", 80, 16},
        {"right truncation", "abcdefghijklmnopqrst", false, false, 80, 100, 2, 0, "0 0 80 1 -lmnopqrst", 80, 16},
        {"centre truncation", "abcdefghijklmnopqrst", false, false, 80, 100, 1, 0, "0 0 80 1 -ghijklmn-", 80, 16},
        {"centre without area", "abcd", false, false, 0, 0, 1, 0, "-16 0 32 1 abcd", 32, 16},
        {"right without area", "ab\nabcd", false, false, 0, 0, 2, 0, "-16 0 16 1 ab / -32 16 32 1 abcd", 32, 32},
        {"centre in area", "abcd", false, false, 100, 50, 1, 1, "34 19 32 1 abcd", 100, 16},
        {"right bottom in area", "a\nb", false, false, 100, 50, 2, 2, "92 22 8 1 a / 92 38 8 1 b", 100, 32},
        {"two lines centred in area", "a\nb", false, false, 100, 50, 0, 1, "0 11 8 1 a / 0 27 8 1 b", 100, 32},
        {"centre without area, two lines", "a\nb", false, false, 0, 0, 0, 1, "0 -14 8 1 a / 0 2 8 1 b", 8, 32},
        {"bottom without area", "a\nb", false, false, 0, 0, 0, 2, "0 -28 8 1 a / 0 -12 8 1 b", 8, 32},
        {"icons in the small font",
         "a\x01\x02"
         "b",
         false, false, 0, 0, 0, 0, "0 0 8 1 a | 8 -3 16 2 ^1^2 | 24 0 8 1 b", 32, 16},
        {"icons are characters in the large font",
         "a\x01"
         "b",
         true, false, 0, 0, 0, 0, "0 0 48 2 a^1b", 48, 22},
        {"icon at the end", "a\x12", false, false, 0, 0, 0, 0, "0 0 8 1 a | 8 -3 16 2 ^18", 24, 16},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        VisualText text;
        text.SetText(c.text);
        text.SetLargeFont(c.large);
        text.SetWordWrap(c.wrap);
        text.SetTextArea(c.areaWidth, c.areaHeight);
        text.SetAlignment(c.hAlign, c.vAlign);
        text.Layout();
        EXPECT_EQ(Describe(text), c.expected);
        EXPECT_FLOAT_EQ(text.GetMeasuredWidth(), c.width);
        EXPECT_FLOAT_EQ(text.GetMeasuredHeight(), c.height);
    }
}

TEST_F(UITextItemTest, WideUppercaseAndBadInput)
{
    VisualText text;
    text.SetText(u"a\u0416\u00e9\u008d");
    text.SetUppercase(true);
    text.Layout();
    EXPECT_EQ(Describe(text), "0 0 24 1 A?\\u{c9} | 24 -3 16 2 \\u{8d}") << "141 is an icon in wide text";

    text.SetText("caf\xe9 \xff\xf7");
    text.Layout();
    EXPECT_EQ(Describe(text), "0 0 56 1 CAF\\u{c9} \\u{ff}\\u{f7}");

    text.SetText(static_cast<const char*>(nullptr));
    text.Layout();
    EXPECT_EQ(text.GetLineCount(), 0);
    EXPECT_FLOAT_EQ(text.GetMeasuredHeight(), 0.0f);

    text.SetAlignment(3, -1);
    EXPECT_EQ(text.GetHorizontalAlignment(), 0);
    EXPECT_EQ(text.GetVerticalAlignment(), 0);
    text.SetAlignment(2, 1);
    EXPECT_EQ(text.GetHorizontalAlignment(), 2);
    EXPECT_EQ(text.GetVerticalAlignment(), 1);
}

TEST_F(UITextItemTest, LinesAndPiecesStopAtTheirLimits)
{
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "x\n";
    VisualText text;
    text.SetText(many.c_str());
    text.Layout();
    EXPECT_EQ(text.GetLineCount(), VisualText::MaxLines);

    std::string pieces;
    for (int i = 0; i < 12; ++i)
        pieces += "a\x01";
    text.SetText(pieces.c_str());
    text.Layout();
    ASSERT_EQ(text.GetLineCount(), 1);
    EXPECT_EQ(text.GetLine(0).m_pieceCount, static_cast<uint32_t>(VisualText::MaxPieces));

    // A wrap that needs more than 32 lines ends at the limit too.
    text.SetText(std::string(200, 'w').c_str());
    text.SetWordWrap(true);
    text.SetTextArea(16, 1000);
    text.Layout();
    EXPECT_EQ(text.GetLineCount(), VisualText::MaxLines);
    // An area narrower than one character still moves on.
    text.SetTextArea(4, 1000);
    text.Layout();
    EXPECT_EQ(text.GetLineCount(), VisualText::MaxLines);
}

// A text's lines are most of its size and most texts use one or two: made over marked bytes,
// it leaves its lines unwritten, and a layout over them reads only what it wrote.
TEST_F(UITextItemTest, LinesStayUnwrittenUntilALayoutWritesThem)
{
    constexpr unsigned char Mark = 0xA5;
    alignas(VisualText) unsigned char storage[sizeof(VisualText)];
    std::memset(storage, Mark, sizeof storage);
    auto* text = new (storage) VisualText();
    const auto untouched = static_cast<size_t>(std::count(storage, storage + sizeof storage, Mark));
    EXPECT_GE(untouched, sizeof(VisualText::Line) * VisualText::MaxLines);

    text->SetText("ab\ncd");
    text->Layout();
    ASSERT_EQ(text->GetLineCount(), 2);
    for (int32_t l = 0; l < 2; ++l) {
        const VisualText::Line& line = text->GetLine(l);
        ASSERT_EQ(line.m_pieceCount, 1u);
        EXPECT_EQ(line.m_pieces[0].m_x, 0);
        EXPECT_EQ(line.m_pieces[0].m_y, l * (FontTable::Height(FontTable::SmallFont) + VisualText::LineGap));
        EXPECT_EQ(line.m_pieces[0].m_length, 2);
        EXPECT_EQ(line.m_pieces[0].m_cuts, 0);
        EXPECT_STREQ(text->GetNarrow(line.m_pieces[0]), l == 0 ? "ab" : "cd");
    }
    text->~VisualText();
}

// A new text of the same length whose newlines, icons and (when wrapping) spaces and hyphens
// sit where the old one's did keeps the places and takes only its characters; the result must
// match a fresh layout of that text, cuts and ends included.
TEST_F(UITextItemTest, SameLengthTextMatchesAFreshLayout)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool large, wrap, upper;
        float areaWidth, areaHeight;
        int32_t hAlign;
    };
    const Case cases[] = {
        {"Score 14879", "Score 24880", true, false, false, 160, 60, 0}, // cut on the right
        {"Score 14879", "Score 24880", true, false, false, 160, 60, 1}, // cut on both sides
        {"Score 14879", "Score 24880", true, false, false, 160, 60, 2}, // cut on the left
        {"Score 1", "Score 2", true, true, false, 160, 60, 1}, // fits its wrap width
        {"abc def",
         "xyz \xe9"
         "bc",
         false, false, true, 0, 0, 2}, // upper case again
        {"Score 14879", "Score 24880", true, true, false, 160, 60, 0}, // wrapped into two lines
        {"Score 14879", "Score 24880", true, true, false, 160, 60, 2},
        {"abcdefghijkl", "mnopqrstuvwx", false, true, false, 40, 200, 1}, // words cut with '-'
        {"ab-cdefg hi", "jk-lmnop qr", false, true, false, 40, 200, 0}, // broken after a hyphen
        {"abc\xe9 de fghi", "xyz\xe8 uv wxyz", false, true, true, 48, 200, 1}, // upper case, wrapped
        {"ab\ncd\nef", "gh\nij\nkl", false, false, false, 0, 0, 2}, // lines of newlines
        {"ab\x01"
         "cd",
         "ef\x01"
         "gh",
         false, false, false, 0, 0, 0}, // an icon between pieces
        {"abcd\x01"
         "efgh",
         "ijkl\x02"
         "mnop",
         false, false, false, 40, 60, 1}, // pieces cut on both sides of an icon
        {"abcd", "ab\ncd", false, false, false, 0, 0, 0}, // a newline moved in lays out anew
        {"ab\ncd", "abc\nd", false, false, false, 0, 0, 0}, // so does one moved
        {"abcd",
         "ab\x01"
         "d",
         false, false, false, 0, 0, 0}, // and an icon
        {"ab cdef ghij", "abc def ghij", false, true, false, 48, 200, 0}, // and a wrapped space moved
        {"ab cdef", "ab-cdef", false, true, false, 32, 200, 0}, // or a space become a hyphen
        {"abc", "abcd", false, false, false, 0, 0, 0}, // and another length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        VisualText kept, fresh;
        for (VisualText* text : {&kept, &fresh}) {
            text->SetLargeFont(c.large);
            text->SetWordWrap(c.wrap);
            text->SetUppercase(c.upper);
            text->SetTextArea(c.areaWidth, c.areaHeight);
            text->SetAlignment(c.hAlign, 0);
        }
        kept.SetText(c.first);
        kept.Layout();
        kept.SetText(c.second);
        kept.Layout();
        fresh.SetText(c.second);
        fresh.Layout();
        EXPECT_EQ(Describe(kept), Describe(fresh));
        EXPECT_EQ(kept.GetMeasuredWidth(), fresh.GetMeasuredWidth());
        EXPECT_EQ(kept.GetMeasuredHeight(), fresh.GetMeasuredHeight());
        for (int32_t l = 0; l < kept.GetLineCount(); ++l)
            for (uint32_t p = 0; p < kept.GetLine(l).m_pieceCount; ++p) {
                const VisualText::Piece& piece = kept.GetLine(l).m_pieces[p];
                EXPECT_EQ(kept.GetNarrow(piece)[piece.m_length], 0) << "the piece ends where drawing stops";
            }
    }

    // Wide text: characters above 255 stay '?'.
    VisualText kept, fresh;
    kept.SetText(u"ab\u0101c");
    kept.Layout();
    kept.SetText(u"x\u0102yz");
    kept.Layout();
    fresh.SetText(u"x\u0102yz");
    fresh.Layout();
    EXPECT_EQ(Describe(kept), Describe(fresh));
    EXPECT_EQ(Describe(kept), "0 0 32 1 x?yz");
    kept.SetText(u"ab\nc\u0101");
    kept.Layout();
    kept.SetText(u"x\u0102\nyz");
    kept.Layout();
    fresh.SetText(u"x\u0102\nyz");
    fresh.Layout();
    EXPECT_EQ(Describe(kept), Describe(fresh));
    EXPECT_EQ(Describe(kept), "0 0 16 1 x? / 0 16 16 1 yz");
}

TEST_F(UITextItemTest, TextBounds)
{
    VisualText text;
    text.SetText("abcd");
    text.SetAlignment(1, 1);
    text.Layout();
    VisualText::Bounds b = text.GetTextBounds();
    EXPECT_EQ((std::vector<int>{b.m_left, b.m_right, b.m_top, b.m_bottom}), (std::vector<int>{-16, 16, -8, 8}));
    text.SetTextArea(100, 50);
    text.Layout();
    b = text.GetTextBounds();
    EXPECT_EQ((std::vector<int>{b.m_left, b.m_right, b.m_top, b.m_bottom}), (std::vector<int>{34, 66, 17, 33}));
    text.SetAlignment(2, 2);
    text.Layout();
    b = text.GetTextBounds();
    EXPECT_EQ((std::vector<int>{b.m_left, b.m_right, b.m_top, b.m_bottom}), (std::vector<int>{68, 100, 34, 50}));
    text.SetTextArea(0, 0);
    text.Layout();
    b = text.GetTextBounds();
    EXPECT_EQ((std::vector<int>{b.m_left, b.m_right, b.m_top, b.m_bottom}), (std::vector<int>{-32, 0, -16, 0}));
}

TEST_F(UITextItemTest, DrawSelectsFontsAndKeepsToTheBand)
{
    UITextItem item;
    item.SetupUIComponent(7);
    item.SetupUITextItem("ab\x01\nsecond");
    item.SetColor(10, 20, 30);
    item.SetPosition(10, 20, 0);
    item.GetFrame()->DrawPass();
    EXPECT_EQ(OverlayRecord(),
              (UITextItemLines{"color 10 20 30 255", "font 1", "text 10 20 ab", "font 2", "text 26 17 \x01", "font 1",
                               "text 10 36 second", "font 0", "color 255 255 255 255"}));

    // A frame with a size gives the band: the second line reaches below it.
    RenderCommands::ResetForTests();
    item.GetFrame()->SetSize(100, 20);
    item.GetFrame()->DrawPass();
    EXPECT_EQ(OverlayRecord(),
              (UITextItemLines{"color 10 20 30 255", "font 1", "text 10 20 ab", "font 2", "text 26 17 \x01", "font 1",
                               "font 0", "color 255 255 255 255"}));

    RenderCommands::ResetForTests();
    item.SetVisible(false);
    item.Draw();
    EXPECT_EQ(OverlayRecord(), UITextItemLines{});
    EXPECT_EQ(item.GetNumLines(), 2);
    EXPECT_FLOAT_EQ(item.GetTextWidth(), 48.0f);
    EXPECT_FLOAT_EQ(item.GetTextHeight(), 32.0f);
}

// One narrow piece, the usual HUD text, gives the same commands as any other text: in and out
// of its band, white or coloured.
TEST_F(UITextItemTest, OnePieceDrawsTheCommandsOfAnyText)
{
    const int32_t height = FontTable::Height(FontTable::SmallFont);
    struct Case
    {
        int32_t red;
        int32_t band;
        UITextItemLines expected;
    };
    const Case cases[] = {
        {255, 0, {"color 255 255 255 255", "font 1", "text 10 20 Score 5", "font 0"}},
        {10, 0, {"color 10 20 30 255", "font 1", "text 10 20 Score 5", "font 0", "color 255 255 255 255"}},
        {10, height, {"color 10 20 30 255", "font 1", "text 10 20 Score 5", "font 0", "color 255 255 255 255"}},
        {10, height - 1, {"color 10 20 30 255", "font 1", "font 0", "color 255 255 255 255"}},
    };
    for (const Case& c : cases) {
        RenderCommands::ResetForTests();
        UITextItem item;
        item.SetupUIComponent(7);
        item.SetupUITextItem("Score 5");
        if (c.red != 255)
            item.SetColor(c.red, 20, 30);
        item.SetPosition(10, 20, 0);
        if (c.band > 0)
            item.GetFrame()->SetSize(100, static_cast<float>(c.band));
        item.GetFrame()->DrawPass();
        EXPECT_EQ(OverlayRecord(), c.expected) << c.red << " " << c.band;
    }
}

// The item shows its own copy: neither the caller's buffer nor the localisation's strings.
TEST_F(UITextItemTest, ItemKeepsItsOwnCopy)
{
    m_loc.AddUserString("Name", u"Kai");
    UITextItem item;
    char caller[] = "Hello $(Name)";
    item.SetupUITextItem(caller);
    EXPECT_EQ(m_loc.GetReturnedCount(), 0) << "the expansion went back at once";
    EXPECT_TRUE(item.GetVisualText().IsWide());
    EXPECT_TRUE(item.IsVisible());
    m_loc.FreeAllStrings();
    caller[0] = 'J';
    item.GetVisualText().Layout();
    EXPECT_EQ(Describe(item.GetVisualText()), "0 0 72 1 Hello Kai");

    char plain[] = "plain";
    item.SetupUITextItem(plain);
    plain[0] = 'X';
    item.GetVisualText().Layout();
    EXPECT_FALSE(item.GetVisualText().IsWide());
    EXPECT_EQ(Describe(item.GetVisualText()), "0 0 40 1 plain");

    item.SetupUITextItem(u"$(Missing)");
    item.GetVisualText().Layout();
    EXPECT_TRUE(item.GetVisualText().IsWide());
    EXPECT_EQ(Describe(item.GetVisualText()), "0 0 160 1 <NOT FOUND: Missing>");

    item.SetupUITextItem(u"wide $( no close");
    item.GetVisualText().Layout();
    EXPECT_EQ(Describe(item.GetVisualText()), "0 0 128 1 wide $( no close");

    // A text of the shape of the one shown keeps its places, unless it may hold a token.
    item.SetupUITextItem("Score 1");
    item.GetVisualText().Layout();
    item.SetupUITextItem("Score 2");
    EXPECT_EQ(Describe(item.GetVisualText()), "0 0 56 1 Score 2");
    item.SetupUITextItem("ab$(cdefg");
    item.GetVisualText().Layout();
    item.SetupUITextItem("ab$(Name)");
    item.GetVisualText().Layout();
    EXPECT_EQ(Describe(item.GetVisualText()), "0 0 40 1 abKai");

    item.Clear();
    EXPECT_FALSE(item.GetVisualText().HasText());
    EXPECT_EQ(item.GetNumLines(), 0);
    EXPECT_EQ(item.GetColor().a, 255) << "white after Clear";
}

} // namespace

// The cells a layout measures grow with a back buffer taller than 720 lines (the debug font
// aside), and a layout made for one height is made again once the back buffer has another.
TEST(UITextItemScaleTest, CellsGrowWithTheBackBufferAndALayoutFollowsAResolutionChange)
{
    auto* system = new platform::HeadlessGpuSystem();
    GraphicsDevice::ResetForTests(system);
    GraphicsDevice::Init();
    struct Case
    {
        uint32_t width, height;
        const char* expected;
        float width1, height1;
    };
    // "ab" over a small-font line with an icon between two pieces, then "c" below it.
    const Case cases[] = {
        {1280, 720, "0 0 8 1 a | 8 -3 16 2 ^1 | 24 0 8 1 b / 0 16 8 1 c", 32, 32},
        {1920, 1080, "0 0 12 1 a | 12 -4 24 2 ^1 | 36 0 12 1 b / 0 22 12 1 c", 48, 44},
        {640, 480, "0 0 8 1 a | 8 -3 16 2 ^1 | 24 0 8 1 b / 0 16 8 1 c", 32, 32},
        {1600, 900, "0 0 10 1 a | 10 -4 20 2 ^1 | 30 0 10 1 b / 0 19 10 1 c", 40, 38},
    };
    VisualText kept;
    kept.SetText("a\x01"
                 "b\nc");
    // An item given a text of its layout's shape after each change, before it lays out again.
    const char* const shapes[] = {"a\x01"
                                  "b\nc",
                                  "x\x01"
                                  "y\nz"};
    UITextItem shaped;
    shaped.SetupUITextItem(shapes[0]);
    shaped.GetNumLines();
    int32_t turn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{c.width, c.height, 60, 1}));
        VisualText fresh;
        fresh.SetText("a\x01"
                      "b\nc");
        fresh.Layout();
        EXPECT_EQ(Describe(fresh), c.expected);
        EXPECT_FLOAT_EQ(fresh.GetMeasuredWidth(), c.width1);
        EXPECT_FLOAT_EQ(fresh.GetMeasuredHeight(), c.height1);
        // Laid out before, at another height, and not changed since.
        kept.Layout();
        EXPECT_EQ(Describe(kept), c.expected);
        EXPECT_FLOAT_EQ(kept.GetMeasuredHeight(), c.height1);
        const char* shape = shapes[++turn % 2];
        shaped.SetupUITextItem(shape);
        VisualText freshShape;
        freshShape.SetText(shape);
        freshShape.Layout();
        EXPECT_EQ(shaped.GetNumLines(), 2);
        EXPECT_EQ(Describe(shaped.GetVisualText()), Describe(freshShape));
    }
    GraphicsDevice::ResetForTests();
    system->Release();
}
