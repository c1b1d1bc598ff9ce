#include "characters/CameraBehaviorEntity.h"

#include "characters/CameraBehavior.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"

#include <new>

namespace {

void SetUpChannel()
{
    CameraBehaviorEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* CameraBehaviorEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("CameraBehaviorEntityChannel", EntityChannel::Instance());
    });
}

CameraBehaviorEntity::CameraBehaviorEntity() = default;

CameraBehaviorEntity::~CameraBehaviorEntity() = default;

const ChannelDefinition* CameraBehaviorEntity::GetChannelDefinition() const
{
    return CameraBehaviorEntityChannel::Instance();
}

const EntityTypeFactory* CameraBehaviorEntity::GetType() const
{
    return TypeDescriptor();
}

bool CameraBehaviorEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor();
}

void CameraBehaviorEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) EntityData();
}

Matrix CameraBehaviorEntity::GetWorldMatrix() const
{
    return m_currentCamera != nullptr ? m_currentCamera->GetWorldMatrix() : Matrix::Identity;
}

Vector CameraBehaviorEntity::GetCameraPosition() const
{
    return m_currentCamera != nullptr ? m_currentCamera->GetWorldMatrix().GetTranslation()
                                      : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

Vector CameraBehaviorEntity::GetCameraViewPosition() const
{
    return GetCameraPosition();
}

const EntityTypeFactory* CameraBehaviorEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<CameraBehaviorEntity, EntityData> type("CameraBehaviorEntity", "CameraBehaviorEntity",
                                                                      EntityTypeFactory::Stage::Engine, &SetUpChannel);
    return &type;
}
