#include "characters/TestCharacterPrototypeEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"

#include <new>

namespace {

void SetUpChannel()
{
    TestCharacterPrototypeEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* TestCharacterPrototypeEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("TestCharacterPrototypeEntityChannel", CharacterEntityChannel::Instance());
    });
}

TestCharacterPrototypeEntity::TestCharacterPrototypeEntity() = default;

TestCharacterPrototypeEntity::~TestCharacterPrototypeEntity() = default;

const ChannelDefinition* TestCharacterPrototypeEntity::GetChannelDefinition() const
{
    return TestCharacterPrototypeEntityChannel::Instance();
}

const EntityTypeFactory* TestCharacterPrototypeEntity::GetType() const
{
    return TypeDescriptor();
}

bool TestCharacterPrototypeEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || type == GroundCharacterEntity::TypeDescriptor() ||
        type == CharacterEntity::TypeDescriptor() || type == ModelEntity::TypeDescriptor();
}

void TestCharacterPrototypeEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) CharacterEntityData();
}

const EntityTypeFactory* TestCharacterPrototypeEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<TestCharacterPrototypeEntity, CharacterEntityData> type(
        "JX.Data.Level.TestCharacterPrototypeEntityData", "TestCharacterPrototypeEntity",
        EntityTypeFactory::Stage::Game, &SetUpChannel);
    return &type;
}
