#pragma once

#include "engine/services/AudioServices.h"
#include "engine/services/EntityTypeRegistryService.h"
#include "engine/services/GameServices.h"
#include "engine/services/InputServices.h"
#include "engine/services/ManagerService.h"
#include "engine/services/PhysicsServices.h"
#include "engine/services/RenderServices.h"
#include "engine/services/ScriptServices.h"
#include "engine/services/ServiceTable.h"
#include "engine/services/UIServices.h"

class AssetDatabaseService;
class GameApplication;
class SceneManagerService;
class SpawnPoolsService;

// The engine's interfaces, by the subsystem that provides each, as a set: a copy of their
// slots in the service table (engine/services/ServiceTable.h), where they live. The rooms
// reach each through its accessor (RendererService::Instance(), ...); this set serves to put
// a whole set in at once (Engine::SetServices, Install) and to read it back
// (EngineContext::GetServices, FromTable). The executable installs the real services, tests
// recording ones; the engine expects every one set before Engine::Initialize.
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

    // The set the table's slots hold now.
    static EngineServices FromTable()
    {
        const ServiceTable& table = ServicesOf<ServiceTable>();
        EngineServices set;
        set.m_renderer = table.m_rendererService;
        set.m_codeEffects = table.m_codeEffectsService;
        set.m_postProcessing = table.m_postProcessingService;
        set.m_cameraLens = table.m_cameraLensService;
        set.m_physics = table.m_physicsService;
        set.m_sound = table.m_soundService;
        set.m_movies = table.m_moviesService;
        set.m_scene = table.m_sceneService;
        set.m_spawnPools = table.m_spawnPoolsService;
        set.m_assets = table.m_assetsService;
        set.m_entityTypes = table.m_entityTypesService;
        set.m_game = table.m_game;
        set.m_script = table.m_scriptService;
        set.m_vscript = table.m_vscriptService;
        set.m_inputActions = table.m_inputActionsService;
        set.m_input = table.m_inputService;
        set.m_options = table.m_optionsService;
        set.m_localization = table.m_localizationService;
        set.m_uiManager = table.m_uiManagerService;
        set.m_progression = table.m_progressionService;
        set.m_stats = table.m_statsService;
        set.m_achievements = table.m_achievementsService;
        set.m_saveData = table.m_saveDataService;
        set.m_profileWorker = table.m_profileWorkerService;
        set.m_scoreRanking = table.m_scoreRankingService;
        set.m_network = table.m_networkService;
        return set;
    }
    // Puts every service of the set in its slot (null empties it).
    void Install() const
    {
        ServiceTable& table = ServicesOf<ServiceTable>();
        table.m_rendererService = m_renderer;
        table.m_codeEffectsService = m_codeEffects;
        table.m_postProcessingService = m_postProcessing;
        table.m_cameraLensService = m_cameraLens;
        table.m_physicsService = m_physics;
        table.m_soundService = m_sound;
        table.m_moviesService = m_movies;
        table.m_sceneService = m_scene;
        table.m_spawnPoolsService = m_spawnPools;
        table.m_assetsService = m_assets;
        table.m_entityTypesService = m_entityTypes;
        table.m_game = m_game;
        table.m_scriptService = m_script;
        table.m_vscriptService = m_vscript;
        table.m_inputActionsService = m_inputActions;
        table.m_inputService = m_input;
        table.m_optionsService = m_options;
        table.m_localizationService = m_localization;
        table.m_uiManagerService = m_uiManager;
        table.m_progressionService = m_progression;
        table.m_statsService = m_stats;
        table.m_achievementsService = m_achievements;
        table.m_saveDataService = m_saveData;
        table.m_profileWorkerService = m_profileWorker;
        table.m_scoreRankingService = m_scoreRanking;
        table.m_networkService = m_network;
    }
};
