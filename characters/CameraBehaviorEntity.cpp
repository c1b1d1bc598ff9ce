/*
 * Defines the camera manager's event channel and entity class, and answers where the camera is.
 * The position queries read the world matrix of the current behaviour, so they follow whatever
 * SetCurrentCamera last stored and fall back to fixed values when that is null.
 */
#include "characters/CameraBehaviorEntity.h"

#include "characters/CameraBehavior.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/events/ChannelDefinition.h"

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
        // The definition is created with EntityChannel's as its parent, so asking for this channel
        // also asks for that one.
        return new ChannelDefinition("CameraBehaviorEntityChannel", EntityChannel::Instance());
    });
}

CameraBehaviorEntity::CameraBehaviorEntity() = default;

CameraBehaviorEntity::~CameraBehaviorEntity() = default;

const ChannelDefinition* CameraBehaviorEntity::GetChannelDefinition() const
{
    return CameraBehaviorEntityChannel::Instance();
}

VR_ENTITY_CLASS(CameraBehaviorEntity, EntityData, "CameraBehaviorEntity", Engine, &SetUpChannel)

Matrix CameraBehaviorEntity::GetWorldMatrix() const
{
    // The matrix is returned by value, so the caller's copy does not follow later camera movement.
    return m_currentCamera != nullptr ? m_currentCamera->GetWorldMatrix() : Matrix::Identity;
}

Vector CameraBehaviorEntity::GetCameraPosition() const
{
    return m_currentCamera != nullptr ? m_currentCamera->GetWorldMatrix().GetTranslation()
                                      : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

Vector CameraBehaviorEntity::GetCameraViewPosition() const
{
    // The call is virtual, so an override of GetCameraPosition changes this answer too.
    return GetCameraPosition();
}
