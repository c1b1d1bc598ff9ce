#pragma once

#include "characters/GroundCharacterEntity.h"
#include "engine/entity/EntityClass.h"

// "TestCharacterPrototypeEntityChannel" under "CharacterEntityChannel", with the events its
// scripts and anim trees use.
class TestCharacterPrototypeEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// The ground prototype character of the game: it does not walk on walls, and without a
// tuning of its own it takes the prototype's default tuning.
class TestCharacterPrototypeEntity : public GroundCharacterEntity {
public:
    TestCharacterPrototypeEntity();
    ~TestCharacterPrototypeEntity() override;

    void Initialize(const EntityData& data) override;
    const ChannelDefinition* GetChannelDefinition() const override;
    EntityHandle* GetDefaultTuningEntity() const override;
    // "JX.Data.Level.TestCharacterPrototypeEntityData".
    // IsA: true for the prototype, ground character, character and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();
};
