/*
 * Advances a craft by one step and passes the result to its physics body. Input changes a velocity
 * kept in the craft's own frame, which is rotated into the world and joined by the impulse. The
 * turn either goes straight into the body's matrix or through a smoothed angular rate. The craft's
 * matrix holds the pose before the step until the last line overwrites it.
 */
#include "characters/FlightModel.h"

#include "core/Geometry.h"
#include "core/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSpeedDeadZone = 0.0001f;
constexpr float kBrakeThreshold = 0.01f;
constexpr float kParallelLimit = 1.1920929e-7f;
constexpr Vector kForward{0.0f, 0.0f, 1.0f, 0.0f};

// Leaves out the translation, as a velocity needs; w passes through unscaled.
Vector RotateByRows(const Matrix& m, const Vector& v)
{
    Vector out = Vector::Sum(Vector::Sum(Vector::Scale(m.GetRight(), v.x), Vector::Scale(m.GetUp(), v.y)),
                             Vector::Scale(m.GetLook(), v.z));
    out.w = v.w;
    return out;
}

} // namespace

Matrix RotateFromTo(const Vector& from, const Vector& to)
{
    const Vector v = Vector::Cross(from, to);
    const float c = Vector::Dot(from, to);
    const float lengthSquared = v.LengthSquared();
    // With nearly no cross product there is no usable axis, and the division below would blow up.
    if (lengthSquared <= kParallelLimit)
        return Matrix::Identity;
    const float k = (1.0f - c) / lengthSquared;
    Matrix r = Matrix::Identity;
    r.m[0][0] = v.x * v.x * k + c;
    r.m[0][1] = v.x * v.y * k + v.z;
    r.m[0][2] = v.x * v.z * k - v.y;
    r.m[1][0] = v.x * v.y * k - v.z;
    r.m[1][1] = v.y * v.y * k + c;
    r.m[1][2] = v.y * v.z * k + v.x;
    r.m[2][0] = v.x * v.z * k + v.y;
    r.m[2][1] = v.y * v.z * k - v.x;
    r.m[2][2] = v.z * v.z * k + c;
    return r;
}

Vector StepLocalVelocity(const Vector& velocity, const Vector& movement, float brake, const FlightCharacteristics& c)
{
    Vector v = velocity;
    const float s = v.Length();
    const float inputLength = movement.Length();
    // Movement input overrides the brake and the idle speed.
    if (inputLength >= kSpeedDeadZone) {
        const float weight = std::min(inputLength, 1.0f);
        const Vector desired = Vector::Scale(Vector::Normalize(movement), c.m_TopSpeed);
        // A half-length input still aims at full TopSpeed but halves the correction.
        Vector delta = Vector::Scale(Vector::Subtract(desired, v), weight);
        // An AccelRate of 60 allows a change of 2 per step, changes of direction included.
        const float cap = c.m_AccelRate * kFlightStep;
        if (delta.LengthSquared() >= kSpeedDeadZone && delta.Length() > cap)
            delta = Vector::Scale(Vector::Normalize(delta), cap);
        return Vector::Sum(v, delta);
    }
    if (s < c.m_IdleSpeed)
        return Vector::Scale(kForward, c.m_IdleSpeed);
    // Slows at BrakeRate even without the brake: 130 with a top of 100 and a rate of 60 becomes
    // 128.
    if (s > c.m_TopSpeed)
        return Vector::Scale(Vector::Normalize(v), std::max(s - c.m_BrakeRate * kFlightStep, c.m_TopSpeed));
    const float rate = brake >= kBrakeThreshold ? c.m_BrakeRate : c.m_DecelRate;
    const float n = std::max(s - rate * kFlightStep, c.m_IdleSpeed);
    // With an idle speed, coasting puts all the speed on the forward axis; without one the
    // direction is kept.
    if (c.m_IdleSpeed != 0.0f)
        return Vector::Scale(kForward, n);
    if (s != 0.0f)
        return Vector::Scale(Vector::Normalize(v), n);
    return v;
}

void FlightStep(FlightMotion& motion, const FlightInputs& inputs, const FlightCharacteristics& c, float mass,
                const Vector& impulse, Matrix& craftWorld, FlightBodyState& body, float dt)
{
    motion.localVelocity = StepLocalVelocity(motion.localVelocity, inputs.movement, inputs.brake, c);
    Vector worldVelocity = RotateByRows(craftWorld, motion.localVelocity);
    // A craft without mass takes no impulse rather than an infinite one.
    if (mass > 0.0f)
        worldVelocity = Vector::Sum(worldVelocity, Vector::Scale(impulse, 1.0f / mass));

    if (inputs.target) {
        const Matrix t = body.world;
        Matrix inverse;
        Matrix::InvertRigid(inverse, t);
        // In the body's frame its own forward is kForward, so the rotation found is a local one.
        Vector p = Matrix::TransformPoint(inverse, inputs.targetPoint);
        p.w = 0.0f;
        const Vector d = Vector::Normalize(p);
        const Quaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
        Quaternion q = RotateFromTo(kForward, d).GetQuaternion();
        // Half the turn's angle, as w is its cosine: 90 degrees give about 0.785, and a limit of
        // 0.1 then takes about 0.127 of the turn. The clamp keeps rounding from making acos return
        // NaN.
        const float a = std::acos(std::clamp(q.w, -1.0f, 1.0f));
        const float limit = c.m_TurnRate.x * dt;
        if (a > limit)
            q = Quaternion::Slerp(limit / a, identity, q);
        Matrix r;
        r.SetFromQuaternion(Vector(0.0f, 0.0f, 0.0f, 1.0f), q.x, q.y, q.z, q.w);
        Matrix::Multiply(body.world, r, t);
        // Smoothing starts from rest when the angles take over again.
        motion.angularRate = Vector::ZeroVector;
    } else {
        const Vector target(inputs.angles.x * c.m_TurnRate.x, inputs.angles.y * c.m_TurnRate.y,
                            inputs.angles.z * c.m_TurnRate.z, inputs.angles.w * c.m_TurnRate.w);
        // Closes about 72 % of the gap per step whatever dt is: from 0 toward 1 it gives 0.717,
        // then 0.920.
        motion.angularRate = Vector::Sum(
            motion.angularRate, Vector::Scale(Vector::Subtract(target, motion.angularRate), kFlightAngularSmoothing));
    }
    body.angularVelocity = EulerToRotationVector(motion.angularRate, craftWorld);
    // Must precede the final assignment, which closes this gap. A craft 0.5 ahead on x adds 0.5 to
    // that velocity component.
    const Vector pull = Vector::Subtract(craftWorld.GetTranslation(), body.world.GetTranslation());
    body.linearVelocity = Vector::Sum(worldVelocity, pull);
    craftWorld = body.world;
}

float GetForwardSpeed(const Matrix& world, const Vector& linearVelocity)
{
    // Reads as a speed only while the look row has unit length.
    return std::max(0.0f, Vector::Dot(world.GetLook(), linearVelocity));
}
