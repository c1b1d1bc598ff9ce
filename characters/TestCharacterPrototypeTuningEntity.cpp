#include "characters/TestCharacterPrototypeTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "engine/entity/EntityClass.h"

TestCharacterPrototypeTuningEntity::TestCharacterPrototypeTuningEntity() = default;

TestCharacterPrototypeTuningEntity::~TestCharacterPrototypeTuningEntity() = default;

VR_ENTITY_CLASS(TestCharacterPrototypeTuningEntity, TestCharacterPrototypeTuningEntityData,
                "JX.Data.Level.TestCharacterPrototypeTuningEntityData", Game, nullptr, CharacterTuningEntity)
