/*
 * Carries script requests for sounds, effects, animations, spawning and time text to the game
 * through ScriptGameServices. Functions that take an asset name first turn it into an asset of a
 * fixed type and stop when there is none, while sounds to be played go on by name. The PlaySound
 * and FadeIn3DSound overloads meet in two helpers that fill a ScriptSoundParams; the number they
 * return is what FadeOutSound and StopSound accept later, with 0 meaning no sound. FormatTime
 * shares one static buffer between calls.
 */
#include "script/ScriptGlobalsGame.h"

#include "core/StringUtil.h"
#include "engine/database/AssetDatabase.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/scene/SceneManager.h"
#include "script/ScriptWorldServices.h"

#include <strings.h>

namespace {

// Type numbers for AssetDatabase lookups; they have to agree with the types the database files its
// assets under.
constexpr uint32_t AssetTypeAnimTree = 2;
constexpr uint32_t AssetTypeDesigner = 4;
constexpr uint32_t AssetTypeWav = 17;
constexpr uint32_t AssetTypePrtEmit = 19;
constexpr const char* ScenarioManagerName = "VR Scenario Manager";
constexpr size_t FormattedTimeSize = 32;
// A fade-in starts the sound at this volume and raises it to 1.0, so the sound is already playing,
// nearly silent, when the fade begins.
constexpr float FadeInStartVolume = 0.001f;

char g_formattedTime[FormattedTimeSize] = {};

void* FindAsset(const char* name, uint32_t type)
{
    return name != nullptr ? AssetDatabase::Instance().FindAsset(name, type) : nullptr;
}

// Only a missing name prevents playing. With a live entity the sound takes its position and id and
// is marked attached; with a null handle, or one without an entity, these three fields keep the
// defaults of ScriptSoundParams and the sound is still requested.
uint32_t Play(const char* name, EntityHandle* handle, const char* eventName, int32_t iterations, float volume,
              float radius, float outerRadius, float dopplerLevel)
{
    if (name == nullptr)
        return 0;
    ScriptSoundParams params;
    params.m_eventName = eventName;
    if (Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr) {
        params.m_position = entity->GetPosition();
        params.m_entity = entity->GetEntityID();
        params.m_attached = true;
    }
    params.m_iterations = iterations;
    params.m_volume = volume;
    params.m_radius = radius;
    params.m_outerRadius = outerRadius;
    params.m_dopplerLevel = dopplerLevel;
    return ScriptGameServices::Instance().PlaySound(name, params);
}

uint32_t FadeIn(const char* name, const char* eventName, const Vector& position, float outerRadius, int32_t iterations,
                float fadeTime)
{
    if (name == nullptr)
        return 0;
    // Position comes from the caller and no entity is attached. Radius and Doppler level are not
    // set here and keep their defaults.
    ScriptSoundParams params;
    params.m_eventName = eventName;
    params.m_position = position;
    params.m_iterations = iterations;
    params.m_volume = FadeInStartVolume;
    params.m_outerRadius = outerRadius;
    ScriptGameServices& game = ScriptGameServices::Instance();
    const uint32_t sound = game.PlaySound(name, params);
    // The fade needs the handle of a sound that is playing, so it can only start after PlaySound
    // and is left out when that gave 0.
    if (sound != 0)
        game.StartFadeIn(sound, 1.0f, fadeTime);
    return sound;
}

} // namespace

namespace ScriptGlobals {

// Walks the emitters in the service's order, so among equal names the lowest index wins. Handles
// that are null or have no entity are skipped.
EntityHandle* GetParticleEmitterEntityByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    ScriptGameServices& game = ScriptGameServices::Instance();
    for (int32_t i = 0; i < game.GetParticleEmitterCount(); ++i) {
        EntityHandle* handle = game.GetParticleEmitter(i);
        Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
        if (entity != nullptr && strcasecmp(entity->GetName(), name) == 0)
            return handle;
    }
    return nullptr;
}

bool IsNetworkLocalEntity(const EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    if (entity == nullptr)
        return false;
    ScriptGameServices& game = ScriptGameServices::Instance();
    // Characters are settled before the network flag is read, so one without a network player is
    // local even in a network game. For other entities in a network game the answer depends on
    // this machine's identity alone and is the same for each of them.
    if (game.IsCharacter(entity))
        return !game.HasNetworkPlayer(entity);
    if (!GameNetworkIdentity::Instance().m_networkGame)
        return true;
    return game.IsLocalNetworkIdentity();
}

void ResetToRandomSpawnPoint(Entity* character)
{
    // The scenario manager is looked up only to see that it exists; its entity is not used
    // further. In a scene without it the character stays where it is.
    if (character == nullptr || SceneManager::Instance().GetEntityFromLookup(ScenarioManagerName) == nullptr)
        return;
    ScriptWorldServices& world = ScriptWorldServices::Instance();
    ScriptGameServices& game = ScriptGameServices::Instance();
    SceneManager& scene = SceneManager::Instance();
    // The team lookup takes a handle, so the entity is turned back into one by its id.
    EntityHandle* handle = scene.GetEntity(character->GetEntityID());
    const int32_t team = world.FindTeam(handle);
    Matrix spawn;
    // The matrix counts only when the game reports a spawn point; otherwise no teleport happens.
    if (game.GetScenarioSpawnPoint(team, character, spawn))
        game.Teleport(character, spawn, false);
}

uint32_t CreateParticleEffect(const char* effectAssetName, const Matrix& matrix)
{
    void* asset = FindAsset(effectAssetName, AssetTypePrtEmit);
    return asset != nullptr ? ScriptGameServices::Instance().SpawnParticleEffect(asset, matrix) : 0;
}

bool AnimatedModelEntity_PlayAnimation(EntityHandle* handle, const char* animTreeName, int32_t slot)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    if (entity == nullptr)
        return false;
    // The entity is checked first, so no asset lookup is made for a dead handle.
    void* asset = FindAsset(animTreeName, AssetTypeAnimTree);
    return asset != nullptr && ScriptGameServices::Instance().PlayAnimTree(entity, asset, slot, true);
}

const char* FormatTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds, int32_t timeFormat)
{
    // Clearing the first byte makes the result empty, not the previous call's text, if the service
    // writes nothing. The terminator set afterwards bounds the text to 31 characters. As the
    // buffer is shared, a caller that needs two times at once must copy the first before asking
    // for the second.
    g_formattedTime[0] = '\0';
    ScriptGameServices::Instance().FormatTime(hours, minutes, seconds, milliseconds, timeFormat, g_formattedTime,
                                              sizeof(g_formattedTime));
    g_formattedTime[FormattedTimeSize - 1] = '\0';
    return g_formattedTime;
}

void Reticle_EnableSoftLock(bool enable, const char* first, const char* second)
{
    ScriptGameServices::Instance().EnableSoftLock(enable, first, second);
}

void* GetInventoryDatabase()
{
    return ScriptGameServices::Instance().GetInventoryDatabase();
}

uint32_t PlaySound(const char* name, EntityHandle* handle, int32_t iterations, float volume, float radius,
                   float outerRadius, float dopplerLevel)
{
    return Play(name, handle, nullptr, iterations, volume, radius, outerRadius, dopplerLevel);
}

uint32_t PlaySound(const char* name, EntityHandle* handle, const char* designerEventName, int32_t iterations,
                   float volume, float radius, float outerRadius, float dopplerLevel)
{
    return Play(name, handle, designerEventName, iterations, volume, radius, outerRadius, dopplerLevel);
}

uint32_t FadeIn3DSound(const char* name, const Vector& position, float outerRadius, int32_t iterations, float fadeTime)
{
    return FadeIn(name, nullptr, position, outerRadius, iterations, fadeTime);
}

uint32_t FadeIn3DSound(const char* name, const char* designerEventName, const Vector& position, float outerRadius,
                       int32_t iterations, float fadeTime)
{
    return FadeIn(name, designerEventName, position, outerRadius, iterations, fadeTime);
}

void FadeOutSound(uint32_t handle, float fadeTime)
{
    // Handle 0 is what a failed PlaySound or FadeIn3DSound returned, so scripts can pass such a
    // result on unchecked; StopSound does the same.
    if (handle != 0)
        ScriptGameServices::Instance().StartFadeOut(handle, 0.0f, fadeTime);
}

void StopSound(uint32_t handle)
{
    if (handle != 0)
        ScriptGameServices::Instance().StopSound(handle);
}

void AddNoPauseSoundAsset(const char* assetName, const char* designerEventName)
{
    // The event name selects the kind of asset: with one, the name is looked up as a designer
    // asset (4), with null as a wave (17).
    void* asset = FindAsset(assetName, designerEventName != nullptr ? AssetTypeDesigner : AssetTypeWav);
    if (asset != nullptr)
        ScriptGameServices::Instance().AddNoPauseAsset(asset, designerEventName);
}

} // namespace ScriptGlobals
