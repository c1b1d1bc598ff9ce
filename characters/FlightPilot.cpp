/*
 * Turns steering proposals into flight inputs in the craft's own frame. SteerWithPilot takes a
 * desired velocity from the list and a direction from the leading behaviour; the pilot then turns
 * the nose along the direction while thrust closes the gap between current and desired velocity.
 * Measuring stores the angle errors that aiming reads, and the throttle step reads the turn inputs
 * that aiming wrote, so the steps depend on their order.
 */
#include "characters/FlightPilot.h"

#include "characters/FlightModel.h"
#include "characters/FlightSteering.h"

#include <algorithm>
#include <cmath>

namespace {

// acos of z once the other axis is dropped, the projection normalised when not zero.
float ErrorAngle(Vector projection)
{
    if (projection.LengthSquared() != 0.0f)
        projection = Vector::Normalize(projection);
    // A zero projection keeps z at 0 and gives 1.5708, a quarter turn. The clamp keeps rounding
    // from pushing z past 1, where acos has no result.
    return std::acos(std::clamp(projection.z, -1.0f, 1.0f));
}

// Negative for a target above (y >= 0): pitching up is a negative input.
float PitchSign(const Vector& direction)
{
    return direction.y >= 0.0f ? -1.0f : 1.0f;
}

float YawSign(const Vector& direction)
{
    return direction.x >= 0.0f ? 1.0f : -1.0f;
}

// The error as a turn input of at most budget, with the sign given.
float Deflection(float error, float full, float budget, float sign)
{
    // The full angle shrinks with speed and can reach 0 or less; the ratio is then 1 and the whole
    // budget is used.
    const float ratio = full > 0.0f ? error / full : 1.0f;
    return std::fabs(std::clamp(ratio, -budget, budget)) * sign;
}

// The share of one step's speed change needed to close the error: -3 with a step of 12 gives
// -0.25. A step of 0 takes the first branch, so nothing is divided by 0.
float AxisValue(float error, float step)
{
    const float magnitude = std::fabs(error) >= step ? 1.0f : std::fabs(error) / step;
    return error < 0.0f ? -magnitude : magnitude;
}

bool SameVector(const Vector& a, const Vector& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

} // namespace

void FlightPilot::Update(float dt, const SteeringCraft& craft, const Vector& direction, PilotOutput& out)
{
    // Aiming writes an axis only when its error reaches the dead band, so out has to arrive
    // zeroed, as SteerWithPilot passes it.
    Reset();
    Measure(dt, craft, direction);
    AimInputs(dt, craft, direction, out);
    RollInput(dt, craft, direction, out);
    ThrottleInputs(dt, craft, direction, out);
    m_lastOutput = out;
}

void FlightPilot::Measure(float, const SteeringCraft& craft, const Vector& direction)
{
    m_currentSpeed = craft.linearVelocity.Length();
    m_desiredSpeed = direction.Length();
    m_yawError = ErrorAngle(MakeVector(direction.x, 0.0f, direction.z));
    m_pitchError = ErrorAngle(MakeVector(0.0f, direction.y, direction.z));
    // A tuning whose top speed equals its idle speed has no speed range: the pilot steers as
    // at rest.
    const float range = craft.topSpeed - craft.idleSpeed;
    const float f = range != 0.0f ? m_currentSpeed / range : 0.0f;
    // In radians: 0.3491 at rest and 0.175 at f = 1. f is not clamped, so the angle goes on
    // shrinking above that.
    m_fullDeflectionAngle = 0.3491f - 0.1741f * f;
    m_brakeAngle = 3.1416f - 1.5706f * f;
}

// The axis that is further off steers first and the other gets what is left, so the two inputs
// together stay within 1. At rest, direction (1, 2, 10) has a pitch error of 0.197 and pitch
// -0.565, which leaves 0.435; the yaw error of 0.1 needs only 0.286 of it.
void FlightPilot::AimInputs(float, const SteeringCraft&, const Vector& direction, PilotOutput& out)
{
    const float full = m_fullDeflectionAngle;
    if (std::fabs(direction.x) < std::fabs(direction.y)) {
        if (m_pitchError >= m_deadBandAngle)
            out.pitch = Deflection(m_pitchError, full, 1.0f, PitchSign(direction));
        const float budget = 1.0f - std::fabs(out.pitch);
        if (m_yawError >= m_deadBandAngle && budget > 0.0f)
            out.yaw = Deflection(m_yawError, full, budget, YawSign(direction));
    } else {
        if (m_yawError >= m_deadBandAngle)
            out.yaw = Deflection(m_yawError, full, 1.0f, YawSign(direction));
        const float budget = 1.0f - std::fabs(out.yaw);
        if (m_pitchError >= m_deadBandAngle && budget > 0.0f)
            out.pitch = Deflection(m_pitchError, full, budget, PitchSign(direction));
    }
}

void FlightPilot::RollInput(float, const SteeringCraft&, const Vector&, PilotOutput& out)
{
    out.roll = 0.0f;
}

void FlightPilot::ThrottleInputs(float dt, const SteeringCraft& craft, const Vector& direction, PilotOutput& out)
{
    const float b = craft.brakeRate * dt;
    const float a = craft.accelRate * dt;
    const Vector v = craft.linearVelocity;
    const Vector local = MakeVector(Vector::Dot(v, craft.world.GetRight()), Vector::Dot(v, craft.world.GetUp()),
                                    Vector::Dot(v, craft.world.GetLook()));
    const Vector& desired = m_desiredVelocity;
    // Brakes when one brake step can stop the craft, the desired speed is at most 20 (400 is its
    // square) and the two velocities do not oppose each other. A craft at rest with no desired
    // velocity lands here too.
    if (local.LengthSquared() <= b * b && desired.LengthSquared() <= 400.0f && Vector::Dot(local, desired) >= 0.0f) {
        out.lateral = out.vertical = out.forward = 0.0f;
        out.brake = 1.0f;
        return;
    }
    out.lateral = AxisValue(desired.x - local.x, a);
    out.vertical = AxisValue(desired.y - local.y, a);
    out.forward = AxisValue(desired.z - local.z, a);
    out.brake = 0.0f;
    // When the nose is turning to the very velocity wanted, the turn itself removes a small
    // sideways error. Lateral 0.4 with yaw 0.3 becomes 0, while with yaw at 1 it stays 0.4.
    if (SameVector(desired, direction)) {
        auto partial = [](float value, float input) {
            return std::fabs(value) < 1.0f && std::fabs(input) < 1.0f && input != 0.0f;
        };
        if (partial(out.lateral, out.yaw))
            out.lateral = 0.0f;
        if (partial(out.vertical, out.pitch))
            out.vertical = 0.0f;
    }
}

void SteerWithPilot(float dt, const SteeringCraft& craft, SteeringBehavior& list, SteeringBehavior& leading,
                    FlightPilot& pilot, FlightInputs& inputs)
{
    // Both vectors start at zero because a behaviour without a target returns without writing to
    // its output.
    Vector sum = Vector::ZeroVector;
    list.Update(dt, craft, sum);
    Vector direction = Vector::ZeroVector;
    leading.Update(dt, craft, direction);
    // Has to be set before the pilot runs, since the throttle step reads it.
    pilot.m_desiredVelocity = sum;
    PilotOutput output;
    pilot.Update(dt, craft, direction, output);
    inputs.angles = MakeVector(output.pitch, output.yaw, output.roll);
    inputs.movement = MakeVector(output.lateral, output.vertical, output.forward);
    inputs.brake = output.brake;
}
