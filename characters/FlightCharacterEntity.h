#pragma once

#include "characters/CharacterEntity.h"
#include "engine/entity/EntityClass.h"

// "FlightCharacterEntityChannel" under "CharacterEntityChannel".
class FlightCharacterEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A character that flies.
class FlightCharacterEntity : public CharacterEntity {
public:
    FlightCharacterEntity();
    ~FlightCharacterEntity() override;

    const ChannelDefinition* GetChannelDefinition() const override;
    // "JX.Data.Level.FlightCharacterEntityData".
    // IsA: true for the flight character, character and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();
};
