#pragma once

#include <type_traits>

class AchievementManagerService;
class AnimAssetServices;
class AnimTreeOwnerServices;
class AssetDatabase;
class AssetDatabaseService;
class CameraLensService;
class CameraPlayerInput;
class CodeEffectManagerService;
class CollisionDebugCommands;
class CollisionDebugDisplay;
struct ContactRecordList;
class EffectList;
class Engine;
class EntityHandleMap;
class EntitySceneLink;
class EntityTypeRegistryService;
class GameApplication;
struct GameNetworkIdentity;
class InputActionRegistry;
class InputActionRegistryService;
class InputManager;
class InputManagerService;
class InventoryDatabase;
class LuaStateScripting;
class ManagerService;
class ModelEffectBoneSource;
class MoviePlayer;
class MoviePlayerService;
class NetworkObjectService;
class OptionsSerializerService;
class OverlayCollisionDebugCommands;
class PhysicsWorldManagerService;
class PlayerKindSource;
class PostProcessingPipeline;
class PostProcessingPipelineService;
class ProfileWorkerService;
class ProxyModelTable;
class Renderer;
class RendererService;
class RetireQueue;
class SaveDataManagerService;
class SceneManager;
class SceneManagerService;
class ScoreRankingManagerService;
class ScriptGameServices;
class ScriptInputQueries;
class ScriptManager;
class ScriptManagerService;
class ScriptValueAllocator;
class ScriptWorldServices;
class SoundManager;
class SoundManagerService;
class SpawnGroups;
class SpawnPools;
class SpawnPoolsService;
class StateMachineScripting;
class UILocalize;
class UILocalizeService;
class UIManager;
class VScriptService;
class VScriptSystem;

// Every process-wide service of the engine's rooms, one slot each.
//
// The rule: a service is reached in one way, X::Instance() (SceneManager::Instance(),
// Renderer::Instance(), SoundManager::Instance(), ...), and that accessor is one read of its
// slot here through ServiceOf: the service in the slot, else its room's default, which the
// read puts in the slot (built on first use), so that every later read is one load. A service
// without a default (the engine's interfaces such as RendererService::Instance(),
// StateMachineScripting::Instance(), EntitySceneLink::Instance(), KTGame::Instance()) answers
// its slot as it stands, null when empty. The three manager interfaces share one type and so
// are read as ManagerService::OfUIManager(), OfProgression() and OfStats().
//
// A test, a room above or the game's set-up replaces a service in one way: InstallService puts
// it in its slot and returns the one it replaces, so that it can be put back; null gives the
// default again. The engine's interfaces are filled once, slot by slot, by the executable's
// set-up; a test puts its recording ones in the same way and puts back what each slot held
// when it ends.
// ResetServiceTableForTests empties every slot: every accessor answers its default again.
// Whatever state a default keeps goes back to its first through RegisterTestReset
// (core/TestReset.h); a reset that destroys its default takes it out of the slot (DropService).
//
// The game's services sit in the game's GameServiceTable by the same rule. Below this table,
// and so outside it, are the services of core/ and platform/ (NamedHeapManager::Instance(),
// ObjectTokenTable::Instance(), GetRegistry(), Random::GetShared(), GetClock(), Files) and the
// event hub (EventSystem::Instance()), which every thread reaches through its own atomic
// pointer. The classes' event channel definitions (XChannel::Instance()) are constant
// descriptions, not services.
struct ServiceTable
{
    // Engine framework.
    Engine* m_engine = nullptr;
    EntityHandleMap* m_entityHandles = nullptr;
    // What entities ask of the scene that holds them (the scene manager, while one exists).
    EntitySceneLink* m_sceneLink = nullptr;
    GameNetworkIdentity* m_networkIdentity = nullptr;
    AssetDatabase* m_assetDatabase = nullptr;
    SceneManager* m_sceneManager = nullptr;
    SpawnPools* m_spawnPools = nullptr;
    SpawnGroups* m_spawnGroups = nullptr;
    RetireQueue* m_retireQueue = nullptr;
    // Scripting.
    ScriptManager* m_scriptManager = nullptr;
    VScriptSystem* m_vscript = nullptr;
    LuaStateScripting* m_luaStateScripting = nullptr;
    // What state machines need of the script manager and object scripts.
    StateMachineScripting* m_stateMachineScripting = nullptr;
    // What the script camera, targeting and input functions need of the world.
    ScriptWorldServices* m_scriptWorld = nullptr;
    // What the script sound and effect functions need of audio, models, the UI and game flow.
    ScriptGameServices* m_scriptGame = nullptr;
    // What the script input functions ask of the input actions.
    ScriptInputQueries* m_scriptInput = nullptr;
    // Input.
    InputManager* m_inputManager = nullptr;
    InputActionRegistry* m_inputActions = nullptr;
    // Physics.
    ContactRecordList* m_contactRecords = nullptr;
    CollisionDebugDisplay* m_collisionDebugDisplay = nullptr;
    // Where the collision display draws (the renderer's overlay; none: the display records).
    CollisionDebugCommands* m_collisionDebugCommands = nullptr;
    // Rendering.
    Renderer* m_renderer = nullptr;
    EffectList* m_effects = nullptr;
    PostProcessingPipeline* m_postProcessing = nullptr;
    OverlayCollisionDebugCommands* m_overlayCollisionCommands = nullptr;
    // Animation: the proxy models, what "Anim" assets ask of the animation code, what anim trees
    // ask of the entities that own them.
    ProxyModelTable* m_proxyModels = nullptr;
    AnimAssetServices* m_animAssets = nullptr;
    AnimTreeOwnerServices* m_animTreeOwners = nullptr;
    // What the cameras read of a character's player: its input user, its kind.
    const CameraPlayerInput* m_cameraPlayerInput = nullptr;
    const PlayerKindSource* m_playerKinds = nullptr;
    // Gameplay.
    InventoryDatabase* m_inventory = nullptr;
    ModelEffectBoneSource* m_effectBones = nullptr;
    // Audio and movies.
    SoundManager* m_soundManager = nullptr;
    MoviePlayer* m_moviePlayer = nullptr;
    // User interface.
    UIManager* m_uiManager = nullptr;
    UILocalize* m_localization = nullptr;
    // Bindings: where script values are allocated.
    ScriptValueAllocator* m_scriptValues = nullptr;
    // The engine's interfaces: what it calls across rooms at start-up, per frame and at shutdown.
    // They have no default: the game's set-up fills them, a test puts recording ones in; an
    // empty slot answers null.
    RendererService* m_rendererService = nullptr;
    CodeEffectManagerService* m_codeEffectsService = nullptr;
    PostProcessingPipelineService* m_postProcessingService = nullptr;
    CameraLensService* m_cameraLensService = nullptr;
    PhysicsWorldManagerService* m_physicsService = nullptr;
    SoundManagerService* m_soundService = nullptr;
    MoviePlayerService* m_moviesService = nullptr;
    SceneManagerService* m_sceneService = nullptr;
    SpawnPoolsService* m_spawnPoolsService = nullptr;
    AssetDatabaseService* m_assetsService = nullptr;
    EntityTypeRegistryService* m_entityTypesService = nullptr;
    GameApplication* m_game = nullptr;
    ScriptManagerService* m_scriptService = nullptr;
    VScriptService* m_vscriptService = nullptr;
    InputActionRegistryService* m_inputActionsService = nullptr;
    InputManagerService* m_inputService = nullptr;
    OptionsSerializerService* m_optionsService = nullptr;
    UILocalizeService* m_localizationService = nullptr;
    ManagerService* m_uiManagerService = nullptr;
    ManagerService* m_progressionService = nullptr;
    ManagerService* m_statsService = nullptr;
    AchievementManagerService* m_achievementsService = nullptr;
    SaveDataManagerService* m_saveDataService = nullptr;
    ProfileWorkerService* m_profileWorkerService = nullptr;
    ScoreRankingManagerService* m_scoreRankingService = nullptr;
    NetworkObjectService* m_networkService = nullptr;
};

// The process's one table of a kind: ServiceTable, or a room's own (the game keeps its
// services in its GameServiceTable by the same rule).
template <class Table> Table& ServicesOf()
{
    static Table table;
    return table;
}

// The service in a slot; an empty slot first takes the accessor's default, which makeDefault
// builds or answers.
template <class Table, class Service>
Service& ServiceOf(Service* Table::*slot, std::type_identity_t<Service>& (*makeDefault)())
{
    Service*& held = ServicesOf<Table>().*slot;
    if (held == nullptr) [[unlikely]]
        held = &makeDefault();
    return *held;
}

// Puts a service in its slot (null: the accessor's default again); returns the one it replaces.
template <class Table, class Service>
Service* InstallService(Service* Table::*slot, std::type_identity_t<Service>* service)
{
    Service* previous = ServicesOf<Table>().*slot;
    ServicesOf<Table>().*slot = service;
    return previous;
}

// Takes a service out of its slot when the slot holds it (a default about to be destroyed).
template <class Table, class Service>
void DropService(Service* Table::*slot, const std::type_identity_t<Service>* service)
{
    Service*& held = ServicesOf<Table>().*slot;
    if (held == service)
        held = nullptr;
}

// Tests only: empties every slot of a table.
template <class Table> void ResetServiceTableForTests()
{
    ServicesOf<Table>() = Table();
}
