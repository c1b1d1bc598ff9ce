#include "characters/FlightCharacterEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"

#include <new>

namespace {

void SetUpChannel()
{
    FlightCharacterEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* FlightCharacterEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("FlightCharacterEntityChannel", CharacterEntityChannel::Instance());
    });
}

FlightCharacterEntity::FlightCharacterEntity() = default;

FlightCharacterEntity::~FlightCharacterEntity() = default;

const ChannelDefinition* FlightCharacterEntity::GetChannelDefinition() const
{
    return FlightCharacterEntityChannel::Instance();
}

const EntityTypeFactory* FlightCharacterEntity::GetType() const
{
    return TypeDescriptor();
}

bool FlightCharacterEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || type == CharacterEntity::TypeDescriptor() ||
        type == ModelEntity::TypeDescriptor();
}

void FlightCharacterEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) FlightCharacterEntityData();
}

const EntityTypeFactory* FlightCharacterEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<FlightCharacterEntity, FlightCharacterEntityData> type(
        "JX.Data.Level.FlightCharacterEntityData", "FlightCharacterEntity", EntityTypeFactory::Stage::Engine,
        &SetUpChannel);
    return &type;
}
