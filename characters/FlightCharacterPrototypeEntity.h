#pragma once

#include "characters/FlightCharacterEntity.h"
#include "engine/entity/EntityClass.h"

// "FlightCharacterPrototypeEntityChannel" under "FlightCharacterEntityChannel".
class FlightCharacterPrototypeEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// The flight prototype character of the game.
class FlightCharacterPrototypeEntity : public FlightCharacterEntity {
public:
    FlightCharacterPrototypeEntity();
    ~FlightCharacterPrototypeEntity() override;

    const ChannelDefinition* GetChannelDefinition() const override;
    // "JX.Data.Level.FlightCharacterPrototypeEntityData".
    // IsA: true for the prototype, flight character, character and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();
};
