#include "characters/GroundCharacterEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"

#include <new>

namespace {

void SetUpChannel()
{
    GroundCharacterEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* GroundCharacterEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("GroundCharacterEntityChannel", CharacterEntityChannel::Instance());
    });
}

GroundCharacterEntity::GroundCharacterEntity() = default;

GroundCharacterEntity::~GroundCharacterEntity() = default;

const ChannelDefinition* GroundCharacterEntity::GetChannelDefinition() const
{
    return GroundCharacterEntityChannel::Instance();
}

const EntityTypeFactory* GroundCharacterEntity::GetType() const
{
    return TypeDescriptor();
}

bool GroundCharacterEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || type == CharacterEntity::TypeDescriptor() ||
        type == ModelEntity::TypeDescriptor();
}

void GroundCharacterEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) GroundCharacterEntityData();
}

const EntityTypeFactory* GroundCharacterEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<GroundCharacterEntity, GroundCharacterEntityData> type(
        "JX.Data.Level.GroundCharacterEntityData", "GroundCharacterEntity", EntityTypeFactory::Stage::IdentityOnly,
        &SetUpChannel);
    return &type;
}
