#pragma once

#include "anim/AnimAssetTypes.h"
#include "audio/AudioAssetTypes.h"
#include "physics/PhysicsAssetTypes.h"
#include "render/RenderAssetTypes.h"
#include "script/ScriptAssetTypes.h"
#include "ui/UIAssetTypes.h"

// The asset types of every subsystem above the engine, which registers its own at start-up.
inline void RegisterSubsystemAssetTypes()
{
    ScriptAssetTypes::Register();
    PhysicsAssetTypes::Register();
    RenderAssetTypes::Register();
    AnimAssetTypes::Register();
    AudioAssetTypes::Register();
    UIAssetTypes::Register();
}
