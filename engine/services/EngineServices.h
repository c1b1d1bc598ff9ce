#pragma once

#include "engine/services/AudioServices.h"
#include "engine/services/EntityTypeRegistryService.h"
#include "engine/services/GameServices.h"
#include "engine/services/InputServices.h"
#include "engine/services/ManagerService.h"
#include "engine/services/PhysicsServices.h"
#include "engine/services/RenderServices.h"
#include "engine/services/ScriptServices.h"
#include "engine/services/UIServices.h"

class AssetDatabaseService;
class GameApplication;
class SceneManagerService;
class SpawnPoolsService;

// What the engine calls across rooms at start-up, per frame and at shutdown, by the subsystem
// that provides it. The executable fills it with the real services; tests fill it with
// recording ones. The engine expects every pointer to be set before Engine::Initialize. How
// the rooms reach the other process-wide services, and how a test replaces one, is the rule
// written at ServiceTable (engine/services/ServiceTable.h).
struct EngineServices
{
    // Rendering.
    RendererService* m_renderer = nullptr;
    CodeEffectManagerService* m_codeEffects = nullptr;
    PostProcessingPipelineService* m_postProcessing = nullptr;
    CameraLensService* m_cameraLens = nullptr;
    // Physics.
    PhysicsWorldManagerService* m_physics = nullptr;
    // Audio and movies.
    SoundManagerService* m_sound = nullptr;
    MoviePlayerService* m_movies = nullptr;
    // Engine framework.
    SceneManagerService* m_scene = nullptr;
    SpawnPoolsService* m_spawnPools = nullptr;
    AssetDatabaseService* m_assets = nullptr;
    EntityTypeRegistryService* m_entityTypes = nullptr;
    GameApplication* m_game = nullptr;
    // Scripting.
    ScriptManagerService* m_script = nullptr;
    VScriptService* m_vscript = nullptr;
    // Input.
    InputActionRegistryService* m_inputActions = nullptr;
    InputManagerService* m_input = nullptr;
    OptionsSerializerService* m_options = nullptr;
    // User interface.
    UILocalizeService* m_localization = nullptr;
    ManagerService* m_uiManager = nullptr;
    // Game flow, progression and platform services: the interfaces the engine calls at
    // start-up, per frame and at shutdown; the game keeps their instances in its
    // GameServiceTable (game/GameServiceTable.h).
    ManagerService* m_progression = nullptr;
    ManagerService* m_stats = nullptr;
    AchievementManagerService* m_achievements = nullptr;
    SaveDataManagerService* m_saveData = nullptr;
    ProfileWorkerService* m_profileWorker = nullptr;
    ScoreRankingManagerService* m_scoreRanking = nullptr;
    NetworkObjectService* m_network = nullptr;
};
