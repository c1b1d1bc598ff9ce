#include "characters/CharacterTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "engine/entity/EntityClass.h"

CharacterTuningEntity::CharacterTuningEntity() = default;

CharacterTuningEntity::~CharacterTuningEntity() = default;

VR_ENTITY_CLASS(CharacterTuningEntity, CharacterTuningEntityData, "JX.Data.Level.CharacterTuningEntityData", Engine,
                nullptr)
