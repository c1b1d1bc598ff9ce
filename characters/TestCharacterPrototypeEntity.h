#pragma once

#include "characters/GroundCharacterEntity.h"
#include "engine/entity/EntityClass.h"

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
    // "JX.Data.Level.TestCharacterPrototypeEntityData".
    // IsA: true for the prototype, ground character, character and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();
};
