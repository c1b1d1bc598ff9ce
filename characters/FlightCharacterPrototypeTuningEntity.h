#pragma once

#include "characters/FlightCharacterTuningEntity.h"
#include "engine/entity/EntityClass.h"

// The tuning values of the flight prototype character.
class FlightCharacterPrototypeTuningEntity : public FlightCharacterTuningEntity {
public:
    FlightCharacterPrototypeTuningEntity();
    ~FlightCharacterPrototypeTuningEntity() override;

    // "JX.Data.Level.FlightCharacterPrototypeTuningEntityData".
    // IsA: true for its own, the flight and the character tuning descriptors.
    VR_ENTITY_TYPE_MEMBERS();
};
