#include "characters/FlightCharacterPrototypeEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/ChannelDefinition.h"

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

VR_ENTITY_CLASS(FlightCharacterPrototypeEntity, CharacterEntityData, "JX.Data.Level.FlightCharacterPrototypeEntityData",
                Game, &SetUpChannel, FlightCharacterEntity, CharacterEntity, ModelEntity)
