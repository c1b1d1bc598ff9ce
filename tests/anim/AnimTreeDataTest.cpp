/*
 * Checks how AnimTreeData turns a written document into a block of template nodes, and when it
 * refuses and leaves an empty tree. Assets are byte buffers made by AnimTreeWriter or damaged by
 * hand; loading one attaches an AnimTreeData that Tree looks up by the asset's address, and NodeAs
 * reads a template node by its index. The tests cover the fields of each node kind, the resolving
 * of inputs, the motion extraction node added on request, malformed trees and damaged bytes, and
 * the ownership of actions up to Unload.
 */
#include "AnimTreeTestSupport.h"

#include "anim/AnimAssetTypes.h"
#include "anim/AnimNode.h"
#include "anim/AnimTreeBlendNodes.h"
#include "anim/AnimTreeEventNodes.h"
#include "anim/AnimTreeIkNodes.h"
#include "anim/AnimTreeModifierNodes.h"
#include "anim/AnimTreeMotionNodes.h"
#include "anim/AnimTreeSelectorNodes.h"
#include "anim/AnimTreeValueNodes.h"
#include "core/ActionDataRegistry.h"
#include "core/FieldReader.h"

#include <cfloat>
#include <cmath>
#include <functional>

namespace {

using namespace anim_tree_test;

class AnimTreeDataTest : public AnimTreeFixture {
protected:
    // All four must hold together, since a tree that was given up halfway could still show a
    // block, a size, a count or an output.
    static bool IsEmpty(const void* asset)
    {
        const AnimTreeData& tree = Tree(asset);
        return tree.GetNodeBlock() == nullptr && tree.GetBlockSize() == 0 && tree.GetOutputNode() == nullptr &&
            tree.GetNodeCount() == 0;
    }
};

TEST_F(AnimTreeDataTest, EveryKindReadsItsFields)
{
    void* walk = AddClip("Walk");
    AnimTreeWriter w;
    DocumentWriter& d = w.Document();
    auto frames = [&](DocumentWriter::NodeId n, int32_t a, int32_t b, int32_t c, int32_t e) {
        d.AddInt32(n, "BlendInStartFrame", a);
        d.AddInt32(n, "BlendInEndFrame", b);
        d.AddInt32(n, "BlendOutStartFrame", c);
        d.AddInt32(n, "BlendOutEndFrame", e);
    };
    w.Anim("Walk.Anim", 3); // 0
    DocumentWriter::NodeId n = w.AddElement("SingleBlendNodeData"); // 1
    d.AddString(n, "VariableName", "blend");
    d.AddInt32(n, "InputFromA", 0);
    d.AddInt32(n, "InputFromB", 0);
    d.AddSingle(n, "Weight", 0.25f);
    n = w.AddElement("SpeedModifierNodeData"); // 2
    d.AddString(n, "VariableName", "speed");
    d.AddInt32(n, "InputFrom", 0);
    d.AddSingle(n, "Speed", 2.0f);
    n = w.AddElement("SliderModifierNodeData"); // 3
    d.AddString(n, "VariableName", "a name longer than sixteen");
    d.AddInt32(n, "InputFrom", 0);
    d.AddSingle(n, "Slider", 0.5f);
    n = w.AddElement("StrafeEightInputNodeData"); // 4
    // Used and empty slots alternate, so a reader that closed the gaps would put the inputs in the
    // wrong directions.
    d.AddInt32Array(n, "InputFrom", {0, -1, 0, -1, 0, -1, 0, -1});
    d.AddString(n, "QueryVariable", "angle");
    n = w.AddElement("BlendMixerNodeData"); // 5
    d.AddInt32Array(n, "InputFrom", {0, -1, -1, -1, -1, -1, -1, 0});
    d.AddString(n, "QueryVariable", "mask");
    w.PassThrough("SyncFrameOutputNodeData", 0); // 6
    n = w.AddElement("TerminateNodeData"); // 7
    d.AddString(n, "Variable", "stop");
    d.AddInt32(n, "InputFrom", 0);
    d.AddBoolean(n, "Terminate", true);
    n = w.AddElement("LookAtIKNodeData"); // 8
    d.AddString(n, "LookVariable", "look");
    d.AddString(n, "WeightVariable", "lookWeight");
    d.AddString(n, "BoneName", "bone2");
    d.AddInt32(n, "InputFrom", 0);
    d.AddSingle(n, "Weight", 0.5f);
    d.AddVector3(n, "Look", 1.0f, 2.0f, 3.0f);
    d.AddSingle(n, "LookAtFilter", 0.25f);
    frames(n, 1, 2, 3, 4);
    DocumentWriter::NodeId setup = d.AddObject(n, "IKSetup", "JX.Data.AnimTreeData+LookAtIKNodeData+IkSetup");
    d.AddVector3(setup, "EyePositionLS", 0.0f, 1.0f, 0.0f);
    d.AddVector4(setup, "ForwardLS", 0.0f, 0.0f, 1.0f, 0.0f);
    d.AddVector3(setup, "LimitAxis", 1.0f, 0.0f, 0.0f);
    d.AddSingle(setup, "LimitAngle", 0.75f);
    n = w.AddElement("ReachForIKNodeData"); // 9
    d.AddString(n, "ReachVariable", "reach");
    d.AddString(n, "StartBoneName", "bone0");
    d.AddString(n, "EndBoneName", "bone2");
    d.AddVector3(n, "Reach", 1.0f, 2.0f, 3.0f);
    frames(n, 5, 6, 7, 8);
    d.AddInt32(n, "InputFrom", 0);
    w.PassThrough("MotionExtractionNodeData", 0); // 10
    n = w.AddElement("ConditionalNodeData"); // 11
    d.AddString(n, "VariableOneName", "x");
    d.AddString(n, "VariableTwoName", "y");
    d.AddString(n, "ConditionalExpression", "<");
    d.AddSingle(n, "VariableOne", 1.0f);
    d.AddSingle(n, "VariableTwo", 2.0f);
    d.AddInt32(n, "InputFromA", 0);
    d.AddInt32(n, "InputFromB", 0);
    n = w.AddElement("TrimNodeData"); // 12
    d.AddInt32(n, "StartFrame", 3);
    d.AddInt32(n, "EndFrame", 9);
    d.AddInt32(n, "InputFrom", 0);
    n = w.AddElement("EventNodeData"); // 13
    d.AddInt32(n, "EventFrame", 10);
    d.AddInt32(n, "InputFrom", 0);
    d.AddString(n, "EventName", "Step");
    n = w.AddElement("FadeOutBlendNodeData"); // 14
    d.AddInt32(n, "Frame", -1);
    d.AddInt32(n, "InputFrom", 0);
    n = w.AddElement("FootIKNodeData"); // 15
    d.AddInt32(n, "InputFrom", 0);
    d.AddBoolean(n, "Enable", true);
    d.AddInt32(n, "Frame", 7);
    n = w.AddElement("MoveToNodeData"); // 16
    d.AddInt32(n, "StartFrame", 15);
    d.AddInt32(n, "EndFrame", -1);
    d.AddInt32(n, "InputFrom", 0);
    d.AddString(n, "VariableName", "target");
    n = w.AddElement("BlendToGroundNodeData"); // 17
    d.AddInt32(n, "StartFrame", 30);
    d.AddInt32(n, "EndFrame", 60);
    d.AddInt32(n, "InputFrom", 0);
    n = w.AddElement("SwitchNodeData"); // 18
    d.AddSingleArray(n, "Weight", {0.25f, 1.0f, 0.5f, 0.3f});
    d.AddInt32Array(n, "InputFrom", {0, 0, -1, 0});
    d.AddInt32(n, "Default", -1);
    d.AddString(n, "QueryVariable", "choice");
    n = w.AddElement("SequenceNodeData"); // 19
    // Two of the four slots are used, so StartInput 1 is the highest value that still names an
    // input.
    d.AddInt32Array(n, "InputFrom", {2, -1, 3, -1});
    d.AddUInt32(n, "StartInput", 1);
    d.AddInt32(n, "LoopCount", 2);
    d.AddBoolean(n, "Randomize", true);
    d.AddSingle(n, "BlendTime", 0.5f);
    n = w.AddElement("RagdollBlendNodeData"); // 20
    d.AddString(n, "WeightVariable", "rag");
    d.AddSingle(n, "Weight", 0.4f);
    d.AddInt32(n, "Frame", 12);
    d.AddInt32(n, "InputFrom", 0);
    n = w.AddElement("SnapMatrixNodeData"); // 21
    d.AddInt32(n, "Frame", 20);
    d.AddInt32(n, "InputFrom", 0);
    n = w.AddElement("TimeScaleNodeData"); // 22
    d.AddInt32(n, "InputFrom", 0);
    d.AddAssetReference(n, "Animation", "Walk.Anim");
    d.AddInt32(n, "StartFrame", 5);
    n = w.AddElement("ActionNodeData"); // 23
    d.AddInt32(n, "InputFrom", 0);
    AddActions(d, n, {11, 12});
    d.AddInt32(n, "Frame", 6);
    n = w.AddElement("BoolValueNodeData"); // 24
    d.AddString(n, "ValueName", "flag");
    d.AddBoolean(n, "Value", true);
    d.AddInt32(n, "InputFrom", 0);
    n = w.AddElement("FloatValueNodeData"); // 25
    d.AddString(n, "ValueName", "f");
    d.AddSingle(n, "Value", 1.5f);
    d.AddInt32(n, "InputFrom", 0);
    n = w.AddElement("IntValueNodeData"); // 26
    d.AddString(n, "ValueName", "i");
    d.AddInt32(n, "Value", 7);
    d.AddInt32(n, "InputFrom", 0);
    n = w.AddElement("StringValueNodeData"); // 27
    d.AddString(n, "ValueName", "s");
    d.AddString(n, "Value", "hello");
    d.AddInt32(n, "InputFrom", 0);
    n = w.AddElement("HotBoneNodeData"); // 28
    d.AddInt32(n, "InputFrom", 0);
    d.AddInt32Array(n, "EnabledHotBones", {2, 1});
    d.AddString(n, "PhysicsName", "Crate");
    d.AddInt32(n, "NumIterations", 4);
    // The root reaches just the chain 29, 2, 0. That lets the many other elements all name node 0
    // as their input: a node shared by two inputs under the root would make the whole tree load
    // empty. Pointing the output at the blend node, for example, would break this document.
    w.Output(2); // 29
    void* asset = AddTree("Kinds", w);

    AnimTreeData& tree = Tree(asset);
    // The document holds one element of each kind, so a new kind makes this fail until an element
    // for it is added here. It has to stop the test, because the indices below run up to 29.
    ASSERT_EQ(tree.GetNodeCount(), AnimTreeData::KindCount);
    EXPECT_STREQ(tree.GetName(), "Kinds");
    EXPECT_EQ(tree.GetOutputIndex(), 29);
    EXPECT_EQ(tree.GetOutputNode(), tree.GetNode(29));
    EXPECT_EQ(tree.GetNodeOffset(0), 0u);
    // Nodes lie in document order, each on an aligned offset, so the offsets must rise strictly
    // from 0.
    for (int32_t i = 1; i < tree.GetNodeCount(); ++i) {
        EXPECT_EQ(tree.GetNodeOffset(i) % AnimTreeData::NodeAlignment, 0u) << "node " << i;
        EXPECT_GT(tree.GetNodeOffset(i), tree.GetNodeOffset(i - 1)) << "node " << i;
    }
    // The block ends after the last node, with its size rounded up to a multiple of 16: a size of
    // 40, for instance, would count as (40 + 15) & ~15 = 48.
    EXPECT_EQ(tree.GetBlockSize(), tree.GetNodeOffset(29) + ((sizeof(OutputNode) + 15) & ~size_t{15}));

    auto* anim = NodeAs<AnimNode>(asset, 0);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->GetAnimation(), walk);
    EXPECT_EQ(anim->GetLoopCount(), 3);
    auto* blend = NodeAs<SingleBlendNode>(asset, 1);
    ASSERT_NE(blend, nullptr);
    EXPECT_STREQ(blend->GetParameterName(), "blend");
    EXPECT_FLOAT_EQ(blend->GetWeight(), 0.25f);
    EXPECT_EQ(&blend->Input(1), tree.GetNode(0)) << "inputs resolve to the block's nodes";
    EXPECT_FLOAT_EQ(NodeAs<SpeedModifierNode>(asset, 2)->GetSpeed(), 2.0f);
    auto* slider = NodeAs<SliderModifierNode>(asset, 3);
    EXPECT_FLOAT_EQ(slider->GetSlider(), 0.5f);
    float value = 0.0f;
    EXPECT_TRUE(slider->GetFloat("a name longer t", value)) << "the name is cut to 15 characters";
    auto* strafe = NodeAs<StrafeEightInputNode>(asset, 4);
    for (int32_t i = 0; i < 8; ++i) {
        // The index from the document stays in the slot beside the resolved input, with -1 marking
        // an empty one.
        EXPECT_EQ(strafe->GetInputSlot(i).IsNull(), i % 2 == 1) << "slot " << i;
        EXPECT_EQ(strafe->GetInputSlot(i).m_index, i % 2 == 1 ? -1 : 0);
    }
    auto* mixer = NodeAs<BlendMixerNode>(asset, 5);
    EXPECT_EQ(&mixer->Input(7), tree.GetNode(0));
    EXPECT_TRUE(mixer->GetInputSlot(3).IsNull());
    ASSERT_NE(NodeAs<SyncFrameOutputNode>(asset, 6), nullptr);
    EXPECT_EQ(NodeAs<TerminateNode>(asset, 7)->GetTerminateDefault(), 1);
    auto* look = NodeAs<LookAtIKNode>(asset, 8);
    EXPECT_STREQ(look->GetBoneName(), "bone2");
    EXPECT_FLOAT_EQ(look->GetWeight(), 0.5f);
    EXPECT_FLOAT_EQ(look->GetLookTarget().z, 3.0f);
    EXPECT_FLOAT_EQ(look->GetLookFilter(), 0.25f);
    EXPECT_FLOAT_EQ(look->GetBlendFrames().m_blendOutEnd, 4.0f);
    EXPECT_FLOAT_EQ(look->GetEyePosition().y, 1.0f);
    EXPECT_FLOAT_EQ(look->GetForward().z, 1.0f);
    EXPECT_FLOAT_EQ(look->GetLimitAxis().x, 1.0f);
    EXPECT_FLOAT_EQ(look->GetLimitAngle(), 0.75f);
    auto* reach = NodeAs<ReachForIKNode>(asset, 9);
    EXPECT_STREQ(reach->GetStartBoneName(), "bone0");
    EXPECT_STREQ(reach->GetEndBoneName(), "bone2");
    // The comparison is by bytes, so each of the matrix elements has to match exactly, down to the
    // sign of a zero.
    Matrix expected = Translation(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(std::memcmp(&reach->GetTarget(), &expected, sizeof(Matrix)), 0)
        << "identity rotation with the reach as translation";
    EXPECT_FLOAT_EQ(reach->GetBlendFrames().m_blendInStart, 5.0f);
    ASSERT_NE(NodeAs<MotionExtractionNode>(asset, 10), nullptr);
    auto* conditional = NodeAs<ConditionalNode>(asset, 11);
    EXPECT_TRUE(conditional->GetFloat("y", value));
    EXPECT_FLOAT_EQ(value, 2.0f);
    auto* trim = NodeAs<TrimNode>(asset, 12);
    EXPECT_EQ(trim->GetStartFrame(), 3);
    EXPECT_EQ(trim->GetEndFrame(), 9);
    auto* event = NodeAs<EventNode>(asset, 13);
    EXPECT_STREQ(event->GetEventName(), "Step");
    EXPECT_FLOAT_EQ(event->GetEventFrame(), 10.0f);
    // As an unsigned 32-bit number -1 is 4294967295, which a float rounds to 4294967296. The fade
    // frame thus lies far beyond the end of a normal clip.
    EXPECT_FLOAT_EQ(NodeAs<FadeOutBlendNode>(asset, 14)->GetFrame(), 4294967295.0f) << "-1 read as unsigned";
    auto* foot = NodeAs<FootIKNode>(asset, 15);
    EXPECT_TRUE(foot->IsEnabled());
    EXPECT_FLOAT_EQ(foot->GetFrame(), 7.0f);
    auto* move = NodeAs<MoveToNode>(asset, 16);
    // This node and the blend to ground keep seconds, at 30 frames per second: frame 15 becomes
    // 0.5 s and frame 60 becomes 2 s. An end frame of -1 is left at -1 and not turned into -1 /
    // 30. The event and foot nodes, by contrast, keep plain frame numbers.
    EXPECT_FLOAT_EQ(move->GetStartTime(), 0.5f);
    EXPECT_EQ(move->GetEndTime(), -1.0f);
    auto* ground = NodeAs<BlendToGroundNode>(asset, 17);
    EXPECT_FLOAT_EQ(ground->GetStartTime(), 1.0f);
    EXPECT_FLOAT_EQ(ground->GetEndTime(), 2.0f);
    auto* choice = NodeAs<SwitchNode>(asset, 18);
    // Tickets are ten times the weight with the fraction cut off: 0.25 gives 2, 1.0 gives 10 and
    // 0.3 gives 3. The third weight of 0.5 would be 5, but its slot has no input, so it gets none
    // and can't be drawn.
    const int32_t tickets[] = {2, 10, 0, 3};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(choice->GetTickets(i), tickets[i]) << "weight " << i;
    EXPECT_TRUE(choice->GetInputSlot(2).IsNull());
    EXPECT_EQ(choice->GetDefaultChoice(), -1);
    auto* sequence = NodeAs<SequenceNode>(asset, 19);
    // The two empty slots are dropped while loading, so elements 2 and 3 become inputs 0 and 1.
    // The inputs are read by index next, hence the assertion that stops.
    ASSERT_EQ(sequence->GetInputCount(), 2);
    EXPECT_EQ(&sequence->Input(0), tree.GetNode(2));
    EXPECT_EQ(&sequence->Input(1), tree.GetNode(3));
    EXPECT_EQ(sequence->GetStartInput(), 1u);
    EXPECT_EQ(sequence->GetLoopCount(), 2);
    EXPECT_TRUE(sequence->IsRandomized());
    EXPECT_FLOAT_EQ(sequence->GetBlendTime(), 0.5f);
    auto* ragdoll = NodeAs<RagdollBlendNode>(asset, 20);
    EXPECT_FLOAT_EQ(ragdoll->GetWeight(), 0.4f);
    EXPECT_FLOAT_EQ(ragdoll->GetFrame(), 12.0f);
    EXPECT_FLOAT_EQ(NodeAs<SnapMatrixNode>(asset, 21)->GetSnapFrame(), 20.0f);
    auto* scale = NodeAs<TimeScaleNode>(asset, 22);
    EXPECT_EQ(scale->GetAnimation(), walk);
    EXPECT_FLOAT_EQ(scale->GetStartFrame(), 5.0f);
    auto* action = NodeAs<ActionNode>(asset, 23);
    // The node refers to its own actions while the tree keeps the list of all of them; here both
    // hold two, because no other element has actions.
    ASSERT_EQ(action->GetActionCount(), 2);
    EXPECT_EQ(static_cast<TestAction*>(action->GetAction(1))->m_tag, 12);
    EXPECT_FLOAT_EQ(action->GetFrame(), 6.0f);
    EXPECT_EQ(tree.GetActions().GetSize(), 2);
    // The bool element is read back through IntValueNode, with true stored as 1.
    EXPECT_EQ(NodeAs<IntValueNode>(asset, 24)->GetValue(), 1);
    EXPECT_FLOAT_EQ(NodeAs<FloatValueNode>(asset, 25)->GetValue(), 1.5f);
    EXPECT_EQ(NodeAs<IntValueNode>(asset, 26)->GetValue(), 7);
    EXPECT_STREQ(NodeAs<StringValueNode>(asset, 27)->GetValue(), "hello");
    auto* hot = NodeAs<HotBoneNode>(asset, 28);
    ASSERT_EQ(hot->GetHotBoneCount(), 2);
    // The bones keep the order of the document, 2 before 1, and are not sorted.
    EXPECT_EQ(hot->GetBoneIndices()[0], 2);
    // The template has no mapping yet, so the second entry still holds -1.
    EXPECT_EQ(hot->GetMappedIndices()[1], -1);
    EXPECT_STREQ(hot->GetPhysicsName(), "Crate");
    EXPECT_EQ(hot->GetIterations(), 4);
    ASSERT_NE(NodeAs<OutputNode>(asset, 29), nullptr);

    // Template nodes answer parameter reads with the document's values.
    int32_t got = -1;
    // A query goes down through the inputs: the output, node 29, hands it to the speed modifier,
    // node 2, and that to the clip, node 0. A name owned by a node outside this chain isn't found.
    EXPECT_TRUE(tree.GetOutputNode()->GetInt("%endFrame", got)) << "reaches the AnimNode under the modifier";
    EXPECT_FALSE(tree.GetOutputNode()->GetInt("i", got)) << "node 26 is not under the root";
}

TEST_F(AnimTreeDataTest, ExtractMotionPutsOneMoreNodeBetweenTheOutputAndItsInput)
{
    AddClip("Walk");
    // 5 is there to show that a value other than 1 also asks for extraction, and that it still
    // adds a single node.
    for (int32_t extract : {0, 1, 5}) {
        AnimTreeWriter w;
        w.Anim("Walk.Anim", 0);
        w.Output(0, extract);
        void* asset = AddTree("Extract" + std::to_string(extract), w);
        AnimTreeData& tree = Tree(asset);
        auto* output = NodeAs<OutputNode>(asset, 1);
        ASSERT_NE(output, nullptr);
        if (extract == 0) {
            EXPECT_EQ(tree.GetNodeCount(), 2);
            EXPECT_EQ(&output->Input(), tree.GetNode(0));
            continue;
        }
        // The document has two elements; the third node is made while loading, and the checks
        // below index it.
        ASSERT_EQ(tree.GetNodeCount(), 3) << "extract " << extract;
        // The added node comes after the document's own nodes, so their indices stay as written.
        // Only the output's input is redirected: output 1 now reads node 2, which reads node 0.
        auto* extraction = NodeAs<MotionExtractionNode>(asset, 2);
        ASSERT_NE(extraction, nullptr);
        EXPECT_EQ(&output->Input(), extraction);
        EXPECT_EQ(&extraction->Input(), tree.GetNode(0));
        // The added node has to be counted before the block is allocated, or it would lie past the
        // end. The size may be larger than this sum because it is rounded up.
        EXPECT_GE(tree.GetBlockSize(), tree.GetNodeOffset(2) + sizeof(MotionExtractionNode));
    }
}

TEST_F(AnimTreeDataTest, TheLastOutputIsTheRootAndAnAbsentListGivesAnEmptyTree)
{
    AddClip("Walk");
    AnimTreeWriter w;
    w.Anim("Walk.Anim", 0);
    w.Output(0);
    // The clip is element 0 and the outputs are 1 and 2. Both name the same input, so the index is
    // what tells which output won.
    w.Output(0);
    void* asset = AddTree("Twice", w);
    EXPECT_EQ(Tree(asset).GetOutputIndex(), 2);

    // A readable document without a node list is not an error in the bytes: the tree is empty, but
    // it still takes its name from the asset.
    DocumentWriter bare("AnimTree");
    bare.AddInt32(bare.Root(), "Unrelated", 1);
    void* empty = AddTreeBytes("Bare", AnimTreeWriter::Asset(bare.Write(), "Bare"));
    EXPECT_TRUE(IsEmpty(empty));
    EXPECT_STREQ(Tree(empty).GetName(), "Bare");
}

TEST_F(AnimTreeDataTest, MalformedTreesLoadEmpty)
{
    AddClip("Walk");
    struct Case
    {
        // Names the broken rule in the failure message, since all cases run through the same loop.
        const char* what;
        std::function<void(AnimTreeWriter&)> build;
    };
    // Some of the builders below capture this by reference, so it must stay in scope for as long
    // as cases is used.
    auto speed = [](AnimTreeWriter& w, int32_t input) { return w.PassThrough("SpeedModifierNodeData", input); };
    const Case cases[] = {
        {"69 elements",
         [](AnimTreeWriter& w) {
             // One clip, 67 pass-through nodes and the output make 69. Each node reads the one
             // before it, so every input is valid and the number of elements is the sole reason to
             // refuse the tree.
             w.Anim("Walk.Anim", 0);
             for (int32_t i = 1; i < 68; ++i)
                 w.PassThrough("TimeScaleNodeData", i - 1);
             w.Output(67);
         }},
        {"an unknown kind",
         [](AnimTreeWriter& w) {
             w.Anim("Walk.Anim", 0);
             w.AddElement("WobbleNodeData");
             w.Output(0);
         }},
        {"a type without the prefix",
         [](AnimTreeWriter& w) {
             // The kind is known and the missing prefix alone makes the type name unacceptable.
             w.AddElement("AnimNodeData", true);
             w.Output(0);
         }},
        {"an input past the nodes",
         [](AnimTreeWriter& w) {
             w.Anim("Walk.Anim", 0);
             // The nodes are 0 and 1, so 2 is the first index past the end.
             w.Output(2);
         }},
        {"a negative input",
         [&](AnimTreeWriter& w) {
             w.Anim("Walk.Anim", 0);
             // -1 stands for an empty slot; other negative values are not accepted as one.
             speed(w, -2);
             w.Output(1);
         }},
        {"a list input past the nodes",
         [](AnimTreeWriter& w) {
             w.Anim("Walk.Anim", 0);
             DocumentWriter::NodeId n = w.AddElement("StrafeEightInputNodeData");
             // The bad index is the last of the eight, so a check that stopped early would miss
             // it.
             w.Document().AddInt32Array(n, "InputFrom", {0, 0, 0, 0, 0, 0, 0, 9});
             w.Output(1);
         }},
        {"a bad input of a node the root does not reach",
         [](AnimTreeWriter& w) {
             w.Anim("Walk.Anim", 0);
             // The output reads the clip directly and never comes to this node. Inputs are
             // resolved for the whole block, so an index that is out of range counts even where
             // the root doesn't lead.
             w.PassThrough("TimeScaleNodeData", 40);
             w.Output(0);
         }},
        {"an empty sequence",
         [](AnimTreeWriter& w) {
             DocumentWriter::NodeId n = w.AddElement("SequenceNodeData");
             // With four empty slots there is nothing to start with, and nothing to pick from when
             // the order is random.
             w.Document().AddInt32Array(n, "InputFrom", {-1, -1, -1, -1});
             w.Document().AddBoolean(n, "Randomize", true);
             w.Output(0);
         }},
        {"a sequence starting past its inputs",
         [](AnimTreeWriter& w) {
             w.Anim("Walk.Anim", 0);
             DocumentWriter::NodeId n = w.AddElement("SequenceNodeData");
             w.Document().AddInt32Array(n, "InputFrom", {0, -1, -1, -1});
             // The sequence has one input, so 0 is the only valid start.
             w.Document().AddUInt32(n, "StartInput", 1);
             w.Output(1);
         }},
        {"a cycle",
         [&](AnimTreeWriter& w) {
             // Both indices are in range, and only following the inputs from the root shows that 0
             // leads to 1 and back to 0. Walking such a tree would never end.
             speed(w, 1);
             speed(w, 0);
             w.Output(0);
         }},
        {"a node that is its own input",
         [&](AnimTreeWriter& w) {
             speed(w, 0);
             w.Output(0);
         }},
        {"a node shared by two inputs",
         [](AnimTreeWriter& w) {
             w.Anim("Walk.Anim", 0);
             DocumentWriter::NodeId n = w.AddElement("SingleBlendNodeData");
             // There is no cycle here; the root simply reaches node 0 by two paths, through A and
             // through B. That is enough to refuse the tree, though the same sharing is accepted
             // among nodes the root doesn't reach.
             w.Document().AddInt32(n, "InputFromA", 0);
             w.Document().AddInt32(n, "InputFromB", 0);
             w.Output(1);
         }},
    };
    for (const Case& c : cases) {
        AnimTreeWriter w;
        c.build(w);
        // Kept as a separate copy, because loading works on the fixture's own buffer and the two
        // are compared afterwards.
        const std::vector<uint8_t> bytes = w.WriteAsset("Bad");
        void* asset = AddTreeBytes("Bad", bytes);
        EXPECT_TRUE(IsEmpty(asset)) << c.what;
        EXPECT_EQ(m_trees.back(), bytes) << c.what << ": the asset's bytes stay as read";
        // An instance can still be made from an empty tree. It has no root, and advancing it does
        // nothing.
        AnimTreeInstance& instance = Instance(asset);
        // Starts at a value other than 0, so the check below proves that Advance writes it even
        // without a root.
        int32_t looped = 7;
        EXPECT_EQ(instance.Advance(looped, 0.1f), 0) << c.what;
        EXPECT_EQ(looped, 0);
        EXPECT_EQ(instance.GetRoot(), nullptr);
    }
}

TEST_F(AnimTreeDataTest, DamagedAssetBytesLoadEmpty)
{
    AddClip("Walk");
    AnimTreeWriter w;
    w.Anim("Walk.Anim", 0);
    w.Output(0);
    const std::vector<uint8_t> good = w.WriteAsset("Good");
    // The bytes are a head of 12, the document and then the name with its terminating zero, which
    // sizeof counts: 5 bytes for "Good". What remains is the length of the document.
    const uint32_t documentSize = static_cast<uint32_t>(good.size() - 12 - sizeof("Good"));

    std::vector<uint8_t> tooLong = good;
    // The first four bytes of the head give the document's length. Just 5 bytes follow the real
    // document, so 100 more runs 95 past the end of the buffer.
    const uint32_t claimed = documentSize + 100;
    std::memcpy(tooLong.data(), &claimed, 4);
    std::vector<uint8_t> unterminated = good;
    // The last byte is the name's terminator; without it, reading the name would run on past the
    // buffer.
    unterminated.back() = 'x';
    // Drops the four letters and their terminator, so the buffer ends exactly where the document
    // does.
    std::vector<uint8_t> noName(good.begin(), good.end() - 5);
    std::vector<uint8_t> garbled = good;
    // Overwrites the start of the document right behind the head, while the length and the name
    // stay valid.
    for (size_t i = 12; i < 40; ++i)
        garbled[i] = 0xEE;
    // Eight bytes are less than the head itself, so not even its fields can all be read.
    std::vector<uint8_t> shortHead(good.begin(), good.begin() + 8);
    const std::vector<uint8_t>* cases[] = {&tooLong, &unterminated, &noName, &garbled, &shortHead};
    for (const std::vector<uint8_t>* bytes : cases) {
        void* asset = AddTreeBytes("Damaged", *bytes);
        EXPECT_TRUE(IsEmpty(asset)) << "case " << (bytes - cases[0]);
    }
    // Shows that the undamaged bytes do load; without this, a mistake in building them would make
    // all the cases above pass for the wrong reason.
    EXPECT_FALSE(IsEmpty(AddTreeBytes("Good", good)));
    EXPECT_STREQ(Tree(m_trees.back().data()).GetName(), "Good");
}

TEST_F(AnimTreeDataTest, ActionNodesHoldTheirOwnActionsAndTheAssetDestroysThemLastFirst)
{
    AddClip("Walk");
    AnimTreeWriter w;
    w.Anim("Walk.Anim", 0);
    DocumentWriter::NodeId first = w.AddElement("ActionNodeData");
    w.Document().AddInt32(first, "InputFrom", 0);
    AddActions(w.Document(), first, {1});
    DocumentWriter::NodeId second = w.AddElement("ActionNodeData");
    w.Document().AddInt32(second, "InputFrom", 1);
    // Nine actions are one more than a node can hold. Tags 1 to 10 follow the order of creation
    // over both nodes, which lets the destruction order be checked by tag.
    AddActions(w.Document(), second, {2, 3, 4, 5, 6, 7, 8, 9, 10});
    w.Output(2);
    std::vector<uint8_t>& bytes = m_trees.emplace_back(w.WriteAsset("Acts"));
    // Load and Unload are called by hand, so the order of destruction can be read while the test
    // is still running.
    AnimTreeData::Load(DataOf(bytes));
    auto* a = NodeAs<ActionNode>(bytes.data(), 1);
    auto* b = NodeAs<ActionNode>(bytes.data(), 2);
    ASSERT_EQ(a->GetActionCount(), 1);
    // Tag 1 here and tag 2 as the first of the other node show that each node gets its own part of
    // the tree's common list.
    EXPECT_EQ(static_cast<TestAction*>(a->GetAction(0))->m_tag, 1);
    ASSERT_EQ(b->GetActionCount(), ActionNode::MaxActions) << "its own nine, of which eight are held";
    EXPECT_EQ(static_cast<TestAction*>(b->GetAction(0))->m_tag, 2);
    // The list keeps all ten, including tag 10, which no node holds. It is this list that Unload
    // works through, so the surplus action is destroyed as well.
    EXPECT_EQ(Tree(bytes.data()).GetActions().GetSize(), 10);
    EXPECT_EQ(Tree(bytes.data()).GetActions().GetGrowBy(), AnimTreeData::ActionsGrowBy);
    AnimTreeData::Unload(DataOf(bytes));
    EXPECT_EQ(m_actions.m_destroyed, (std::vector<int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // Once unloaded, the asset's address must no longer lead to a tree, even though the buffer
    // still exists.
    EXPECT_EQ(AnimTreeData::Find(bytes.data()), nullptr);
}

TEST_F(AnimTreeDataTest, TheAnimationTypesRegisterTheTreeRoutines)
{
    AnimAssetTypes::Register();
    // The lookup depends on Register having filled the table just before.
    const AssetTypeInfo* info = AssetTypeTable::Get(AssetTypeTable::TypeAnimTree);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->m_name, "AnimTree");
    // The table must hold the very routines the other tests use, and the version the loader
    // expects; a mismatch would send tree assets to the wrong code.
    EXPECT_EQ(info->m_load, &AnimTreeData::Load);
    EXPECT_EQ(info->m_unload, &AnimTreeData::Unload);
    EXPECT_EQ(info->m_version, AnimTreeData::FormatVersion);
}

} // namespace
