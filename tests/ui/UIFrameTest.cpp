/*
 * Checks the UI frame tree: sibling order, attaching and detaching, visibility, clipping, world
 * positions, reset and the hook for root depth changes. Small items write their names into the
 * overlay buffer when drawn, so the order of the text lines shows which frames a pass visited and
 * when. Drawn() empties that buffer, runs the root's draw pass and returns the recorded lines. The
 * command buffer and the root sort hook are shared beyond a single test, so they are put back
 * after use.
 */
#include "OverlayRecord.h"

#include "render/RenderCommands.h"
#include "ui/UIComponent.h"
#include "ui/UIFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// An item that writes its name as text when drawn and counts its updates.
class NamedItem : public UIComponent {
public:
    // The name is kept as a pointer, so it must outlive the item; the fixture passes literals. The
    // item is made visible here because a hidden frame draws nothing.
    explicit NamedItem(const char* name) : m_name(name)
    {
        SetupUIComponent(1);
        SetVisible(true);
    }
    void Clear() override { }
    void Update(float) override { ++m_updates; }
    // The text goes to 0, 0 whatever the frame's position, so a record shows draw order and not
    // placement.
    void Draw() override { RenderCommands::DrawText(0, 0, m_name); }

    const char* m_name;
    int32_t m_updates = 0;
};

// The root is a bare frame that adds no lines of its own to a record. The items are declared after
// it and are therefore destroyed before it.
class UIFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RenderCommands::ResetForTests();
        m_root.SetVisible(true);
    }
    void TearDown() override { RenderCommands::ResetForTests(); }

    Lines Drawn()
    {
        // Without this reset the lines of earlier passes would still be in front of the new ones.
        RenderCommands::ResetForTests();
        m_root.DrawPass();
        return OverlayRecord();
    }

    UIFrame m_root;
    NamedItem m_a{"A"}, m_b{"B"}, m_c{"C"};
};

TEST_F(UIFrameTest, DepthThenAttachSequenceOrdersSiblings)
{
    EXPECT_EQ(m_root.AttachFrame(m_a.GetFrame()), 0);
    EXPECT_EQ(m_root.AttachFrame(m_b.GetFrame()), 1);
    EXPECT_EQ(m_root.AttachFrame(m_c.GetFrame()), 2);
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 A", "text 0 0 B", "text 0 0 C"}));

    // Lower depth is drawn first: B at -1 moves ahead of A and C, which both stay at 0 and keep
    // their attach order.
    m_b.SetPosition(0, 0, -1);
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 B", "text 0 0 A", "text 0 0 C"}));

    m_root.BringToFront(m_a.GetFrame());
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 B", "text 0 0 C", "text 0 0 A"}));
    // Moving to the back ignores depth: C at 0 goes before B at -1. That order holds until
    // something sorts the list again.
    m_root.SendToBack(m_c.GetFrame());
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 C", "text 0 0 B", "text 0 0 A"}));

    EXPECT_EQ(m_root.AttachFrame(m_a.GetFrame()), 0) << "attaching again keeps the sequence";
    EXPECT_EQ(m_root.GetChildCount(), 3);
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 C", "text 0 0 B", "text 0 0 A"})) << "and does not re-sort";
    // The new sort goes by depth, giving B at -1, A at 0 and C at 1, and the manual order is gone.
    m_c.SetPosition(0, 0, 1);
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 B", "text 0 0 A", "text 0 0 C"})) << "a depth change re-sorts";

    m_root.DetachFrame(m_a.GetFrame());
    EXPECT_EQ(m_a.GetFrame()->GetParent(), nullptr);
    EXPECT_EQ(m_a.GetFrame()->GetSequence(), UIFrame::NoSequence);
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 B", "text 0 0 C"}));
}

TEST_F(UIFrameTest, AttachingUnderItselfOrADescendantIsRefused)
{
    m_root.AttachFrame(m_a.GetFrame());
    m_a.GetFrame()->AttachFrame(m_b.GetFrame());
    // Each of these would close a loop in the tree, and a walk from parent to child would then
    // have no end. The refusal returns -1 and leaves the existing parents as they were.
    EXPECT_EQ(m_b.GetFrame()->AttachFrame(&m_root), -1);
    EXPECT_EQ(m_b.GetFrame()->AttachFrame(m_a.GetFrame()), -1);
    EXPECT_EQ(m_a.GetFrame()->AttachFrame(m_a.GetFrame()), -1);
    EXPECT_EQ(m_a.GetFrame()->AttachFrame(nullptr), -1);
    EXPECT_EQ(m_a.GetFrame()->GetParent(), &m_root);
    EXPECT_EQ(m_b.GetFrame()->GetParent(), m_a.GetFrame());
    EXPECT_EQ(m_root.GetParent(), nullptr);

    // Moving a frame to a new parent detaches it from the old one.
    EXPECT_EQ(m_root.AttachFrame(m_b.GetFrame()), 1);
    // Sequences belong to the parent: A holds 0 in the root, so B was given 1 there.
    EXPECT_EQ(m_a.GetFrame()->GetChildCount(), 0);
}

TEST_F(UIFrameTest, HiddenParentStopsDrawingNotUpdating)
{
    m_root.AttachFrame(m_a.GetFrame());
    m_a.GetFrame()->AttachFrame(m_b.GetFrame());
    m_a.SetVisible(false);
    // The flag is B's own setting and stays on; IsVisible also takes the parents into account.
    EXPECT_TRUE(m_b.GetFrame()->GetFlags() & UIFrame::FlagVisible);
    EXPECT_FALSE(m_b.IsVisible());
    EXPECT_EQ(Drawn(), Lines{});
    RenderCommands::ResetForTests();
    m_b.GetFrame()->DrawPass();
    EXPECT_EQ(OverlayRecord(), Lines{}) << "its own pass asks the parent";
    m_root.UpdatePass(0.1f);
    EXPECT_EQ(m_a.m_updates, 1);
    EXPECT_EQ(m_b.m_updates, 1);
}

// The passes skip owner-drawn children and visit every other one, however the children came
// and went before (a frame whose children are all owner-drawn leaves its list unread).
TEST_F(UIFrameTest, PassesSkipOwnerDrawnChildrenOnly)
{
    UIFrame& a = *m_a.GetFrame();
    m_root.AttachFrame(&a);
    a.AttachOwnerDrawnFrame(m_b.GetFrame());
    // The repeat must not count B twice. Two owner-drawn counts against two children, once C
    // joins, would look like a list with nothing to visit, and C would be missed.
    a.AttachOwnerDrawnFrame(m_b.GetFrame());
    EXPECT_EQ(Drawn(), Lines{"text 0 0 A"});
    a.AttachFrame(m_c.GetFrame());
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 A", "text 0 0 C"})) << "owner-drawn twice is still one child";
    m_root.UpdatePass(0.1f);
    EXPECT_EQ(m_b.m_updates, 0);
    EXPECT_EQ(m_c.m_updates, 1);

    a.DetachFrame(m_b.GetFrame());
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 A", "text 0 0 C"})) << "an owner-drawn child leaves";
    // B attaches afresh and gets a later sequence than C, so it is now drawn after C.
    a.AttachFrame(m_b.GetFrame());
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 A", "text 0 0 C", "text 0 0 B"})) << "and comes back drawn";

    // Taken by another parent, or all at once, the children are counted off.
    m_root.AttachFrame(m_c.GetFrame());
    // Attaching B as owner-drawn while it is already an ordinary child switches it over. The next
    // two records read the same, but C is drawn first as the root's child and then as A's.
    a.AttachOwnerDrawnFrame(m_b.GetFrame());
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 A", "text 0 0 C"}));
    a.AttachFrame(m_c.GetFrame());
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 A", "text 0 0 C"}));
    // This also takes A out of the root, and B loses its owner-drawn state on the way up, so the
    // root's pass draws it.
    a.DetachAllChildren();
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 B", "text 0 0 C"})) << "moved up to the root, which A left";
    m_root.AttachFrame(&a);
    a.AttachOwnerDrawnFrame(m_b.GetFrame());
    a.AttachFrame(m_c.GetFrame());
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 A", "text 0 0 C"}));
}

TEST_F(UIFrameTest, FillAndClipDrawAroundTheSubtree)
{
    m_root.AttachFrame(m_a.GetFrame());
    m_a.GetFrame()->AttachFrame(m_b.GetFrame());
    m_root.AttachFrame(m_c.GetFrame());
    m_root.SetLocalPosition(10.9f, -3.5f, 0);
    m_a.SetPosition(5, 5, 0);
    m_a.GetFrame()->SetSize(40.7f, 20.2f);
    m_a.GetFrame()->SetColor(10, 20, 30, 300);
    m_a.GetFrame()->SetClip(true);
    // A lies at 10.9 + 5 = 15.9 and -3.5 + 5 = 1.5, cut to 15 and 1. The size is cut separately to
    // 40 by 20, so the right edge is 15 + 40 = 55 and not 56. Alpha 300 wraps to 300 - 256 = 44.
    // The colour returns to white before A's own text, and the last scissor comes before C, which
    // lies outside the clip.
    EXPECT_EQ(Drawn(),
              (Lines{"scissor 15 1 55 21", "color 10 20 30 44", "fill 15 1 40 20", "color 255 255 255 255",
                     "text 0 0 A", "text 0 0 B", "scissor 0 0 -1 -1", "text 0 0 C"}))
        << "whole pixels toward zero; clips do not nest";

    m_a.GetFrame()->SetSize(0.5f, 100);
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 C"})) << "a clip of no whole width draws nothing, children neither";

    // A now covers x 15 to 25 and y 5 to 15. The point test does not cut to whole pixels: 25.5 is
    // outside, though 25 would be inside. C has no clipping frame above it, so no point is
    // clipped.
    m_root.SetLocalPosition(10, 0, 0);
    m_a.GetFrame()->SetSize(10, 10);
    EXPECT_FALSE(m_b.GetFrame()->IsPointClipped(20, 10));
    EXPECT_FALSE(m_b.GetFrame()->IsPointClipped(25, 15)) << "edges are inside";
    EXPECT_TRUE(m_b.GetFrame()->IsPointClipped(25.5f, 10));
    EXPECT_TRUE(m_b.GetFrame()->IsPointClipped(20, 4));
    EXPECT_FALSE(m_c.GetFrame()->IsPointClipped(200, 200));

    // A nearer clipping frame that holds the point does not override an outer one that
    // leaves it out.
    m_b.SetPosition(-10, 0, 0);
    // B starts at 15 - 10 = 5 and covers x 5 to 20 and y 5 to 35, so it overlaps A only from x 15
    // to 20.
    m_b.GetFrame()->SetSize(15, 30);
    m_b.GetFrame()->SetClip(true);
    EXPECT_TRUE(m_b.GetFrame()->IsPointClipped(10, 12)) << "inside B, outside A";
    EXPECT_TRUE(m_b.GetFrame()->IsPointClipped(22, 12)) << "inside A, outside B";
    EXPECT_FALSE(m_b.GetFrame()->IsPointClipped(17, 12)) << "inside both";
}

TEST_F(UIFrameTest, WorldMatricesFollowTheParent)
{
    m_root.AttachFrame(m_a.GetFrame());
    m_a.GetFrame()->AttachFrame(m_b.GetFrame());
    m_a.SetPosition(10, 20, 0);
    m_b.SetPosition(1, 2, 0);
    EXPECT_FLOAT_EQ(m_b.GetWorldPosition().x, 11.0f);
    EXPECT_FLOAT_EQ(m_b.GetWorldPosition().y, 22.0f);
    m_a.SetPosition(30, 40, 0);
    // Moving A marks B's world matrix as stale; the next read works it out again as 30 + 1 = 31,
    // while B's local position stays the same.
    EXPECT_FALSE(m_b.GetFrame()->GetFlags() & UIFrame::FlagWorldValid);
    EXPECT_FLOAT_EQ(m_b.GetWorldPosition().x, 31.0f);
    EXPECT_FLOAT_EQ(m_b.GetPosition().y, 2.0f);
}

TEST_F(UIFrameTest, ResetMovesChildrenToTheFormerParent)
{
    m_root.AttachFrame(m_a.GetFrame());
    m_a.GetFrame()->AttachFrame(m_b.GetFrame());
    m_a.GetFrame()->AttachFrame(m_c.GetFrame());
    m_a.GetFrame()->SetColor(1, 2, 3, 4);
    m_a.GetFrame()->Reset();
    EXPECT_EQ(m_b.GetFrame()->GetParent(), &m_root);
    EXPECT_EQ(m_c.GetFrame()->GetParent(), &m_root);
    EXPECT_EQ(m_a.GetFrame()->GetParent(), nullptr);
    EXPECT_EQ(m_a.GetFrame()->GetChildCount(), 0);
    EXPECT_EQ(m_a.GetFrame()->GetOwner(), nullptr);
    // No other flag is left, so the visible bit is off and the frame must be shown again before it
    // can draw.
    EXPECT_EQ(m_a.GetFrame()->GetFlags(), UIFrame::FlagWorldValid) << "hidden";
    EXPECT_EQ(m_a.GetFrame()->GetColor().a, 0);
    EXPECT_EQ(Drawn(), (Lines{"text 0 0 B", "text 0 0 C"}));

    // Without a parent the children are orphaned.
    m_root.DetachAllChildren();
    EXPECT_EQ(m_b.GetFrame()->GetParent(), nullptr);
    EXPECT_EQ(m_root.GetChildCount(), 0);
    // The root had already handed out 0 to A, so getting 0 again proves the restart.
    EXPECT_EQ(m_root.AttachFrame(m_c.GetFrame()), 0) << "the sequence counter starts again";
}

TEST_F(UIFrameTest, RootDepthChangeAsksTheHook)
{
    // A lambda without captures can reach a static, but not an ordinary local. The static outlives
    // the test body, so it is cleared in case the test is repeated.
    static std::vector<UIFrame*> asked;
    asked.clear();
    // This depth is set before the hook is installed and so is not recorded. Afterwards, moving x
    // alone asks nothing, going from depth 2 to 3 asks once, and B's change concerns its parent,
    // not the hook.
    m_a.SetPosition(0, 0, 2);
    UIFrame::SetRootSortHook([](void*, UIFrame* frame) { asked.push_back(frame); }, nullptr);
    m_a.SetPosition(5, 0, 2);
    m_a.SetPosition(5, 0, 3);
    m_root.AttachFrame(m_b.GetFrame());
    m_b.SetPosition(0, 0, 1);
    UIFrame::SetRootSortHook(nullptr, nullptr);
    EXPECT_EQ(asked, std::vector<UIFrame*>{m_a.GetFrame()});
}

} // namespace
