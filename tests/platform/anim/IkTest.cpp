/*
 * Checks the look-at solver, the CCD chain solver and the skeleton mapper on poses small enough to
 * work out by hand. The look-at tests turn a single bone transform, while the others build
 * straight chains and read the results back from a Pose in model space. The solvers return whether
 * the target was reached; one out of reach still pulls the bones as near as the limits or lengths
 * allow. Skeletons are reference counted, and the mapper test follows those counts from creation
 * to release.
 */
#include "platform/anim/Ik.h"
#include "platform/anim/Mapper.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace platform::anim;

Vector4 IkV(float x, float y, float z)
{
    return {x, y, z, 0.0f};
}

float AngleBetween(const Vector4& a, const Vector4& b)
{
    const float c = Dot3(Normalize3(a), Normalize3(b));
    // Rounding can push the cosine of two parallel vectors slightly past 1, where acos gives NaN.
    return std::acos(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c));
}

// Takes the bone's own +z as forward. The expectations below hold only while that is also the
// default look direction of LookAtIkSetup.
Vector4 Forward(const QsTransform& bone)
{
    return Rotate(bone.m_rotation, IkV(0, 0, 1));
}

TEST(AnimKitLookAtTest, LooksAtTargetsInsideTheConeAndStopsOnItsEdge)
{
    LookAtIkSetup setup;
    setup.m_limitAngle = 0.5f;
    struct Case
    {
        Vector4 target;
        float gain;
        bool reached;
        float angleFromAxis; // of the new forward
    };
    // About 0.291 radians, inside the cone of 0.5; half the gain gives half that turn.
    const float inside = std::atan2(3.0f, 10.0f);
    // Reached means that the target lies within the limits, not that the bone ends up facing it: a
    // gain of 0.5 still returns true. A target outside stops the bone at 0.5 from the axis, and a
    // gain of 0 leaves it unturned. For the target straight behind, no turn direction is better
    // than another, so only the angle is checked.
    const Case cases[] = {
        {IkV(3, 0, 10), 1.0f, true, inside}, {IkV(3, 0, 10), 0.5f, true, inside * 0.5f},
        {IkV(10, 0, 0), 1.0f, false, 0.5f},  {IkV(0, -10, -1), 1.0f, false, 0.5f},
        {IkV(0, 0, -10), 1.0f, false, 0.5f}, // straight behind
        {IkV(10, 0, 0), 0.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        // A new bone for each case, since Solve turns the one it is given.
        QsTransform bone;
        bone.m_translation = IkV(0, 0, 0);
        EXPECT_EQ(LookAtIk::Solve(setup, c.target, c.gain, bone), c.reached);
        EXPECT_TRUE(IsValidQuaternion(bone.m_rotation));
        EXPECT_NEAR(AngleBetween(Forward(bone), setup.m_limitAxisMS), c.angleFromAxis, 1e-4f)
            << c.target.x << " " << c.target.y << " " << c.target.z << " gain " << c.gain;
        if (c.reached && c.gain == 1.0f) {
            EXPECT_NEAR(AngleBetween(Forward(bone), c.target), 0.0f, 1e-4f);
        }
    }
}

TEST(AnimKitLookAtTest, LooksFromTheEyeAndKeepsToTheRangeLimits)
{
    LookAtIkSetup setup;
    setup.m_eyePositionLS = IkV(0, 1, 0);
    QsTransform bone;
    bone.m_translation = IkV(5, 0, 0);
    // The eye stands at (5, 1, 0), level with the target. Measured from the bone's origin instead,
    // the target would be about 0.1 radians up and the bone would tilt.
    EXPECT_TRUE(LookAtIk::Solve(setup, IkV(5, 1, 10), 1.0f, bone));
    EXPECT_NEAR(AngleBetween(Forward(bone), IkV(0, 0, 1)), 0.0f, 1e-5f) << "the target is straight ahead of the eye";

    // Horizontal turns locked, vertical ones up to 0.4 radians.
    LookAtIkRangeLimits limits;
    limits.m_limitAngleUp = 0.4f;
    limits.m_limitAngleDown = -0.4f;
    QsTransform pitch;
    // Straight forward in x, this target still needs far more than 0.4 radians of upward turn, so
    // the result is cut to the limit and reported as not reached.
    EXPECT_FALSE(LookAtIk::Solve(LookAtIkSetup{}, IkV(10, 10, 10), 1.0f, pitch, &limits));
    const Vector4 forward = Forward(pitch);
    EXPECT_NEAR(forward.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::atan2(forward.y, forward.z), 0.4f, 1e-4f);
    QsTransform within;
    // About 0.1 radians down with no sideways turn, so it fits within -0.4.
    EXPECT_TRUE(LookAtIk::Solve(LookAtIkSetup{}, IkV(0, -1, 10), 1.0f, within, &limits));
}

// A chain of count bones along x, one unit apart; bone 0 at the origin.
Skeleton* Chain(int32_t count)
{
    // Bone 0 keeps its defaults. The caller owns the returned reference and must remove it.
    Skeleton* skeleton = Skeleton::Create(count, 0);
    for (int32_t i = 1; i < count; ++i) {
        skeleton->SetParent(i, i - 1);
        QsTransform local;
        local.m_translation = IkV(1, 0, 0);
        skeleton->SetReferencePose(i, local);
    }
    return skeleton;
}

TEST(AnimKitCcdTest, ReachesReachableTargetsAndStretchesTowardOthers)
{
    Skeleton* skeleton = Chain(4);
    struct Case
    {
        Vector4 target;
        bool reached;
        Vector4 end;
    };
    // Out of reach, the chain of length 3 lies straight along the diagonal: 3 / sqrt(2) = 2.121 on
    // each axis.
    const float diagonal = 3.0f / std::sqrt(2.0f);
    // The first two targets are 2.12 and 2.24 from the start bone, inside the reach of 3. The last
    // one lies on the chain's own line, where the cross product of the two directions is zero and
    // gives no axis to turn about.
    const Case cases[] = {
        {IkV(1.5f, 1.5f, 0), true, IkV(1.5f, 1.5f, 0)},
        {IkV(0, 2, 1), true, IkV(0, 2, 1)},
        {IkV(10, 10, 0), false, IkV(diagonal, diagonal, 0)},
        {IkV(-5, 0, 0), false, IkV(-3, 0, 0)}, // behind the straight chain
    };
    for (const Case& c : cases) {
        Pose pose(*skeleton);
        const CcdIkConstraint constraint{0, 3, c.target};
        const bool reached = CcdIk(8, 1.0f).Solve(&constraint, 1, pose);
        const Vector4 end = pose.GetBoneModelSpace(3).m_translation;
        // A chain stretching toward a far target only nears its straight form over the iterations,
        // so it gets a looser bound.
        const float tolerance = c.reached ? CcdIk::ReachTolerance : 0.01f;
        EXPECT_EQ(reached, c.reached) << "target " << c.target.x << " " << c.target.y << " " << c.target.z;
        EXPECT_NEAR(end.x, c.end.x, tolerance);
        EXPECT_NEAR(end.y, c.end.y, tolerance);
        EXPECT_NEAR(end.z, c.end.z, tolerance);
        // The bones keep their lengths and the start bone its place.
        EXPECT_NEAR(Length3(pose.GetBoneLocalSpace(2).m_translation), 1.0f, 1e-4f);
        EXPECT_NEAR(Length3(pose.GetBoneModelSpace(0).m_translation), 0.0f, 1e-6f);
    }

    // A smaller gain closes part of each turn: still on the way after 8 iterations.
    Pose slow(*skeleton);
    const CcdIkConstraint reachable{0, 3, IkV(1.5f, 1.5f, 0)};
    EXPECT_FALSE(CcdIk(8, 0.5f).Solve(&reachable, 1, slow));
    EXPECT_LT(Length3(Subtract3(slow.GetBoneModelSpace(3).m_translation, reachable.m_targetMS)), 0.05f);

    Pose pose(*skeleton);
    const CcdIkConstraint backwards{3, 0, IkV(1, 1, 1)};
    EXPECT_FALSE(CcdIk(8, 1.0f).Solve(&backwards, 1, pose)) << "the start bone must be an ancestor";
    // A refused constraint leaves the pose as it was, with the end of the chain at x 3.
    EXPECT_NEAR(pose.GetBoneModelSpace(3).m_translation.x, 3.0f, 1e-6f);
    skeleton->RemoveReference();
}

TEST(AnimKitMapperTest, MapsPosesBothWaysAndUnmappedBonesFollowTheirParents)
{
    // Animation: 4-bone chain. Ragdoll: 2 bones mapped on animation bones 0 and 2, the
    // second placed one unit above its animation bone.
    Skeleton* animation = Chain(4);
    Skeleton* ragdoll = Skeleton::Create(2, 0);
    ragdoll->SetParent(1, 0);
    // The child bone is listed before the root, so the mapper must not depend on the order of the
    // list.
    SimpleMapping mappings[2];
    mappings[0].m_boneA = 2;
    mappings[0].m_boneB = 1;
    // Added on the way from A to B, where y 0 becomes 1, and taken off on the way back, where -5
    // becomes -6.
    mappings[0].m_aFromBTransform.m_translation = IkV(0, 1, 0);
    mappings[1].m_boneA = 0;
    mappings[1].m_boneB = 0;
    SkeletonMapper* mapper = SkeletonMapper::Create(*animation, *ragdoll, mappings, 2);
    ASSERT_NE(mapper, nullptr);
    // One reference is the creator's and one the mapper's.
    EXPECT_EQ(animation->GetReferenceCount(), 2);
    {
        // The inner block ends both poses before the reference counts are read again.
        Pose animationPose(*animation);
        Pose ragdollPose(*ragdoll);
        mapper->MapPoseAToB(animationPose, ragdollPose);
        EXPECT_NEAR(ragdollPose.GetBoneModelSpace(1).m_translation.x, 2.0f, 1e-5f);
        EXPECT_NEAR(ragdollPose.GetBoneModelSpace(1).m_translation.y, 1.0f, 1e-5f);

        // The ragdoll falls: its root moves down 5 and its second body drops a further 1.
        ragdollPose.AccessBoneModelSpace(0, Pose::Propagate::No).m_translation = IkV(0, -5, 0);
        // From y 1 to -5 is a drop of 6, one more than the root's. Neither write propagates, so
        // the root's move does not shift this bone as well.
        ragdollPose.AccessBoneModelSpace(1, Pose::Propagate::No).m_translation = IkV(2, -5, 0);
        mapper->MapPoseBToA(ragdollPose, animationPose);
        EXPECT_NEAR(animationPose.GetBoneModelSpace(0).m_translation.y, -5.0f, 1e-5f);
        EXPECT_NEAR(animationPose.GetBoneModelSpace(1).m_translation.y, -5.0f, 1e-5f) << "unmapped, follows bone 0";
        EXPECT_NEAR(animationPose.GetBoneModelSpace(2).m_translation.y, -6.0f, 1e-5f);
        EXPECT_NEAR(animationPose.GetBoneModelSpace(3).m_translation.y, -6.0f, 1e-5f) << "unmapped, follows bone 2";
        EXPECT_NEAR(animationPose.GetBoneModelSpace(3).m_translation.x, 3.0f, 1e-5f);
    }

    SimpleMapping outside[1];
    outside[0].m_boneA = 4;
    outside[0].m_boneB = 0;
    EXPECT_EQ(SkeletonMapper::Create(*animation, *ragdoll, outside, 1), nullptr);
    // Two entries for ragdoll bone 0 would both set the same bone, so Create refuses the list.
    SimpleMapping twice[2];
    twice[0].m_boneA = 1;
    twice[0].m_boneB = 0;
    twice[1].m_boneA = 2;
    twice[1].m_boneB = 0;
    EXPECT_EQ(SkeletonMapper::Create(*animation, *ragdoll, twice, 2), nullptr);

    // Read after the refused calls, so a drop of exactly one is the mapper itself being destroyed.
    const int32_t live = SkeletonMapper::GetLiveCount();
    mapper->RemoveReference();
    EXPECT_EQ(SkeletonMapper::GetLiveCount(), live - 1);
    EXPECT_EQ(animation->GetReferenceCount(), 1);
    animation->RemoveReference();
    ragdoll->RemoveReference();
}

} // namespace
