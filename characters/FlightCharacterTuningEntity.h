#pragma once

#include "characters/CharacterTuningEntity.h"
#include "engine/entity/EntityClass.h"

// The tuning values of a flight character kind.
class FlightCharacterTuningEntity : public CharacterTuningEntity {
public:
    static constexpr const char* KindName = "FlightCharacterTuning";

    FlightCharacterTuningEntity() : FlightCharacterTuningEntity(KindName) { }
    explicit FlightCharacterTuningEntity(const char* kindName);
    ~FlightCharacterTuningEntity() override;

    // "JX.Data.Level.FlightCharacterTuningEntityData".
    // IsA: true for the flight and character tuning descriptors.
    VR_ENTITY_TYPE_MEMBERS();
};
