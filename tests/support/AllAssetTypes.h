#pragma once

#include "engine/app/EngineAssetTypes.h"
#include "game/GameAssetTypes.h"

// Every asset type, as the game has them once it is set up.
inline void RegisterAllAssetTypes()
{
    EngineAssetTypes::Register();
    RegisterSubsystemAssetTypes();
}
