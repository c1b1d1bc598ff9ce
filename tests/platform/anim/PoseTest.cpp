/*
 * Checks the transform and quaternion maths, the Pose class and the blending of bone arrays. A
 * Pose keeps each bone in local and in model space and marks the side that a write has made out of
 * date; reading a bone or calling a Sync method brings it up to date. The tests therefore look at
 * the stale flags before they read the transforms. The tests on FourBones end each Pose in an
 * inner scope before they release its skeleton.
 */
#include "platform/anim/Pose.h"
#include "platform/anim/Math.h"
#include "platform/anim/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace platform::anim;

constexpr float Pi = 3.14159265f;

Vector4 PoseV(float x, float y, float z)
{
    return {x, y, z, 0.0f};
}

QsTransform Make(const Vector4& translation, const Quaternion& rotation, const Vector4& scale = {1, 1, 1, 1})
{
    QsTransform t;
    t.m_translation = translation;
    t.m_rotation = rotation;
    t.m_scale = scale;
    return t;
}

void ExpectNear(const Vector4& actual, const Vector4& expected, float tolerance = 1e-5f)
{
    // w is left out on purpose: a default scale has 1 there and PoseV puts 0, so equal scales
    // would otherwise differ.
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Same rotation (q and -q are one rotation).
void ExpectSameRotation(const Quaternion& actual, const Quaternion& expected, float tolerance = 1e-5f)
{
    // The dot product of two unit quaternions is the cosine of half the angle between them, so a
    // tolerance of 1e-5 lets through a difference of about 0.009 radians.
    EXPECT_NEAR(std::fabs(Dot(actual, expected)), 1.0f, tolerance);
}

TEST(AnimKitMathTest, TransformsComposeInvertAndBecomeMatrices)
{
    // The scale is the same on all axes: an uneven one combined with a turn can shear, which a
    // translation, rotation and scale cannot hold.
    const QsTransform parent = Make(PoseV(1, 2, 3), FromAxisAngle(PoseV(0, 1, 0), Pi / 2), PoseV(2, 2, 2));
    const QsTransform child = Make(PoseV(1, 0, 0), FromAxisAngle(PoseV(1, 0, 0), 0.3f));
    const QsTransform model = QsTransform::Multiply(parent, child);
    // The child's origin: scaled by 2, turned a quarter about y (+x to -z), then moved.
    ExpectNear(model.m_translation, PoseV(1, 2, 1));
    // Multiply(parent, child) applies the child first and the parent second.
    ExpectNear(model.TransformPoint(PoseV(0, 0, 0)), parent.TransformPoint(child.TransformPoint(PoseV(0, 0, 0))));

    // Takes the parent off again from the left, which is how a local transform is found from two
    // model-space ones.
    const QsTransform back = QsTransform::MultiplyInverseLeft(parent, model);
    ExpectNear(back.m_translation, child.m_translation);
    ExpectSameRotation(back.m_rotation, child.m_rotation);

    const Matrix4 m = model.ToMatrix();
    const Vector4 p = PoseV(0.5f, -1.0f, 2.0f);
    // Row vector times the matrix moves the point as the transform does.
    const Vector4 byMatrix{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                           p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                           p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2], 0.0f};
    ExpectNear(byMatrix, model.TransformPoint(p));
    // The same rotation may come back from the matrix with its sign turned, so it is compared by
    // ExpectSameRotation.
    const QsTransform round = QsTransform::FromMatrix(m);
    ExpectNear(round.m_translation, model.m_translation);
    ExpectNear(round.m_scale, model.m_scale);
    ExpectSameRotation(round.m_rotation, model.m_rotation);
}

TEST(AnimKitMathTest, WeightedSumFlipsOpposedRotations)
{
    const Quaternion q = FromAxisAngle(PoseV(0, 0, 1), 0.4f);
    const Quaternion minusQ{-q.x, -q.y, -q.z, -q.w};
    // The sum must start from zero in all its parts, scale included. The weights add up to 1, so
    // the translation is 0.5 * 2 + 0.5 * 4 = 3 and the scale 0.5 + 0.5 = 1.
    QsTransform sum = QsTransform::Zero();
    sum.AddWeighted(Make(PoseV(2, 0, 0), q), 0.5f);
    sum.AddWeighted(Make(PoseV(4, 0, 0), minusQ), 0.5f);
    sum.NormalizeRotation();
    // Without the sign rule the two halves would cancel to a zero rotation.
    ExpectSameRotation(sum.m_rotation, q);
    ExpectNear(sum.m_translation, PoseV(3, 0, 0));
    ExpectNear(sum.m_scale, PoseV(1, 1, 1));

    // Dividing by a length of zero would fill the rotation with NaN, so it has to be left alone.
    QsTransform zero = QsTransform::Zero();
    zero.NormalizeRotation();
    EXPECT_EQ(Dot(zero.m_rotation, zero.m_rotation), 0.0f) << "a zero rotation stays zero";
}

TEST(AnimKitMathTest, QuaternionValidity)
{
    struct Case
    {
        Quaternion q;
        bool valid;
    };
    // The length may be off by 0.001: 1.0005 passes and 1.01 does not. NaN compares false with
    // everything, so the check must be one that a NaN fails.
    const Case cases[] = {
        {{0, 0, 0, 1}, true},         {FromAxisAngle(PoseV(0, 1, 0), 1.0f), true},
        {{0, 0, 0, 1.0005f}, true},   {{0, 0, 0, 1.01f}, false},
        {{0, 0, 0, 0}, false},        {{NAN, 0, 0, 1}, false},
        {{INFINITY, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidQuaternion(c.q), c.valid) << c.q.x << " " << c.q.y << " " << c.q.z << " " << c.q.w;

    // Found from the squared length: the same answer as the length gives, for lengths on both
    // sides of both edges, a float apart.
    for (const float edge : {ValidQuaternionLeastSquare, ValidQuaternionGreatestSquare}) {
        // The edges are squared lengths, so the root gives the length. Sixteen steps down and then
        // 33 values up cover the edge and 16 neighbouring floats on each side.
        float w = std::sqrt(edge);
        for (int step = 0; step < 16; ++step)
            w = std::nextafter(w, 0.0f);
        for (int step = 0; step < 33; ++step, w = std::nextafter(w, 2.0f)) {
            // With x, y and z zero the length is w itself. The second quaternion spreads the sum
            // over four parts, 0.75 + w * w / 4, which stays near 0.9995 or 1.0005 and so within
            // the range.
            for (const Quaternion& q : {Quaternion{0, 0, 0, w}, Quaternion{0.5f, 0.5f, 0.5f, w * 0.5f}}) {
                const bool byLength = std::fabs(std::sqrt(Dot(q, q)) - 1.0f) <= 0.001f;
                EXPECT_EQ(IsValidQuaternion(q), byLength) << w;
            }
        }
    }
}

TEST(AnimKitMathTest, RotationBetweenTurnsOneDirectionOntoAnother)
{
    // A quarter turn, one direction at two lengths, two exact opposites and a general pair.
    // Opposites have a zero cross product, so the axis has to come from elsewhere; any
    // perpendicular one will do.
    const Vector4 pairs[][2] = {{PoseV(1, 0, 0), PoseV(0, 1, 0)},
                                {PoseV(0, 0, 1), PoseV(0, 0, 3)},
                                {PoseV(1, 0, 0), PoseV(-2, 0, 0)},
                                {PoseV(0, 1, 0), PoseV(0, -1, 0)},
                                {PoseV(1, 2, 3), PoseV(-3, 1, 0.5f)}};
    for (const auto& pair : pairs) {
        const Quaternion q = RotationBetween(pair[0], pair[1]);
        EXPECT_TRUE(IsValidQuaternion(q));
        ExpectNear(Rotate(q, Normalize3(pair[0])), Normalize3(pair[1]));
    }
}

// Bones: 0 root, 1 child of 0, 2 child of 1, 3 child of 0.
Skeleton* FourBones()
{
    Skeleton* skeleton = Skeleton::Create(4, 2);
    const int parents[] = {-1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        skeleton->SetParent(i, parents[i]);
        // Each bone but the root is one unit along x from its parent, so in model space bones 1
        // and 3 both stand at x 1 and bone 2 at x 2.
        skeleton->SetReferencePose(i, Make(PoseV(i == 0 ? 0.0f : 1.0f, 0, 0), Quaternion{}));
    }
    skeleton->SetReferenceFloat(1, 0.25f);
    return skeleton;
}

TEST(AnimKitPoseTest, BlockSizeRoundsBonesAndSlotsUpToFour)
{
    struct Case
    {
        int bones;
        int slots;
        uint32_t floats;
    };
    // 25 floats for each bone after rounding up, and one for each slot: 5 bones and 1 slot take 8
    // * 25 + 4 = 204. A skeleton without bones is valid and needs none.
    const Case cases[] = {{0, 0, 0}, {1, 0, 4 * 25}, {4, 0, 4 * 25}, {5, 1, 8 * 25 + 4}, {75, 3, 76 * 25 + 4}};
    for (const Case& c : cases) {
        Skeleton* skeleton = Skeleton::Create(c.bones, c.slots);
        ASSERT_NE(skeleton, nullptr);
        EXPECT_EQ(Pose::GetBlockFloatCount(*skeleton), c.floats) << c.bones << " bones, " << c.slots << " slots";
        skeleton->RemoveReference();
    }
}

TEST(AnimKitPoseTest, ModelSpaceFollowsLocalChangesOfAncestorsOnly)
{
    Skeleton* skeleton = FourBones();
    {
        Pose pose(*skeleton);
        ASSERT_TRUE(pose.IsValid());
        EXPECT_FLOAT_EQ(pose.GetFloatSlotValues()[1], 0.25f);
        ExpectNear(pose.GetBoneModelSpace(2).m_translation, PoseV(2, 0, 0));
        // Clears the flags of all the bones, so those found stale below come from the next write
        // alone.
        pose.SyncModelSpace();

        // Turning bone 1 a quarter about z moves its child, not its sibling.
        pose.AccessBoneLocalSpace(1).m_rotation = FromAxisAngle(PoseV(0, 0, 1), Pi / 2);
        // Asked before the transforms are read, since reading bone 2 may bring it and its parent
        // up to date.
        EXPECT_TRUE(pose.IsModelStale(1));
        EXPECT_TRUE(pose.IsModelStale(2));
        EXPECT_FALSE(pose.IsModelStale(3));
        EXPECT_FALSE(pose.IsModelStale(0));
        // Bone 1 stays at (1, 0, 0) and its quarter turn takes the child's offset from (1, 0, 0)
        // to (0, 1, 0), which gives (1, 1, 0).
        ExpectNear(pose.GetBoneModelSpace(2).m_translation, PoseV(1, 1, 0));
        ExpectNear(pose.GetBoneModelSpace(3).m_translation, PoseV(1, 0, 0));
    }
    skeleton->RemoveReference();
}

TEST(AnimKitPoseTest, ModelSpaceWritesPropagateOrKeepDescendants)
{
    Skeleton* skeleton = FourBones();
    for (Pose::Propagate propagate : {Pose::Propagate::Yes, Pose::Propagate::No}) {
        Pose pose(*skeleton);
        // Starts with both spaces current, so the only stale values are those the write below
        // causes.
        pose.SyncAll();
        pose.AccessBoneModelSpace(1, propagate).m_translation = PoseV(5, 0, 0);
        EXPECT_TRUE(pose.IsLocalStale(1));
        // With Yes, bone 2 keeps its local offset of 1 and moves to 5 + 1 = 6. With No, it stays
        // at 2 in model space and its local offset becomes 2 - 5 = -3.
        if (propagate == Pose::Propagate::Yes) {
            ExpectNear(pose.GetBoneModelSpace(2).m_translation, PoseV(6, 0, 0));
            ExpectNear(pose.GetBoneLocalSpace(2).m_translation, PoseV(1, 0, 0));
        } else {
            ExpectNear(pose.GetBoneModelSpace(2).m_translation, PoseV(2, 0, 0));
            ExpectNear(pose.GetBoneLocalSpace(2).m_translation, PoseV(-3, 0, 0));
        }
        ExpectNear(pose.GetBoneLocalSpace(1).m_translation, PoseV(5, 0, 0));
        ExpectNear(pose.GetBoneModelSpace(3).m_translation, PoseV(1, 0, 0));
        pose.SyncAll();
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(pose.IsLocalStale(i) || pose.IsModelStale(i));
    }
    skeleton->RemoveReference();
}

TEST(AnimKitPoseTest, StaleLocalsOfDescendantsAreKeptThroughAnAncestorsChange)
{
    Skeleton* skeleton = FourBones();
    {
        Pose pose(*skeleton);
        // Bone 2 placed in model space (its local goes stale), then bone 0 moved locally:
        // bone 2 must keep its place relative to bone 1, not its old model-space place.
        pose.AccessBoneModelSpace(2, Pose::Propagate::Yes).m_translation = PoseV(1, 3, 0);
        // Bone 2's local place, (1, 3, 0) - (1, 0, 0) = (0, 3, 0), must be worked out before the
        // root's change makes the model-space values stale. Added to bone 1's new place at (1, 0,
        // 10) it gives (1, 3, 10).
        pose.AccessBoneLocalSpace(0).m_translation = PoseV(0, 0, 10);
        ExpectNear(pose.GetBoneModelSpace(2).m_translation, PoseV(1, 3, 10));
        ExpectNear(pose.GetBoneModelSpace(1).m_translation, PoseV(1, 0, 10));
    }
    skeleton->RemoveReference();
}

TEST(AnimKitPoseTest, WholeAndPartialBlends)
{
    const QsTransform a[3] = {Make(PoseV(0, 0, 0), Quaternion{}), Make(PoseV(2, 0, 0), Quaternion{}),
                              Make(PoseV(4, 0, 0), FromAxisAngle(PoseV(0, 1, 0), 0.0f))};
    const QsTransform b[3] = {Make(PoseV(10, 0, 0), FromAxisAngle(PoseV(0, 1, 0), 1.0f)),
                              Make(PoseV(12, 0, 0), Quaternion{}),
                              Make(PoseV(14, 0, 0), FromAxisAngle(PoseV(0, 1, 0), 1.0f))};
    QsTransform out[3];
    // The weight is the share of the second pose: 0.75 * 0 + 0.25 * 10 = 2.5 and 0.75 * 4 + 0.25 *
    // 14 = 6.5.
    BlendPoses(3, a, b, 0.25f, out);
    ExpectNear(out[0].m_translation, PoseV(2.5f, 0, 0));
    ExpectNear(out[2].m_translation, PoseV(6.5f, 0, 0));
    EXPECT_TRUE(IsValidQuaternion(out[0].m_rotation));

    // Serves as second input and as output at once, so the blend must work in place. Bones that
    // are not in the list keep what the array held before.
    QsTransform partial[3] = {a[0], a[1], a[2]};
    const int16_t bones[] = {2};
    BlendPartialPoses(1, bones, b, partial, 0.0f, partial);
    ExpectNear(partial[0].m_translation, PoseV(0, 0, 0));
    ExpectNear(partial[2].m_translation, PoseV(14, 0, 0)); // weight 0 takes the first pose's bones
    ExpectSameRotation(partial[2].m_rotation, b[2].m_rotation);
}

} // namespace
