/*
 * Finds the scene's main camera by name and converts between handle tokens and entities, answering
 * null or 0 when a link is missing.
 */
#include "ui/UIMainCamera.h"

#include "characters/cameras/CameraBehaviorEntity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"

CameraBehaviorEntity* FindMainCamera()
{
    EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(CameraBehaviorEntity::MainCameraName);
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    // The type is checked before the static_cast, since the name alone does not prove that the
    // entity is a camera.
    if (entity == nullptr || !entity->IsA(CameraBehaviorEntity::TypeDescriptor()))
        return nullptr;
    auto* camera = static_cast<CameraBehaviorEntity*>(entity);
    return camera->GetView() != nullptr ? camera : nullptr;
}

Entity* EntityOfToken(unsigned token)
{
    EntityHandle* handle = token != 0 ? EntityHandle::FromToken(token) : nullptr;
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

unsigned TokenOfHandle(const EntityHandle* handle)
{
    return handle != nullptr ? handle->GetToken() : 0u;
}
