#include "characters/CharacterEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/ChannelDefinition.h"

namespace {

void SetUpChannel()
{
    CharacterEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* CharacterEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("CharacterEntityChannel", ModelEntityChannel::Instance());
    });
}

CharacterEntity::CharacterEntity() = default;

CharacterEntity::~CharacterEntity() = default;

void CharacterEntity::Initialize(const EntityData& data)
{
    ModelEntity::Initialize(data);
    m_triggerMatrix = Matrix::Identity;
}

const ChannelDefinition* CharacterEntity::GetChannelDefinition() const
{
    return CharacterEntityChannel::Instance();
}

VR_ENTITY_CLASS(CharacterEntity, CharacterEntityData, CharacterEntityData::TypeName, Engine, &SetUpChannel, ModelEntity)

void CharacterEntity::ToggleWallTraversable(int32_t value)
{
    if (value == 1)
        m_movementFlags |= MovementWallTraversable;
    else
        m_movementFlags &= ~MovementWallTraversable;
}
