#include "characters/FlightCharacterEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/ChannelDefinition.h"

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

VR_ENTITY_CLASS(FlightCharacterEntity, FlightCharacterEntityData, "JX.Data.Level.FlightCharacterEntityData", Engine,
                &SetUpChannel, CharacterEntity, ModelEntity)
