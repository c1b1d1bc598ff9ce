#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

class Entity;
class EntityHandle;

namespace ScriptGlobals {

// Script functions of the module "Engine" that reach audio, effects, models, the UI and
// game flow (through ScriptGameServices). Missing entities, assets or handles give null,
// false or 0 and do nothing.

// First particle emitter whose entity name equals the text ignoring case, or null.
EntityHandle* GetParticleEmitterEntityByName(const char* name);
// True for a live character unless its player plays over the network; for other entities
// true outside a network game, else only for the local network identity.
bool IsNetworkLocalEntity(const EntityHandle* handle);
// Moves a character to a random spawn point of its team in the scenario "VR Scenario Manager".
void ResetToRandomSpawnPoint(Entity* character);
// Spawns the "PrtEmit" asset at the matrix; the effect's serial number, or 0.
uint32_t CreateParticleEffect(const char* effectAssetName, const Matrix& matrix);
bool AnimatedModelEntity_PlayAnimation(EntityHandle* handle, const char* animTreeName, int32_t slot = -1);
// The game's formatted time in a 32-character buffer the next call overwrites.
const char* FormatTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds, int32_t timeFormat = 0);
void Reticle_EnableSoftLock(bool enable, const char* first, const char* second);
void* GetInventoryDatabase();

// Sounds; handles are 0 when nothing plays.
uint32_t PlaySound(const char* name, EntityHandle* handle, int32_t iterations, float volume, float radius,
                   float outerRadius, float dopplerLevel);
uint32_t PlaySound(const char* name, EntityHandle* handle, const char* designerEventName, int32_t iterations = 1,
                   float volume = -1.0f, float radius = -1.0f, float outerRadius = -1.0f, float dopplerLevel = -1.0f);
uint32_t FadeIn3DSound(const char* name, const Vector& position, float outerRadius, int32_t iterations = 1,
                       float fadeTime = 0.3f);
uint32_t FadeIn3DSound(const char* name, const char* designerEventName, const Vector& position, float outerRadius,
                       int32_t iterations = 1, float fadeTime = 0.3f);
void FadeOutSound(uint32_t handle, float fadeTime = 0.3f);
void StopSound(uint32_t handle);
void AddNoPauseSoundAsset(const char* assetName, const char* designerEventName);

} // namespace ScriptGlobals
