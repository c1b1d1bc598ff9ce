#include "characters/CharacterTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "engine/entity/EntityTypeFactory.h"

#include <new>

CharacterTuningEntity::CharacterTuningEntity() = default;

CharacterTuningEntity::~CharacterTuningEntity() = default;

const EntityTypeFactory* CharacterTuningEntity::GetType() const
{
    return TypeDescriptor();
}

bool CharacterTuningEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor();
}

void CharacterTuningEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) CharacterTuningEntityData();
}

const EntityTypeFactory* CharacterTuningEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<CharacterTuningEntity, CharacterTuningEntityData> type(
        "JX.Data.Level.CharacterTuningEntityData", "CharacterTuningEntity", EntityTypeFactory::Stage::Engine, nullptr);
    return &type;
}
