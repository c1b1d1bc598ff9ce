/*
 * Drives the process-wide UI manager through its public calls: fixed pools of frames and
 * components handed out by id, the depth-sorted list of root frames, notifications posted as
 * channel events, and the tick that updates and draws. Each case starts after Setup on a fresh
 * scene and ends in Uninitialize, so ids and slots taken in one case don't reach the next. What
 * was drawn is checked as lines of text from OverlayRecord, which is why the render commands are
 * reset before they are read. The manager is one shared instance, so the case that uninitialises
 * it sets it up again before teardown.
 */
#include "OverlayRecord.h"
#include "support/SceneTestFixture.h"

#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/events/LuaEventArgs.h"
#include "engine/scene/SceneManager.h"
#include "render/RenderCommands.h"
#include "ui/UIComponentPool.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The process's manager set up on a fresh scene, uninitialised after each case.
class UIManagerTest : public SceneTest {
protected:
    // The scene comes first because the manager is set up on it, and the render commands are
    // emptied so that a case sees only its own drawing.
    void SetUp() override
    {
        SceneTest::SetUp();
        RenderCommands::ResetForTests();
        m_ui.Setup();
    }
    // Undoes SetUp in reverse, so the manager goes while its scene still exists.
    void TearDown() override
    {
        m_ui.Uninitialize();
        RenderCommands::ResetForTests();
        SceneTest::TearDown();
    }

    // Searches the root list itself and not the frame's parent link. The two can disagree until
    // the next sort, which the case on depth order relies on.
    bool IsRoot(const UIFrame* frame) const
    {
        for (int32_t i = 0; i < m_ui.GetRootFrameCount(); ++i)
            if (m_ui.GetRootFrame(i) == frame)
                return true;
        return false;
    }

    UIManager& m_ui = UIManager::Instance();
};

TEST_F(UIManagerTest, SetupMakesATickingEntityWithTheBuiltInItems)
{
    EXPECT_EQ(m_ui.GetType()->GetTypeName(), std::string("UIManagerEntity"));
    EXPECT_TRUE(m_ui.IsA(UIManager::TypeDescriptor()));
    // The type descriptor gives null here, so no second manager can be made through it.
    EXPECT_EQ(m_ui.GetType()->CreateEntity(), nullptr);
    EXPECT_NE(m_ui.GetChannel(), nullptr);
    // Masks both bits and compares them together, so losing either one fails while other flags are
    // left open.
    EXPECT_EQ(m_ui.GetFlags() & (Entity::FlagTicks | Entity::FlagTicksPaused),
              Entity::FlagTicks | Entity::FlagTicksPaused);
    EXPECT_EQ(m_ui.GetTickOrder(), 0.0f);
    // Pooled items may use the same numbers: another case here creates text items with ids from
    // 1000 up.
    EXPECT_EQ(m_ui.GetPrimaryNotifier()->GetId(), 1000);
    EXPECT_EQ(m_ui.GetSecondaryNotifier()->GetId(), 1001);
    EXPECT_EQ(m_ui.GetMultiplayerNotifier()->GetId(), 1002);
    EXPECT_EQ(m_ui.GetVideo()->GetId(), 1003);
    EXPECT_EQ(m_ui.GetStateMachine(), nullptr);
    EXPECT_NE(UIManagerChannel::Instance()->GetChannel()->FindEvent("UIEnteredMenu"), nullptr);
    EXPECT_NE(UIManagerChannel::Instance()->GetChannel()->FindEvent("UINotification"), nullptr);
    // The result is an empty string and not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(m_ui.GetLuaObjectName("aidecision"), "");
}

TEST_F(UIManagerTest, TheTwentyFifthFrameIsRefusedAndAFreedSlotIsReusedLowestFirst)
{
    std::vector<UIFrame*> frames;
    // Takes every slot, so frames[i] is the frame created with id 100 + i. The checks on reuse
    // below depend on that mapping.
    for (int32_t i = 0; i < UIManager::FrameCount; ++i) {
        frames.push_back(m_ui.CreateFrame(100 + i));
        ASSERT_NE(frames.back(), nullptr);
    }
    EXPECT_EQ(m_ui.CreateFrame(500), nullptr);
    // Freed in the order 105, 102, yet the next create gets 102's slot: the search goes by slot
    // and not by the latest release. Ids 600 and 601 therefore land in frames[2] and frames[5].
    m_ui.ReleaseFrame(105);
    m_ui.ReleaseFrame(102);
    EXPECT_EQ(m_ui.FindFrame(102), nullptr);
    EXPECT_EQ(m_ui.CreateFrame(600), frames[2]);
    EXPECT_EQ(m_ui.CreateFrame(601), frames[5]);
    EXPECT_EQ(m_ui.CreateFrame(602), nullptr);
    EXPECT_EQ(m_ui.FindFrame(601), frames[5]);
    // A frame made in a reused slot is visible at once, whereas the components in the case on
    // released items come back hidden.
    EXPECT_TRUE(frames[5]->IsVisible());
    // Releasing an id that no frame has does nothing.
    m_ui.ReleaseFrame(12345);
    EXPECT_EQ(m_ui.FindFrame(-2), nullptr) << "the free marker names no frame";
}

TEST_F(UIManagerTest, EveryComponentPoolRefusesPastItsCapacityAndTagsItsKind)
{
    struct Case
    {
        const char* name;
        // How many creates succeed before the pool is full; the loop uses ids 0 to capacity - 1.
        int32_t capacity;
        int32_t kind;
        // Wraps each pool's own create call, whose return types differ, so that one loop serves
        // them all.
        std::function<UIComponent*(int32_t)> create;
    };
    UIManager& ui = m_ui;
    const std::vector<Case> cases = {
        {"text", 228, 0, [&](int32_t id) { return ui.CreateTextItem(id); }},
        {"persistent text", 5, 1, [&](int32_t id) { return ui.CreateTextItem(id, nullptr, true); }},
        {"selectable text", 16, 2, [&](int32_t id) { return ui.CreateSelectableText(id); }},
        {"maskable sprite", 16, 3, [&](int32_t id) { return ui.CreateMaskableSprite(id); }},
        {"sprite", 384, 5, [&](int32_t id) { return ui.CreateSprite(id); }},
        {"selectable sprite", 24, 6, [&](int32_t id) { return ui.CreateSelectableSprite(id); }},
        {"character stats", 3, 8, [&](int32_t id) { return ui.CreateCharacterStats(id); }},
        {"selectable rect", 50, 9, [&](int32_t id) { return ui.CreateSelectableRect(id); }},
    };
    // Nothing is released between passes. The same ids come up again in each pool without a clash,
    // since an id only has to be matched within its own pool.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t i = 0; i < c.capacity; ++i) {
            UIComponent* item = c.create(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->GetId(), i);
            EXPECT_EQ(item->GetKind(), c.kind);
            EXPECT_TRUE(item->IsActive());
            // The link goes both ways: the component knows its frame, and the frame names the
            // component as its owner.
            EXPECT_EQ(item->GetFrame()->GetOwner(), item);
        }
        // No item has the id 9999, so null here comes from the full pool and not from a duplicate
        // id.
        EXPECT_EQ(c.create(9999), nullptr);
    }
    // Filling the later pools has freed nothing in this one: its sixteen slots are still taken.
    EXPECT_EQ(m_ui.CreateMaskableSprite(1), nullptr);
}

TEST_F(UIManagerTest, AReleasedItemComesBackHiddenAtTheOrigin)
{
    struct Case
    {
        const char* name;
        std::function<UIComponent*()> create;
        // Has to name the same id and pool as create, or the slot would not come back for the
        // second create.
        std::function<void()> release;
    };
    UIManager& ui = m_ui;
    const Case cases[] = {
        {"text", [&] { return ui.CreateTextItem(41); }, [&] { ui.ReleaseTextItem(41); }},
        {"sprite", [&] { return ui.CreateSprite(41); }, [&] { ui.ReleaseSprite(41); }},
        {"selectable rect", [&] { return ui.CreateSelectableRect(41); }, [&] { ui.ReleaseSelectableRect(41); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIComponent* item = c.create();
        ASSERT_NE(item, nullptr);
        // Leaves a position and visibility behind that the slot's next user must not inherit.
        item->SetPosition(10.0f, 20.0f, 3.0f);
        item->SetVisible(true);
        c.release();
        UIComponent* again = c.create();
        ASSERT_EQ(again, item) << "the lowest free slot";
        const Vector at = again->GetPosition();
        EXPECT_EQ(at.x, 0.0f);
        EXPECT_EQ(at.y, 0.0f);
        EXPECT_EQ(at.z, 0.0f);
        EXPECT_FALSE(again->GetFrame()->GetFlags() & UIFrame::FlagVisible);
        c.release();
    }
}

TEST_F(UIManagerTest, MaskableSpritesTakeTheirSlotAsMaskReference)
{
    UIMaskableSprite* first = m_ui.CreateMaskableSprite(7);
    UIMaskableSprite* second = m_ui.CreateMaskableSprite(8);
    ASSERT_NE(second, nullptr);
    // The reference is the slot's index plus one, so the first two slots give 1 and 2. The ids 7
    // and 8 play no part in it.
    EXPECT_EQ(first->GetMaskReference(), 1);
    EXPECT_EQ(second->GetMaskReference(), 2);
    EXPECT_EQ(second->GetMask(), nullptr);
}

TEST_F(UIManagerTest, FindAndReleaseLookOnlyInTheNamedPool)
{
    UISprite* sprite = m_ui.CreateSprite(40);
    UITextItem* text = m_ui.CreateTextItem(40);
    ASSERT_NE(text, nullptr);
    // Both releases name id 40 in a pool that doesn't hold it: the selectable rects, and the
    // persistent text items picked by the flag. Neither may touch the sprite or the ordinary text
    // item with that id.
    m_ui.ReleaseSelectableRect(40);
    m_ui.ReleaseTextItem(40, true);
    EXPECT_EQ(m_ui.FindSprite(40), sprite);
    EXPECT_EQ(m_ui.FindTextItem(40), text);
    EXPECT_EQ(m_ui.FindSelectableSprite(40), nullptr);
    m_ui.ReleaseSprite(40);
    EXPECT_EQ(m_ui.FindSprite(40), nullptr);
    // The pointer can still be read after the release, because the pool keeps the object and only
    // marks its slot as free.
    EXPECT_EQ(sprite->GetId(), UIManager::FreeId);
    EXPECT_EQ(sprite->GetKind(), UIManager::KindNone);
    EXPECT_FALSE(sprite->IsActive());
    EXPECT_EQ(m_ui.FindTextItem(40), text);
}

TEST_F(UIManagerTest, APersistentTextItemIsFoundOnlyWithTheFlagAndSurvivesUnInitScreens)
{
    UITextItem* persistent = m_ui.CreateTextItem(5, nullptr, true);
    ASSERT_NE(persistent, nullptr);
    // Without the flag the lookup goes to the ordinary text pool, which has no id 5.
    EXPECT_EQ(m_ui.FindTextItem(5), nullptr);
    EXPECT_EQ(m_ui.FindTextItem(5, true), persistent);
    // The ordinary pool still gives its full count beside the persistent item, so the two share no
    // slots.
    for (int32_t i = 0; i < UIManager::TextItemCount; ++i)
        ASSERT_NE(m_ui.CreateTextItem(1000 + i), nullptr);
    UICharacterStats* stats = m_ui.CreateCharacterStats(51);
    m_ui.UnInitScreens();
    EXPECT_EQ(m_ui.FindTextItem(5, true), persistent);
    EXPECT_EQ(m_ui.FindCharacterStats(51), stats);
    EXPECT_EQ(m_ui.GetNextTrackingId(), 101);
    // Each pass checks that one old id is gone and takes one slot. Only if all of them were freed
    // can the last create succeed.
    for (int32_t i = 0; i < UIManager::TextItemCount; ++i) {
        EXPECT_EQ(m_ui.FindTextItem(1000 + i), nullptr);
        ASSERT_NE(m_ui.CreateTextItem(2000 + i), nullptr) << "every slot of the pool is free again";
    }
}

TEST_F(UIManagerTest, TheRootListHoldsFramesWithoutAParentInDepthOrder)
{
    UIFrame* back = m_ui.CreateFrame(1);
    UIFrame* front = m_ui.CreateFrame(2);
    UIFrame* child = m_ui.CreateFrame(3, back);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(IsRoot(back));
    EXPECT_TRUE(IsRoot(front));
    EXPECT_FALSE(IsRoot(child));
    EXPECT_EQ(child->GetParent(), back);

    // Setting a position also sorts the list, by ascending z, so back moves to index 1 behind the
    // unmoved front. The count of 2 leaves out the child.
    back->SetLocalPosition(0.0f, 0.0f, 5.0f);
    ASSERT_EQ(m_ui.GetRootFrameCount(), 2);
    EXPECT_EQ(m_ui.GetRootFrame(0), front) << "a greater z sorts later";
    EXPECT_EQ(m_ui.GetRootFrame(1), back);

    UIFrame* third = m_ui.CreateFrame(4);
    // Attaching doesn't touch the root list, so front stays in it although it now has a parent.
    // The move of third then runs the sort, which drops front.
    third->AttachFrame(front);
    EXPECT_TRUE(IsRoot(front)) << "left for the next sort";
    third->SetLocalPosition(0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(IsRoot(front));
    EXPECT_TRUE(IsRoot(third));

    m_ui.ReleaseFrame(1);
    EXPECT_FALSE(IsRoot(back));
    EXPECT_EQ(m_ui.FindFrame(3), nullptr) << "the child went with it";
}

TEST_F(UIManagerTest, BringToFrontAndSendToBackMoveRootFramesWithinTheList)
{
    UIFrame* a = m_ui.CreateFrame(1);
    UIFrame* b = m_ui.CreateFrame(2);
    UIFrame* c = m_ui.CreateFrame(3);
    // Front means the end of the list and back its start. From a, b, c the first move gives b, c,
    // a, and the second gives c, b, a.
    m_ui.BringFrameToFront(a);
    EXPECT_EQ(m_ui.GetRootFrame(2), a);
    m_ui.SendFrameToBack(c);
    EXPECT_EQ(m_ui.GetRootFrame(0), c);
    EXPECT_EQ(m_ui.GetRootFrame(1), b);
}

TEST_F(UIManagerTest, ReleaseFrameFreesTheWholeSubtree)
{
    UIFrame* top = m_ui.CreateFrame(10);
    // Builds a tree from three pools: top holds a sprite and a nested frame, and the nested frame
    // holds a persistent text item.
    UISprite* sprite = m_ui.CreateSprite(11, top);
    UIFrame* nested = m_ui.CreateFrame(12, top);
    UITextItem* text = m_ui.CreateTextItem(13, nested, true);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(sprite->GetFrame()->GetParent(), top);

    // The persistent item goes too: the flag keeps it through UnInitScreens but not through the
    // release of a frame above it.
    m_ui.ReleaseFrame(10);
    EXPECT_EQ(m_ui.FindFrame(10), nullptr);
    EXPECT_EQ(m_ui.FindFrame(12), nullptr);
    EXPECT_EQ(m_ui.FindSprite(11), nullptr);
    EXPECT_EQ(m_ui.FindTextItem(13, true), nullptr);
    // Links are cut on both sides, so no old parent or child is carried into a slot's next use.
    EXPECT_EQ(sprite->GetFrame()->GetParent(), nullptr);
    EXPECT_EQ(top->GetChildCount(), 0);
    EXPECT_EQ(m_ui.CreateFrame(20), top) << "the slot is free";
}

TEST_F(UIManagerTest, ReleaseFrameLeavesBuiltInItemsAttachedToIt)
{
    UIFrame* hud = m_ui.CreateFrame(1);
    hud->AttachFrame(m_ui.GetRadar()->GetFrame());
    m_ui.ReleaseFrame(1);
    // FreeId here would mean that the release had treated the radar's frame like a pooled one; it
    // should only be detached.
    EXPECT_EQ(m_ui.GetRadar()->GetId(), -1) << "the radar is not a pool item";
    EXPECT_EQ(m_ui.GetRadar()->GetFrame()->GetParent(), nullptr);
}

TEST_F(UIManagerTest, TheNotificationGroupsReleaseThroughTheManager)
{
    // The notification pools have no Create of their own: a free slot taken by hand.
    UIComponent* sprite = m_ui.CreateSprite(3);
    // Passes only the component. The releaser installed for the manager takes it from there and
    // frees the slot in the right pool.
    ReleaseComponent(sprite);
    EXPECT_EQ(m_ui.FindSprite(3), nullptr);
}

// "UINotification" as a script sends it: text, priority, three words, display time, three words.
void PostNotification(const char* text, int32_t priority, float seconds)
{
    EventChannel* channel = UIManager::Instance().GetChannel();
    // A failed ASSERT returns from this helper only, so the calling case would still go on.
    ASSERT_NE(channel, nullptr);
    LuaEventArgs args;
    args.AddString(text);
    args.AddInt(priority);
    for (int i = 0; i < 3; ++i)
        args.AddInt(0);
    // The order of the Add calls is the argument order the event's receiver depends on, so the
    // time has to stay between the two groups of words.
    args.AddFloat(seconds);
    for (int i = 0; i < 3; ++i)
        args.AddInt(0);
    channel->SendEvent("UINotification", args.GetBuffer(), args.GetArgsSize());
}

TEST_F(UIManagerTest, TheNotificationEventQueuesItsTextOnThePrimaryNotifierUntilItsTimeRunsOut)
{
    UINotificationGroup* notifier = m_ui.GetPrimaryNotifier();
    PostNotification("Checkpoint", 0, 2.0f);
    PostNotification("Urgent", 5, 2.0f);
    // Refused: no text, no time.
    PostNotification("", 0, 2.0f);
    PostNotification("Never", 0, 0.0f);
    // No tick has run yet, so neither text is on screen and the later one with priority 5 can
    // still pass the one with 0.
    ASSERT_EQ(notifier->GetNumNotifications(), 2);
    auto* first = dynamic_cast<UINotificationText*>(notifier->GetNotification(0));
    ASSERT_NE(first, nullptr);
    // Waiting ones go by priority, larger first.
    EXPECT_EQ(first->GetPriority(), 5);
    EXPECT_EQ(first->GetDisplayTime(), 2.0f);
    EXPECT_TRUE(first->GetDeleteWhenDone());
    EXPECT_EQ(first->GetId(), UIManager::PostedNotificationId);
    EXPECT_EQ(notifier->GetNotification(1)->GetPriority(), 0);

    // Each goes back to the pool when its time is up; the pool's slots serve later posts.
    for (int i = 0; i < 5 && notifier->GetNumNotifications() > 0; ++i)
        m_ui.Tick(1.5f);
    EXPECT_EQ(notifier->GetNumNotifications(), 0);
    EXPECT_EQ(first->GetId(), UIManager::FreeId);
    // Posts one more than the pool holds. The last finds no free slot and is dropped, so the count
    // stops at the pool's size.
    for (int32_t i = 0; i < UIManager::NotificationTextCount + 1; ++i)
        PostNotification("Again", 0, 1.0f);
    EXPECT_EQ(notifier->GetNumNotifications(), UIManager::NotificationTextCount);
}

// A posted text takes the notifier's defaults: its place under the notifier, and its text area
// and alignment, whatever the pooled notification's last use left there.
TEST_F(UIManagerTest, APostedTextIsDrawnWhereTheNotifiersDefaultsPutIt)
{
    UINotificationGroup* notifier = m_ui.GetPrimaryNotifier();
    // The notifier's y of 37 plus the default offset of 16 gives the 53 in every expected line.
    notifier->SetPosition(480.0f, 37.0f, 0.0f);
    notifier->SetDefaultNotificationPosition(0.0f, 16.0f, 0.0f);
    // "Checkpoint" is 80 pixels wide in the small font.
    const struct
    {
        // The expected x follows from 480 and the width of 80. Without an area, left starts at
        // 480, centre at 480 - 40 = 440 and right at 480 - 80 = 400. In an area 200 wide, centre
        // gives 480 + (200 - 80) / 2 = 540.
        int32_t alignment;
        float areaWidth;
        const char* drawn;
    } cases[] = {
        {HAlignLeft, 0.0f, "text 480 53 Checkpoint"},
        {HAlignCentre, 0.0f, "text 440 53 Checkpoint"},
        {HAlignRight, 0.0f, "text 400 53 Checkpoint"},
        {HAlignCentre, 200.0f, "text 540 53 Checkpoint"},
    };
    for (const auto& c : cases) {
        notifier->SetDefaultTextAlignment(c.alignment, VAlignTop);
        notifier->SetDefaultTextArea(c.areaWidth, c.areaWidth > 0.0f ? 20.0f : 0.0f);
        PostNotification("Checkpoint", 0, 1.0f);
        // Reset right before the tick, so the record holds the drawing of that tick alone.
        RenderCommands::ResetForTests();
        m_ui.Tick(0.5f);
        // Gathers every text line, so a text drawn twice would fail the comparison as well as one
        // in the wrong place.
        std::string texts;
        for (const std::string& line : OverlayRecord())
            if (line.rfind("text ", 0) == 0)
                texts += line + "; ";
        EXPECT_EQ(texts, std::string(c.drawn) + "; ");
        // Moved while it shows; the slot serves the next case.
        notifier->GetCurrentNotification()->SetPosition(300.0f, 200.0f, 0.0f);
        // Half of the 1 second is left, so this tick ends the text and frees its slot before the
        // next case posts.
        m_ui.Tick(1.0f);
        ASSERT_EQ(notifier->GetNumNotifications(), 0);
    }
}

TEST_F(UIManagerTest, TickDrawsRootFramesThenTheScreenFrame)
{
    UIFrame* frame = m_ui.CreateFrame(1);
    frame->SetSize(10.0f, 20.0f);
    frame->SetColor(1, 2, 3, 4);
    UIFrame* hidden = m_ui.CreateFrame(2, frame);
    // The hidden child must add no line to the record.
    hidden->SetVisible(false);
    m_ui.Tick(0.1f);
    EXPECT_EQ(OverlayRecord(), (std::vector<std::string>{"color 1 2 3 4", "fill 0 0 10 20", "color 255 255 255 255"}));
}

TEST_F(UIManagerTest, SetupUIScriptGoesOnWithoutAssetsThatAreNotLoaded)
{
    UIFrame* frame = m_ui.CreateFrame(1);
    // The missing machine must not cost the screens already there, so frame 1 has to be found
    // afterwards.
    m_ui.SetupUIScript("NoSuchMachine", nullptr);
    EXPECT_EQ(m_ui.GetStateMachine(), nullptr);
    EXPECT_EQ(m_ui.FindFrame(1), frame) << "the screens stay without both assets";
    m_ui.SetupUIScript(nullptr, nullptr);
    m_ui.Tick(0.1f);
}

TEST_F(UIManagerTest, UninitializeTakesTheBoundManagerOutOfTheScene)
{
    // Binds a handle to the manager and puts it in the scene, so that Uninitialize has an entry to
    // take out.
    EntityHandle* handle = EntityHandle::Register(&m_ui, m_ui.GetEntityID());
    SceneManager::Instance().AddEntity(handle);
    EXPECT_EQ(SceneManager::Instance().GetEntity(m_ui.GetEntityID()), handle);
    m_ui.Uninitialize();
    // The handle outlives the binding and gives null once the manager is out.
    EXPECT_EQ(handle->GetEntity(), nullptr);
    EXPECT_EQ(SceneManager::Instance().GetEntity(m_ui.GetEntityID()), nullptr);
    // TearDown uninitialises once more, so the manager is set up again first.
    m_ui.Setup();
}

} // namespace
