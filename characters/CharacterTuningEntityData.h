#pragma once

#include "characters/FlightCharacteristics.h"
#include "engine/entity/EntityData.h"

#include <cstdint>

// The record of a character tuning: 54 tuned values (52 floats and the flags "DebugAIOff" and
// "ImmuneToDamage"), then "DefaultTunings". Every value reads as 0 when the document lacks it.
struct CharacterTuningEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CharacterTuningEntityData";
    static constexpr int32_t ValueCount = 54;

    // The document name of each value, which is also its Registry value name, in field order.
    static const char* const ValueNames[ValueCount];
    // True for the values read and mirrored as flags (0 or 1).
    static bool IsFlagValue(int32_t index);
    // The index of a value name (exact), or -1.
    static int32_t FindValue(const char* name);

    // A float value as a float; a flag as 0 or its stored word.
    float m_values[ValueCount] = {};
    uint32_t m_flags[ValueCount] = {};
    uint32_t m_defaultTunings = 0;

    void Read(DataReader& reader) override;
};

// A flight tuning: the character tuning, then the craft's characteristics and "LockOnTime"
// (3 s when absent), kept as a rate per second (1 / seconds, infinite for 0).
struct FlightCharacterTuningEntityData : public CharacterTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.FlightCharacterTuningEntityData";

    FlightCharacteristics m_characteristics;
    float m_lockOnRate = LockOnRateFromTime(kDefaultLockOnTime);

    void Read(DataReader& reader) override;
};

// The test prototype's tuning: the character tuning, then seven values of its own.
struct TestCharacterPrototypeTuningEntityData : public CharacterTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.TestCharacterPrototypeTuningEntityData";
    static constexpr int32_t OwnValueCount = 7;

    // Document names, and the Registry names they are mirrored under.
    static const char* const OwnFieldNames[OwnValueCount];
    static const char* const OwnValueNames[OwnValueCount];
    // "IsStationary" is the one flag.
    static constexpr int32_t StationaryIndex = 4;

    float m_ownValues[OwnValueCount] = {};
    uint32_t m_isStationary = 0;

    void Read(DataReader& reader) override;
};

struct FlightCharacterPrototypeTuningEntityData : public FlightCharacterTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.FlightCharacterPrototypeTuningEntityData";
};
