/*
 * Builds small animation trees in memory, steps them and checks what the blending and choosing
 * nodes do with time, weights and poses. A test adds clips, writes node elements with
 * AnimTreeWriter, ends with an output element, loads the result and takes an instance of it.
 * Parameters are set by name on the instance's root and reach the node that owns the name; CopyAs
 * then fetches single nodes of that instance by document index. That index is the element's place
 * in writing order, so moving an element shifts the inputs and CopyAs numbers that refer to it.
 */
#include "AnimTreeTestSupport.h"

#include "anim/AnimNode.h"
#include "anim/AnimTreeBlendNodes.h"
#include "anim/AnimTreeModifierNodes.h"
#include "anim/AnimTreeSelectorNodes.h"
#include "anim/PlayerTransition.h"

#include <cmath>
#include <limits>

namespace {

using namespace anim_tree_test;

// The cast is unchecked, so the caller must pass a player that really is skeletal. With the
// default clip, x runs from 0 to 10 over one second, so the returned value divided by 10 is the
// clip time that was sampled.
float BoneX(AnimationPlayer* player, int32_t bone)
{
    auto* skeletal = static_cast<SkeletalAnimationPlayer*>(player);
    return skeletal->GetPose()->GetBoneLocalSpace(bone).m_translation.x;
}

class AnimTreeBlendNodesTest : public AnimTreeFixture {
protected:
    // Steps the root once.
    static bool Step(AnimTreeNode* root, float step, AnimationPlayer** out = nullptr)
    {
        // Starts as null so that the caller sees what this update delivered and not a player kept
        // from an earlier step.
        AnimationPlayer* player = nullptr;
        // The step came in by value, so the caller's variable never changes; a test that wants to
        // look at the step after the update calls Update itself.
        const bool running = root->Update(step, player);
        if (out != nullptr)
            *out = player;
        return running;
    }
};

TEST_F(AnimTreeBlendNodesTest, SingleBlendKeepsBothInputsInPhase)
{
    AddClip("Short"); // x from 0 to 10 over 1 s
    // Twice the length and twice the distance give Long the same speed as Short, 10 units per
    // second, so a sampled x tells which clip time it came from.
    ClipSpec longer = Lasting(2.0f);
    longer.m_x = {0.0f, 20.0f};
    AddClip("Long", longer);
    AnimTreeWriter w;
    w.Anim("Short.Anim", 0);
    w.Anim("Long.Anim", 0);
    DocumentWriter::NodeId blend = w.AddElement("SingleBlendNodeData");
    w.Document().AddString(blend, "VariableName", "mix");
    w.Document().AddInt32(blend, "InputFromA", 0);
    w.Document().AddInt32(blend, "InputFromB", 1);
    w.Document().AddSingle(blend, "Weight", 0.5f);
    w.Output(2);
    void* asset = AddTree("Blend", w);
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    auto* node = CopyAs<SingleBlendNode>(instance, asset, 2);
    // The two lengths are blended by the weight: 0.5 x 1 s + 0.5 x 2 s = 1.5 s.
    EXPECT_FLOAT_EQ(root->GetDuration(), 1.5f);

    // 0.15 s is a tenth of the blended 1.5 s, so each input moves on by a tenth of its own length:
    // 0.1 s for Short and 0.2 s for Long.
    float step = 0.15f;
    AnimationPlayer* out = nullptr;
    EXPECT_TRUE(root->Update(step, out));
    EXPECT_NEAR(step, 0.15f, 1e-6f) << "(1 - w) x 0.1 + w x 0.2";
    EXPECT_EQ(out, node->GetPlayer());
    EXPECT_TRUE(out->IsDrivenByTree());
    AnimNode* a = CopyAs<AnimNode>(instance, asset, 0);
    AnimNode* b = CopyAs<AnimNode>(instance, asset, 1);
    EXPECT_NEAR(a->GetCurrentTime(), 0.1f, 1e-6f);
    EXPECT_EQ(b->GetPlayer()->GetLocalTime(), a->GetPlayer()->GetLocalTime()) << "B follows A's time";
    // A sampled at 0.1 s (x 1), B at 0.2 s (x 2), half and half.
    EXPECT_NEAR(BoneX(out, 1), 1.5f, 1e-4f);

    struct Case
    {
        float set;
        float stored;
    };
    // Setting the weight holds it to the range 0 to 1. Keep 0.25 as the last case: the duration
    // check after the loop relies on the weight left behind, 0.75 x 1 s + 0.25 x 2 s = 1.25 s.
    for (const Case& c : {Case{1.7f, 1.0f}, Case{-0.5f, 0.0f}, Case{0.25f, 0.25f}}) {
        EXPECT_TRUE(root->SetFloat("mix", c.set));
        // Lies outside the range a stored weight can have, so a read that wrote nothing would show
        // up.
        float weight = -1.0f;
        EXPECT_TRUE(root->GetFloat("mix", weight));
        EXPECT_EQ(weight, c.stored) << "set " << c.set;
    }
    EXPECT_FLOAT_EQ(root->GetDuration(), 1.25f);
}

TEST_F(AnimTreeBlendNodesTest, ConditionalExpressions)
{
    // NaN compares unequal to everything, itself included, which is why "!=" holds and "=" fails
    // for the same pair below.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* expression;
        float x;
        float y;
        bool selectsA;
    };
    // An expression that matches none of the operators falls back to x alone and ignores y. A zero
    // bit pattern selects B; -0.0f equals 0 as a number but has its sign bit set, so it selects A.
    const Case cases[] = {
        {"<", 1.0f, 1.0f, false}, {"<", 1.0f, 2.0f, true},   {">", 2.0f, 1.0f, true},   {">", 1.0f, 1.0f, false},
        {"<=", 1.0f, 1.0f, true}, {"<=", 2.0f, 1.0f, false}, {">=", 1.0f, 1.0f, true},  {">=", 0.0f, 1.0f, false},
        {"!=", 1.0f, 2.0f, true}, {"!=", nan, nan, true},    {"!=", 3.0f, 3.0f, false}, {"=", 3.0f, 3.0f, true},
        {"=", nan, nan, false},   {"", 0.0f, 5.0f, false},   {"", -0.0f, 5.0f, true},   {"<>", 2.0f, 0.0f, true},
        {"< ", 1.0f, 2.0f, true}, // not "<": the bits of x decide
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConditionalNode::SelectsA(c.expression, c.x, c.y), c.selectsA)
            << "'" << c.expression << "' " << c.x << " " << c.y;
}

TEST_F(AnimTreeBlendNodesTest, ConditionalSwitchesInputsWhenItsValuesAreSet)
{
    AddClip("A");
    AddClip("B", Lasting(3.0f));
    AnimTreeWriter w;
    w.Anim("A.Anim", 0);
    w.Anim("B.Anim", 0);
    DocumentWriter::NodeId n = w.AddElement("ConditionalNodeData");
    w.Document().AddString(n, "VariableOneName", "speed");
    w.Document().AddString(n, "VariableTwoName", "limit");
    w.Document().AddString(n, "ConditionalExpression", "<");
    w.Document().AddSingle(n, "VariableTwo", 5.0f);
    w.Document().AddInt32(n, "InputFromA", 0);
    w.Document().AddInt32(n, "InputFromB", 1);
    w.Output(2);
    void* asset = AddTree("Cond", w);
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    EXPECT_FLOAT_EQ(root->GetDuration(), 1.0f) << "0 < 5 selects A";
    EXPECT_TRUE(root->SetInt("speed", 7));
    // 7 < 5 is false, so the node now reports the length of B.
    EXPECT_FLOAT_EQ(root->GetDuration(), 3.0f);
    float speed = 0.0f;
    EXPECT_TRUE(root->GetFloat("speed", speed));
    EXPECT_EQ(speed, 7.0f);
    // Reading the limit as an int cuts 7.5 to 7, but the comparison still uses the stored float: 7
    // < 7.5 selects A, while 7 < 7 would have selected B.
    EXPECT_TRUE(root->SetFloat("limit", 7.5f));
    int32_t limit = 0;
    EXPECT_TRUE(root->GetInt("limit", limit));
    EXPECT_EQ(limit, 7);
    EXPECT_FLOAT_EQ(root->GetDuration(), 1.0f);
    Step(root, 0.25f);
    EXPECT_NEAR(CopyAs<AnimNode>(instance, asset, 0)->GetCurrentTime(), 0.25f, 1e-6f);
    EXPECT_EQ(CopyAs<AnimNode>(instance, asset, 1)->GetCurrentTime(), 0.0f) << "the other input holds";
}

TEST_F(AnimTreeBlendNodesTest, StrafeSectorsFromTheAngle)
{
    struct Case
    {
        float angle;
        int32_t a;
        int32_t b;
        float weight;
    };
    // Sectors are pi / 4 wide and counted downwards from pi, so 0 starts sector 4. The weight
    // starts at 1 and drops by about 1.62114 per radian into the sector: for -0.5 that is 1 - 0.5
    // x 1.62114 = 0.18943. It therefore crosses 0 about 0.617 radians in, before the sector ends
    // at 0.785, which gives 2.5 (0.6416 radians in) its negative weight.
    const Case cases[] = {
        {3.1415927f, 0, 1, 1.0f}, {-3.1415927f, 0, 1, 1.0f}, // wraps to pi rather than reading inputs 8 and 9
        {0.0f, 4, 5, 1.0f},       {1.5707964f, 2, 3, 1.0f},
        {4.0f, 6, 5, 1.0f}, // above pi wraps round; sector 6 plays input 6 alone
        {-3.5f, 0, 1, 0.418972f}, {-0.5f, 4, 5, 0.189431f},
        {2.5f, 0, 1, -0.040111f}, // late in a sector the weight falls below 0
        {-2.5f, 7, 0, 0.766871f},
    };
    for (const Case& c : cases) {
        int32_t a = -1;
        int32_t b = -1;
        float weight = -9.0f;
        StrafeEightInputNode::FindSectors(c.angle, a, b, weight);
        EXPECT_EQ(a, c.a) << "angle " << c.angle;
        EXPECT_EQ(b, c.b) << "angle " << c.angle;
        EXPECT_NEAR(weight, c.weight, 1e-5f) << "angle " << c.angle;
    }
    // Neighbouring floats near 1e9 are 64 apart, so such an angle holds no usable direction. What
    // matters is that both indices stay within the eight inputs, so the weight is not checked.
    for (float angle : {1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        int32_t a = -1;
        int32_t b = -1;
        float weight = 0.0f;
        StrafeEightInputNode::FindSectors(angle, a, b, weight);
        EXPECT_TRUE(a >= 0 && a < 8 && b >= 0 && b < 8) << "angle " << angle;
    }
}

TEST_F(AnimTreeBlendNodesTest, StrafeSnapsItsBackRightQuadrantAndKeepsEveryInputAtOneTime)
{
    for (int32_t i = 0; i < 8; ++i)
        AddClip("Dir" + std::to_string(i));
    AnimTreeWriter w;
    for (int32_t i = 0; i < 8; ++i)
        w.Anim("Dir" + std::to_string(i) + ".Anim", 0);
    DocumentWriter::NodeId n = w.AddElement("StrafeEightInputNodeData");
    w.Document().AddInt32Array(n, "InputFrom", {0, 1, 2, 3, 4, 5, 6, 7});
    w.Document().AddString(n, "QueryVariable", "heading");
    w.Output(8);
    void* asset = AddTree("Strafe", w);
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    auto* strafe = CopyAs<StrafeEightInputNode>(instance, asset, 8);
    EXPECT_FLOAT_EQ(strafe->GetAngle(), StrafeEightInputNode::ResetAngle) << "Reset turns it to pi / 2";
    struct Snap
    {
        float set;
        float stored;
    };
    // Angles between -pi / 2 and -3 pi / 4, which is sector 6, are not kept: -1.6 and -2.2 each
    // move to the nearer edge, to a value just outside the sector. -1.5 and -2.4 already lie
    // outside and come back unchanged. The comparison is exact, so the stored constants must match
    // to the last bit.
    for (const Snap& c : {Snap{-1.6f, -1.5707649f}, Snap{-2.2f, -2.356226f}, Snap{-1.5f, -1.5f}, Snap{-2.4f, -2.4f}}) {
        EXPECT_TRUE(root->SetFloat("heading", c.set));
        float angle = 0.0f;
        EXPECT_TRUE(root->GetFloat("heading", angle));
        EXPECT_EQ(angle, c.stored) << "set " << c.set;
    }
    // Heading 0 is the start of sector 4, so inputs 4 and 5 are the pair that plays in the steps
    // below.
    root->SetFloat("heading", 0.0f);
    for (int32_t i = 0; i < 5; ++i)
        Step(root, 0.3f);
    EXPECT_NEAR(strafe->GetSyncTime(), 0.5f, 1e-5f) << "1.5 s wraps by the 1 s of input 0";
    EXPECT_EQ(strafe->GetSectorA(), 4);
    EXPECT_EQ(strafe->GetSectorB(), 5);
    for (int32_t i = 0; i < 8; ++i) {
        // Every input is put at the shared time of 0.5 s, and the played pair then advances by the
        // 0.3 s step to 0.8 s.
        const float expected = i == 4 || i == 5 ? 0.8f : 0.5f; // the two played have taken their step
        EXPECT_NEAR(CopyAs<AnimNode>(instance, asset, i)->GetPlayer()->GetLocalTime(), expected, 1e-5f)
            << "input " << i;
    }
}

TEST_F(AnimTreeBlendNodesTest, SwitchDrawsByTicketsOrKeepsTheChoiceSet)
{
    AddClip("A");
    AddClip("B", Lasting(2.0f));
    AddClip("C", Lasting(3.0f));
    // Both trees share this shape, so the switch is node 3 in each and only the weights differ.
    // The fourth slot has no input, and a default of -1 leaves the choice to the draw.
    auto build = [&](const std::string& name, const std::vector<float>& weights) {
        AnimTreeWriter w;
        w.Anim("A.Anim", 0);
        w.Anim("B.Anim", 0);
        w.Anim("C.Anim", 0);
        DocumentWriter::NodeId n = w.AddElement("SwitchNodeData");
        w.Document().AddSingleArray(n, "Weight", weights);
        w.Document().AddInt32Array(n, "InputFrom", {0, 1, 2, -1});
        w.Document().AddInt32(n, "Default", -1);
        w.Document().AddString(n, "QueryVariable", "pick");
        w.Output(3);
        return AddTree(name, w);
    };
    void* drawn = build("Drawn", {0.5f, 0.5f, 0.0f, 0.0f});
    AnimTreeInstance& instance = Instance(drawn);
    AnimTreeNode* root = instance.GetRoot();
    auto* node = CopyAs<SwitchNode>(instance, drawn, 3);
    int32_t counts[4] = {};
    // Each Reset draws again. Weights of 0.5 give two inputs equal tickets, so about 200 of 400
    // draws go to each, with a standard deviation of 10; the bound of 150 leaves five deviations
    // for chance.
    for (int32_t i = 0; i < 400; ++i) {
        root->Reset();
        // These two must stop the test on failure, because the choice indexes counts next.
        ASSERT_GE(node->GetCurrentChoice(), 0);
        ASSERT_LT(node->GetCurrentChoice(), 4);
        ++counts[node->GetCurrentChoice()];
    }
    EXPECT_EQ(counts[2] + counts[3], 0);
    EXPECT_GT(counts[0], 150);
    EXPECT_GT(counts[1], 150);

    // A choice set by name outlives Reset and needs no tickets: input 2 has weight 0 and is never
    // drawn above.
    EXPECT_TRUE(root->SetInt("pick", 2));
    for (int32_t i = 0; i < 5; ++i) {
        root->Reset();
        EXPECT_EQ(node->GetCurrentChoice(), 2);
    }
    EXPECT_FLOAT_EQ(root->GetDuration(), 3.0f);
    Step(root, 0.5f);
    EXPECT_EQ(CopyAs<AnimNode>(instance, drawn, 0)->GetCurrentTime(), 0.0f) << "only the choice advances";
    EXPECT_NEAR(CopyAs<AnimNode>(instance, drawn, 2)->GetCurrentTime(), 0.5f, 1e-6f);

    // A choice outside the four plays nothing rather than reading past them.
    EXPECT_TRUE(root->SetInt("pick", 9));
    int32_t pick = 0;
    // The value is kept as it was set, not clamped; the range is dealt with when the node is
    // updated.
    EXPECT_TRUE(root->GetInt("pick", pick));
    EXPECT_EQ(pick, 9);
    AnimationPlayer* out = nullptr;
    EXPECT_TRUE(Step(root, 0.1f, &out));
    EXPECT_EQ(out, &AnimationPlayer::GetNullPlayer());

    // Without tickets nothing is drawn: the first input plays.
    void* none = build("NoTickets", {0.05f, 0.0f, 0.0f, 0.0f});
    // A weight is worth ten tickets per unit with the fraction cut off, so 0.05 gives half a
    // ticket, which counts as none.
    AnimTreeInstance& empty = Instance(none);
    for (int32_t i = 0; i < 3; ++i) {
        empty.GetRoot()->Reset();
        EXPECT_EQ(CopyAs<SwitchNode>(empty, none, 3)->GetCurrentChoice(), 0);
    }
}

TEST_F(AnimTreeBlendNodesTest, BlendMixerRunsTheLayersItsMaskSwitchesOn)
{
    AddClip("Base");
    ClipSpec layer;
    // The layers hold bone 2 at a constant 100, far from the base's 0 to 10, so the pose shows at
    // once whose value a bone carries.
    layer.m_x = {100.0f, 100.0f};
    layer.m_bones = {2};
    for (int32_t i = 1; i <= 3; ++i)
        AddClip("Layer" + std::to_string(i), layer);
    AnimTreeWriter w;
    w.Anim("Base.Anim", 0); // 0
    w.Anim("Layer1.Anim", 0); // 1
    w.Anim("Layer2.Anim", 0); // 2
    w.Anim("Layer3.Anim", 2); // 3
    w.PassThrough("FadeOutBlendNodeData", 3); // 4
    DocumentWriter::NodeId n = w.AddElement("BlendMixerNodeData"); // 5
    // Slot 0 is the base and the later slots are layers. Slot 3 takes node 4, the fade-out node,
    // which in turn plays node 3; that is why slot i and clip node i still match for 1 to 3 below.
    w.Document().AddInt32Array(n, "InputFrom", {0, 1, 2, 4, -1, -1, -1, -1});
    w.Document().AddString(n, "QueryVariable", "layers");
    w.Output(5);
    void* asset = AddTree("Mixer", w);
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    auto* mixer = CopyAs<BlendMixerNode>(instance, asset, 5);
    auto* target = static_cast<SkeletalAnimationPlayer*>(mixer->GetPlayer());
    EXPECT_FALSE(target->IsDrivenByTree());
    EXPECT_EQ(mixer->GetLayerTransition(0), nullptr);
    EXPECT_EQ(mixer->GetLayerTransition(4), nullptr) << "an empty slot has no layer";
    EXPECT_EQ(mixer->GetLayerTransition(1)->m_mode, PlayerTransition::ModeOverride);
    EXPECT_EQ(mixer->GetLayerTransition(3)->m_mode, PlayerTransition::ModeOverrideUntilSourceFadesOut)
        << "a layer that fades itself out";

    // Bit 0 of the mask belongs to slot 1, so 5, binary 101, switches on slots 1 and 3 and leaves
    // slot 2 off.
    EXPECT_TRUE(root->SetInt("layers", 5));
    AnimationPlayer* out = nullptr;
    Step(root, 0.25f, &out);
    EXPECT_EQ(out, target);
    for (int32_t i = 1; i <= 3; ++i) {
        const bool on = i != 2;
        EXPECT_EQ(target->IsTransitionAttached(mixer->GetLayerTransition(i)), on) << "layer " << i;
        EXPECT_NEAR(CopyAs<AnimNode>(instance, asset, i)->GetCurrentTime(), on ? 0.25f : 0.0f, 1e-6f) << "layer " << i;
    }
    EXPECT_NEAR(BoneX(out, 2), 100.0f, 1e-4f) << "the layers take over their bone";
    EXPECT_NEAR(BoneX(out, 1), 2.5f, 1e-4f) << "the base keeps the rest";

    // Clearing the mask must detach the transitions as well as stop the updates, otherwise the
    // target would go on showing 100 on bone 2.
    EXPECT_TRUE(root->SetInt("layers", 0));
    Step(root, 0.25f, &out);
    for (int32_t i : {1, 3}) {
        EXPECT_FALSE(target->IsTransitionAttached(mixer->GetLayerTransition(i))) << "layer " << i;
        EXPECT_NEAR(CopyAs<AnimNode>(instance, asset, i)->GetCurrentTime(), 0.25f, 1e-6f) << "not updated";
    }
    EXPECT_LT(BoneX(out, 2), 50.0f) << "no layer over the bone";
    EXPECT_NEAR(BoneX(out, 1), 5.0f, 1e-4f);
}

TEST_F(AnimTreeBlendNodesTest, SequencePlaysItsInputsInTurnForItsPasses)
{
    AddClip("A");
    AddClip("B");
    AnimTreeWriter w;
    w.Anim("A.Anim", 1);
    w.Anim("B.Anim", 1);
    DocumentWriter::NodeId n = w.AddElement("SequenceNodeData");
    // Empty slots are skipped, so the sequence has two inputs, numbered 0 and 1 without the gap.
    w.Document().AddInt32Array(n, "InputFrom", {0, -1, 1, -1});
    w.Document().AddInt32(n, "LoopCount", 2);
    w.Output(2);
    void* asset = AddTree("Seq", w);
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    auto* sequence = CopyAs<SequenceNode>(instance, asset, 2);
    // Each clip lasts two updates, and the update that ends it already reports the next input. Two
    // passes over two clips take eight updates; the eighth, i = 7, ends the last pass, returns
    // false and leaves the sequence at input 0.
    const int32_t currents[] = {0, 1, 1, 0, 0, 1, 1, 0, 0, 0};
    for (int32_t i = 0; i < 10; ++i) {
        const bool running = Step(root, 0.5f);
        EXPECT_EQ(running, i < 7) << "update " << i;
        EXPECT_EQ(sequence->GetCurrentInput(), currents[i]) << "update " << i;
    }
    EXPECT_EQ(root->GetLoopsDone(), 2);
    EXPECT_TRUE(sequence->IsFinished());
    root->Reset();
    EXPECT_FALSE(sequence->IsFinished());
    EXPECT_EQ(root->GetLoopsDone(), 0);
    EXPECT_EQ(sequence->GetCurrentInput(), 0);
}

TEST_F(AnimTreeBlendNodesTest, SequenceCrossFadesIntoTheNextInput)
{
    // Constant poses of 0 and 50 make the blended x a direct reading of B's weight: 12.5 / 50 =
    // 0.25.
    ClipSpec still;
    still.m_x = {0.0f, 0.0f};
    AddClip("A", still);
    ClipSpec high;
    high.m_x = {50.0f, 50.0f};
    AddClip("B", high);
    AnimTreeWriter w;
    w.Anim("A.Anim", 1);
    w.Anim("B.Anim", 1);
    DocumentWriter::NodeId n = w.AddElement("SequenceNodeData");
    w.Document().AddInt32Array(n, "InputFrom", {0, 1, -1, -1});
    w.Document().AddSingle(n, "BlendTime", 0.4f);
    w.Output(2);
    void* asset = AddTree("Fade", w);
    AnimTreeInstance& instance = Instance(asset);
    AnimTreeNode* root = instance.GetRoot();
    auto* sequence = CopyAs<SequenceNode>(instance, asset, 2);
    AnimationPlayer* b = CopyAs<AnimNode>(instance, asset, 1)->GetPlayer();
    AnimationPlayer* out = nullptr;
    Step(root, 0.9f, &out);
    Step(root, 0.1f, &out); // A ends: the fade to B begins
    EXPECT_EQ(sequence->GetCurrentInput(), 1);
    EXPECT_EQ(sequence->GetPreviousInput(), 0);
    EXPECT_NE(out, b) << "the blend target is shown";
    EXPECT_NEAR(BoneX(out, 1), 0.0f, 1e-4f) << "all of A at first";
    // An update blends by the fade time left before its own step is taken off. The update that
    // ended A showed 0.4 s left and took 0.1, so this one shows 0.3, the next 0.1, and the one
    // after finds the fade over.
    Step(root, 0.2f, &out);
    EXPECT_NEAR(BoneX(out, 1), 12.5f, 1e-3f) << "0.3 of 0.4 s left: a quarter of B";
    Step(root, 0.2f, &out);
    EXPECT_EQ(sequence->GetPreviousInput(), 0);
    Step(root, 0.2f, &out);
    EXPECT_EQ(sequence->GetPreviousInput(), -1);
    EXPECT_EQ(out, b);
}

TEST_F(AnimTreeBlendNodesTest, ARandomSequenceCountsAPassPerRoundOfPicks)
{
    AddClip("A");
    AddClip("B");
    AnimTreeWriter w;
    w.Anim("A.Anim", 1);
    w.Anim("B.Anim", 1);
    DocumentWriter::NodeId n = w.AddElement("SequenceNodeData");
    w.Document().AddInt32Array(n, "InputFrom", {0, 1, -1, -1});
    w.Document().AddInt32(n, "LoopCount", 2);
    w.Document().AddBoolean(n, "Randomize", true);
    w.Output(2);
    void* asset = AddTree("Random", w);
    AnimTreeNode* root = Instance(asset).GetRoot();
    int32_t updates = 0;
    // The picks are random, but both clips last two updates, so the count does not depend on the
    // draw. Four clips take eight updates and the last returns false, which leaves 7 counted. The
    // cap of 100 ends the loop if the sequence never finishes.
    while (Step(root, 0.5f) && updates < 100)
        ++updates;
    EXPECT_EQ(updates, 7) << "four inputs played to their end, two per pass";
    EXPECT_EQ(root->GetLoopsDone(), 2);
}

} // namespace
