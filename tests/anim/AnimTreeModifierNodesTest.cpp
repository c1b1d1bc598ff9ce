/*
 * Builds small animation tree documents, often a single node kind over one clip, and checks how
 * that node changes the time, motion, events or bone data its input gives. Elements are written
 * from the input up, so an element's position is the number that the next one's "InputFrom" and
 * the CopyAs lookups use. Some tests call Update on the root directly to see the raw step and
 * player, others call Advance on the instance, which also delivers events and actions. Values set
 * by name on the root reach the node holding that name, in the instance's own copy of the tree.
 * The expected numbers rest on clips of 30 frames a second that last 1 s unless a test says
 * otherwise.
 */
#include "AnimTreeTestSupport.h"

#include "anim/AnimNode.h"
#include "anim/AnimTreeEventNodes.h"
#include "anim/AnimTreeModifierNodes.h"
#include "anim/AnimTreeValueNodes.h"

#include <cfloat>

namespace {

using namespace anim_tree_test;

class AnimTreeModifierNodesTest : public AnimTreeFixture {
protected:
    // Output over node (which takes "InputFrom" 0) over the clip "Clip": element 1.
    void* Over(const std::string& kind, const std::function<void(DocumentWriter&, DocumentWriter::NodeId)>& fields,
               int32_t loopCount = 0, const ClipSpec& spec = {})
    {
        AddClip("Clip", spec);
        AnimTreeWriter w;
        w.Anim("Clip.Anim", loopCount);
        // The clip is element 0, which makes this node element 1 and the output element 2. Tests
        // look the nodes up by these numbers, so another element added before this one would shift
        // them.
        DocumentWriter::NodeId n = w.AddElement(kind);
        w.Document().AddInt32(n, "InputFrom", 0);
        fields(w.Document(), n);
        w.Output(1);
        return AddTree(kind, w);
    }

    // Takes the step by value because Update takes it by reference and may rescale it. A test that
    // wants to see the changed step, or to preset the output player, calls Update itself.
    static bool Step(AnimTreeNode* root, float step, AnimationPlayer** out = nullptr)
    {
        AnimationPlayer* player = nullptr;
        const bool running = root->Update(step, player);
        if (out != nullptr)
            *out = player;
        return running;
    }
};

TEST_F(AnimTreeModifierNodesTest, SpeedScalesTheStepAndReportsScaledTime)
{
    void* asset = Over(
        "SpeedModifierNodeData",
        [](DocumentWriter& d, DocumentWriter::NodeId n) {
            d.AddString(n, "VariableName", "rate");
            d.AddSingle(n, "Speed", 1.0f);
        },
        0, Lasting(2.0f));
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    Step(root, 0.5f);
    // The input stands at 0.5 s of its 2 s. At rate -1 the time left to play backwards is reported
    // from the end, 2 - 0.5 = 1.5, while the length is divided by the size of the rate and stays
    // 2.
    EXPECT_TRUE(root->SetFloat("rate", -1.0f));
    EXPECT_NEAR(root->GetCurrentTime(), 1.5f, 1e-6f) << "backwards: the input's time counted from its end";
    EXPECT_FLOAT_EQ(root->GetDuration(), 2.0f);
    EXPECT_TRUE(root->SetFloat("rate", 2.0f));
    float step = 0.25f;
    AnimationPlayer* out = nullptr;
    // The step of 0.25 s doubles to 0.5 s, which moves the input from 0.5 s to 1 s. Seen from
    // outside, both times are halved: length 2 / 2 = 1 s and time 1 / 2 = 0.5 s. The frame is not
    // scaled, so 1 s of input is frame 30.
    root->Update(step, out);
    EXPECT_FLOAT_EQ(step, 0.5f) << "the caller sees the scaled step";
    EXPECT_FLOAT_EQ(root->GetDuration(), 1.0f);
    EXPECT_NEAR(root->GetCurrentTime(), 0.5f, 1e-6f);
    EXPECT_NEAR(root->GetCurrentFrame(), 30.0f, 1e-4f) << "frames are the input's own";
    float rate = 0.0f;
    EXPECT_TRUE(root->GetFloat("rate", rate));
    EXPECT_EQ(rate, 2.0f);
    // A rate of zero cannot divide the length, so the input's 2 s come back unscaled.
    EXPECT_TRUE(root->SetFloat("rate", 0.0f));
    EXPECT_FLOAT_EQ(root->GetDuration(), 2.0f) << "a stopped modifier reports its input as it is";
}

TEST_F(AnimTreeModifierNodesTest, SliderHoldsTheInputAtAFractionOfItsLength)
{
    void* asset = Over(
        "SliderModifierNodeData",
        [](DocumentWriter& d, DocumentWriter::NodeId n) {
            d.AddString(n, "VariableName", "slide");
            d.AddSingle(n, "Slider", 0.5f);
        },
        0, Lasting(2.0f));
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    // The player belongs to the clip node below the slider. Its local time shows where the slider
    // really put the input, whatever step was passed.
    AnimationPlayer* player = CopyAs<AnimNode>(instance, asset, 0)->GetPlayer();
    float hold = 0.3f;
    AnimationPlayer* held = nullptr;
    root->Update(hold, held);
    EXPECT_FLOAT_EQ(player->GetLocalTime(), 1.0f) << "half of 2 s";
    struct Case
    {
        float set;
        float stored;
    };
    // The stored value is kept between 0.00001 and 0.9, so neither end of the clip is ever
    // reached: 1 becomes 0.9 and 0 becomes 0.00001. The in-range case must stay last, because the
    // update after the loop counts on 0.25 being set.
    for (const Case& c : {Case{1.0f, 0.9f}, Case{0.0f, 0.00001f}, Case{0.25f, 0.25f}}) {
        EXPECT_TRUE(root->SetFloat("slide", c.set));
        float slider = -1.0f;
        EXPECT_TRUE(root->GetFloat("slide", slider));
        EXPECT_EQ(slider, c.stored) << "set " << c.set;
    }
    float step = 0.3f;
    AnimationPlayer* out = nullptr;
    // 0.25 of 2 s is 0.5 s. Had the step been added as well, the player would stand at 0.8 s.
    root->Update(step, out);
    EXPECT_FLOAT_EQ(player->GetLocalTime(), 0.5f) << "held, the step not taken";
}

TEST_F(AnimTreeModifierNodesTest, TrimPlaysBetweenItsFrames)
{
    ClipSpec spec;
    spec.m_x = {0.0f, 0.0f, 0.0f, 0.0f};
    // The four motion samples span the 1 s clip, so the root moves 9 units a second.
    spec.m_motionX = {0.0f, 3.0f, 6.0f, 9.0f};
    void* asset = Over(
        "TrimNodeData",
        [](DocumentWriter& d, DocumentWriter::NodeId n) {
            d.AddInt32(n, "StartFrame", 3);
            d.AddInt32(n, "EndFrame", 9);
        },
        0, spec);
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    auto* anim = CopyAs<AnimNode>(instance, asset, 0);
    // Frames turn into seconds at 30 a second: 3 / 30 = 0.1 and 9 / 30 = 0.3. The trim shows on
    // the clip node below it before any step is taken, so it is applied when the instance is made.
    EXPECT_NEAR(anim->GetStartTime(), 0.1f, 1e-6f);
    EXPECT_NEAR(anim->GetEndTime(), 0.3f, 1e-6f);
    EXPECT_NEAR(root->GetDuration(), 0.2f, 1e-6f);
    AnimTreeTransform delta;
    // The arguments are fractions of the trimmed length, not of the whole clip. 0 to 1 therefore
    // covers 0.2 s, and 0.2 x 9 = 1.8.
    root->GetMotionDelta(0.0f, 1.0f, delta);
    EXPECT_NEAR(delta.m_translation.x, 1.8f, 1e-4f) << "the delta of 0.1 s to 0.3 s";
}

TEST_F(AnimTreeModifierNodesTest, TerminateEndsTheSubtreeWhileSet)
{
    void* asset = Over("TerminateNodeData",
                       [](DocumentWriter& d, DocumentWriter::NodeId n) { d.AddString(n, "Variable", "stop"); });
    AnimTreeNode* root = Instance(asset).GetRoot();
    EXPECT_TRUE(Step(root, 0.1f));
    EXPECT_TRUE(root->SetInt("stop", 1));
    // Preset to a recognisable player, so that a write by the terminated node would show. A null
    // start value could not tell a write of null from no write.
    AnimationPlayer* out = &AnimationPlayer::GetNullPlayer();
    float step = 0.1f;
    EXPECT_FALSE(root->Update(step, out));
    EXPECT_EQ(out, &AnimationPlayer::GetNullPlayer()) << "the output is not written";
    EXPECT_NEAR(root->GetCurrentTime(), 0.1f, 1e-6f) << "the input did not move";
    AnimTreeTransform delta;
    // Filled with a stale value first, to prove that the node resets the delta to identity itself
    // and does not leave the caller's contents in place.
    delta.m_translation.x = 5.0f;
    root->GetMotionDelta(0.0f, 1.0f, delta);
    EXPECT_EQ(delta.m_translation.x, 0.0f);
    EXPECT_EQ(delta.m_rotation.w, 1.0f);
    EXPECT_EQ(delta.m_scale.w, 1.0f);
    // "stop" was changed in the instance's copy only. Without this Reset it would stay 1 and the
    // next step would end the subtree again.
    root->Reset();
    EXPECT_TRUE(Step(root, 0.1f)) << "Reset restores the document's value";
}

TEST_F(AnimTreeModifierNodesTest, SyncFrameOutputOwnsItsInputsPlayer)
{
    void* asset = Over("SyncFrameOutputNodeData", [](DocumentWriter&, DocumentWriter::NodeId) {});
    AnimTreeInstance& instance = Instance(asset);
    auto* sync = CopyAs<SyncFrameOutputNode>(instance, asset, 1);
    AnimationPlayer* player = CopyAs<AnimNode>(instance, asset, 0)->GetPlayer();
    EXPECT_EQ(player->GetSyncOwner(), sync);
    // Clearing the owner by hand makes the next check meaningful: only a fresh claim by the sync
    // node, made when "%startTime" is set, can bring it back.
    player->SetSyncOwner(nullptr);
    EXPECT_TRUE(instance.GetRoot()->SetFloat("%startTime", 0.0f));
    EXPECT_EQ(player->GetSyncOwner(), sync);
}

TEST_F(AnimTreeModifierNodesTest, AnEventFiresOncePerPassAndNeverBackwards)
{
    void* asset = Over("EventNodeData", [](DocumentWriter& d, DocumentWriter::NodeId n) {
        d.AddInt32(n, "EventFrame", 10);
        d.AddString(n, "EventName", "Footstep");
    });
    AnimTreeInstance& instance = Instance(asset);
    int32_t looped = 0;
    // Thirty steps of 0.1 s cover three passes of the 1 s clip. Frame 10 lies at about 0.33 s,
    // between two steps, so the event has to fire on crossing the frame and not on landing on it.
    for (int32_t i = 0; i < 30; ++i)
        instance.Advance(looped, 0.1f);
    EXPECT_EQ(m_events.m_names, (std::vector<std::string>{"Footstep", "Footstep", "Footstep"}));

    m_events.m_names.clear();
    // Starts the backward run from the beginning of the clip. The steps cross frame 10 just as
    // often as before, but in the other direction.
    instance.Reset();
    for (int32_t i = 0; i < 30; ++i)
        instance.Advance(looped, -0.1f);
    EXPECT_TRUE(m_events.m_names.empty());
}

TEST_F(AnimTreeModifierNodesTest, ActionsRunOncePerPassWithAHumanCharacterAsInstigator)
{
    auto build = [&](const std::string& name) {
        AnimTreeWriter w;
        w.Anim("Clip.Anim", 0);
        DocumentWriter::NodeId n = w.AddElement("ActionNodeData");
        w.Document().AddInt32(n, "InputFrom", 0);
        w.Document().AddInt32(n, "Frame", 15);
        AddActions(w.Document(), n, {1, 2});
        w.Output(1);
        return AddTree(name, w);
    };
    AddClip("Clip");
    void* asset = build("Acting");
    OwnerEntity* human = nullptr;
    // The second argument makes the owner a character. Being listed in m_humans as well is what
    // sets this one apart from the AI character below.
    EntityHandle* humanHandle = AddOwner(&human, true);
    m_owners.m_humans.insert(human);
    EntityHandle* aiHandle = AddOwner(nullptr, true);
    EntityHandle* propHandle = AddOwner();
    EntityHandle* before = AddOwner();
    // Stands for an instigator that some outer caller has already set. It must be seen by actions
    // whose owner is not a human character, and must be back in place after those whose owner is.
    CurrentActionInstigator::Set(before);

    struct Case
    {
        EntityHandle* owner;
        EntityHandle* instigator;
    };
    for (const Case& c :
         {Case{humanHandle, humanHandle}, Case{aiHandle, before}, Case{propHandle, before}, Case{nullptr, before}}) {
        m_actions.m_executed.clear();
        m_actions.m_instigators.clear();
        AnimTreeInstance& instance = Instance(asset, c.owner);
        int32_t looped = 0;
        // Frame 15 lies at 0.5 s, so 2.8 s of playing crosses it at 0.5, 1.5 and 2.5 s. Each
        // crossing runs both actions in document order, which gives 1, 2 three times.
        for (int32_t i = 0; i < 28; ++i)
            instance.Advance(looped, 0.1f);
        EXPECT_EQ(m_actions.m_executed, (std::vector<int32_t>{1, 2, 1, 2, 1, 2})) << "once in each of three passes";
        for (EntityHandle* instigator : m_actions.m_instigators)
            EXPECT_EQ(instigator, c.instigator);
        EXPECT_EQ(CurrentActionInstigator::Get(), before) << "restored after each batch";
    }
    // The instigator is global state and would otherwise carry over into later tests.
    CurrentActionInstigator::Set(nullptr);
}

TEST_F(AnimTreeModifierNodesTest, FadeOutBlendAsksItsLayerToFadeAtItsFrame)
{
    // Frame 10 gives a fade in the first pass. -1 means no trigger: read as an unsigned 32-bit
    // number it becomes 4294967295, a frame these clips never reach.
    for (int32_t frame : {10, -1}) {
        void* asset = Over("FadeOutBlendNodeData",
                           [frame](DocumentWriter& d, DocumentWriter::NodeId n) { d.AddInt32(n, "Frame", frame); });
        AnimTreeInstance& instance = Instance(asset);
        AnimationPlayer* player = CopyAs<AnimNode>(instance, asset, 0)->GetPlayer();
        EXPECT_TRUE(player->IsFadeOutLayer());
        EXPECT_FALSE(player->IsFadeOutNow());
        EXPECT_EQ(player->GetLayerWeight(), 1.0f);
        int32_t looped = 0;
        for (int32_t i = 0; i < 3; ++i)
            instance.Advance(looped, 0.1f);
        EXPECT_FALSE(player->IsFadeOutNow()) << "frame 9";
        // Fifteen more steps bring the total to 1.8 s, well past frame 10 and into the second
        // pass. The request is still set then, so it holds after the frame has gone by.
        for (int32_t i = 0; i < 15; ++i)
            instance.Advance(looped, 0.1f);
        EXPECT_EQ(player->IsFadeOutNow(), frame == 10) << "frame " << frame;
        // Lowers the weight as a running fade would, so that Reset has something to restore
        // besides the request flag.
        player->SetLayerWeight(0.3f);
        instance.Reset();
        EXPECT_FALSE(player->IsFadeOutNow());
        EXPECT_EQ(player->GetLayerWeight(), 1.0f);
        EXPECT_EQ(CopyAs<FadeOutBlendNode>(instance, asset, 1)->GetNextTriggerFrame(),
                  frame == 10 ? 10.0f : 4294967295.0f);
    }
}

TEST_F(AnimTreeModifierNodesTest, MotionExtractionLeavesNoRootMotion)
{
    ClipSpec spec;
    spec.m_x = {0.0f, 0.0f};
    spec.m_motionX = {0.0f, 10.0f};
    AddClip("Clip", spec);
    for (int32_t extract : {0, 1}) {
        AnimTreeWriter w;
        w.Anim("Clip.Anim", 0);
        // The second argument turns on motion extraction in the output node. Without it, 0.25 s at
        // 10 units a second moves the root 2.5; with it, the instance reports no movement.
        w.Output(0, extract);
        void* asset = AddTree("Moving" + std::to_string(extract), w);
        AnimTreeInstance& instance = Instance(asset);
        int32_t looped = 0;
        instance.Advance(looped, 0.25f);
        Matrix motion;
        instance.GetMotionMatrix(motion);
        EXPECT_NEAR(motion.m[3][0], extract != 0 ? 0.0f : 2.5f, 1e-4f) << "extract " << extract;
    }
}

TEST_F(AnimTreeModifierNodesTest, ValueNodesKeepTheirValuesPerCopy)
{
    AddClip("Clip");
    AnimTreeWriter w;
    w.Anim("Clip.Anim", 0);
    // The value nodes are stacked, each taking the one before as input: string at 1, bool at 2,
    // ragdoll blend at 3. Queries go to the root above them, so a name must pass down through
    // nodes that do not hold it.
    DocumentWriter::NodeId n = w.AddElement("StringValueNodeData");
    w.Document().AddString(n, "ValueName", "label");
    w.Document().AddString(n, "Value", "start");
    w.Document().AddInt32(n, "InputFrom", 0);
    n = w.AddElement("BoolValueNodeData");
    w.Document().AddString(n, "ValueName", "armed");
    w.Document().AddBoolean(n, "Value", true);
    w.Document().AddInt32(n, "InputFrom", 1);
    n = w.AddElement("RagdollBlendNodeData");
    w.Document().AddString(n, "WeightVariable", "limp");
    w.Document().AddSingle(n, "Weight", 0.25f);
    w.Document().AddInt32(n, "InputFrom", 2);
    w.Output(3);
    void* asset = AddTree("Values", w);
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();

    const char* text = nullptr;
    EXPECT_TRUE(root->GetString("label", text));
    EXPECT_STREQ(text, "start");
    // The node keeps 31 characters and a terminator, so the longer text is cut off after
    // "thirty-one" and its following space.
    EXPECT_TRUE(root->SetString("label", "a text of more than thirty-one characters"));
    EXPECT_TRUE(root->GetString("label", text));
    EXPECT_STREQ(text, "a text of more than thirty-one ");
    EXPECT_EQ(text, CopyAs<StringValueNode>(instance, asset, 1)->GetValue()) << "the stored text itself";
    int32_t armed = -1;
    // A bool value is read and written through the int calls, with true reading as 1.
    EXPECT_TRUE(root->GetInt("armed", armed));
    EXPECT_EQ(armed, 1);
    EXPECT_TRUE(root->SetInt("armed", 0));
    float limp = 0.0f;
    EXPECT_TRUE(root->GetFloat("limp", limp));
    EXPECT_EQ(limp, 0.25f);
    EXPECT_TRUE(root->SetFloat("limp", 0.75f));

    // Drops the copy with its changed values, and GetRoot then makes a new one. Both root and text
    // pointed into the old copy, so the root is fetched again and the text is read anew before
    // use.
    instance.Release();
    EXPECT_TRUE(instance.GetRoot()->GetString("label", text));
    EXPECT_STREQ(text, "start") << "a new copy starts from the document";
    EXPECT_TRUE(instance.GetRoot()->GetInt("armed", armed));
    EXPECT_EQ(armed, 1);
}

TEST_F(AnimTreeModifierNodesTest, OutputMasksTheRootsSubtreeAndCountsAllButZnullBones)
{
    ClipSpec spec;
    spec.m_boneNames = {"root", "znull_forward_vector", "tip"};
    void* three = Over(
        "TimeScaleNodeData", [](DocumentWriter&, DocumentWriter::NodeId) {}, 0, spec);
    AnimTreeInstance& small = Instance(three);
    auto* output = CopyAs<OutputNode>(small, three, 2);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetBoneCount(), 2);
    EXPECT_TRUE(output->IsMaskValid());
    // The helper bone is left out of the bone count but not out of the mask: three entries are set
    // for a count of 2. Entries past the skeleton stay 0.
    for (int32_t i = 0; i < OutputNode::MaskSize; ++i)
        EXPECT_EQ(output->GetBoneMask()[i], i < 3 ? 1 : 0) << "bone " << i;

    ClipSpec forest;
    forest.m_boneNames = {"a", "b", "c", "d", "e", "f", "g"};
    // Two separate trees: 0 with child 1, and 2 with child 3, which has children 4 and 5, and 6
    // below 5. Only the tree of bone 0 is in the mask at the start.
    forest.m_parents = {-1, 0, -1, 2, 3, 3, 5};
    forest.m_bones = {0, 6};
    AddClip("Forest", forest);
    AnimTreeWriter w;
    w.Anim("Forest.Anim", 0);
    w.Output(0);
    void* asset = AddTree("Forest", w);
    AnimTreeInstance& instance = Instance(asset);
    OutputNode& mask = *CopyAs<OutputNode>(instance, asset, 1);
    auto bits = [&]() {
        std::string text;
        for (int32_t i = 0; i < 7; ++i)
            text += mask.GetBoneMask()[i] != 0 ? '1' : '0';
        return text;
    };
    EXPECT_EQ(bits(), "1100000") << "bone 0 and its child only";
    // The last argument says whether the bones below are included. Here 3, 4, 5 and 6 are set,
    // while the parent 2 stays clear.
    PartialBlendMask::AddBone(mask, 3, true);
    EXPECT_EQ(bits(), "1101111");
    // Without the bones below, only 3 is cleared and 4, 5 and 6 stay set. Removing 5 with its
    // subtree afterwards clears 5 and 6.
    PartialBlendMask::RemoveBone(mask, 3, false);
    EXPECT_EQ(bits(), "1100111");
    PartialBlendMask::RemoveBone(mask, 5, true);
    EXPECT_EQ(bits(), "1100100");
    PartialBlendMask::AddBone(mask, 2, false);
    // Indices outside the seven-bone skeleton, above or below, change nothing. The only new bit
    // comes from bone 2.
    PartialBlendMask::AddBone(mask, 75, true);
    PartialBlendMask::AddBone(mask, -1, true);
    EXPECT_EQ(bits(), "1110100");

    AnimChannelWriter channels;
    channels.AddFloat("FOV", {{0.0f, 1.0f}, {1.0f, 2.0f}});
    AddTrackClip("Track", channels);
    AnimTreeWriter t;
    t.Anim("Track.Anim", 0);
    t.Output(0);
    void* track = AddTree("TrackMask", t);
    AnimTreeInstance& camera = Instance(track);
    OutputNode& none = *CopyAs<OutputNode>(camera, track, 1);
    PartialBlendMask::AddBone(none, 0, true);
    EXPECT_EQ(none.GetBoneMask()[0], 0) << "a camera track has no bones";
    EXPECT_EQ(none.GetBoneCount(), 0);
}

TEST_F(AnimTreeModifierNodesTest, HotBonesMapIntoTheRagdollForCharactersOnly)
{
    AnimPackfileWriter physics;
    physics.AddSkeleton(AnimPackfileWriter::Chain("bone", 3, 1.0f));
    AnimPackfileWriter::Skeleton ragdoll;
    ragdoll.m_name = "ragdoll";
    // The ragdoll lists its bones in another order than the skeleton and has no "bone1", so a
    // match by index would give different results from a match by name.
    for (const char* name : {"bone2", "bone0"}) {
        AnimPackfileWriter::Bone bone;
        bone.m_name = name;
        ragdoll.m_bones.push_back(bone);
    }
    physics.AddSkeleton(ragdoll);
    AddPhysics("Body", physics.Write());
    void* asset = Over("HotBoneNodeData", [](DocumentWriter& d, DocumentWriter::NodeId n) {
        d.AddInt32Array(n, "EnabledHotBones", {2, 1, 0, 9});
        d.AddString(n, "PhysicsName", "Body");
    });
    AnimTreeInstance& character = Instance(asset, AddOwner(nullptr, true));
    AnimTreeInstance& prop = Instance(asset, AddOwner());
    auto mapped = [&](AnimTreeInstance& instance) {
        const int32_t* indices = CopyAs<HotBoneNode>(instance, asset, 1)->GetMappedIndices();
        return std::vector<int32_t>(indices, indices + 4);
    };
    // Each enabled bone is looked up in the ragdoll by name: 2 is ragdoll bone 0, 1 has no
    // counterpart and gives -1, 0 is ragdoll bone 1, and 9 is no skeleton bone and gives -1.
    EXPECT_EQ(mapped(character), (std::vector<int32_t>{0, -1, 1, -1}));
    EXPECT_EQ(mapped(prop), (std::vector<int32_t>{-1, -1, -1, -1}));
    // Read from the shared asset, not from an instance. Writing the character's mapping here would
    // leak it into instances with other owners.
    const int32_t* kept = NodeAs<HotBoneNode>(asset, 1)->GetMappedIndices();
    EXPECT_EQ(std::vector<int32_t>(kept, kept + 4), (std::vector<int32_t>{-1, -1, -1, -1}))
        << "the asset's node is never written";
    int32_t looped = 0;
    EXPECT_EQ(character.Advance(looped, 0.1f), 1) << "the input passes through";
}

} // namespace
