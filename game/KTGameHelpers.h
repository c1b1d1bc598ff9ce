#pragma once

#include "core/Log.h"
#include "engine/app/EngineSettings.h"
#include "engine/database/SectorReader.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SectorEntity.h"
#include "game/LevelFlow.h"

#include <cstring>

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

// A name that fits a fixed field; a longer one is refused with a line naming it.
inline bool FitsField(const char* what, const char* name)
{
    if (name != nullptr && std::strlen(name) < LevelFlow::NameSize)
        return true;
    LogError("game: %s name \"%.63s...\" is longer than %u characters; request ignored", what, OrEmpty(name),
             LevelFlow::NameSize - 1);
    return false;
}

// A name that becomes a database path: it fits and passes the database name check.
inline bool IsUsableDatabaseName(const char* what, const char* name)
{
    if (!FitsField(what, name))
        return false;
    if (SectorReader::IsValidDatabaseName(name))
        return true;
    LogError("game: %s name \"%s\" is not a usable database name; request ignored", what, name);
    return false;
}

} // namespace
