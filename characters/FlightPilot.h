#pragma once

#include "core/Vector.h"

class SteeringBehavior;
struct FlightInputs;
struct SteeringCraft;

// The pilot's flight inputs.
struct PilotOutput
{
    float pitch = 0.0f;
    float yaw = 0.0f;
    float lateral = 0.0f;
    float vertical = 0.0f;
    float roll = 0.0f;
    float forward = 0.0f;
    float brake = 0.0f;
};

static_assert(sizeof(PilotOutput) == 28);

// Aims the nose along a direction (in the craft's frame) and matches the craft's local
// velocity to the desired velocity.
class FlightPilot {
public:
    virtual ~FlightPilot() = default;
    // Reset, Measure, AimInputs, RollInput, ThrottleInputs, then keeps a copy of out.
    virtual void Update(float dt, const SteeringCraft& craft, const Vector& direction, PilotOutput& out);
    virtual void Reset() { }
    virtual void Measure(float dt, const SteeringCraft& craft, const Vector& direction);
    virtual void AimInputs(float dt, const SteeringCraft& craft, const Vector& direction, PilotOutput& out);
    virtual void RollInput(float dt, const SteeringCraft& craft, const Vector& direction, PilotOutput& out);
    virtual void ThrottleInputs(float dt, const SteeringCraft& craft, const Vector& direction, PilotOutput& out);

    float m_deadBandAngle = 0.0f;
    PilotOutput m_lastOutput;
    float m_currentSpeed = 0.0f;
    float m_desiredSpeed = 0.0f;
    float m_fullDeflectionAngle = 0.0f;
    float m_brakeAngle = 0.0f;
    float m_yawError = 0.0f;
    float m_pitchError = 0.0f;
    Vector m_desiredVelocity = Vector::ZeroVector;
};

// One AI step: the steering list's sum becomes the desired velocity, the leading behaviour's
// proposal the direction to turn to, and the pilot's output the craft's inputs.
void SteerWithPilot(float dt, const SteeringCraft& craft, SteeringBehavior& list, SteeringBehavior& leading,
                    FlightPilot& pilot, FlightInputs& inputs);
