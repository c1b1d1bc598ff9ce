/*
 * Checks keyboard-style navigation, pointer hit tests, state colours and drawing of the selectable
 * UI elements. Items are added to a group that tracks one highlighted index, and hit tests go
 * through each item's hot spot and the clipping frames above it. Drawing is checked through the
 * shared render command buffer, read either as text records or as raw render state words. The
 * buffer is global, so the fixture resets it around each test.
 */
#include "OverlayRecord.h"
#include "core/Registry.h"
#include "render/RenderCommands.h"
#include "ui/UISelectableGroup.h"
#include "ui/UISprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Any non-null handle: a texture set, though no asset stands behind it.
AssetHandle const SomeTexture = reinterpret_cast<AssetHandle>(0x1000);

// Colours are compared channel by channel and exactly, which suits constants that are copied and
// not computed.
bool SameColor(const ColorRGBA& a, const ColorRGBA& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class UISelectableTest : public ::testing::Test {
protected:
    // The reset before a test removes records left by other suites, and the one after it keeps
    // this test's records from them.
    void SetUp() override { RenderCommands::ResetForTests(); }
    void TearDown() override { RenderCommands::ResetForTests(); }

    // A group of three 10 x 10 rectangles, ids 1 to 3, one below the other.
    void MakeMenu()
    {
        // The items span rows 0 to 10, 20 to 30 and 40 to 50, with gaps between them that belong
        // to no item. Ids run one ahead of indices: index 0 has id 1.
        for (int32_t i = 0; i < 3; ++i) {
            auto item = std::make_unique<UISelectableRect>();
            item->SetupUIComponent(i + 1);
            item->SetPosition(0.0f, 20.0f * static_cast<float>(i), 0.0f);
            item->SetupUISelectableRect(10.0f, 10.0f);
            ASSERT_TRUE(m_group.AddItem(item.get(), true));
            // The group was given a raw pointer, while this vector owns the item. Moving the
            // unique_ptr does not move the item itself, so the group's pointer stays valid.
            m_items.push_back(std::move(item));
        }
    }

    UISelectableGroup m_group;
    std::vector<std::unique_ptr<UISelectableRect>> m_items;
};

TEST_F(UISelectableTest, NavigationSkipsHiddenItemsAndWrapsOnlyWhenAsked)
{
    MakeMenu();
    for (const auto& item : m_items)
        EXPECT_FALSE(item->IsActive()) << "added items start un-highlighted";
    // With the middle item hidden, next from index 0 must land on 2, and previous from 0 must wrap
    // to 2 as well.
    m_items[1]->SetVisible(false);
    EXPECT_FALSE(m_group.HighlightNext()) << "nothing highlighted yet";
    ASSERT_TRUE(m_group.HighlightIndex(0));
    EXPECT_TRUE(m_items[0]->IsActive());
    EXPECT_TRUE(m_group.HighlightNext());
    EXPECT_EQ(m_group.GetHighlightedIndex(), 2);
    EXPECT_FALSE(m_items[0]->IsActive());
    EXPECT_TRUE(m_items[2]->IsActive());
    EXPECT_TRUE(m_group.HighlightNext());
    EXPECT_EQ(m_group.GetHighlightedIndex(), 0) << "wrapped";
    EXPECT_TRUE(m_group.HighlightPrevious());
    EXPECT_EQ(m_group.GetHighlightedIndex(), 2) << "wrapped back over the hidden item";

    // Without wrapping, a step past either end returns false and leaves the highlight where it
    // was.
    m_group.SetWrap(false);
    EXPECT_FALSE(m_group.HighlightNext());
    EXPECT_EQ(m_group.GetHighlightedIndex(), 2);
    EXPECT_TRUE(m_items[2]->IsActive());
    // HighlightItem takes an id while HighlightIndex takes an index, so id 1 selects the item at
    // index 0.
    EXPECT_TRUE(m_group.HighlightItem(1));
    EXPECT_EQ(m_group.GetHighlighted(), m_items[0].get());
    EXPECT_FALSE(m_group.HighlightPrevious());

    EXPECT_FALSE(m_group.HighlightIndex(3)) << "past the items";
    EXPECT_FALSE(m_group.HighlightIndex(31));
    // Of the negative indices tried here, -2 is refused, while -1 is accepted further down as the
    // request to clear the highlight.
    EXPECT_FALSE(m_group.HighlightIndex(-2));
    EXPECT_FALSE(m_group.HighlightIndex(1)) << "hidden";
    EXPECT_EQ(m_group.GetHighlightedIndex(), 0);

    m_group.SetActive(false);
    EXPECT_FALSE(m_group.HighlightIndex(2));
    EXPECT_FALSE(m_group.HighlightNext());
    EXPECT_FALSE(m_group.HighlightItem(3));
    EXPECT_EQ(m_group.GetHighlightedIndex(), 0) << "an inactive group ignores navigation";
    m_group.SetActive(true);
    // Clearing the highlight also updates the item, which must no longer be active.
    m_group.HighlightIndex(-1);
    EXPECT_EQ(m_group.GetHighlighted(), nullptr);
    EXPECT_FALSE(m_items[0]->IsActive());
    EXPECT_EQ(m_group.FindItem(3), m_items[2].get());
    EXPECT_EQ(m_group.GetIndexOfId(9), -1);
}

TEST_F(UISelectableTest, AGroupHoldsThirtyTwoItems)
{
    std::vector<std::unique_ptr<UISelectableRect>> items;
    // The loop runs one past the capacity on purpose: the last AddItem must return false and leave
    // the count unchanged.
    for (int32_t i = 0; i <= UISelectableGroup::Capacity; ++i) {
        items.push_back(std::make_unique<UISelectableRect>(i));
        const bool added = m_group.AddItem(items.back().get(), false);
        EXPECT_EQ(added, i < UISelectableGroup::Capacity) << "item " << i;
    }
    EXPECT_EQ(m_group.GetItemCount(), UISelectableGroup::Capacity);
    EXPECT_FALSE(m_group.AddItem(nullptr, false));
    // Clear drops the highlight together with the items, so the index goes back to -1 and cannot
    // refer to an item that is gone.
    m_group.Clear();
    EXPECT_EQ(m_group.GetItemCount(), 0);
    EXPECT_EQ(m_group.GetHighlightedIndex(), -1);
}

TEST_F(UISelectableTest, PointerHoverAndClicksPickTheItemUnderThePoint)
{
    MakeMenu();
    // Row 45 falls in the third item, which spans 40 to 50, so index 2 is highlighted.
    EXPECT_TRUE(m_group.UpdateHighlight(5.0f, 45.0f));
    EXPECT_EQ(m_group.GetHighlightedIndex(), 2);
    EXPECT_TRUE(m_group.Click(5.0f, 45.0f));
    EXPECT_TRUE(m_group.Activate());
    // Selectable and highlighted are separate states: the item keeps its place in the group but
    // Activate now refuses it.
    m_items[2]->SetSelectable(false);
    EXPECT_FALSE(m_group.Activate()) << "not selectable";
    EXPECT_FALSE(m_group.UpdateHighlight(50.0f, 50.0f));
    // These calls step over the right edge at 10. The result reports a change of highlight, not
    // whether the point is inside, so leaving returns true and staying outside returns false.
    EXPECT_TRUE(m_items[0]->UpdateHighlight(10.0f, 10.0f)) << "the corner is inside";
    EXPECT_TRUE(m_items[0]->UpdateHighlight(10.5f, 10.0f)) << "the highlight went: a change";
    EXPECT_FALSE(m_items[0]->IsActive());
    EXPECT_FALSE(m_items[0]->UpdateHighlight(10.5f, 10.0f)) << "still outside";
}

TEST_F(UISelectableTest, ANegativeSizeExtendsTheHotSpotLeftOrUp)
{
    UISelectableSprite sprite;
    // A width of -64 from x = 100 covers 36 to 100, and a height of 32 from y = 50 covers 50 to
    // 82. All four edges are inclusive; a tenth of a pixel beyond any of them is outside.
    sprite.Setup(Vector(100.0f, 50.0f, 0.0f, 1.0f), SomeTexture, nullptr, -64.0f, 32.0f);
    const struct
    {
        float x, y;
        bool inside;
    } points[] = {{36, 50, true},      {100, 82, true},    {68, 66, true},    {35.9f, 50, false},
                  {100.1f, 50, false}, {50, 49.9f, false}, {50, 82.1f, false}};
    for (const auto& p : points)
        EXPECT_EQ(sprite.IsInHotSpot(p.x, p.y), p.inside) << p.x << ", " << p.y;
}

TEST_F(UISelectableTest, APointOutsideAClippingAncestorIsOutside)
{
    UIFrame clip;
    clip.SetVisible(true);
    clip.SetSize(50.0f, 50.0f);
    clip.SetClip(true);
    UISelectableRect rect;
    // The rectangle covers 40 to 60 on both axes and the clip ends at 50. Point 45 is inside both,
    // and point 55 is inside the rectangle alone.
    rect.SetPosition(40.0f, 40.0f, 0.0f);
    rect.SetupUISelectableRect(20.0f, 20.0f);
    clip.AttachFrame(rect.GetFrame());
    EXPECT_TRUE(rect.IsInHotSpot(45.0f, 45.0f));
    EXPECT_FALSE(rect.IsInHotSpot(55.0f, 55.0f)) << "inside the hot spot, outside the clip";
    clip.SetClip(false);
    EXPECT_TRUE(rect.IsInHotSpot(55.0f, 55.0f));

    // An outer clipping panel still clips inside a nearer clipping list that holds the point.
    UIFrame panel;
    panel.SetVisible(true);
    panel.SetSize(50.0f, 50.0f);
    panel.SetClip(true);
    panel.AttachFrame(&clip);
    // The nearer frame now reaches to 100 and would accept point 55, so a refusal has to come from
    // the outer panel. The check must go through every clipping ancestor, not stop at the first.
    clip.SetSize(100.0f, 100.0f);
    clip.SetClip(true);
    EXPECT_TRUE(rect.IsInHotSpot(45.0f, 45.0f));
    EXPECT_FALSE(rect.IsInHotSpot(55.0f, 55.0f)) << "inside the list, outside the panel";
    // The frames are locals, so the links between them are undone before they go out of scope.
    panel.DetachFrame(&clip);
    clip.DetachFrame(rect.GetFrame());
}

TEST_F(UISelectableTest, TextColoursFollowTheState)
{
    UISelectableText text;
    // Setting a text makes the item visible, whereas the null text at the end of this test leaves
    // its item hidden.
    text.SetupUISelectableText("Play");
    EXPECT_TRUE(text.IsVisible());
    EXPECT_GT(text.GetHotSpot()->GetRight(), text.GetHotSpot()->GetLeft()) << "the hot spot is the text's box";
    const struct
    {
        const char* what;
        bool visible, highlightable, highlighted;
        ColorRGBA expected;
    } cases[] = {
        {"waiting", true, true, false, UISelectableText::DefaultInactive},
        {"highlighted", true, true, true, UISelectableText::DefaultActive},
        {"not highlightable", true, false, true, UISelectableText::DefaultDisabled},
        {"hidden", false, true, false, UISelectableText::DefaultDisabled},
    };
    // Every round sets all three flags, so no state carries over from the previous case. An item
    // that cannot be highlighted shows the disabled colour even while its highlighted flag is set.
    for (const auto& c : cases) {
        text.SetVisible(c.visible);
        text.SetHighlightable(c.highlightable);
        text.SetHighlighted(c.highlighted);
        EXPECT_TRUE(SameColor(text.GetTextItem()->GetColor(), c.expected)) << c.what;
    }
    UISelectableText empty;
    empty.SetupUISelectableText(nullptr);
    EXPECT_FALSE(empty.IsVisible());
}

TEST_F(UISelectableTest, ShowHotspotsFillsEachHotSpotDarkRed)
{
    UISelectableRect rect;
    rect.SetPosition(30.0f, 40.0f, 0.0f);
    rect.SetupUISelectableRect(16.0f, 8.0f);
    rect.Draw();
    EXPECT_TRUE(OverlayRecord().empty()) << "off by default";
    // The switch is a registry value read at draw time, so the same rectangle draws nothing before
    // it is set and a fill afterwards.
    RegistryValue* show = GetRegistry().FindOrCreateValue(UIRectHotSpot::DebugKey, UIRectHotSpot::ShowHotspots);
    ASSERT_NE(show, nullptr);
    show->SetBool(true);
    rect.Draw();
    // The registry is shared, so the value is set back to false before it is released; otherwise
    // later draws would show their hot spots.
    show->SetBool(false);
    GetRegistry().ReleaseValue(show);
    EXPECT_EQ(OverlayRecord(),
              (std::vector<std::string>{"color 64 0 0 64", "fill 30 40 16 8", "color 255 255 255 255"}));
}

// The render states the overlay buffer holds, as (state, value) pairs.
std::vector<std::pair<int32_t, int32_t>> RenderStates()
{
    std::vector<std::pair<int32_t, int32_t>> states;
    const uint8_t* window = RenderCommands::GetWindow();
    // A render state command takes 12 bytes: opcode, state and value, each a 32-bit word. The
    // bound ensures that a whole command lies before the cursor.
    for (uint32_t at = 0; at + 12 <= RenderCommands::GetCursor(); at += 12) {
        int32_t words[3];
        std::memcpy(words, window + at, sizeof(words));
        // Reading stops at the first command of another kind, so the result is the unbroken run of
        // render states at the start of the buffer.
        if (words[0] != static_cast<int32_t>(RenderCommandOpcode::SetRenderState))
            break;
        states.emplace_back(words[1], words[2]);
    }
    return states;
}

TEST_F(UISelectableTest, TheMaskableSpriteWritesItsReferenceIntoTheStencil)
{
    UIMaskableSprite sprite;
    sprite.Setup(Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr, ColorRGBA{}, 64.0f, 64.0f);
    constexpr int32_t Slot = 3;
    sprite.SetMaskReference(Slot + 1);
    sprite.Draw();
    EXPECT_EQ(RenderStates(), (std::vector<std::pair<int32_t, int32_t>>{{52, 0}})) << "no mask: only the end";
    // RenderStates reads from the start of the buffer, so the first draw's command has to be
    // removed before the second draw is compared.
    RenderCommands::ResetForTests();
    sprite.SetMask(SomeTexture);
    sprite.Draw();
    // The mask reference, 4 here, appears as the value of state 57. States 168, 27 and 52 are
    // changed at the start and set again at the end, so the sequence closes with the same {52, 0}
    // that an unmasked draw leaves.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {168, 0}, {27, 0}, {52, 1}, {57, Slot + 1}, {56, 8}, {55, 3}, {56, 3}, {55, 1}, {168, 15}, {27, 1}, {52, 0}};
    EXPECT_EQ(RenderStates(), expected);
}

TEST_F(UISelectableTest, ASpriteWithoutATextureAssetDrawsNothing)
{
    UISprite sprite;
    // An unknown texture name still leaves the sprite visible, with a null texture.
    sprite.SetupUISprite(10.0f, 10.0f, 0.0f, "NoSuchTexture", 255, 0, 0, 255, 32.0f, 32.0f);
    EXPECT_TRUE(sprite.IsVisible());
    EXPECT_EQ(sprite.GetTexture(), nullptr);
    sprite.Draw();
    // A non-null handle without an asset behind it must not draw either; the cursor at 0 covers
    // both draws.
    sprite.SetTexture(SomeTexture);
    sprite.Draw();
    EXPECT_EQ(RenderCommands::GetCursor(), 0u);
    // Clear puts the width back from 32 to 1, not to 0.
    sprite.Clear();
    EXPECT_EQ(sprite.GetSpriteWidth(), 1.0f);
}

} // namespace
