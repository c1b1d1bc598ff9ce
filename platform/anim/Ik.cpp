/*
 * Turns bones in model space so that they look at a point or bring a chain's end to one. LookAtIk
 * finds the wanted direction, cuts it to the limits and then applies a share of the turn to a
 * single transform. CcdIk sweeps whole chains in a Pose, relying on the pose to carry descendants
 * along after each turn. Both build their turns with PartialTurn and multiply them on the left of
 * the bone's rotation, since the directions are in model space.
 */
#include "platform/anim/Ik.h"

#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"

#include <cmath>

namespace platform::anim {

namespace {

float Clamp(float v, float low, float high)
{
    return v < low ? low : (v > high ? high : v);
}

// Any unit vector perpendicular to v (a unit vector).
Vector4 Perpendicular(const Vector4& v)
{
    // The cross product with x vanishes when v lies almost along x; y is then far from parallel
    // and gives a usable axis.
    Vector4 axis = Cross3(Vector4{1.0f, 0.0f, 0.0f, 0.0f}, v);
    if (Dot3(axis, axis) < 1e-6f)
        axis = Cross3(Vector4{0.0f, 1.0f, 0.0f, 0.0f}, v);
    return Normalize3(axis);
}

// The direction kept within angle of the axis (both unit); true when it had to be moved.
bool ClampToCone(Vector4& direction, const Vector4& axis, float angle)
{
    // Rounding can put the dot product of two unit vectors just above 1, where acos returns NaN.
    const float cosine = Clamp(Dot3(direction, axis), -1.0f, 1.0f);
    if (std::acos(cosine) <= angle)
        return false;
    // Turning the axis itself by the allowed angle, in the plane it shares with the direction,
    // lands on the cone's edge: a look 1.2 radians off with a limit of 0.5 ends 0.5 off, on the
    // same side. A direction opposite the axis defines no plane, so any perpendicular serves.
    Vector4 turnAxis = Cross3(axis, direction);
    turnAxis = Dot3(turnAxis, turnAxis) < 1e-12f ? Perpendicular(axis) : Normalize3(turnAxis);
    direction = Rotate(FromAxisAngle(turnAxis, angle), axis);
    return true;
}

// Splits the direction into a horizontal and a vertical angle in a frame built on forward, clamps
// each and rebuilds it. With left 0.5 and right -0.5, a horizontal angle of 0.9 becomes 0.5 while
// the vertical one is kept. An up guess parallel to forward gives no frame, and the direction is
// left alone. Forward must be a unit vector.
bool ClampToRanges(Vector4& direction, const Vector4& forward, const Vector4& upGuess,
                   const LookAtIkRangeLimits& limits)
{
    Vector4 up = Subtract3(upGuess, Scale3(forward, Dot3(upGuess, forward)));
    if (Dot3(up, up) < 1e-12f)
        return false;
    up = Normalize3(up);
    const Vector4 left = Cross3(forward, up);
    const float f = Dot3(direction, forward);
    const float l = Dot3(direction, left);
    const float u = Dot3(direction, up);
    const float horizontal = std::atan2(l, f);
    const float vertical = std::atan2(u, std::sqrt(f * f + l * l));
    // The smaller and larger ends are picked here, so a range may be given in either order.
    const float h = Clamp(horizontal, std::fmin(limits.m_limitAngleLeft, limits.m_limitAngleRight),
                          std::fmax(limits.m_limitAngleLeft, limits.m_limitAngleRight));
    const float v = Clamp(vertical, std::fmin(limits.m_limitAngleUp, limits.m_limitAngleDown),
                          std::fmax(limits.m_limitAngleUp, limits.m_limitAngleDown));
    // Exact comparison works because Clamp returns a value inside the range unchanged.
    if (h == horizontal && v == vertical)
        return false;
    const Vector4 flat = Add3(Scale3(forward, std::cos(h)), Scale3(left, std::sin(h)));
    direction = Add3(Scale3(flat, std::cos(v)), Scale3(up, std::sin(v)));
    return true;
}

// The turn of gain x the shortest rotation from one direction to another.
Quaternion PartialTurn(const Vector4& from, const Vector4& to, float gain)
{
    const Quaternion full = RotationBetween(from, to);
    return gain >= 1.0f ? full : Slerp(Quaternion{}, full, gain);
}

} // namespace

bool LookAtIk::Solve(const LookAtIkSetup& setup, const Vector4& targetMS, float gain, QsTransform& boneModelSpace,
                     const LookAtIkRangeLimits* rangeLimits)
{
    // The eye is placed with the rotation the bone has before the turn.
    const Vector4 eye = boneModelSpace.TransformPoint(setup.m_eyePositionLS);
    Vector4 desired = Normalize3(Subtract3(targetMS, eye));
    // A target at the eye gives no direction to turn to; the bone stays and no limit counts as
    // hit.
    if (Dot3(desired, desired) == 0.0f)
        return true;
    const Vector4 axis = Normalize3(setup.m_limitAxisMS);
    bool limited = false;
    // A zero limit axis switches off both the cone and the range limits.
    if (Dot3(axis, axis) > 0.0f) {
        limited = ClampToCone(desired, axis, setup.m_limitAngle);
        if (rangeLimits != nullptr) {
            const Vector4 up = Rotate(boneModelSpace.m_rotation, rangeLimits->m_upAxisLS);
            // ClampToRanges stands first in the expression so that it still runs when the cone has
            // already cut the look.
            limited = ClampToRanges(desired, axis, up, *rangeLimits) || limited;
        }
    }
    // With no gain the bone is untouched, but the result still tells whether the target is outside
    // the limits.
    if (gain <= 0.0f)
        return !limited;
    const Vector4 forward = Rotate(boneModelSpace.m_rotation, setup.m_fwdLS);
    const Quaternion turn = PartialTurn(forward, desired, gain);
    boneModelSpace.m_rotation = Normalize(Multiply(turn, boneModelSpace.m_rotation));
    return !limited;
}

bool CcdIk::Solve(const CcdIkConstraint* constraints, int32_t count, Pose& pose) const
{
    const Skeleton& skeleton = pose.GetSkeleton();
    const int32_t bones = pose.GetBoneCount();
    auto usable = [&](const CcdIkConstraint& c) {
        // The start must be a true ancestor: the climb below begins at the end's parent, so with
        // start equal to end it would miss the start and turn everything up to the root.
        return c.m_startBone >= 0 && c.m_endBone >= 0 && c.m_startBone < bones && c.m_endBone < bones &&
            c.m_startBone != c.m_endBone && skeleton.IsAncestorOrSelf(c.m_startBone, c.m_endBone);
    };
    for (int32_t iteration = 0; iteration < m_iterations; ++iteration) {
        for (int32_t i = 0; i < count; ++i) {
            const CcdIkConstraint& c = constraints[i];
            if (!usable(c))
                continue;
            for (int32_t joint = skeleton.GetParent(c.m_endBone); joint >= 0; joint = skeleton.GetParent(joint)) {
                // Positions are read afresh for each joint, because turning the previous one has
                // moved the end bone.
                const Vector4 jointPosition = pose.GetBoneModelSpace(joint).m_translation;
                const Vector4 endPosition = pose.GetBoneModelSpace(c.m_endBone).m_translation;
                const Vector4 toEnd = Subtract3(endPosition, jointPosition);
                const Vector4 toTarget = Subtract3(c.m_targetMS, jointPosition);
                // A joint lying on the end or on the target has no direction to turn by, so it is
                // passed over.
                if (Dot3(toEnd, toEnd) > 1e-12f && Dot3(toTarget, toTarget) > 1e-12f) {
                    const Quaternion turn = PartialTurn(toEnd, toTarget, m_gain);
                    QsTransform& model = pose.AccessBoneModelSpace(joint, Pose::Propagate::Yes);
                    model.m_rotation = Normalize(Multiply(turn, model.m_rotation));
                }
                if (joint == c.m_startBone)
                    break;
            }
        }
    }
    // Checked after all iterations, since a later chain sharing bones with an earlier one can move
    // that one's end again.
    bool reached = true;
    for (int32_t i = 0; i < count; ++i) {
        const CcdIkConstraint& c = constraints[i];
        if (!usable(c)) {
            reached = false;
            continue;
        }
        const Vector4 miss = Subtract3(pose.GetBoneModelSpace(c.m_endBone).m_translation, c.m_targetMS);
        reached = reached && Length3(miss) <= ReachTolerance;
    }
    return reached;
}

} // namespace platform::anim
