#pragma once

#include "characters/CharacterTuningEntity.h"
#include "engine/entity/EntityClass.h"

class EntityHandle;

// The tuning of the ground prototype character: the character tuning's values and seven of
// its own under the same key. One initialised with "DefaultTunings" becomes the default of
// prototypes that name no tuning.
class TestCharacterPrototypeTuningEntity : public CharacterTuningEntity {
public:
    static constexpr const char* KindName = "TestCharacterPrototypeTuning";

    TestCharacterPrototypeTuningEntity();
    ~TestCharacterPrototypeTuningEntity() override;

    void Initialize(const EntityData& data) override;
    // "JX.Data.Level.TestCharacterPrototypeTuningEntityData".
    // IsA: true for the prototype and character tuning descriptors.
    VR_ENTITY_TYPE_MEMBERS();

    // The handle of the last default tuning initialised, or null.
    static EntityHandle* GetDefaultTuning();
    // Tests only: no default tuning.
    static void ResetDefaultTuningForTests();

private:
    RegistryValue* m_ownValues[TestCharacterPrototypeTuningEntityData::OwnValueCount] = {};
};
