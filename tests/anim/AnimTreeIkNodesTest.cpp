/*
 * Apart from one direct check of the blend factor, these tests play small trees whose output node
 * bends a pose or moves an owner. The fixture's helper puts that node over a clip; a test then
 * takes an instance, sets targets by variable name on its root and calls Advance. Targets are
 * given in world space. Results are read from the bones of the player's pose or from the owner
 * entity's proposed matrix, while the fixture's records show which syncs, axes and events were
 * asked for. Node frames count 30 to the second, so frame 15 falls at 0.5 s.
 */
#include "AnimTreeTestSupport.h"

#include "anim/AnimNode.h"
#include "anim/AnimTreeIkNodes.h"
#include "anim/AnimTreeMotionNodes.h"
#include "platform/anim/Ik.h"

#include <cmath>

namespace {

using namespace anim_tree_test;
namespace kit = platform::anim;

// The chain bone0..bone2 standing along x at 1, 2 and 3.
ClipSpec StandingChain(float seconds = 1.0f)
{
    // Both keys hold the same x, so the clip keeps the chain still and a change in its position
    // must come from the node.
    ClipSpec spec = Lasting(seconds);
    spec.m_x = {1.0f, 1.0f};
    return spec;
}

// The cast is unchecked, so the player must be a skeletal one. The caller gets a reference to the
// player's pose, not a copy of it.
kit::Pose& PoseOf(AnimationPlayer* player)
{
    return *static_cast<SkeletalAnimationPlayer*>(player)->GetPose();
}

// Adds the tree of one node over one clip that the tests share; the fields callback writes what
// differs between them.
class AnimTreeIkNodesTest : public AnimTreeFixture {
protected:
    // Output over node (which takes "InputFrom" 0) over the clip "Clip": element 1.
    void* Over(const std::string& kind, const std::function<void(DocumentWriter&, DocumentWriter::NodeId)>& fields,
               const ClipSpec& spec = StandingChain())
    {
        AddClip("Clip", spec);
        AnimTreeWriter w;
        // Loop count 0 makes the clip endless, so a test may step as far as it likes without the
        // tree ending.
        w.Anim("Clip.Anim", 0);
        // Elements are numbered in the order they are added. The clip has to come first, since
        // InputFrom 0 and Output(1) count on it.
        DocumentWriter::NodeId n = w.AddElement(kind);
        w.Document().AddInt32(n, "InputFrom", 0);
        fields(w.Document(), n);
        w.Output(1);
        return AddTree(kind, w);
    }
};

// Calls the ramp function directly, without a tree, to pin its values inside, outside and at empty
// windows.
TEST_F(AnimTreeIkNodesTest, BlendFactorRampsInAndOut)
{
    struct Case
    {
        float frame;
        float blendIn[2];
        float blendOut[2];
        float factor;
    };
    // Inside a window the ramp is linear: frame 15 of 10..20 gives (15 - 10) / 10 = 0.5, and frame
    // 45 of the 40..50 way out gives 1 - 5 / 10 = 0.5. Empty windows are the special cases. A way
    // in of 10..10 counts as full even at frame 5, and a way out of 40..40 has cut to 0 by frame
    // 45, but 0..0 means no way out at all, so frame 99 still gives 1.
    const Case cases[] = {
        {15.0f, {10.0f, 20.0f}, {40.0f, 50.0f}, 0.5f}, {30.0f, {10.0f, 20.0f}, {40.0f, 50.0f}, 1.0f},
        {45.0f, {10.0f, 20.0f}, {40.0f, 50.0f}, 0.5f}, {60.0f, {10.0f, 20.0f}, {40.0f, 50.0f}, 0.0f},
        {5.0f, {10.0f, 20.0f}, {40.0f, 50.0f}, 0.0f},  {99.0f, {0.0f, 0.0f}, {0.0f, 0.0f}, 1.0f},
        {5.0f, {10.0f, 10.0f}, {40.0f, 50.0f}, 1.0f},  {45.0f, {0.0f, 10.0f}, {40.0f, 40.0f}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(IkBlendFactor(c.frame, c.blendIn[0], c.blendIn[1], c.blendOut[0], c.blendOut[1]), c.factor, 1e-6f)
            << "frame " << c.frame << " in " << c.blendIn[0] << ".." << c.blendIn[1];
}

// Compares the node's result with a direct call of the solver on the same numbers, so it checks
// how the node feeds the solver rather than the solver's own maths.
TEST_F(AnimTreeIkNodesTest, LookAtTurnsTheBoneByTheWeight)
{
    void* asset = Over("LookAtIKNodeData", [](DocumentWriter& d, DocumentWriter::NodeId n) {
        d.AddString(n, "LookVariable", "target");
        d.AddString(n, "WeightVariable", "amount");
        d.AddString(n, "BoneName", "bone2");
        d.AddSingle(n, "Weight", 0.5f);
        // A point in the world. The owner stands at (0, 1, 0), so in model space the target is (3,
        // 4, 0), straight above the bone at (3, 0, 0).
        d.AddVector3(n, "Look", 3.0f, 5.0f, 0.0f);
        // With a filter of 1 the look has no lag, so one update is enough to compare with the
        // solve by hand.
        d.AddSingle(n, "LookAtFilter", 1.0f);
        DocumentWriter::NodeId setup = d.AddObject(n, "IKSetup", "JX.Data.AnimTreeData+LookAtIKNodeData+IkSetup");
        d.AddVector3(setup, "ForwardLS", 1.0f, 0.0f, 0.0f);
        d.AddVector3(setup, "LimitAxis", 1.0f, 0.0f, 0.0f);
        d.AddSingle(setup, "LimitAngle", 3.0f);
    });
    const Matrix owner = Translation(0.0f, 1.0f, 0.0f);
    AnimTreeInstance& instance = Instance(asset, nullptr, &owner);
    int32_t looped = 0;
    instance.Advance(looped, 0.1f);
    kit::Pose& pose = PoseOf(instance.GetPlayer());

    // The same solve by hand: the bone at (3, 0, 0), the target brought into model space.
    kit::LookAtIkSetup setup;
    setup.m_fwdLS = {1.0f, 0.0f, 0.0f, 0.0f};
    setup.m_limitAxisMS = {1.0f, 0.0f, 0.0f, 0.0f};
    setup.m_limitAngle = 3.0f;
    kit::QsTransform expected;
    expected.m_translation = {3.0f, 0.0f, 0.0f, 0.0f};
    kit::LookAtIk::Solve(setup, {3.0f, 4.0f, 0.0f, 1.0f}, 0.5f, expected);
    const kit::QsTransform& bone = pose.GetBoneModelSpace(2);
    // A quaternion and its negative are the same turn, so the absolute dot product is compared
    // with 1 instead of the components.
    EXPECT_NEAR(std::fabs(kit::Dot(bone.m_rotation, expected.m_rotation)), 1.0f, 1e-5f);
    // w is the cosine of half the angle, so this asks for a turn of more than about 5 degrees.
    // Without it, two solves that both did nothing would agree and pass.
    EXPECT_LT(bone.m_rotation.w, 0.999f) << "turned";

    // The variable replaces the 0.5 from the document. The bone then returns to the clip's own
    // rotation, which shows that the turn of the first update is not carried into the next.
    EXPECT_TRUE(instance.GetRoot()->SetFloat("amount", 0.0f));
    instance.Advance(looped, 0.1f);
    EXPECT_NEAR(PoseOf(instance.GetPlayer()).GetBoneModelSpace(2).m_rotation.w, 1.0f, 1e-6f)
        << "no weight leaves the pose alone";
}

// The look starts 10 away from its new target at 0. A filter of 0.1 takes a tenth of what is left
// at each update: 10 to 9, then 9 to 8.1. A filter of 1 arrives at once.
TEST_F(AnimTreeIkNodesTest, TheLookFilterClosesItsShareOfTheGapEachUpdate)
{
    for (float filter : {1.0f, 0.1f}) {
        void* asset = Over("LookAtIKNodeData", [filter](DocumentWriter& d, DocumentWriter::NodeId n) {
            d.AddString(n, "LookVariable", "target");
            d.AddString(n, "BoneName", "bone2");
            d.AddSingle(n, "Weight", 1.0f);
            d.AddVector3(n, "Look", 0.0f, 10.0f, 0.0f);
            d.AddSingle(n, "LookAtFilter", filter);
        });
        AnimTreeInstance& instance = Instance(asset);
        // The smoothed look is state of the instance's own node, so it is read from the copy and
        // not from the asset's element.
        auto* look = CopyAs<LookAtIKNode>(instance, asset, 1);
        EXPECT_EQ(look->GetCurrentLook().y, 10.0f) << "Reset starts at the target";
        // Setting the variable moves the target alone. GetVector reads that target back, while the
        // smoothed look stays at 10 until the next Advance.
        EXPECT_TRUE(instance.GetRoot()->SetVector("target", Vector(0.0f, 0.0f, 0.0f, 0.0f)));
        Vector got = Vector::UnitX;
        EXPECT_TRUE(instance.GetRoot()->GetVector("target", got));
        EXPECT_EQ(got.y, 0.0f);
        int32_t looped = 0;
        instance.Advance(looped, 0.1f);
        EXPECT_NEAR(look->GetCurrentLook().y, filter == 1.0f ? 0.0f : 9.0f, 1e-5f) << "filter " << filter;
        instance.Advance(looped, 0.1f);
        EXPECT_NEAR(look->GetCurrentLook().y, filter == 1.0f ? 0.0f : 8.1f, 1e-5f) << "filter " << filter;
    }
}

// The chain starts at (1, 0, 0) in model space and is 2 long, and the target at (1, 2, 0) is
// exactly 2 away, so the chain has to swing up and stretch out to reach it.
TEST_F(AnimTreeIkNodesTest, ReachBendsTheChainTowardATargetInTheWorld)
{
    void* asset = Over("ReachForIKNodeData", [](DocumentWriter& d, DocumentWriter::NodeId n) {
        d.AddString(n, "ReachVariable", "grab");
        d.AddString(n, "StartBoneName", "bone0");
        d.AddString(n, "EndBoneName", "bone2");
    });
    // The owner is off the origin so that a target used without being brought into model space
    // would land one unit away in x.
    const Matrix owner = Translation(-1.0f, 0.0f, 0.0f);
    AnimTreeInstance& instance = Instance(asset, nullptr, &owner);
    const Matrix world = Translation(0.0f, 2.0f, 0.0f); // (1, 2, 0) in model space
    EXPECT_TRUE(instance.GetRoot()->SetMatrix("grab", &world));
    Matrix got;
    EXPECT_TRUE(instance.GetRoot()->GetMatrix("grab", got));
    EXPECT_EQ(got.m[3][1], 2.0f);
    int32_t looped = 0;
    instance.Advance(looped, 0.1f);
    const kit::Vector4 end = PoseOf(instance.GetPlayer()).GetBoneModelSpace(2).m_translation;
    // The unbent end at (3, 0, 0) is 2 away in x and 2 in y, about 2.83 in all. The solve must at
    // least halve that; the exact end is not pinned.
    const float before = std::sqrt(2.0f * 2.0f + 2.0f * 2.0f);
    const float after = std::sqrt((end.x - 1.0f) * (end.x - 1.0f) + (end.y - 2.0f) * (end.y - 2.0f) + end.z * end.z);
    EXPECT_LT(after, before * 0.5f) << "end at " << end.x << ", " << end.y;
    EXPECT_NEAR(PoseOf(instance.GetPlayer()).GetBoneModelSpace(0).m_translation.x, 1.0f, 1e-5f)
        << "the chain's start stays";
}

// With both frames at -1 there is no window, so the owner is put on the target in a single update
// rather than moved by a share.
TEST_F(AnimTreeIkNodesTest, MoveToWithoutAWindowFollowsItsTargetOnceOneIsSet)
{
    void* asset = Over(
        "MoveToNodeData",
        [](DocumentWriter& d, DocumentWriter::NodeId n) {
            d.AddInt32(n, "StartFrame", -1);
            d.AddInt32(n, "EndFrame", -1);
            d.AddString(n, "VariableName", "goal");
        },
        StandingChain(2.0f));
    OwnerEntity* entity = nullptr;
    EntityHandle* owner = AddOwner(&entity);
    entity->m_proposed = Translation(1.0f, 1.0f, 1.0f);
    AnimTreeInstance& instance = Instance(asset, owner);
    int32_t looped = 0;
    instance.Advance(looped, 0.1f);
    EXPECT_EQ(entity->m_proposed.m[3][0], 1.0f) << "no target yet: the owner stays";
    EXPECT_TRUE(m_owners.m_synced.empty());

    const Matrix goal = Translation(5.0f, 0.0f, 0.0f);
    EXPECT_TRUE(instance.GetRoot()->SetMatrix("goal", &goal));
    // This name is fixed, unlike "goal", which the document chose. It turns on the drawing of the
    // target's axes, recorded once below for the one update that follows.
    EXPECT_TRUE(instance.GetRoot()->SetInt("RenderMoveTo", 1));
    instance.Advance(looped, 0.1f);
    EXPECT_NEAR(entity->m_proposed.m[3][0], 5.0f, 1e-5f);
    EXPECT_NEAR(entity->m_proposed.m[3][1], 0.0f, 1e-5f);
    ASSERT_EQ(m_owners.m_synced.size(), 1u) << "an owner that is no character commits at once";
    ASSERT_EQ(m_owners.m_axes.size(), 1u);
    EXPECT_EQ(m_owners.m_axes[0].m[3][0], 5.0f);
    EXPECT_EQ(m_owners.m_axisLengths[0], MoveToNode::AxisLength);

    EXPECT_TRUE(instance.GetRoot()->SetMatrix("goal", nullptr));
    // Moves the owner off the old target first; left at 5, it would look the same whether the node
    // still moved it or not.
    entity->m_proposed = Matrix::Identity;
    instance.Advance(looped, 0.1f);
    EXPECT_EQ(entity->m_proposed.m[3][0], 0.0f) << "a null matrix clears the target";
    instance.Reset();
    instance.Advance(looped, 0.1f);
    EXPECT_EQ(entity->m_proposed.m[3][0], 0.0f) << "and Reset keeps it cleared";
}

// Frames 0 to 30 last one second, so the rate is 1 per second and 0.5 s covers half of the 10
// units. The clip lasts 2 s, which keeps all three steps, 1.4 s in total, within one pass.
TEST_F(AnimTreeIkNodesTest, MoveToOverAWindowMovesByTheWindowsShare)
{
    void* asset = Over(
        "MoveToNodeData",
        [](DocumentWriter& d, DocumentWriter::NodeId n) {
            d.AddInt32(n, "StartFrame", 0);
            d.AddInt32(n, "EndFrame", 30);
            d.AddString(n, "VariableName", "goal");
        },
        StandingChain(2.0f));
    OwnerEntity* entity = nullptr;
    EntityHandle* owner = AddOwner(&entity, true);
    AnimTreeInstance& instance = Instance(asset, owner);
    const Matrix goal = Translation(10.0f, 0.0f, 0.0f);
    instance.GetRoot()->SetMatrix("goal", &goal);
    auto* move = CopyAs<MoveToNode>(instance, asset, 1);
    EXPECT_FLOAT_EQ(move->GetRate(), 1.0f);
    int32_t looped = 0;
    instance.Advance(looped, 0.5f);
    EXPECT_NEAR(entity->m_proposed.m[3][0], 5.0f, 1e-4f) << "half way at 0.5 s";
    // This brings the time to 1.2 s, beyond the window, so the share has to stop at the whole way
    // instead of overshooting.
    instance.Advance(looped, 0.7f);
    EXPECT_NEAR(entity->m_proposed.m[3][0], 10.0f, 1e-5f) << "past 1 s it lands on the target";
    EXPECT_TRUE(move->IsDone());
    // Puts the owner back at the origin so that a further move by the finished node would show.
    entity->m_proposed = Matrix::Identity;
    instance.Advance(looped, 0.2f);
    EXPECT_EQ(entity->m_proposed.m[3][0], 0.0f) << "done: no more moves this pass";
    EXPECT_TRUE(m_owners.m_synced.empty()) << "a character commits in its own tick";
}

// Runs once with a window of 30 frames and once with an empty one, 0..0. The empty window must not
// lead to a division by zero: it gets the same rate of 1, so both runs expect the same heights.
TEST_F(AnimTreeIkNodesTest, BlendToGroundSettlesACharacterAndAsksItToCheckForFalling)
{
    for (int32_t end : {30, 0}) {
        void* asset = Over(
            "BlendToGroundNodeData",
            [end](DocumentWriter& d, DocumentWriter::NodeId n) {
                d.AddInt32(n, "StartFrame", 0);
                d.AddInt32(n, "EndFrame", end);
            },
            StandingChain(2.0f));
        OwnerEntity* entity = nullptr;
        EntityHandle* owner = AddOwner(&entity, true);
        entity->m_proposed = Translation(0.0f, 4.0f, 0.0f);
        m_owners.m_ground = Translation(0.0f, 2.0f, 0.0f);
        m_owners.m_hasGround = true;
        // The event record outlives a pass of the loop; uncleared, the second pass would find the
        // names of the first as well.
        m_events.m_names.clear();
        AnimTreeInstance& instance = Instance(asset, owner);
        auto* ground = CopyAs<BlendToGroundNode>(instance, asset, 1);
        EXPECT_FLOAT_EQ(ground->GetRate(), 1.0f) << "end " << end << ": a finite rate";
        int32_t looped = 0;
        instance.Advance(looped, 0.5f);
        EXPECT_NEAR(entity->m_proposed.m[3][1], 3.0f, 1e-5f) << "half way down";
        // 1.1 s in all at a rate of 1 per second would pass the ground at y 2, so this checks the
        // clamp.
        instance.Advance(looped, 0.6f);
        EXPECT_NEAR(entity->m_proposed.m[3][1], 2.0f, 1e-5f) << "no further than the ground";
        EXPECT_TRUE(ground->IsDone());
        // One more update after the node is done: three updates in total still leave just two
        // events.
        instance.Advance(looped, 0.1f);
        EXPECT_EQ(m_events.m_names, (std::vector<std::string>{"CheckFalling", "CheckFalling"}));
    }
}

// The clip holds a yaw of 90 degrees throughout. At frame 15 that turn moves from the pose to the
// owner, so that the two together face the same way before and after.
TEST_F(AnimTreeIkNodesTest, SnapMatrixGivesTheAnimationsTurnToTheOwnerOnce)
{
    ClipSpec spec = StandingChain();
    spec.m_rootYaw = {1.5707964f, 1.5707964f};
    void* asset = Over(
        "SnapMatrixNodeData", [](DocumentWriter& d, DocumentWriter::NodeId n) { d.AddInt32(n, "Frame", 15); }, spec);
    OwnerEntity* entity = nullptr;
    EntityHandle* owner = AddOwner(&entity);
    AnimTreeInstance& instance = Instance(asset, owner);
    int32_t looped = 0;
    instance.Advance(looped, 0.2f);
    EXPECT_EQ(entity->m_proposed.m[2][2], 1.0f) << "frame 6: nothing yet";
    // The y part is the sine of half of 90 degrees, so the turn is still in the pose.
    EXPECT_NEAR(PoseOf(instance.GetPlayer()).GetBoneModelSpace(0).m_rotation.y, 0.7071068f, 1e-5f);

    // 0.6 s is frame 18, so this step passes frame 15 without landing on it.
    instance.Advance(looped, 0.4f);
    const Vector look = entity->m_proposed.GetLook();
    EXPECT_NEAR(look.x, 1.0f, 1e-5f) << "the owner now faces the animation's way";
    EXPECT_NEAR(look.z, 0.0f, 1e-5f);
    EXPECT_EQ(m_owners.m_synced.size(), 1u);
    EXPECT_NEAR(PoseOf(instance.GetPlayer()).GetBoneModelSpace(0).m_rotation.w, 1.0f, 1e-5f)
        << "while the pose is turned back";
    // The clip still carries its yaw, so the pose has to be turned back in this update too, while
    // the owner must not turn again: a second 90 degrees would take its look's x from 1 to 0.
    instance.Advance(looped, 0.1f);
    EXPECT_NEAR(entity->m_proposed.GetLook().x, 1.0f, 1e-5f) << "turned once only";
    EXPECT_EQ(m_owners.m_synced.size(), 1u);
    EXPECT_NEAR(PoseOf(instance.GetPlayer()).GetBoneModelSpace(0).m_rotation.w, 1.0f, 1e-5f);
}

} // namespace
