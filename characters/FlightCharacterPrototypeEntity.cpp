#include "characters/FlightCharacterPrototypeEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"

#include <new>

namespace {

void SetUpChannel()
{
    FlightCharacterPrototypeEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* FlightCharacterPrototypeEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("FlightCharacterPrototypeEntityChannel", FlightCharacterEntityChannel::Instance());
    });
}

FlightCharacterPrototypeEntity::FlightCharacterPrototypeEntity() = default;

FlightCharacterPrototypeEntity::~FlightCharacterPrototypeEntity() = default;

const ChannelDefinition* FlightCharacterPrototypeEntity::GetChannelDefinition() const
{
    return FlightCharacterPrototypeEntityChannel::Instance();
}

const EntityTypeFactory* FlightCharacterPrototypeEntity::GetType() const
{
    return TypeDescriptor();
}

bool FlightCharacterPrototypeEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || type == FlightCharacterEntity::TypeDescriptor() ||
        type == CharacterEntity::TypeDescriptor() || type == ModelEntity::TypeDescriptor();
}

void FlightCharacterPrototypeEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) CharacterEntityData();
}

const EntityTypeFactory* FlightCharacterPrototypeEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<FlightCharacterPrototypeEntity, CharacterEntityData> type(
        "JX.Data.Level.FlightCharacterPrototypeEntityData", "FlightCharacterPrototypeEntity",
        EntityTypeFactory::Stage::Game, &SetUpChannel);
    return &type;
}
