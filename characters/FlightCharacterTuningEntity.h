#pragma once

#include "characters/CharacterTuningEntity.h"
#include "characters/FlightCharacteristics.h"
#include "engine/entity/EntityClass.h"

#include <cstdint>

class RegistryValue;

// The tuning values of a flight character kind: the character tuning's values and seven of
// its own, "IdleSpeed", "TopSpeed", "AccelRate", "DecelRate", "BrakeRate", "TurnRate" (radians
// per second) and "LockOnTime" (a rate per second, 1 / seconds).
class FlightCharacterTuningEntity : public CharacterTuningEntity {
public:
    static constexpr const char* KindName = "FlightCharacterTuning";
    static constexpr int32_t FlightValueCount = 7;
    static const char* const FlightValueNames[FlightValueCount];

    FlightCharacterTuningEntity() : FlightCharacterTuningEntity(KindName) { }
    // Finds or creates the seven values, empty until Initialize.
    explicit FlightCharacterTuningEntity(const char* kindName);
    ~FlightCharacterTuningEntity() override;

    // The character tuning's initialisation, then the seven values from the record.
    void Initialize(const EntityData& data) override;
    // "JX.Data.Level.FlightCharacterTuningEntityData".
    // IsA: true for the flight and character tuning descriptors.
    VR_ENTITY_TYPE_MEMBERS();

    // The current values of the Registry (scripts may have changed them); the name is the
    // tuning entity's name. Values the Registry does not hold read as 0.
    void ReadCharacteristics(FlightCharacteristics& out) const;
    // The "LockOnTime" value: the lock-on rate per second.
    float GetLockOnRate() const;

private:
    enum FlightValue { IdleSpeed, TopSpeed, AccelRate, DecelRate, BrakeRate, TurnRate, LockOnTime };
    float ReadFloat(FlightValue value) const;

    RegistryValue* m_flightValues[FlightValueCount] = {};
};
