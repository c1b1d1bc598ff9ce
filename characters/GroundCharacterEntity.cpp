#include "characters/GroundCharacterEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/ChannelDefinition.h"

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

VR_ENTITY_CLASS(GroundCharacterEntity, GroundCharacterEntityData, "JX.Data.Level.GroundCharacterEntityData",
                IdentityOnly, &SetUpChannel, CharacterEntity, ModelEntity)
