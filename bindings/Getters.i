// Global functions: the engine's singletons, the objects of the running object script and
// typed views of entities. Their names are the Lua names; the namespace keeps them apart
// from the engine functions they call.

%{
#include "characters/Player.h"
#include "characters/cameras/CameraSplineEntity.h"
#include "core/Registry.h"
#include "engine/app/GameApplication.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/EngineContext.h"
#include "game/NetworkServer.h"
#include "game/SaveDataManager.h"
#include "game/VRLevelSelection.h"
#include "game/VRLevelStats.h"
#include "gameplay/InventoryDatabase.h"
#include "gameplay/PickupEntity.h"
#include "gameplay/PlacementEntities.h"
#include "input/InputManager.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptGlobalsGame.h"
#include "ui/UILocalize.h"
#include "ui/UIManager.h"

namespace EngineCommands {

// The entity the handle holds when it is of class T (or derives from it); null otherwise.
template <typename T> T* CastEntity(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(T::TypeDescriptor()) ? static_cast<T*>(entity) : nullptr;
}

EntityHandle* GetGameEntityHandle()
{
    GameApplication* game = GameApplication::Instance();
    return game != nullptr ? game->GetHandle() : nullptr;
}

// Direct values: the managers, registry, catalogue and localisation table live as long as the module.
SceneManager* GetSceneManager()
{
    return &SceneManager::Instance();
}

InputManager* GetInputManager()
{
    return &InputManager::Instance();
}

UIManager* GetUIManager()
{
    return &UIManager::Instance();
}

SaveDataManager* GetSaveDataManager()
{
    return &SaveDataManager::Instance();
}

ProgressionManager* GetProgressionManager()
{
    return &ProgressionManager::Instance();
}

StatsManager* GetStatsManager()
{
    return &StatsManager::Instance();
}

NetworkServer* GetNetworkServer()
{
    static NetworkServer server;
    return &server;
}

Registry* GetRegistry()
{
    return &::GetRegistry();
}

StateMachine* GetCurrentStateMachine()
{
    return ScriptGlobals::GetCurrentStateMachine();
}

EntityHandle* GetCurrentCharacterHandle()
{
    return ScriptGlobals::GetCurrentCharacterHandle();
}

EntityHandle* GetCurrentEntity()
{
    return ScriptGlobals::GetCurrentCharacterHandle();
}

LuaEventArgs* GetReceiveEventArgs()
{
    return ScriptGlobals::GetReceiveEventArgs();
}

LuaEventArgs* GetSendEventArgs()
{
    return ScriptGlobals::GetSendEventArgs();
}

// The player of the first local slot, whatever the number.
Player* GetPlayer(int index)
{
    (void)index;
    return Player::GetLocalPlayer(0);
}

InventoryDatabase* GetInventoryDatabase()
{
    return &InventoryDatabase::Instance();
}

UILocalize* GetUILocalize()
{
    return &UILocalize::Instance();
}

float GetDeltaSeconds()
{
    return EngineContext::Current().GetDeltaSeconds();
}

bool IsPickupEntity(EntityHandle* handle)
{
    return CastEntity<PickupEntity>(handle) != nullptr;
}

Entity* CastToEntity(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

CollisionEntity* CastToCollisionEntity(EntityHandle* handle)
{
    return CastEntity<CollisionEntity>(handle);
}

MarkerEntity* CastToMarkerEntity(EntityHandle* handle)
{
    return CastEntity<MarkerEntity>(handle);
}

ModelEntity* CastToModelEntity(EntityHandle* handle)
{
    return CastEntity<ModelEntity>(handle);
}

GravityEntity* CastToGravityEntity(EntityHandle* handle)
{
    return CastEntity<GravityEntity>(handle);
}

// A bare value: scripts reach no method of it.
SpawnPointEntity* CastToSpawnPointEntity(EntityHandle* handle)
{
    return CastEntity<SpawnPointEntity>(handle);
}

AnimatedModelEntity* CastToAnimatedModelEntity(EntityHandle* handle)
{
    return CastEntity<AnimatedModelEntity>(handle);
}

CharacterEntity* CastToCharacterEntity(EntityHandle* handle)
{
    return CastEntity<CharacterEntity>(handle);
}

FlightCharacterEntity* CastToFlightCharacterEntity(EntityHandle* handle)
{
    return CastEntity<FlightCharacterEntity>(handle);
}

CameraBehaviorEntity* CastToCameraBehaviorEntity(EntityHandle* handle)
{
    return CastEntity<CameraBehaviorEntity>(handle);
}

ProjectileManagerEntity* CastToProjectileManagerEntity(EntityHandle* handle)
{
    return CastEntity<ProjectileManagerEntity>(handle);
}

DirectionalLightEntity* CastToDirectionalLightEntity(EntityHandle* handle)
{
    return CastEntity<DirectionalLightEntity>(handle);
}

PointLightEntity* CastToPointLightEntity(EntityHandle* handle)
{
    return CastEntity<PointLightEntity>(handle);
}

KeyFillLightEntity* CastToKeyFillLightEntity(EntityHandle* handle)
{
    return CastEntity<KeyFillLightEntity>(handle);
}

ParticleEmitterEntity* CastToParticleEmitterEntity(EntityHandle* handle)
{
    return CastEntity<ParticleEmitterEntity>(handle);
}

EntityHandle* GetParticleEmitterEntityByName(char const* name)
{
    return name != nullptr ? ScriptGlobals::GetParticleEmitterEntityByName(name) : nullptr;
}

CameraSplineEntity* CastToCameraSplineEntity(EntityHandle* handle)
{
    return CastEntity<CameraSplineEntity>(handle);
}

InventoryItemEntity* CastToInventoryItemEntity(EntityHandle* handle)
{
    return CastEntity<InventoryItemEntity>(handle);
}

FlightEngineInventoryItemEntity* CastToFlightEngineInventoryItemEntity(EntityHandle* handle)
{
    return CastEntity<FlightEngineInventoryItemEntity>(handle);
}

ShieldInventoryItemEntity* CastToShieldInventoryItemEntity(EntityHandle* handle)
{
    return CastEntity<ShieldInventoryItemEntity>(handle);
}

WeaponInventoryItemEntity* CastToWeaponInventoryItemEntity(EntityHandle* handle)
{
    return CastEntity<WeaponInventoryItemEntity>(handle);
}

DroidInventoryItemEntity* CastToDroidInventoryItemEntity(EntityHandle* handle)
{
    return CastEntity<DroidInventoryItemEntity>(handle);
}

InventoryEntity* CastToInventoryEntity(EntityHandle* handle)
{
    return CastEntity<InventoryEntity>(handle);
}

AttachEntity* CastToAttachEntity(EntityHandle* handle)
{
    return CastEntity<AttachEntity>(handle);
}

// The derived views of campaign entries and statistics: null for an object of the base class.
VRLevelSelection* CastToVRLevelSelection(LevelSelection* selection)
{
    return dynamic_cast<VRLevelSelection*>(selection);
}

VRLevelStats* CastToVRLevelStats(LevelStats* stats)
{
    return dynamic_cast<VRLevelStats*>(stats);
}

SoundEmitterEntity* CastToSoundEmitterEntity(EntityHandle* handle)
{
    return CastEntity<SoundEmitterEntity>(handle);
}

CharacterTuningEntity* CastToCharacterTuningEntity(EntityHandle* handle)
{
    return CastEntity<CharacterTuningEntity>(handle);
}

} // namespace EngineCommands
%}

class SpawnPointEntity;

class UILocalize {
public:
    ~UILocalize();
};

// Its record comes with the cameras.
class CameraSplineEntity;

namespace EngineCommands {
EntityHandle* GetGameEntityHandle();
SceneManager* GetSceneManager();
InputManager* GetInputManager();
UIManager* GetUIManager();
SaveDataManager* GetSaveDataManager();
ProgressionManager* GetProgressionManager();
StatsManager* GetStatsManager();
NetworkServer* GetNetworkServer();
Registry* GetRegistry();
StateMachine* GetCurrentStateMachine();
EntityHandle* GetCurrentCharacterHandle();
EntityHandle* GetCurrentEntity();
LuaEventArgs* GetReceiveEventArgs();
LuaEventArgs* GetSendEventArgs();
Player* GetPlayer(int index);
InventoryDatabase* GetInventoryDatabase();
UILocalize* GetUILocalize();
float GetDeltaSeconds();
bool IsPickupEntity(EntityHandle* handle);
Entity* CastToEntity(EntityHandle* handle);
CollisionEntity* CastToCollisionEntity(EntityHandle* handle);
MarkerEntity* CastToMarkerEntity(EntityHandle* handle);
ModelEntity* CastToModelEntity(EntityHandle* handle);
GravityEntity* CastToGravityEntity(EntityHandle* handle);
SpawnPointEntity* CastToSpawnPointEntity(EntityHandle* handle);
AnimatedModelEntity* CastToAnimatedModelEntity(EntityHandle* handle);
CharacterEntity* CastToCharacterEntity(EntityHandle* handle);
FlightCharacterEntity* CastToFlightCharacterEntity(EntityHandle* handle);
CameraBehaviorEntity* CastToCameraBehaviorEntity(EntityHandle* handle);
ProjectileManagerEntity* CastToProjectileManagerEntity(EntityHandle* handle);
DirectionalLightEntity* CastToDirectionalLightEntity(EntityHandle* handle);
PointLightEntity* CastToPointLightEntity(EntityHandle* handle);
KeyFillLightEntity* CastToKeyFillLightEntity(EntityHandle* handle);
ParticleEmitterEntity* CastToParticleEmitterEntity(EntityHandle* handle);
EntityHandle* GetParticleEmitterEntityByName(char const* name);
CameraSplineEntity* CastToCameraSplineEntity(EntityHandle* handle);
InventoryItemEntity* CastToInventoryItemEntity(EntityHandle* handle);
FlightEngineInventoryItemEntity* CastToFlightEngineInventoryItemEntity(EntityHandle* handle);
ShieldInventoryItemEntity* CastToShieldInventoryItemEntity(EntityHandle* handle);
WeaponInventoryItemEntity* CastToWeaponInventoryItemEntity(EntityHandle* handle);
DroidInventoryItemEntity* CastToDroidInventoryItemEntity(EntityHandle* handle);
InventoryEntity* CastToInventoryEntity(EntityHandle* handle);
AttachEntity* CastToAttachEntity(EntityHandle* handle);
VRLevelSelection* CastToVRLevelSelection(LevelSelection* selection);
VRLevelStats* CastToVRLevelStats(LevelStats* stats);
SoundEmitterEntity* CastToSoundEmitterEntity(EntityHandle* handle);
CharacterTuningEntity* CastToCharacterTuningEntity(EntityHandle* handle);
}
