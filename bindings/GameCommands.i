// Global functions: the network game, the game object's save, profile and player operations,
// entities from templates, targeting, code effects, respawns and animations, sounds, the
// reticle's soft lock, the AI camera, bits, the exit, the user's formats and the store's
// achievement overlay.

%{
#include "anim/AnimatedModelEntity.h"
#include "anim/ModelEntity.h"
#include "audio/SoundManager.h"
#include "characters/CharacterEntity.h"
#include "engine/app/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/app/GameLocale.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/EngineContext.h"
#include "platform/store/StoreClient.h"
#include "render/BeamEffect.h"
#include "render/EffectList.h"
#include "render/TrailEffect.h"
#include "script/ScriptCamera.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptGlobalsGame.h"
#include "script/ScriptGlobalsMath.h"
#include "script/ScriptWorldServices.h"
#include "ui/UIManager.h"

#include <cstring>

// A time layout of the game's formatter (GameLocale::TimeFormat) as scripts pass it.
enum TimeFormat : int {};

namespace EngineCommands {

constexpr int32_t SaveSlotCount = 5;
constexpr size_t FormattedTimeSize = 32;
constexpr size_t FormattedDateSize = 16;
constexpr TimeFormat DefaultTimeFormat = static_cast<TimeFormat>(GameLocale::TimeFormat_HHMMSS_Clock);

GameApplication* Game()
{
    return GameApplication::Instance();
}

bool IsNetworkConnected()
{
    return GameNetworkIdentity::Instance().m_networkGame;
}

float GetNetworkTime()
{
    return GameNetworkChannel::Instance().GetTime();
}

bool IsNetworkHost()
{
    return !IsNetworkConnected() || ScriptGameServices::Instance().IsLocalNetworkIdentity();
}

bool IsNetworkLocalEntity(EntityHandle* handle)
{
    return ScriptGlobals::IsNetworkLocalEntity(handle);
}

EntityHandle* GetLocalPlayerCharacter()
{
    CharacterEntity* character = Game() != nullptr ? Game()->GetLocalPlayerCharacter() : nullptr;
    return character != nullptr ? EntityHandle::Get(character->GetEntityID()) : nullptr;
}

void CreateLocalAvatar()
{
    if (GameApplication* game = Game())
        game->CreateLocalAvatar();
}

void ResetSaveData()
{
    if (GameApplication* game = Game())
        game->ResetSaveData();
}

void PrepareSaveData()
{
    if (GameApplication* game = Game())
        game->PrepareSaveData();
}

void RestoreSaveData(bool force)
{
    if (GameApplication* game = Game())
        game->RestoreSaveData(force ? 1u : 0u);
}

void RestoreSaveData()
{
    RestoreSaveData(false);
}

void RestoreSaveHeaderData()
{
    if (GameApplication* game = Game())
        game->RestoreSaveHeaderData();
}

void PrepareProfileSettings()
{
    if (GameApplication* game = Game())
        game->PrepareProfileSettings();
}

void RestoreProfileSettings()
{
    if (GameApplication* game = Game())
        game->RestoreProfileSettings();
}

void SetInputPrimaryUserIndex(int user)
{
    if (GameApplication* game = Game())
        game->SetInputPrimaryUserIndex(user);
}

int GetInputPrimaryUserIndex()
{
    return Game() != nullptr ? Game()->GetInputPrimaryUserIndex() : -1;
}

bool IsSaveSlot(int slot)
{
    return slot >= 0 && slot < SaveSlotCount;
}

char const* GetSaveHeaderMissionName(int slot)
{
    return IsSaveSlot(slot) && Game() != nullptr ? Game()->GetSaveHeaderMissionName(slot) : "";
}

int GetSaveHeaderTotalPlayTime(int slot)
{
    return IsSaveSlot(slot) && Game() != nullptr ? Game()->GetSaveHeaderTotalPlayTime(slot) : 0;
}

void ClearSaveHeader(int slot)
{
    if (IsSaveSlot(slot) && Game() != nullptr)
        Game()->ClearSaveHeader(slot);
}

EntityHandle* CreateEntityFromTemplate(char const* templateName, char const* newName, Matrix const* placement)
{
    if (templateName == nullptr || newName == nullptr)
        return nullptr;
    return SceneManager::Instance().CreateEntityFromTemplate(templateName, newName, placement);
}

EntityHandle* CreateEntityFromTemplate(char const* templateName, char const* newName)
{
    return CreateEntityFromTemplate(templateName, newName, nullptr);
}

CharacterEntity* GetClosestCharacterEntityByType(Vector* point, float radius)
{
    Entity* found = point != nullptr ? ScriptGlobals::GetClosestCharacterEntityByType(*point, radius) : nullptr;
    return found != nullptr && found->IsA(CharacterEntity::TypeDescriptor()) ? static_cast<CharacterEntity*>(found)
                                                                              : nullptr;
}

// The nearest enemy found and the distance to the nearest candidate.
struct BindingClosestEnemy
{
    EntityHandle* m_handle;
    float m_distance;
};

BindingClosestEnemy GetClosestEnemyInFrontOfMe(EntityHandle* me, float cosine)
{
    BindingClosestEnemy found = {nullptr, 0.0f};
    found.m_handle = ScriptGlobals::GetClosestEnemyInFrontOfMe(me, cosine, found.m_distance);
    return found;
}

BindingClosestEnemy GetClosestEnemyInFiringCone(EntityHandle* me, int team, int targetTypes, float range, Vector aim,
                                                float cosine)
{
    BindingClosestEnemy found = {nullptr, 0.0f};
    found.m_handle = ScriptGlobals::GetClosestEnemyInFiringCone(me, team, static_cast<uint32_t>(targetTypes), range,
                                                                aim, cosine, found.m_distance);
    return found;
}

EntityHandle* GetEnemyUnderReticule(EntityHandle* me, float range, float cosine)
{
    return ScriptGlobals::GetEnemyUnderReticule(me, range, cosine);
}

struct BindingEnemyHandles
{
    EntityHandle* m_handles[4];
};

BindingEnemyHandles GetEnemiesUnderReticule(EntityHandle* me, int targetTypes, float range, float cosine)
{
    BindingEnemyHandles found = {};
    ScriptGlobals::GetEnemiesUnderReticule(me, static_cast<uint32_t>(targetTypes), range, cosine, found.m_handles);
    return found;
}

ModelEntity* ModelOf(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(ModelEntity::TypeDescriptor()) ? static_cast<ModelEntity*>(entity)
                                                                           : nullptr;
}

// The enemy's bounds centre as seen along my look axis.
bool IsEnemyUnderReticule(EntityHandle* me, EntityHandle* enemy, float range, float angle)
{
    ModelEntity* mine = ModelOf(me);
    ModelEntity* theirs = ModelOf(enemy);
    return mine != nullptr && theirs != nullptr && theirs->IsFacingMe(mine, angle, range);
}

// A nil aim point is not written; the answer stays the same.
bool GetTargetAimPoint(EntityHandle* shooter, EntityHandle* target, float range, float shotSpeed, Vector* aimPoint)
{
    Vector point = aimPoint != nullptr ? *aimPoint : Vector::ZeroVector;
    const bool found = ScriptGlobals::GetTargetAimPoint(shooter, target, range, shotSpeed, point);
    if (aimPoint != nullptr)
        *aimPoint = point;
    return found;
}

Vector* GetFacingDirection(EntityHandle* handle, Vector local)
{
    Vector* direction = NewScriptValue<Vector>();
    if (direction != nullptr)
        *direction = ScriptGlobals::GetFacingDirection(handle, local);
    return direction;
}

int CreateParticleEffect(char const* emitterAsset, Matrix* transform)
{
    if (emitterAsset == nullptr || transform == nullptr)
        return 0;
    return static_cast<int>(ScriptGlobals::CreateParticleEffect(emitterAsset, *transform));
}

int CreateBeamEffect(Vector* start, Vector* end, float width)
{
    if (start == nullptr || end == nullptr)
        return 0;
    return EffectList::Instance().SpawnBeam(*start, *end, width);
}

int CreateTrailEffect(EntityHandle* entity, char const* bone, float width)
{
    return EffectList::Instance().SpawnTrail(entity, bone != nullptr ? bone : "", width);
}

// The effect of the id when it is of the asked kind; null otherwise.
template <typename T> T* FindEffect(int id)
{
    return id != 0 ? dynamic_cast<T*>(EffectList::Instance().Find(id)) : nullptr;
}

BeamEffect* GetBeamEffect(int id)
{
    return FindEffect<BeamEffect>(id);
}

TrailEffect* GetTrailEffect(int id)
{
    return FindEffect<TrailEffect>(id);
}

void SetParticleEffectTrackingData(int id, EntityHandle* entity, char const* bone)
{
    if (id != 0)
        EffectList::Instance().SetTracking(id, entity, bone != nullptr ? bone : "");
}

void StopParticleEffect(int id)
{
    if (Effect* effect = FindEffect<Effect>(id))
        effect->Stop();
}

void ResetToRandomSpawnPoint(CharacterEntity* character)
{
    ScriptGlobals::ResetToRandomSpawnPoint(character);
}

void RespawnCharacter(CharacterEntity* character, Matrix placement)
{
    if (character != nullptr)
        character->Reset(placement, true);
}

bool AnimatedModelEntity_PlayAnimation(EntityHandle* handle, char const* animTree, int startFrame)
{
    return animTree != nullptr && ScriptGlobals::AnimatedModelEntity_PlayAnimation(handle, animTree, startFrame);
}

bool AnimatedModelEntity_PlayAnimation(EntityHandle* handle, char const* animTree)
{
    return AnimatedModelEntity_PlayAnimation(handle, animTree, -1);
}

void PlaySound(char const* asset, char const* second)
{
    (void)asset, (void)second;
}

uint32 PlaySound(char const* asset, EntityHandle* at, int iterations, float volume, float innerRadius,
                 float outerRadius, float dopplerLevel)
{
    return ScriptGlobals::PlaySound(asset, at, iterations, volume, innerRadius, outerRadius, dopplerLevel);
}

uint32 PlaySound(char const* asset, EntityHandle* at, char const* event, int iterations, float volume,
                 float innerRadius, float outerRadius, float dopplerLevel)
{
    return ScriptGlobals::PlaySound(asset, at, event, iterations, volume, innerRadius, outerRadius, dopplerLevel);
}

uint32 PlaySound(char const* asset, EntityHandle* at, char const* event, int iterations, float volume,
                 float innerRadius, float outerRadius)
{
    return PlaySound(asset, at, event, iterations, volume, innerRadius, outerRadius, -1.0f);
}

uint32 PlaySound(char const* asset, EntityHandle* at, char const* event, int iterations, float volume,
                 float innerRadius)
{
    return PlaySound(asset, at, event, iterations, volume, innerRadius, -1.0f, -1.0f);
}

uint32 PlaySound(char const* asset, EntityHandle* at, char const* event, int iterations, float volume)
{
    return PlaySound(asset, at, event, iterations, volume, -1.0f, -1.0f, -1.0f);
}

uint32 PlaySound(char const* asset, EntityHandle* at, char const* event, int iterations)
{
    return PlaySound(asset, at, event, iterations, -1.0f, -1.0f, -1.0f, -1.0f);
}

uint32 PlaySound(char const* asset, EntityHandle* at, char const* event)
{
    return PlaySound(asset, at, event, 1, -1.0f, -1.0f, -1.0f, -1.0f);
}

void SetSoundDesignerParam(SoundHandle handle, char const* parameter, float value)
{
    if (parameter != nullptr)
        SoundManager::Instance().SetSoundDesignerParam(handle, parameter, value);
}

void KeyOffSoundDesignerParam(SoundHandle handle, char const* parameter)
{
    if (parameter != nullptr)
        SoundManager::Instance().KeyOffSoundDesignerParam(handle, parameter);
}

bool IsSoundPlaying(SoundHandle handle)
{
    return handle != 0 && SoundManager::Instance().IsSoundPlaying(handle);
}

void PauseSound(SoundHandle handle, bool pause)
{
    if (handle != 0)
        SoundManager::Instance().PauseSound(handle, pause);
}

void AddNoPauseSoundAsset(char const* asset, char const* event)
{
    if (asset != nullptr)
        ScriptGlobals::AddNoPauseSoundAsset(asset, event);
}

void AddNoPauseSoundAsset(char const* asset)
{
    AddNoPauseSoundAsset(asset, nullptr);
}

void StopSound(SoundHandle handle)
{
    ScriptGlobals::StopSound(handle);
}

void StopAllSounds()
{
    SoundManager::Instance().StopAllSounds();
}

void MuteAllSounds(bool mute)
{
    SoundManager::Instance().MuteAllSounds(mute);
}

void SetSoundMixGroupVolume(char const* group, float volume)
{
    if (group != nullptr)
        SoundManager::Instance().SetMixGroupVolume(group, volume);
}

void FadeInSoundMixGroup(char const* group, float volume, float time)
{
    if (group != nullptr)
        SoundManager::Instance().FadeInSoundMixGroup(group, volume, time);
}

void FadeOutSoundMixGroup(char const* group, float volume, float time)
{
    if (group != nullptr)
        SoundManager::Instance().FadeOutSoundMixGroup(group, volume, time);
}

// No system music exists here.
bool IsSystemBGMPlaying()
{
    return false;
}

void MuteSystemBGM(bool mute)
{
    (void)mute;
}

void DisplayOutput(char const* text)
{
    (void)text;
}

void Reticle_EnableSoftLock(bool enable, char const* managerName, char const* typeName)
{
    UIManager::Instance().GetReticle()->EnableSoftLock(enable, managerName != nullptr ? managerName : "",
                                                  typeName != nullptr ? typeName : "");
}

void Reticle_EnableSoftLock(bool enable, char const* managerName)
{
    Reticle_EnableSoftLock(enable, managerName, nullptr);
}

void Reticle_EnableSoftLock(bool enable)
{
    Reticle_EnableSoftLock(enable, nullptr, nullptr);
}

bool Reticle_IsSoftLockEnabled()
{
    return UIManager::Instance().GetReticle()->IsSoftLockEnabled();
}

bool Reticle_IsSoftLockOnTarget()
{
    return UIManager::Instance().GetReticle()->IsSoftLockOnTarget();
}

void ToggleAICamera()
{
    ScriptGlobals::ToggleAICamera();
}

bool BitwiseAND(uint32 value, uint32 bit)
{
    return (value & (1u << (bit % 32u))) != 0;
}

void ExitGame()
{
    Engine::Instance().RequestQuit();
}

char const* FormatNumber(float value, bool withDecimals)
{
    return GameLocale::FormatNumber(value, withDecimals);
}

char const* FormatNumber(float value)
{
    return GameLocale::FormatNumber(value, true);
}

char const* FormatTime(int hours, int minutes, int seconds, int milliseconds, TimeFormat format)
{
    static char text[FormattedTimeSize];
    text[0] = '\0';
    GameLocale::FormatTime(hours, minutes, seconds, milliseconds, format, text, sizeof(text));
    text[sizeof(text) - 1] = '\0';
    return text;
}

char const* FormatTime(int hours, int minutes, int seconds, int milliseconds)
{
    return FormatTime(hours, minutes, seconds, milliseconds, DefaultTimeFormat);
}

char const* FormatTime2(float seconds, TimeFormat format)
{
    return GameLocale::FormatTime2(seconds, format);
}

char const* FormatTime2(float seconds)
{
    return GameLocale::FormatTime2(seconds, DefaultTimeFormat);
}

char const* FormatDate(int month, int day, int year)
{
    static char text[FormattedDateSize];
    text[0] = '\0';
    GameLocale::FormatDate(year, month, day, text, sizeof(text));
    text[sizeof(text) - 1] = '\0';
    return text;
}

void PrintPC(char const* text)
{
    (void)text;
}

void AssertPC(bool condition, char const* message)
{
    (void)condition, (void)message;
}

// Nothing without the store's client.
void Steam_ShowAchievementUI()
{
    if (ISteamFriends* friends = SteamFriends())
        friends->ActivateGameOverlay("Achievements");
}

} // namespace EngineCommands
%}

enum TimeFormat {};

// The handle of the nearest-enemy queries, then the distance.
%typemap(out) EngineCommands::BindingClosestEnemy %{
  SWIG_NewPointerObj(L, $1.m_handle, $descriptor(EntityHandle*), 0);
  SWIG_arg++;
  lua_pushnumber(L, static_cast<lua_Number>($1.m_distance));
  SWIG_arg++;
%}

// Four handles, best first, nil where fewer were found; owned, and collected without a free.
%typemap(out) EngineCommands::BindingEnemyHandles %{
  for (EntityHandle* found : $1.m_handles) {
    const uint32_t token = found != nullptr ? found->GetToken() : 0;
    if (token != 0)
      BindingPushValue(L, found, $descriptor(EntityHandle*), 1, token, false);
    else
      lua_pushnil(L);
    SWIG_arg++;
  }
%}

%newobject EngineCommands::GetFacingDirection;

namespace EngineCommands {
struct BindingEnemyHandles;
struct BindingClosestEnemy;
bool IsNetworkConnected();
float GetNetworkTime();
bool IsNetworkHost();
bool IsNetworkLocalEntity(EntityHandle* handle);
EntityHandle* GetLocalPlayerCharacter();
void CreateLocalAvatar();
void ResetSaveData();
void PrepareSaveData();
void RestoreSaveData(bool force);
void RestoreSaveData();
void RestoreSaveHeaderData();
void PrepareProfileSettings();
void RestoreProfileSettings();
void SetInputPrimaryUserIndex(int user);
int GetInputPrimaryUserIndex();
char const* GetSaveHeaderMissionName(int slot);
int GetSaveHeaderTotalPlayTime(int slot);
void ClearSaveHeader(int slot);
EntityHandle* CreateEntityFromTemplate(char const* templateName, char const* newName, Matrix const* placement);
EntityHandle* CreateEntityFromTemplate(char const* templateName, char const* newName);
CharacterEntity* GetClosestCharacterEntityByType(Vector* point, float radius);
BindingClosestEnemy GetClosestEnemyInFrontOfMe(EntityHandle* me, float cosine);
BindingClosestEnemy GetClosestEnemyInFiringCone(EntityHandle* me, int team, int targetTypes, float range, Vector aim,
                                                float cosine);
EntityHandle* GetEnemyUnderReticule(EntityHandle* me, float range, float cosine);
BindingEnemyHandles GetEnemiesUnderReticule(EntityHandle* me, int targetTypes, float range, float cosine);
bool IsEnemyUnderReticule(EntityHandle* me, EntityHandle* enemy, float range, float angle);
bool GetTargetAimPoint(EntityHandle* shooter, EntityHandle* target, float range, float shotSpeed, Vector* aimPoint);
Vector* GetFacingDirection(EntityHandle* handle, Vector local);
int CreateParticleEffect(char const* emitterAsset, Matrix* transform);
int CreateBeamEffect(Vector* start, Vector* end, float width);
int CreateTrailEffect(EntityHandle* entity, char const* bone, float width);
BeamEffect* GetBeamEffect(int id);
TrailEffect* GetTrailEffect(int id);
void SetParticleEffectTrackingData(int id, EntityHandle* entity, char const* bone);
void StopParticleEffect(int id);
void ResetToRandomSpawnPoint(CharacterEntity* character);
void RespawnCharacter(CharacterEntity* character, Matrix placement);
bool AnimatedModelEntity_PlayAnimation(EntityHandle* handle, char const* animTree, int startFrame);
bool AnimatedModelEntity_PlayAnimation(EntityHandle* handle, char const* animTree);
void PlaySound(char const* asset, char const* second);
uint32 PlaySound(char const* asset, EntityHandle* at, int iterations, float volume, float innerRadius,
                 float outerRadius, float dopplerLevel);
uint32 PlaySound(char const* asset, EntityHandle* at, char const* event, int iterations, float volume,
                 float innerRadius, float outerRadius, float dopplerLevel);
uint32 PlaySound(char const* asset, EntityHandle* at, char const* event, int iterations, float volume,
                 float innerRadius, float outerRadius);
uint32 PlaySound(char const* asset, EntityHandle* at, char const* event, int iterations, float volume,
                 float innerRadius);
uint32 PlaySound(char const* asset, EntityHandle* at, char const* event, int iterations, float volume);
uint32 PlaySound(char const* asset, EntityHandle* at, char const* event, int iterations);
uint32 PlaySound(char const* asset, EntityHandle* at, char const* event);
void SetSoundDesignerParam(SoundHandle handle, char const* parameter, float value);
void KeyOffSoundDesignerParam(SoundHandle handle, char const* parameter);
bool IsSoundPlaying(SoundHandle handle);
void PauseSound(SoundHandle handle, bool pause);
void AddNoPauseSoundAsset(char const* asset, char const* event);
void AddNoPauseSoundAsset(char const* asset);
void StopSound(SoundHandle handle);
void StopAllSounds();
void MuteAllSounds(bool mute);
void SetSoundMixGroupVolume(char const* group, float volume);
void FadeInSoundMixGroup(char const* group, float volume, float time);
void FadeOutSoundMixGroup(char const* group, float volume, float time);
bool IsSystemBGMPlaying();
void MuteSystemBGM(bool mute);
void DisplayOutput(char const* text);
void Reticle_EnableSoftLock(bool enable, char const* managerName, char const* typeName);
void Reticle_EnableSoftLock(bool enable, char const* managerName);
void Reticle_EnableSoftLock(bool enable);
bool Reticle_IsSoftLockEnabled();
bool Reticle_IsSoftLockOnTarget();
void ToggleAICamera();
bool BitwiseAND(uint32 value, uint32 bit);
void ExitGame();
char const* FormatNumber(float value, bool withDecimals);
char const* FormatNumber(float value);
char const* FormatTime(int hours, int minutes, int seconds, int milliseconds, TimeFormat format);
char const* FormatTime(int hours, int minutes, int seconds, int milliseconds);
char const* FormatTime2(float seconds, TimeFormat format);
char const* FormatTime2(float seconds);
char const* FormatDate(int month, int day, int year);
void PrintPC(char const* text);
void AssertPC(bool condition, char const* message);
void Steam_ShowAchievementUI();
}
