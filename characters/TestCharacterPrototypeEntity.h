#pragma once

#include "characters/GroundCharacterEntity.h"

// "TestCharacterPrototypeEntityChannel" under "CharacterEntityChannel".
class TestCharacterPrototypeEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// The ground prototype character of the game.
class TestCharacterPrototypeEntity : public GroundCharacterEntity {
public:
    TestCharacterPrototypeEntity();
    ~TestCharacterPrototypeEntity() override;

    const ChannelDefinition* GetChannelDefinition() const override;
    const EntityTypeFactory* GetType() const override;
    // True for the prototype, ground character, character and model descriptors.
    bool IsA(const EntityTypeFactory* type) const override;
    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.TestCharacterPrototypeEntityData".
    static const EntityTypeFactory* TypeDescriptor();
};
