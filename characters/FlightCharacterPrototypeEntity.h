#pragma once

#include "characters/FlightCharacterEntity.h"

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
    const EntityTypeFactory* GetType() const override;
    // True for the prototype, flight character, character and model descriptors.
    bool IsA(const EntityTypeFactory* type) const override;
    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.FlightCharacterPrototypeEntityData".
    static const EntityTypeFactory* TypeDescriptor();
};
