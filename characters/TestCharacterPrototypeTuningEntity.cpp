#include "characters/TestCharacterPrototypeTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "engine/entity/EntityTypeFactory.h"

#include <new>

TestCharacterPrototypeTuningEntity::TestCharacterPrototypeTuningEntity() = default;

TestCharacterPrototypeTuningEntity::~TestCharacterPrototypeTuningEntity() = default;

const EntityTypeFactory* TestCharacterPrototypeTuningEntity::GetType() const
{
    return TypeDescriptor();
}

bool TestCharacterPrototypeTuningEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || type == CharacterTuningEntity::TypeDescriptor();
}

void TestCharacterPrototypeTuningEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) TestCharacterPrototypeTuningEntityData();
}

const EntityTypeFactory* TestCharacterPrototypeTuningEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<TestCharacterPrototypeTuningEntity, TestCharacterPrototypeTuningEntityData> type(
        "JX.Data.Level.TestCharacterPrototypeTuningEntityData", "TestCharacterPrototypeTuningEntity",
        EntityTypeFactory::Stage::Game, nullptr);
    return &type;
}
