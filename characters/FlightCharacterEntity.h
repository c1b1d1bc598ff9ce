#pragma once

#include "characters/CharacterEntity.h"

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
    const EntityTypeFactory* GetType() const override;
    // True for the flight character, character and model descriptors.
    bool IsA(const EntityTypeFactory* type) const override;
    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.FlightCharacterEntityData".
    static const EntityTypeFactory* TypeDescriptor();
};
