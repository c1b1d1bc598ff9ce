#pragma once

#include "characters/FlightCharacteristics.h"
#include "core/Matrix.h"
#include "core/Vector.h"

// The step length every speed change assumes.
constexpr float kFlightStep = 1.0f / 30.0f;
constexpr float kFlightAngularSmoothing = 0.716531f;

// What a pilot or script asks of the craft for the next step.
struct FlightInputs
{
    // Per-axis fraction of the turn rate.
    Vector angles = Vector::ZeroVector;
    // Local frame, fraction of top speed; a length above 1 counts as 1.
    Vector movement = Vector::ZeroVector;
    float brake = 0.0f;
    // Turn toward targetPoint (world) instead of following the angles.
    bool target = false;
    Vector targetPoint = Vector::ZeroVector;
};

// The craft's own flight state, kept between steps.
struct FlightMotion
{
    Vector localVelocity = Vector::ZeroVector;
    Vector angularRate = Vector::ZeroVector;
};

// The physics body's transform and velocities as the step reads and writes them.
struct FlightBodyState
{
    Matrix world = Matrix::Identity;
    Vector linearVelocity = Vector::ZeroVector;
    Vector angularVelocity = Vector::ZeroVector;
};

// The rotation that turns direction from onto direction to (from x M = to for unit vectors);
// the identity for parallel or opposite directions.
Matrix RotateFromTo(const Vector& from, const Vector& to);

// The local velocity after one step of the movement input, brake and characteristics.
Vector StepLocalVelocity(const Vector& velocity, const Vector& movement, float brake,
                         const FlightCharacteristics& characteristics);

// One flight step: the local velocity, the world velocity plus impulse / mass (none for a mass
// of 0 or less), the turn (toward the target point at most TurnRate.x x dt of half-angle, or
// the smoothed angular rate), the body's velocities, and the craft's world matrix taken back
// from the body. The caller holds the physics lock.
void FlightStep(FlightMotion& motion, const FlightInputs& inputs, const FlightCharacteristics& characteristics,
                float mass, const Vector& impulse, Matrix& craftWorld, FlightBodyState& body, float dt);

// The speed along the look row, 0 when moving backwards.
float GetForwardSpeed(const Matrix& world, const Vector& linearVelocity);
