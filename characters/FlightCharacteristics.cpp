/*
 * Reads, copies and combines the handling numbers of a craft. A record starts at zero, is filled
 * by Read and can be scaled by a bonus record. BlendCharacteristics then mixes it with an animated
 * tuning's record into a new one, leaving both inputs unchanged; the blend functions keep no state
 * between calls.
 */
#include "characters/FlightCharacteristics.h"

#include "core/FieldReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

FlightCharacteristics::FlightCharacteristics()
    : m_TurnRate(Vector::ZeroVector), m_IdleSpeed(0.0f), m_TopSpeed(0.0f), m_AccelRate(0.0f), m_BrakeRate(0.0f),
      m_DecelRate(0.0f)
{
    m_characteristicsName[0] = '\0';
}

void FlightCharacteristics::Read(FieldReader& fields)
{
    // Emptied first, so that a name from an earlier Read does not linger.
    m_characteristicsName[0] = '\0';
    fields.ReadString("CharacteristicsName", m_characteristicsName, sizeof(m_characteristicsName));
    fields.ReadFloat("IdleSpeed", m_IdleSpeed, 0.0f);
    fields.ReadFloat("TopSpeed", m_TopSpeed, 0.0f);
    fields.ReadFloat("AccelRate", m_AccelRate, 0.0f);
    fields.ReadFloat("BrakeRate", m_BrakeRate, 0.0f);
    fields.ReadFloat("DecelRate", m_DecelRate, 0.0f);
    fields.ReadVector("TurnRate", m_TurnRate, Vector::ZeroVector);
}

void FlightCharacteristics::Copy(const FlightCharacteristics& other)
{
    std::memcpy(m_characteristicsName, other.m_characteristicsName, sizeof(m_characteristicsName));
    // Ends the name inside the buffer even if the source array holds no terminator.
    m_characteristicsName[sizeof(m_characteristicsName) - 1] = '\0';
    m_IdleSpeed = other.m_IdleSpeed;
    m_TopSpeed = other.m_TopSpeed;
    m_AccelRate = other.m_AccelRate;
    m_BrakeRate = other.m_BrakeRate;
    m_DecelRate = other.m_DecelRate;
    m_TurnRate = other.m_TurnRate;
}

void FlightCharacteristics::ApplyBonus(const FlightCharacteristics& bonus)
{
    // A bonus of 0.1 turns 200 into 220. A second call gives 242, because it works on the value
    // already raised, so a bonus should be applied once to a fresh copy.
    m_IdleSpeed += m_IdleSpeed * bonus.m_IdleSpeed;
    m_TopSpeed += m_TopSpeed * bonus.m_TopSpeed;
    m_AccelRate += m_AccelRate * bonus.m_AccelRate;
    m_BrakeRate += m_BrakeRate * bonus.m_BrakeRate;
    m_DecelRate += m_DecelRate * bonus.m_DecelRate;
    m_TurnRate.x += m_TurnRate.x * bonus.m_TurnRate.x;
    m_TurnRate.y += m_TurnRate.y * bonus.m_TurnRate.y;
    m_TurnRate.z += m_TurnRate.z * bonus.m_TurnRate.z;
    m_TurnRate.w += m_TurnRate.w * bonus.m_TurnRate.w;
}

float LockOnRateFromTime(float seconds)
{
    // Negative zero compares equal too and also gives positive infinity. Other times are inverted:
    // 4 seconds give 0.25.
    if (seconds == 0.0f)
        return std::numeric_limits<float>::infinity();
    return 1.0f / seconds;
}

float BlendTuningFloat(float mainValue, float animatedValue, float progress, bool useMaximum)
{
    // Progress plays no part in this case.
    if (useMaximum)
        return std::max(mainValue, animatedValue);
    // Clamped so that the result stays between the two values. With main 100, animated 40 and
    // progress 0.25 it is 40 + 60 x 0.25 = 55.
    const float t = std::clamp(progress, 0.0f, 1.0f);
    return animatedValue + (mainValue - animatedValue) * t;
}

Vector BlendTurnRate(const Vector& mainValue, const Vector& animatedValue, float progress)
{
    return Vector(BlendTuningFloat(mainValue.x, animatedValue.x, progress, false),
                  BlendTuningFloat(mainValue.y, animatedValue.y, progress, false),
                  BlendTuningFloat(mainValue.z, animatedValue.z, progress, false),
                  BlendTuningFloat(mainValue.w, animatedValue.w, progress, false));
}

FlightCharacteristics BlendCharacteristics(const FlightCharacteristics& main, const FlightCharacteristics* animated,
                                           float progress)
{
    FlightCharacteristics out;
    // Gives the result main's name, which the blends below leave alone, and is the whole answer
    // without an animated tuning.
    out.Copy(main);
    if (animated == nullptr)
        return out;
    out.m_AccelRate = BlendTuningFloat(main.m_AccelRate, animated->m_AccelRate, progress, true);
    out.m_DecelRate = BlendTuningFloat(main.m_DecelRate, animated->m_DecelRate, progress, true);
    out.m_IdleSpeed = BlendTuningFloat(main.m_IdleSpeed, animated->m_IdleSpeed, progress, false);
    out.m_TopSpeed = BlendTuningFloat(main.m_TopSpeed, animated->m_TopSpeed, progress, false);
    out.m_BrakeRate = BlendTuningFloat(main.m_BrakeRate, animated->m_BrakeRate, progress, false);
    out.m_TurnRate = BlendTurnRate(main.m_TurnRate, animated->m_TurnRate, progress);
    return out;
}
