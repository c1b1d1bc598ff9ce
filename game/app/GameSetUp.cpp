#include "game/app/GameSetUp.h"

#include "audio/MoviePlayer.h"
#include "audio/SoundManager.h"
#include "bindings/EngineModule.h"
#include "core/Log.h"
#include "engine/app/Application.h"
#include "engine/database/AssetDatabase.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SpawnPools.h"
#include "engine/services/ServiceTable.h"
#include "game/AchievementManager.h"
#include "game/GameAssetTypes.h"
#include "game/InputScriptRun.h"
#include "game/KTGame.h"
#include "game/NetworkMessagePump.h"
#include "game/ProfileDataJob.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/ScoreRankingManager.h"
#include "game/ScriptInputBridge.h"
#include "game/StatsManager.h"
#include "game/app/AppGame.h"
#include "input/InputActionRegistry.h"
#include "input/InputManager.h"
#include "input/OptionsSerializer.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/audio/NullAudioSystem.h"
#include "platform/audio/OpenAlAudioSystem.h"
#include "platform/input/SdlInputBackend.h"
#include "platform/os/UserFolders.h"
#include "platform/store/LocalStorePlatform.h"
#include "platform/window/SdlWindow.h"
#include "render/CodeEffectManager.h"
#include "render/PostProcessingPipeline.h"
#include "render/Renderer.h"
#include "script/ScriptManager.h"
#include "script/VScript.h"
#include "ui/UILocalize.h"
#include "ui/UIManager.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The game's application id at the store.
constexpr uint32_t StoreAppId = 26910;

// The services of the game, alive for the whole run.
struct GameServices
{
    CodeEffectManager m_codeEffects;
    CameraLens m_cameraLens;
    MoviePlayer m_movies;
    GlobalEntityTypeRegistry m_entityTypes;
    AppGame m_game;
    VScript m_vscript;
    OptionsSerializer m_options;
    NetworkMessagePump m_network;

    // Puts the engine's interfaces in their slots of the service table, once for the run.
    void Install()
    {
        InstallService(&ServiceTable::m_rendererService, &Renderer::Instance());
        InstallService(&ServiceTable::m_codeEffectsService, &m_codeEffects);
        InstallService(&ServiceTable::m_postProcessingService, &PostProcessingPipeline::Instance());
        InstallService(&ServiceTable::m_cameraLensService, &m_cameraLens);
        InstallService(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        InstallService(&ServiceTable::m_soundService, &SoundManager::Instance());
        InstallService(&ServiceTable::m_moviesService, &m_movies);
        InstallService(&ServiceTable::m_sceneService, &SceneManager::Instance());
        InstallService(&ServiceTable::m_spawnPoolsService, &SpawnPools::Instance());
        InstallService(&ServiceTable::m_assetsService, &AssetDatabase::Instance());
        InstallService(&ServiceTable::m_entityTypesService, &m_entityTypes);
        InstallService(&ServiceTable::m_game, &m_game);
        InstallService(&ServiceTable::m_scriptService, &ScriptManager::Instance());
        InstallService(&ServiceTable::m_vscriptService, &m_vscript);
        InstallService(&ServiceTable::m_inputActionsService, &InputActionRegistry::Instance());
        InstallService(&ServiceTable::m_inputService, &InputManager::Instance());
        InstallService(&ServiceTable::m_optionsService, &m_options);
        InstallService(&ServiceTable::m_localizationService, &UILocalize::Instance());
        InstallService(&ServiceTable::m_uiManagerService, &UIManager::Instance().GetService());
        InstallService(&ServiceTable::m_progressionService, &ProgressionManager::Instance().GetService());
        InstallService(&ServiceTable::m_statsService, &StatsManager::Instance().GetService());
        InstallService(&ServiceTable::m_achievementsService, &AchievementManager::Instance());
        InstallService(&ServiceTable::m_saveDataService, &SaveDataManager::Instance());
        InstallService(&ServiceTable::m_profileWorkerService, &ProfileDataJob::Instance());
        InstallService(&ServiceTable::m_scoreRankingService, &ScoreRankingManager::Instance());
        InstallService(&ServiceTable::m_networkService, &m_network);
    }
};

// The user's folder, or empty (the game then keeps no profile, saves or crash reports).
std::string StoreFolder()
{
    std::string failure;
    const std::string folder = platform::MakeAppFolder("Voidrunners", failure);
    if (folder.empty())
        LogError("no user folder: %s; the game keeps no profile, saves or crash reports", failure.c_str());
    return folder;
}

// Sound through OpenAL Soft; the silent null layer when SDL's audio driver is "dummy" and
// OpenAL Soft is given no driver of its own (the tests' setting). When no device opens,
// the OpenAL layer itself runs silently.
platform::audio::EventSystem* CreateGameSoundLayer()
{
    const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
    const char* openAlDrivers = std::getenv("ALSOFT_DRIVERS");
    const bool dummy = sdlDriver != nullptr && std::strcmp(sdlDriver, "dummy") == 0;
    if (dummy && (openAlDrivers == nullptr || openAlDrivers[0] == '\0'))
        return platform::audio::CreateNullEventSystem();
    // OpenAL Soft's own log stays off unless the user asks for it: its device probe on a
    // machine with no sound card is no problem of the game's (no device plays silence).
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    return platform::audio::CreateOpenAlEventSystem();
}

} // namespace

void SetUpGame(InputScriptRun* run, int64_t frameLimit)
{
    // Function-local statics: they go after the engine that calls them has gone.
    static GameServices services;
    static platform::SdlWindow window;
    static platform::LocalStorePlatform store(StoreFolder(), StoreAppId);
    static platform::SdlInputBackend inputBackend;
    InputManager::Instance().SetBackend(&inputBackend);
    if (run != nullptr)
        run->Attach();
    services.m_game.SetRun(run, frameLimit);
    static ScriptInputBridge scriptInput;
    SetScriptInputQueries(&scriptInput);
    SoundManager::SetLayerFactory(&CreateGameSoundLayer);

    ScriptManager::Instance().SetModuleOpener(&luaopen_Engine);
    services.Install();
    RegisterSubsystemAssetTypes();
    ApplicationPlatform layers;
    layers.m_window = &window;
    layers.m_store = &store;
    SetApplicationPlatform(layers);
}
