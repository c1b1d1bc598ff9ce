#pragma once

#include "characters/CharacterTuningEntity.h"
#include "engine/entity/EntityClass.h"

// The tuning values of the ground prototype character.
class TestCharacterPrototypeTuningEntity : public CharacterTuningEntity {
public:
    TestCharacterPrototypeTuningEntity();
    ~TestCharacterPrototypeTuningEntity() override;

    // "JX.Data.Level.TestCharacterPrototypeTuningEntityData".
    // IsA: true for its own and the character tuning descriptors.
    VR_ENTITY_TYPE_MEMBERS();
};
