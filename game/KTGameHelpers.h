#pragma once

#include "engine/app/EngineSettings.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SectorEntity.h"

// The small helpers the game object's files share.
namespace {

inline bool IsGame()
{
    return EngineSettings::IsGame().GetBool();
}

inline const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

inline Entity* EntityOf(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

inline SectorEntity* SectorEntityNamed(const char* name)
{
    Entity* entity = EntityOf(SceneManager::Instance().GetEntityFromLookup(name));
    return entity != nullptr && entity->IsA(SectorEntity::TypeDescriptor()) ? static_cast<SectorEntity*>(entity)
                                                                            : nullptr;
}

} // namespace
