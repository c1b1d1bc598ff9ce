#pragma once

#include "characters/FlightCharacterEntity.h"
#include "engine/entity/EntityClass.h"

// "FlightCharacterPrototypeEntityChannel" under "FlightCharacterEntityChannel", with the events
// its scripts use.
class FlightCharacterPrototypeEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// The flight prototype character of the game: it does not walk on walls, and without a
// tuning of its own it takes the flight prototype's default tuning.
class FlightCharacterPrototypeEntity : public FlightCharacterEntity {
public:
    FlightCharacterPrototypeEntity();
    ~FlightCharacterPrototypeEntity() override;

    void Initialize(const EntityData& data) override;
    const ChannelDefinition* GetChannelDefinition() const override;
    EntityHandle* GetDefaultTuningEntity() const override;
    // "JX.Data.Level.FlightCharacterPrototypeEntityData".
    // IsA: true for the prototype, flight character, character and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();
};
