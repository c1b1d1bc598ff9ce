/*
 * Tests how animation nodes advance, count passes, answer named parameters and report motion.
 * Tests write a small tree document, load it as an asset and drive the root of an instance made
 * from it. Nodes refer to their inputs by index in the order they were added, so that order
 * matters. Update takes the step by reference and may shorten it, which is why the tests set the
 * step again before an update.
 */
#include "AnimTreeTestSupport.h"

#include "anim/AnimNode.h"
#include "anim/AnimTreeBlendNodes.h"
#include "anim/AnimTreeSelectorNodes.h"
#include "anim/AnimTreeValueNodes.h"
#include "anim/CameraTrackPlayer.h"

namespace {

using namespace anim_tree_test;

class AnimNodeTest : public AnimTreeFixture {
protected:
    // Output over one AnimNode of the clip "Clip" (1 s unless given).
    void* OneClipTree(int32_t loopCount, const ClipSpec& spec = {})
    {
        // The clip is added before the tree that names it. The animation node is the first
        // element, so the output takes input 0.
        AddClip("Clip", spec);
        AnimTreeWriter w;
        w.Anim("Clip.Anim", loopCount);
        w.Output(0);
        return AddTree("OneClip", w);
    }
};

TEST_F(AnimNodeTest, LoopCountTwoWithClampLandsOnTheEndAndThenHolds)
{
    void* asset = OneClipTree(2);
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    auto* node = CopyAs<AnimNode>(instance, asset, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->IsClampAtEnd());
    AnimationPlayer* player = node->GetPlayer();
    ASSERT_EQ(player->GetPlayerKind(), AnimationPlayer::KindSkeletal);
    struct Step
    {
        // The expected result of one Update: whether the node still runs, the passes finished so
        // far, and the step left after any cut.
        bool running;
        int32_t loopsDone;
        float stepAfter;
    };
    // 0.3 s steps over a 1 s clip: the first end is crossed on the fourth step, the second
    // on the seventh, which is cut to land on the end.
    const Step steps[] = {{true, 0, 0.3f}, {true, 0, 0.3f}, {true, 0, 0.3f},  {true, 1, 0.3f},
                          {true, 1, 0.3f}, {true, 1, 0.3f}, {false, 2, 0.2f}, {false, 2, 0.0f}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        // Set afresh on each round, because Update writes the shortened step back. The seventh
        // round starts at 1.8 s, so 0.2 of the 0.3 s is used to reach 2.0; the eighth has nothing
        // left to use.
        float step = 0.3f;
        AnimationPlayer* out = nullptr;
        EXPECT_EQ(root->Update(step, out), steps[i].running) << "step " << i;
        EXPECT_EQ(out, player);
        EXPECT_EQ(root->GetLoopsDone(), steps[i].loopsDone) << "step " << i;
        EXPECT_NEAR(step, steps[i].stepAfter, 1e-5f) << "step " << i;
    }
    // The player's local time adds up over the passes, while the node's current time is the place
    // within the clip, so 2.0 s here reads as 0 below.
    EXPECT_NEAR(player->GetLocalTime(), 2.0f, 1e-5f) << "exactly two passes";
    EXPECT_NEAR(root->GetCurrentTime(), 0.0f, 1e-5f);
}

TEST_F(AnimNodeTest, EndlessNodesCountTheirPassesAndNeverFinish)
{
    void* asset = OneClipTree(0);
    AnimTreeNode* root = Instance(asset).GetRoot();
    // 14 steps of 0.25 s make 3.5 s: three full passes of the 1 s clip and 0.5 s into the fourth,
    // which is frame 15 at 30 frames a second.
    for (int32_t i = 0; i < 14; ++i) {
        float step = 0.25f;
        AnimationPlayer* out = nullptr;
        EXPECT_TRUE(root->Update(step, out)) << "update " << i;
    }
    EXPECT_EQ(root->GetLoopsDone(), 3);
    EXPECT_EQ(root->GetLoopCount(), 0);
    EXPECT_NEAR(root->GetCurrentTime(), 0.5f, 1e-5f);
    EXPECT_NEAR(root->GetCurrentFrame(), 15.0f, 1e-4f);
}

TEST_F(AnimNodeTest, PlayingBackwardsAfterAResetStartsFromTheEnd)
{
    void* asset = OneClipTree(1);
    AnimTreeNode* root = Instance(asset).GetRoot();
    root->Reset();
    // A negative step from the reset state counts back from the clip's end: 1.0 - 0.25 = 0.75.
    float step = -0.25f;
    AnimationPlayer* out = nullptr;
    EXPECT_TRUE(root->Update(step, out));
    EXPECT_NEAR(root->GetCurrentTime(), 0.75f, 1e-5f);
    // Two more steps bring the node to 0.25 s, so the -0.5 s step that follows would overshoot the
    // start by 0.25 s.
    for (int32_t i = 0; i < 2; ++i) {
        step = -0.25f;
        EXPECT_TRUE(root->Update(step, out));
    }
    step = -0.5f;
    EXPECT_FALSE(root->Update(step, out)) << "passing the start ends the only pass";
    EXPECT_NEAR(step, -0.25f, 1e-5f) << "cut to land on the start";
    EXPECT_NEAR(root->GetCurrentTime(), -1.0f, 1e-5f) << "the local time counts the pass";
}

TEST_F(AnimNodeTest, BuiltInParametersSetAndReadTheTimes)
{
    void* asset = OneClipTree(0);
    AnimTreeNode* root = Instance(asset).GetRoot();
    // Frame 90 at 30 frames a second would be 3 s, past the end of the 1 s clip.
    EXPECT_TRUE(root->SetInt("%endFrame", 90));
    float seconds = 0.0f;
    EXPECT_TRUE(root->GetFloat("%endTime", seconds));
    EXPECT_FLOAT_EQ(seconds, 1.0f) << "cut to the clip's length";
    // A float given to a frame parameter loses its fraction: 12.7 becomes frame 12, and 12 / 30 =
    // 0.4 s.
    EXPECT_TRUE(root->SetFloat("%startFrame", 12.7f));
    EXPECT_TRUE(root->GetFloat("%startTime", seconds));
    EXPECT_NEAR(seconds, 0.4f, 1e-6f) << "frame 12";
    int32_t frame = 0;
    EXPECT_TRUE(root->GetInt("%startFrame", frame));
    EXPECT_EQ(frame, 12);
    float bits = 0.0f;
    EXPECT_TRUE(root->GetFloat("%startFrame", bits));
    int32_t asInt = 0;
    // The bits are copied rather than converted, since converting this float to an integer would
    // not give 12 back.
    std::memcpy(&asInt, &bits, sizeof(asInt));
    EXPECT_EQ(asInt, 12) << "an integer answer keeps its bits in the float";
    // 5 s is also cut to the clip's 1 s, hence frame 30. The 0.5 s set next lies inside the clip
    // and stays, so the duration is 0.5 - 0.4 = 0.1 s.
    EXPECT_TRUE(root->SetFloat("%endTime", 5.0f));
    EXPECT_TRUE(root->GetInt("%endFrame", frame));
    EXPECT_EQ(frame, 30);
    EXPECT_TRUE(root->SetFloat("%endTime", 0.5f));
    EXPECT_NEAR(root->GetDuration(), 0.1f, 1e-6f) << "end less start";
    EXPECT_TRUE(root->SetInt("%clampAtEnd", 0));
    // One letter too many is enough for a refusal, so a known name as a prefix does not match.
    EXPECT_FALSE(root->SetFloat("%clampAtEnds", 1.0f));
}

TEST_F(AnimNodeTest, UnknownNamesAreRefusedAndLeaveThePresets)
{
    void* asset = OneClipTree(0);
    AnimTreeNode* root = Instance(asset).GetRoot();
    EXPECT_FALSE(root->SetInt("%StartFrame", 3)) << "names are case-sensitive";
    EXPECT_FALSE(root->SetFloat("nobody", 1.0f));
    EXPECT_FALSE(root->SetString("nobody", "x"));
    EXPECT_FALSE(root->SetVector("nobody", Vector::UnitX));
    EXPECT_FALSE(root->SetMatrix("nobody", &Matrix::Identity));
    // Starting values that a refused getter must leave in place; the checks at the end would show
    // any write made before the refusal.
    int32_t i = -1;
    float f = -1.0f;
    const char* s = nullptr;
    Vector v = Vector::UnitW;
    Matrix m = Translation(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(root->GetInt("nobody", i));
    EXPECT_FALSE(root->GetFloat("nobody", f));
    EXPECT_FALSE(root->GetString("nobody", s));
    EXPECT_FALSE(root->GetVector("nobody", v));
    EXPECT_FALSE(root->GetMatrix("nobody", m));
    EXPECT_EQ(i, -1);
    EXPECT_EQ(f, -1.0f);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(v.w, 1.0f);
    EXPECT_EQ(m.m[3][1], 2.0f);
}

// Builds a chain from output to 4, 3 and 2, with the blend at 2 fed by clips 0 and 1. Both value
// nodes share the name "v" but hold different values, which shows the order in which they answer.
TEST_F(AnimNodeTest, ANameReachesEveryNodeThatKnowsItAndTheLastGetterWins)
{
    AddClip("A");
    AddClip("B", Lasting(2.0f));
    AnimTreeWriter w;
    w.Anim("A.Anim", 0); // 0
    w.Anim("B.Anim", 0); // 1
    DocumentWriter::NodeId blend = w.AddElement("SingleBlendNodeData"); // 2
    w.Document().AddInt32(blend, "InputFromA", 0);
    w.Document().AddInt32(blend, "InputFromB", 1);
    DocumentWriter::NodeId inner = w.AddElement("FloatValueNodeData"); // 3
    w.Document().AddString(inner, "ValueName", "v");
    w.Document().AddSingle(inner, "Value", 2.0f);
    w.Document().AddInt32(inner, "InputFrom", 2);
    DocumentWriter::NodeId outer = w.AddElement("FloatValueNodeData"); // 4
    w.Document().AddString(outer, "ValueName", "v");
    w.Document().AddSingle(outer, "Value", 1.0f);
    w.Document().AddInt32(outer, "InputFrom", 3);
    w.Output(4);
    void* asset = AddTree("Names", w);
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();

    float value = 0.0f;
    // The outer node writes 1.0 first and the inner one then overwrites it with 2.0.
    EXPECT_TRUE(root->GetFloat("v", value));
    EXPECT_EQ(value, 2.0f) << "the inner node answers last";
    // The call passes through both value nodes and the blend to both clips; 6 / 30 = 0.2 s.
    EXPECT_TRUE(root->SetInt("%startFrame", 6));
    for (int32_t i : {0, 1})
        EXPECT_NEAR(CopyAs<AnimNode>(instance, asset, i)->GetStartTime(), 0.2f, 1e-6f) << "clip " << i;
    EXPECT_FALSE(root->SetInt("v", 3)) << "v is a float name";
    EXPECT_TRUE(root->SetFloat("v", 5.0f));
    EXPECT_EQ(CopyAs<FloatValueNode>(instance, asset, 3)->GetValue(), 5.0f);
    EXPECT_EQ(CopyAs<FloatValueNode>(instance, asset, 4)->GetValue(), 5.0f);
    // Setters change the instance's copies of the nodes, so other instances of the same asset
    // still start from 1.0.
    EXPECT_EQ(NodeAs<FloatValueNode>(asset, 4)->GetValue(), 1.0f) << "the template keeps the document's value";
}

TEST_F(AnimNodeTest, ReloadingItsAnimationClearsThePassesDone)
{
    void* clip = nullptr;
    void* asset = OneClipTree(0);
    // OneClipTree adds a single clip, so the last animation's data is the pointer that identifies
    // it in the reload call.
    clip = m_anims.back().data();
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    // One and a half clip lengths, enough to finish one pass and leave a count to clear.
    float step = 1.5f;
    AnimationPlayer* out = nullptr;
    root->Update(step, out);
    ASSERT_EQ(root->GetLoopsDone(), 1);
    root->OnAssetReloaded(asset);
    EXPECT_EQ(root->GetLoopsDone(), 1) << "another asset";
    root->OnAssetReloaded(clip);
    EXPECT_EQ(root->GetLoopsDone(), 0);
}

TEST_F(AnimNodeTest, MotionDeltaComesFromTheClipsExtractedMotion)
{
    ClipSpec spec;
    // The plain x track stays at zero, so movement in the result can come only from the motion
    // track. That track runs from 0 to 8 over 1 s: 2 at 0.25 s and 6 at 0.75 s give a delta of 4.
    spec.m_x = {0.0f, 0.0f, 0.0f};
    spec.m_motionX = {0.0f, 4.0f, 8.0f};
    void* asset = OneClipTree(0, spec);
    AnimTreeNode* root = Instance(asset).GetRoot();
    AnimTreeTransform delta;
    root->GetMotionDelta(0.25f, 0.75f, delta);
    EXPECT_NEAR(delta.m_translation.x, 4.0f, 1e-4f);
    // The range is cut to 0 to 1 s, which gives the whole 8.
    root->GetMotionDelta(-1.0f, 5.0f, delta);
    EXPECT_NEAR(delta.m_translation.x, 8.0f, 1e-4f) << "times are kept inside the clip";
}

TEST_F(AnimNodeTest, ACameraTrackPlaysThroughATrackPlayerAndAMissingClipThroughTheNullPlayer)
{
    AnimChannelWriter channels;
    channels.AddFloat("FOV", {{0.0f, 1.0f}, {2.0f, 1.5f}});
    AddTrackClip("Track", channels);
    AnimTreeWriter w;
    w.Anim("Track.Anim", 0);
    w.Output(0);
    void* asset = AddTree("TrackTree", w);
    AnimTreeNode* root = Instance(asset).GetRoot();
    ASSERT_EQ(root->GetPlayer()->GetPlayerKind(), AnimationPlayer::KindCameraTrack);
    // The length comes from the track's last key, at 2 s.
    EXPECT_FLOAT_EQ(root->GetDuration(), 2.0f);

    AnimTreeWriter missing;
    missing.Anim("Nowhere.Anim", 0);
    missing.Output(0);
    void* none = AddTree("Missing", missing);
    ASSERT_NE(Tree(none).GetOutputNode(), nullptr) << "the tree still loads";
    AnimTreeInstance& instance = Instance(none);
    EXPECT_EQ(instance.GetRoot()->GetPlayer(), &AnimationPlayer::GetNullPlayer());
    int32_t looped = 0;
    // Repeated advances over the missing clip give the same result, though its length is zero.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(instance.Advance(looped, 0.1f), 1);
    EXPECT_EQ(instance.GetRoot()->GetDuration(), 0.0f);
}

TEST_F(AnimNodeTest, AnEmptySlotRunsForeverWithNoLengthAndTheNullPlayer)
{
    AddClip("Clip");
    AnimTreeWriter w;
    w.Anim("Clip.Anim", 1);
    DocumentWriter::NodeId choice = w.AddElement("SwitchNodeData");
    // Default 1 picks the second slot, whose -1 names no input. The real clip in slot 0 plays one
    // pass only, so choosing it by mistake would end the run.
    w.Document().AddInt32Array(choice, "InputFrom", {0, -1, -1, -1});
    w.Document().AddInt32(choice, "Default", 1);
    w.Output(1);
    void* asset = AddTree("Empty", w);
    AnimTreeNode* root = Instance(asset).GetRoot();
    // 30 steps of 0.1 s make 3 s, well past the 1 s clip's single pass.
    for (int32_t i = 0; i < 30; ++i) {
        float step = 0.1f;
        AnimationPlayer* out = nullptr;
        EXPECT_TRUE(root->Update(step, out));
        EXPECT_EQ(out, &AnimationPlayer::GetNullPlayer());
    }
    EXPECT_EQ(root->GetDuration(), 0.0f);
    EXPECT_EQ(root->GetCurrentTime(), 0.0f);
    EXPECT_EQ(root->GetLoopCount(), 0);
    AnimTreeTransform delta;
    // A nonzero start value tells an untouched output from one that was set to zero.
    delta.m_translation.x = 9.0f;
    root->GetMotionDelta(0.0f, 1.0f, delta);
    EXPECT_EQ(delta.m_translation.x, 9.0f) << "the null node leaves the output alone";
}

} // namespace
