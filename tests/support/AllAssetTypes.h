#pragma once

#include "anim/AnimAssetTypes.h"
#include "audio/AudioAssetTypes.h"
#include "engine/app/EngineAssetTypes.h"
#include "physics/PhysicsAssetTypes.h"
#include "render/RenderAssetTypes.h"
#include "script/ScriptAssetTypes.h"
#include "ui/UIAssetTypes.h"

// Every subsystem's asset types, as the game registers them at set-up.
inline void RegisterAllAssetTypes()
{
    EngineAssetTypes::Register();
    ScriptAssetTypes::Register();
    PhysicsAssetTypes::Register();
    RenderAssetTypes::Register();
    AnimAssetTypes::Register();
    AudioAssetTypes::Register();
    UIAssetTypes::Register();
}
