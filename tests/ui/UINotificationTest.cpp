/*
 * Exercises the notification group and its sprite and text notices without the UI manager. A case
 * adds notices to a group, runs Update with a chosen time step, then checks the queue, what is
 * visible and what was handed back. A fake releaser stands where the manager's pools would be and
 * records each pointer, so the order of releases can be checked too. The releaser is global state,
 * so the fixture installs it before each case and removes it afterwards.
 */
#include "render/RenderCommands.h"
#include "ui/UIComponentPool.h"
#include "ui/UINotificationGroup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The pool owner the tests install: it records what comes back.
struct FakeOwner
{
    // In order of release. Nothing is deleted here, so a case may go on reading a notice that was
    // handed back.
    std::vector<UIComponent*> m_released;

    // Static because the releaser is a plain function with a context pointer; the context leads
    // back to the owner object.
    static void Release(void* context, UIComponent* component)
    {
        static_cast<FakeOwner*>(context)->m_released.push_back(component);
    }
};

class UINotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RenderCommands::ResetForTests();
        SetComponentReleaser(&FakeOwner::Release, &m_owner);
    }
    void TearDown() override
    {
        // The releaser must not keep pointing at m_owner, which goes with the fixture.
        SetComponentReleaser(nullptr, nullptr);
        RenderCommands::ResetForTests();
    }
    // Makes a notice 64 by 20 without a texture. The fixture owns it, and the pointer stays valid
    // as the vector grows because each notice has its own allocation.
    UINotificationSprite* Sprite(float time, int32_t priority)
    {
        m_sprites.push_back(std::make_unique<UINotificationSprite>(static_cast<int32_t>(m_sprites.size())));
        m_sprites.back()->SetupUINotificationSpriteWithTextureAsset(nullptr, 64.0f, 20.0f, time, priority);
        return m_sprites.back().get();
    }

    FakeOwner m_owner;
    UINotificationGroup m_group;
    std::vector<std::unique_ptr<UINotificationSprite>> m_sprites;
};

TEST_F(UINotificationTest, APriorityPassesWaitingOnesButNotTheOneOnScreen)
{
    for (const bool onScreen : {true, false}) {
        UINotificationGroup group;
        UINotification* first = Sprite(5.0f, 1);
        UINotification* second = Sprite(5.0f, 1);
        group.AddItem(first, true);
        group.AddItem(second, true);
        // One short update puts the first notice on screen; 0.01 of its 5 seconds doesn't end it.
        if (onScreen)
            group.Update(0.01f);
        EXPECT_EQ(first->IsVisible(), onScreen);
        UINotification* urgent = Sprite(5.0f, 5);
        group.AddItem(urgent, true);
        EXPECT_FALSE(urgent->IsVisible());
        // Behind the notice on screen the urgent one gets index 1; with none on screen it goes
        // right to index 0.
        EXPECT_EQ(group.GetNotification(onScreen ? 1 : 0), urgent) << (onScreen ? "on screen" : "none on screen");
        EXPECT_EQ(group.GetNumNotifications(), 3);
        group.AddItem(Sprite(5.0f, 1), false);
        EXPECT_EQ(group.GetNotification(3), m_sprites.back().get()) << "equal priorities queue in order";
        EXPECT_EQ(group.GetNotification(4), nullptr);
    }
}

TEST_F(UINotificationTest, DisplayTimeZeroIsReleasedAtTheNextUpdateUndrawn)
{
    UINotificationSprite* n = Sprite(0.0f, 0);
    m_group.AddItem(n, true);
    // A notice hangs under the group's frame from the moment it is added, before it is shown.
    EXPECT_EQ(n->GetFrame()->GetParent(), m_group.GetFrame());
    m_group.Update(0.016f);
    EXPECT_EQ(m_group.GetNumNotifications(), 0);
    EXPECT_EQ(m_owner.m_released, (std::vector<UIComponent*>{n}));
    EXPECT_EQ(n->GetFrame()->GetParent(), nullptr);
    EXPECT_FALSE(n->IsVisible());
    m_group.Draw();
    // A cursor at 0 shows that neither the update nor the draw has written a command since SetUp.
    EXPECT_EQ(RenderCommands::GetCursor(), 0u);
}

TEST_F(UINotificationTest, TheNumberToDisplayIsStackedBelowTheFirst)
{
    for (int i = 0; i < 4; ++i)
        m_group.AddItem(Sprite(3.0f, 0), true);
    // The first notice's y is where the stack starts. The third gets an x of its own to show that
    // stacking changes y only.
    m_sprites[0]->SetPosition(12.0f, 100.0f, 0.0f);
    m_sprites[2]->SetPosition(30.0f, 0.0f, 0.0f);
    m_group.SetNumToDisplay(3);
    m_group.Update(0.1f);
    m_group.Draw();
    // Each notice is 20 high and the step is 22, which leaves a gap of 2 between them.
    const float expected[3] = {100.0f, 122.0f, 144.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(m_sprites[i]->IsVisible()) << i;
        EXPECT_FLOAT_EQ(m_sprites[i]->GetPosition().y, expected[i]) << i;
    }
    EXPECT_FLOAT_EQ(m_sprites[2]->GetPosition().x, 30.0f) << "its own x";
    EXPECT_FALSE(m_sprites[3]->IsVisible());
    EXPECT_FLOAT_EQ(m_sprites[0]->GetDisplayTime(), 2.9f) << "only the first counts down";
    EXPECT_FLOAT_EQ(m_sprites[1]->GetDisplayTime(), 3.0f);
}

TEST_F(UINotificationTest, TwoExpiriesInOneFrame)
{
    UINotificationSprite* a = Sprite(0.5f, 0);
    UINotificationSprite* b = Sprite(0.4f, 0);
    UINotificationSprite* c = Sprite(2.0f, 0);
    for (UINotification* n :
         {static_cast<UINotification*>(a), static_cast<UINotification*>(b), static_cast<UINotification*>(c)})
        m_group.AddItem(n, true);
    // The full 0.6 counts against each notice in turn: it ends a (0.5), then b (0.4), and takes c
    // from 2.0 to 1.4. What a left unused is not worked out as a remainder, which would have kept
    // b alive.
    m_group.Update(0.6f);
    EXPECT_EQ(m_owner.m_released, (std::vector<UIComponent*>{a, b}));
    EXPECT_EQ(m_group.GetCurrentNotification(), c);
    EXPECT_TRUE(c->IsVisible());
    EXPECT_FLOAT_EQ(c->GetDisplayTime(), 1.4f) << "the next one starts counting in the same frame";
}

TEST_F(UINotificationTest, ANotificationThatDoesNotDeleteItselfStaysWithItsOwner)
{
    UINotificationSprite* kept = Sprite(0.1f, 0);
    kept->SetDeleteWhenDone(false);
    UINotificationSprite* released = Sprite(5.0f, 0);
    m_group.AddItem(kept, true);
    m_group.AddItem(released, true);
    m_group.Update(0.2f);
    // The kept notice has run out and left the queue, but it is not handed to the releaser.
    EXPECT_TRUE(m_owner.m_released.empty());
    EXPECT_EQ(m_group.GetCurrentNotification(), released);
    UINotificationSprite* alsoKept = Sprite(5.0f, 0);
    alsoKept->SetDeleteWhenDone(false);
    m_group.AddItem(alsoKept, false);
    // Clear drops both notices from the queue and hands back only the one that is deleted when
    // done.
    m_group.Clear();
    EXPECT_EQ(m_owner.m_released, (std::vector<UIComponent*>{released}));
    EXPECT_EQ(m_group.GetNumNotifications(), 0);
}

// A notice that counts what reaches it.
class CountingNotice final : public UINotification {
public:
    void Clear() override { }
    void Draw() override { ++m_draws; }
    bool IsSprite() const override { return true; }
    float GetStackHeight() override { return 10.0f; }
    int32_t m_draws = 0;
};

TEST_F(UINotificationTest, UnderTheHudFrameANoticeIsTickedAndDrawnOnceAFrame)
{
    // The notifier is its frame's owner, as the UI manager makes it.
    m_group.SetupUIComponent(1000);
    CountingNotice notice;
    notice.SetupUIComponent(1);
    notice.SetDisplayTime(3.0f);
    m_group.AddItem(&notice, true);
    UIFrame hud;
    hud.SetVisible(true);
    hud.AttachFrame(m_group.GetFrame());
    // Neither Update nor Draw is called on the group here: the passes on hud have to reach it
    // through its attached frame.
    hud.UpdatePass(0.1f);
    hud.DrawPass();
    // Two draws would mean that the group and the walk over the frames had both drawn the notice.
    EXPECT_EQ(notice.m_draws, 1);
    EXPECT_FLOAT_EQ(notice.GetDisplayTime(), 2.9f) << "counted down once";
    // The hud frame and the notice are locals while the group belongs to the fixture, so both
    // links are cut before the locals go.
    hud.DetachFrame(m_group.GetFrame());
    m_group.Clear();

    // The notices' own text or image is theirs to draw too.
    UINotificationSprite* sprite = Sprite(3.0f, 0);
    UINotificationText text;
    text.SetupUINotificationText("Checkpoint reached", 3.0f);
    for (const UIFrame* frame : {sprite->GetFrame(), text.GetFrame()}) {
        ASSERT_EQ(frame->GetChildCount(), 1);
        // The flag leaves the drawing to the owner, so the walk over the frames doesn't draw the
        // child a second time.
        EXPECT_TRUE(frame->GetChild(0)->GetFlags() & UIFrame::FlagOwnerDrawn);
    }
    text.Clear();
}

TEST_F(UINotificationTest, ATextNotificationKeepsItsOwnCopy)
{
    char text[] = "Checkpoint reached";
    UINotificationText n;
    n.SetupUINotificationText(text, 2.0f, 3, true);
    // Overwrites the caller's buffer up to its terminator. A notice that had kept only the pointer
    // would now show a row of x.
    std::memset(text, 'x', sizeof(text) - 1);
    EXPECT_FALSE(n.IsVisible()) << "the group shows it";
    EXPECT_EQ(n.GetPriority(), 3);
    EXPECT_TRUE(n.GetExtraFlag());
    VisualText& visual = n.GetTextItem()->GetVisualText();
    // Lines and their pieces are read only after the layout has built them.
    visual.Layout();
    ASSERT_EQ(visual.GetLineCount(), 1);
    EXPECT_STREQ(visual.GetNarrow(visual.GetLine(0).m_pieces[0]), "Checkpoint reached");
    EXPECT_GT(n.GetStackHeight(), 0.0f);
    // Puts the defaults back, so the priority of 3 doesn't pass to the next use.
    n.Clear();
    EXPECT_EQ(n.GetPriority(), 0);
    EXPECT_TRUE(n.GetDeleteWhenDone());
}

} // namespace
