#pragma once

#include "platform/anim/Math.h"

#include <cstdint>

namespace platform::anim {

class Pose;

// What turns one bone to look at a point.
struct LookAtIkSetup
{
    Vector4 m_fwdLS{0.0f, 0.0f, 1.0f, 0.0f}; // the bone's looking direction, bone space
    Vector4 m_eyePositionLS{}; // where it looks from, bone space
    Vector4 m_limitAxisMS{0.0f, 0.0f, 1.0f, 0.0f}; // axis of the cone the look stays in
    float m_limitAngle = 3.14159274f; // half-angle of that cone, radians
};

// Signed angle ranges, radians, measured from the limit axis: horizontally about the up
// axis (left positive, right negative) and vertically (up positive, down negative). A range
// whose two ends are equal allows that angle only.
struct LookAtIkRangeLimits
{
    float m_limitAngleLeft = 0.0f;
    float m_limitAngleRight = 0.0f;
    float m_limitAngleUp = 0.0f;
    float m_limitAngleDown = 0.0f;
    Vector4 m_upAxisLS{0.0f, 1.0f, 0.0f, 0.0f}; // the bone's up, bone space
};

class LookAtIk {
public:
    // Turns the bone's model-space rotation so that its forward points from the eye toward
    // the model-space target, kept inside the cone and the range limits when given; gain
    // 0 changes nothing, 1 turns all the way. Returns false when a limit cut the turn.
    static bool Solve(const LookAtIkSetup& setup, const Vector4& targetMS, float gain, QsTransform& boneModelSpace,
                      const LookAtIkRangeLimits* rangeLimits = nullptr);
};

// One chain: the end bone is to reach the model-space target by turning the bones from its
// parent up to the start bone.
struct CcdIkConstraint
{
    int32_t m_startBone = 0;
    int32_t m_endBone = 0;
    Vector4 m_targetMS{};
};

// Cyclic coordinate descent: each iteration turns every bone of each chain, from the end's
// parent up to the start, so that the end moves toward the target (by gain of the turn).
class CcdIk {
public:
    static constexpr float ReachTolerance = 0.001f;

    CcdIk(int32_t iterations, float gain) : m_iterations(iterations), m_gain(gain) { }

    int32_t GetIterations() const { return m_iterations; }
    float GetGain() const { return m_gain; }

    // Works on the pose's model space; descendants move with the bones turned. Returns true
    // when every end lies within ReachTolerance of its target. A constraint whose start bone
    // is not an ancestor of its end bone is skipped (and counts as not reached).
    bool Solve(const CcdIkConstraint* constraints, int32_t count, Pose& pose) const;

private:
    int32_t m_iterations;
    float m_gain;
};

} // namespace platform::anim
