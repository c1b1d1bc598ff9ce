/*
 * Drives a table of animation tree slots through its whole cycle and checks which trees play,
 * which fade and how their poses mix. A tree is registered in a slot with Start, plays after
 * Activate, and moves to a short fading list through Stop or by finishing. Update then advances
 * the trees, gives them weights and blends them into one pose. The clips hold their bones at a
 * fixed x that differs where it matters, so the blended position reveals the weights. A last test
 * covers the clamped range mapping helper.
 */
#include "anim/AnimTreeSlots.h"

#include "AnimTreeTestSupport.h"
#include "ModelTestSupport.h"

#include "anim/SkeletonPose.h"
#include "platform/anim/Pose.h"

#include <gtest/gtest.h>

namespace {

using namespace anim_tree_test;

class AnimTreeSlotsTest : public AnimTreeFixture {
protected:
    void SetUp() override
    {
        AnimTreeFixture::SetUp();
        m_slots.Init(m_models.Chain(3));
    }
    void TearDown() override
    {
        // The slots go first, while the trees and clips that their instances came from are still
        // held by the fixture.
        m_slots.Release();
        AnimTreeFixture::TearDown();
    }

    // A tree over a clip of the three bones at x, playing the given passes (0: endless).
    void AddTree(const std::string& name, float x = 0.0f, int32_t loops = 0, float seconds = 1.0f)
    {
        ClipSpec spec = Lasting(seconds);
        // Both samples are the same, so the pose does not depend on time and only the blend
        // weights move the bones.
        spec.m_x = {x, x};
        AddClip(name + "Clip", spec);
        AnimTreeWriter w;
        w.Anim(name + "Clip.Anim", loops);
        w.Output(0);
        AnimTreeFixture::AddTree(name, w);
    }

    // Slots 0.. registered with trees "T0".. and started with the fade time.
    void Play(int32_t count, float fadeTime = 1.0f)
    {
        for (int32_t i = 0; i < count; ++i) {
            const std::string name = std::string("T").append(std::to_string(i));
            AddTree(name, static_cast<float>(i));
            // A failed ASSERT leaves only this helper, not the test that called it. The slot
            // number doubles as the tree's x, which lets a blended position be traced back to its
            // slots.
            ASSERT_TRUE(m_slots.Start(name.c_str(), i, &m_ownerMatrix, nullptr, &EventLog::Record, &m_events));
            m_slots.Activate(i, 0, fadeTime);
        }
    }

    // The slot must already have been registered with Start, as the instance is used unchecked.
    float Weight(int32_t slot) const { return m_slots.GetInstance(slot)->GetBlendWeight(); }

    std::vector<int32_t> Fading() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < m_slots.GetFadingCount(); ++i)
            out.push_back(m_slots.GetFading(i));
        return out;
    }
    std::vector<int32_t> Active() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < m_slots.GetActiveCount(); ++i)
            out.push_back(m_slots.GetActive(i));
        return out;
    }
    // The instances handed to the last blend, in blend order: fading trees come before playing
    // ones.
    std::vector<AnimTreeInstance*> Blended() const
    {
        const SkeletonPose& pose = *m_slots.GetPose();
        return {pose.m_instances, pose.m_instances + pose.m_instanceCount};
    }

    ChainModels m_models;
    AnimTreeSlots m_slots;
    Matrix m_ownerMatrix = Matrix::Identity;
};

TEST_F(AnimTreeSlotsTest, StartRegistersKnownTreesInFreeSlotsOnly)
{
    AddTree("Walk");
    EXPECT_EQ(m_slots.GetSlotCount(), 128);
    EXPECT_EQ(m_slots.GetActive(0), AnimTreeSlots::FreeEntry);
    EXPECT_EQ(m_slots.GetFading(1), AnimTreeSlots::FreeEntry);
    const struct
    {
        const char* m_what;
        const char* m_name;
        int32_t m_slot;
        bool m_started;
    } cases[] = {
        {"a known tree", "walk", 3, true},      {"a taken slot", "Walk", 3, false},
        {"no name", nullptr, 4, false},         {"below the table", "Walk", -1, false},
        {"past the table", "Walk", 128, false}, {"an unknown tree", "Run", 5, false},
        {"the last slot", "Walk", 127, true},
    };
    EntityHandle* owner = AddOwner();
    for (const auto& c : cases)
        EXPECT_EQ(m_slots.Start(c.m_name, c.m_slot, &m_ownerMatrix, owner, &EventLog::Record, &m_events), c.m_started)
            << c.m_what;
    const AnimTreeInstance* instance = m_slots.GetInstance(3);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->IsInstantiated());
    EXPECT_EQ(instance->GetParameters().m_ownerHandle, owner);
    EXPECT_EQ(instance->GetParameters().m_ownerMatrix, &m_ownerMatrix);
    EXPECT_EQ(instance->GetParameters().m_eventUserData, &m_events);
    EXPECT_EQ(m_slots.GetActiveCount(), 0) << "registered, not playing";
}

TEST_F(AnimTreeSlotsTest, FadingTreesWeighWhatIsLeftOfTheirFadeAndPlayingTreesShareTheRest)
{
    Play(3);
    // A negative fade time keeps the one given to Activate, here 1 s.
    ASSERT_TRUE(m_slots.Stop(2, -1.0f));
    // Weights are set from the fade time elapsed before this update, and the step is added
    // afterwards. The stopped tree thus still has full weight here, and nothing is left for the
    // other two.
    m_slots.Update(0.5f);
    EXPECT_FLOAT_EQ(Weight(2), 1.0f);
    EXPECT_FLOAT_EQ(Weight(0), 0.0f);
    // 0.5 s of the 1 s fade is now behind it, so slot 2 weighs 1 - 0.5 = 0.5. The remaining 0.5 is
    // split evenly between the two playing trees.
    m_slots.Update(0.25f);
    EXPECT_FLOAT_EQ(Weight(2), 0.5f) << "half its fade";
    EXPECT_FLOAT_EQ(Weight(0), 0.25f);
    EXPECT_FLOAT_EQ(Weight(1), 0.25f);
    EXPECT_EQ(Blended(),
              (std::vector<AnimTreeInstance*>{m_slots.GetInstance(2), m_slots.GetInstance(0), m_slots.GetInstance(1)}));
    // The blended pose: bone 0 at 0 x 0.25 + 1 x 0.25 + 2 x 0.5.
    EXPECT_NEAR(m_slots.GetPose()->m_proposedPose->GetBoneLocalSpace(0).m_translation.x, 1.25f, 1e-5f);

    // This step completes the fade, 0.75 + 0.25 = 1 s. In the next update slots 0 and 1 share the
    // full weight, 0.5 each.
    m_slots.Update(0.25f);
    m_slots.Update(0.25f);
    EXPECT_TRUE(Fading().empty()) << "the fade is over";
    EXPECT_FLOAT_EQ(Weight(0), 0.5f);

    ASSERT_TRUE(m_slots.Stop(1, 0.0f));
    EXPECT_TRUE(Fading().empty()) << "no fade: out at once";
    m_slots.Update(0.1f);
    EXPECT_EQ(Blended(), (std::vector<AnimTreeInstance*>{m_slots.GetInstance(0)}));
    EXPECT_FLOAT_EQ(Weight(0), 1.0f);
    EXPECT_FALSE(m_slots.Stop(1, 1.0f)) << "a tree that does not play";
}

TEST_F(AnimTreeSlotsTest, AThirdFadingTreePushesTheMostFadedOut)
{
    struct Case
    {
        const char* m_what;
        // The fading list holds two trees. Stopping a third drops the one with the largest elapsed
        // share of its own fade. In the last row that is slot 1, with 0.6 / 2 = 0.3 against 1 / 4
        // = 0.25 for slot 0, although slot 0 has been fading longer.
        float m_firstFade; // -1: the 2 s of Activate
        float m_firstStep; // after the first stop
        float m_secondStep; // after the second
        std::vector<int32_t> m_fading;
    };
    const Case cases[] = {
        {"the more faded leaves", -1.0f, 0.5f, 0.0f, {1, 2}},
        {"equal shares: the earlier leaves", -1.0f, 0.0f, 0.0f, {1, 2}},
        // Slot 0: 1 s of 4 behind it; slot 1: 0.6 s of 2.
        {"the share of the fade counts, not the time", 4.0f, 0.4f, 0.6f, {0, 2}},
    };
    for (const Case& c : cases) {
        m_slots.Release();
        m_slots.Init(m_models.Chain(3));
        // Four trees, so that slot 3 keeps playing after three stops; fades do not advance in a
        // table where nothing plays.
        Play(4, 2.0f);
        ASSERT_TRUE(m_slots.Stop(0, c.m_firstFade));
        m_slots.Update(c.m_firstStep);
        ASSERT_TRUE(m_slots.Stop(1, -1.0f));
        m_slots.Update(c.m_secondStep);
        ASSERT_TRUE(m_slots.Stop(2, -1.0f));
        EXPECT_EQ(Fading(), c.m_fading) << c.m_what;
    }
}

TEST_F(AnimTreeSlotsTest, ActivateRestartsFadingTreesAndIgnoresANinth)
{
    Play(8);
    EXPECT_EQ(m_slots.GetActiveCount(), 8);
    AddTree("Ninth");
    ASSERT_TRUE(m_slots.Start("Ninth", 8, &m_ownerMatrix, nullptr, nullptr, nullptr));
    // Start still accepts a ninth tree, since registering has no such limit. Activate is what
    // refuses it while eight are playing.
    m_slots.Activate(8, 0, 1.0f);
    EXPECT_FALSE(m_slots.IsActive(8));
    EXPECT_EQ(m_slots.GetActiveCount(), 8);

    m_slots.Update(0.5f);
    ASSERT_TRUE(m_slots.Stop(3, -1.0f));
    m_slots.Update(0.25f);
    // Takes slot 3 off the fading list and puts it at the end of the playing list, not back in its
    // old place. There is room because Stop had brought the count down to seven.
    m_slots.Activate(3, 7, 0.5f);
    EXPECT_TRUE(Fading().empty());
    EXPECT_EQ(Active(), (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 7, 3}));
    const AnimTreeInstance& restarted = *m_slots.GetInstance(3);
    EXPECT_EQ(restarted.GetStartValue(), 7);
    EXPECT_FLOAT_EQ(restarted.GetFadeTime(), 0.5f);
    EXPECT_FLOAT_EQ(restarted.GetFadeElapsed(), 0.0f);
    EXPECT_NEAR(m_slots.GetCurrentTime(3), AnimTreeInstance::ResetStep, 1e-6f) << "from the start";

    m_slots.Activate(-1, 0, 1.0f);
    m_slots.Activate(128, 0, 1.0f);
    m_slots.Activate(50, 0, 1.0f);
    EXPECT_EQ(m_slots.GetActiveCount(), 8);
}

TEST_F(AnimTreeSlotsTest, AFinishedTreeFadesWithItsOwnFadeAndAnIdleTableHoldsThePose)
{
    AddTree("Once", 4.0f, 1, 0.5f);
    ASSERT_TRUE(m_slots.Start("Once", 9, &m_ownerMatrix, nullptr, nullptr, nullptr));
    m_slots.Activate(9, 0, 0.75f);
    m_slots.Update(0.3f);
    EXPECT_TRUE(m_slots.IsActive(9));
    // The single pass lasts 0.5 s and 0.6 s have now gone by, so the tree is moved to the fading
    // list without a Stop call. Its fade time is the 0.75 s given to Activate.
    m_slots.Update(0.3f);
    EXPECT_FALSE(m_slots.IsActive(9));
    EXPECT_EQ(Fading(), (std::vector<int32_t>{9}));
    EXPECT_FLOAT_EQ(m_slots.GetInstance(9)->GetFadeTime(), 0.75f);

    // With nothing playing the fading tree neither blends nor fades further.
    platform::anim::Pose& current = *m_slots.GetPose()->m_currentPose;
    // Differs from the clip's own x of 4, so the 9 found in the proposed pose can only have been
    // carried over from the current pose.
    current.AccessBoneLocalSpace(0).m_translation.x = 9.0f;
    m_slots.Update(0.3f);
    EXPECT_TRUE(Blended().empty());
    EXPECT_FLOAT_EQ(m_slots.GetInstance(9)->GetFadeElapsed(), 0.0f);
    EXPECT_FLOAT_EQ(m_slots.GetPose()->m_proposedPose->GetBoneLocalSpace(0).m_translation.x, 9.0f);
}

TEST_F(AnimTreeSlotsTest, LayeredTreesAdvanceAndLoopAndMotionIsClearedAfterTheBlend)
{
    ClipSpec moving;
    moving.m_motionX = {0.0f, 6.0f};
    AddClip("MoveClip", moving);
    AnimTreeWriter w;
    w.Anim("MoveClip.Anim", 0);
    w.Output(0);
    AnimTreeFixture::AddTree("Move", w);
    AddTree("Layer", 0.0f, 1, 0.25f);
    ASSERT_TRUE(m_slots.Start("Move", 0, &m_ownerMatrix, nullptr, nullptr, nullptr));
    ASSERT_TRUE(m_slots.Start("Layer", 1, &m_ownerMatrix, nullptr, nullptr, nullptr));
    AnimTreeInstance& layer = *m_slots.GetInstance(1);
    ASSERT_TRUE(m_slots.GetInstance(0)->AddPartialBlend(&layer));
    m_slots.Activate(0, 0, 0.0f);
    // The layer is advanced through the tree it is attached to and is never activated, so the test
    // itself has to put it at its start.
    layer.Reset();

    m_slots.Update(0.2f);
    // 0.2 s at 6 units a second. The player's motion is cleared once the blend has taken it, or
    // the next update would count it again.
    EXPECT_NEAR(m_slots.GetPose()->m_rootMotion.m[3][0], 1.2f, 1e-4f);
    const auto* player = static_cast<const SkeletalAnimationPlayer*>(m_slots.GetInstance(0)->GetPlayer());
    EXPECT_EQ(player->GetMotion().m_translation.x, 0.0f) << "the motion is used up by the blend";
    EXPECT_NEAR(layer.GetRoot()->GetCurrentTime(), 0.201f, 1e-4f);
    // The layer would reach about 0.4 s, past its single pass of 0.25 s. It is started over rather
    // than moved to the fading list, so its count of finished passes is back at 0.
    m_slots.Update(0.2f);
    EXPECT_EQ(layer.GetRoot()->GetLoopsDone(), 0) << "a layer that ended starts its next pass";
    EXPECT_FALSE(m_slots.IsActive(1));
}

TEST_F(AnimTreeSlotsTest, QueriesAnswerForPlayingTreesAndPresetsOtherwise)
{
    ClipSpec still = Lasting(0.0f);
    still.m_x = {1.0f, 1.0f};
    AddClip("StillClip", still);
    AnimTreeWriter w;
    w.Anim("StillClip.Anim", 0);
    DocumentWriter::NodeId n = w.AddElement("IntValueNodeData");
    w.Document().AddString(n, "ValueName", "count");
    w.Document().AddInt32(n, "Value", 5);
    w.Document().AddInt32(n, "InputFrom", 0);
    n = w.AddElement("FloatValueNodeData");
    w.Document().AddString(n, "ValueName", "speed");
    w.Document().AddSingle(n, "Value", 2.5f);
    w.Document().AddInt32(n, "InputFrom", 1);
    n = w.AddElement("StringValueNodeData");
    w.Document().AddString(n, "ValueName", "label");
    w.Document().AddString(n, "Value", "idle");
    w.Document().AddInt32(n, "InputFrom", 2);
    w.Output(3);
    AnimTreeFixture::AddTree("Values", w);
    AddTree("Timed", 0.0f, 0, 2.0f);
    ASSERT_TRUE(m_slots.Start("Values", 0, &m_ownerMatrix, nullptr, nullptr, nullptr));
    ASSERT_TRUE(m_slots.Start("Timed", 1, &m_ownerMatrix, nullptr, nullptr, nullptr));

    EXPECT_EQ(m_slots.GetCurrentTime(1), -1.0f) << "registered, not playing";
    Matrix delta;
    EXPECT_FALSE(m_slots.GetDeltaFrame(1, 0.0f, 1.0f, delta));
    m_slots.Activate(0, 0, 0.0f);
    m_slots.Activate(1, 0, 0.0f);
    m_slots.Update(0.5f);
    EXPECT_NEAR(m_slots.GetCurrentTime(1), 0.501f, 1e-4f);
    // The time includes the small step taken on reset, 0.001 + 0.5 = 0.501 s, and is divided by
    // the 2 s length. For the clip of zero length in slot 0 the answer is 0 and not a division by
    // zero.
    EXPECT_NEAR(m_slots.GetCurrentPercent(1), 0.501f / 2.0f, 1e-4f);
    EXPECT_EQ(m_slots.GetCurrentPercent(0), 0.0f) << "zero duration";
    EXPECT_EQ(m_slots.GetCurrentPercent(7), 0.0f);
    EXPECT_EQ(m_slots.GetCurrentTime(200), -1.0f);
    EXPECT_TRUE(m_slots.GetDeltaFrame(1, 0.0f, 1.0f, delta));

    // The asset's values, whatever the running copy holds.
    m_slots.GetInstance(0)->GetRoot()->SetInt("count", 9);
    EXPECT_EQ(m_slots.GetAssetInt(0, "count"), 5);
    EXPECT_FLOAT_EQ(m_slots.GetAssetFloat(0, "speed"), 2.5f);
    // An int answers as a bool, with 5 counting as true, but a float value does not count as one.
    // When nothing is found the presets are -1 for int and float, null for a string and false for
    // a bool.
    EXPECT_TRUE(m_slots.GetAssetBool(0, "count"));
    EXPECT_STREQ(m_slots.GetAssetString(0, "label"), "idle");
    EXPECT_TRUE(m_slots.HasAssetInt(0, "count"));
    EXPECT_TRUE(m_slots.HasAssetFloat(0, "speed"));
    EXPECT_TRUE(m_slots.HasAssetString(0, "label"));
    EXPECT_FALSE(m_slots.HasAssetBool(0, "speed"));
    EXPECT_EQ(m_slots.GetAssetInt(0, "missing"), -1);
    EXPECT_EQ(m_slots.GetAssetFloat(1, "speed"), -1.0f);
    EXPECT_EQ(m_slots.GetAssetString(5, "label"), nullptr) << "an empty slot";
    EXPECT_FALSE(m_slots.GetAssetBool(5, "count"));
    EXPECT_FALSE(m_slots.HasAssetInt(5, "count"));

    Matrix bone;
    // The three bones form a chain, each 1 from its parent, so bone 2 ends up at 1 + 1 + 1 = 3.
    // The other playing tree keeps its bones at 0, so an even blend would give 1.5 instead.
    EXPECT_TRUE(m_slots.GetBoneMatrix("bone2", bone));
    EXPECT_NEAR(bone.m[3][0], 3.0f, 1e-5f) << "bone 2 in the first playing tree's pose";
    EXPECT_TRUE(m_slots.HasBone("bone1"));
    EXPECT_FALSE(m_slots.HasBone("tail"));
}

TEST(RemapClampedTest, MapsAndClampsToTheOutputRange)
{
    const struct
    {
        // The fields follow the argument order: input a maps to output c, and input b to output d.
        // With 0 to 10 mapped onto 20 to 10, 2.5 gives 20 - 2.5 = 17.5, so a falling range works
        // too. Where a equals b there is nothing to divide by, and the result is c on either side.
        float m_x, m_a, m_c, m_b, m_d, m_expected;
    } cases[] = {
        {5, 0, 10, 10, 20, 15}, {-5, 0, 10, 10, 20, 10},      {25, 0, 10, 10, 20, 20}, {-100, 3, 7, 3, 9, 7},
        {100, 3, 7, 3, 9, 7},   {2.5f, 0, 20, 10, 10, 17.5f}, {-1, 0, 20, 10, 10, 20},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(RemapClamped(c.m_x, c.m_a, c.m_c, c.m_b, c.m_d), c.m_expected) << c.m_x;
}

} // namespace
