#include "characters/CharacterEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"

#include <new>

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

const EntityTypeFactory* CharacterEntity::GetType() const
{
    return TypeDescriptor();
}

bool CharacterEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || type == ModelEntity::TypeDescriptor();
}

void CharacterEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) CharacterEntityData();
}

void CharacterEntity::ToggleWallTraversable(int32_t value)
{
    if (value == 1)
        m_movementFlags |= MovementWallTraversable;
    else
        m_movementFlags &= ~MovementWallTraversable;
}

const EntityTypeFactory* CharacterEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<CharacterEntity, CharacterEntityData> type(
        CharacterEntityData::TypeName, "CharacterEntity", EntityTypeFactory::Stage::Engine, &SetUpChannel);
    return &type;
}
