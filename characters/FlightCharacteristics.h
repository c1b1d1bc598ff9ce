#pragma once

#include "core/Vector.h"

class FieldReader;

// A craft's handling numbers, shared by the flight tunings, inventory items and scripts.
// In a bonus record every value is a fraction (0.1 = +10 %).
struct FlightCharacteristics
{
    char m_characteristicsName[64];
    // Per axis (x pitch, y yaw, z roll): degrees per second in data, radians per second once
    // in a tuning entity.
    Vector m_TurnRate;
    float m_IdleSpeed;
    float m_TopSpeed;
    float m_AccelRate;
    float m_BrakeRate;
    float m_DecelRate;

    FlightCharacteristics();

    // "CharacteristicsName" (empty when absent), "IdleSpeed", "TopSpeed", "AccelRate",
    // "BrakeRate", "DecelRate" (0 when absent), "TurnRate" (zero when absent).
    void Read(FieldReader& fields);
    void Copy(const FlightCharacteristics& other);
    // Each value becomes value + value x bonus; the turn rate per component, w included.
    void ApplyBonus(const FlightCharacteristics& bonus);
};

// Degrees to radians as the tunings store turn rates.
constexpr float kFlightDegreesToRadians = 0.0174533f;
// The default lock-on time in seconds.
constexpr float kDefaultLockOnTime = 3.0f;

// The lock-on rate a tuning stores for a lock-on time: 1 / seconds, infinite for 0.
float LockOnRateFromTime(float seconds);

// A tuning value blended with the animated tuning's: the larger of the two with useMaximum,
// else the animated value at progress 0 moving to the main value at progress 1.
float BlendTuningFloat(float mainValue, float animatedValue, float progress, bool useMaximum);
// The turn-rate blend: per component, never the maximum.
Vector BlendTurnRate(const Vector& mainValue, const Vector& animatedValue, float progress);

// The characteristics of one flight step: without an animated tuning, main as it is; with one,
// AccelRate and DecelRate the larger of the two, the rest blended by progress.
FlightCharacteristics BlendCharacteristics(const FlightCharacteristics& main, const FlightCharacteristics* animated,
                                           float progress);
