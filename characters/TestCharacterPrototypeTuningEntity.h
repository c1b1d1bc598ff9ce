#pragma once

#include "characters/CharacterTuningEntity.h"

// The tuning values of the ground prototype character.
class TestCharacterPrototypeTuningEntity : public CharacterTuningEntity {
public:
    TestCharacterPrototypeTuningEntity();
    ~TestCharacterPrototypeTuningEntity() override;

    const EntityTypeFactory* GetType() const override;
    // True for its own and the character tuning descriptors.
    bool IsA(const EntityTypeFactory* type) const override;
    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.TestCharacterPrototypeTuningEntityData".
    static const EntityTypeFactory* TypeDescriptor();
};
