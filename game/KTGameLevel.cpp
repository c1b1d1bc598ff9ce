/*
 * Starts and unloads a level and picks what the player controls in it. StartLevel turns the
 * pending names into the current ones, brings up the camera, managers, global scripts and
 * localization, then places a character or a camera at the checkpoint and restores the save data.
 * UnloadLevel first captures the save data, then takes the level apart and empties the level
 * arena. The two share the script, camera and localization members: what the start records there
 * tells the unload what to release.
 */
#include "game/KTGame.h"

#include "anim/ProxyModelTable.h"
#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/DynamicEntityID.h"
#include "core/HeapScope.h"
#include "core/StringUtil.h"
#include "engine/app/Engine.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/database/SectorReader.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SectorEntity.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "game/KTGameHelpers.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "gameplay/CheckpointEntity.h"
#include "render/EffectList.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Looks the entity up by name on each call and keeps no pointer, so it follows
// m_currentCheckpoint. Null when the scene has no entity of that name.
Entity* KTGame::CurrentCheckpoint() const
{
    return EntityOf(SceneManager::Instance().GetEntityFromLookup(m_currentCheckpoint));
}

// Maps the checkpoint's character code to a placement. characterType is set only for
// Placement::Character and stays null for both cameras. A missing checkpoint, or one of another
// class, gives the control camera.
KTGame::Placement KTGame::ChoosePlayerType(const char*& characterType) const
{
    characterType = nullptr;
    const auto* checkpoint = dynamic_cast<const CheckpointEntity*>(CurrentCheckpoint());
    if (checkpoint == nullptr)
        return Placement::ControlCamera;
    const char* code = checkpoint->GetCharacterCode();
    if (std::strcmp(code, "CAM") == 0)
        return Placement::ControlCamera;
    if (std::strcmp(code, "FIX") == 0)
        return Placement::FixedCamera;
    if (std::strcmp(code, "TCP") == 0) {
        characterType = TestPrototypeType;
        return Placement::Character;
    }
    // With the scenario manager in the scene, "FCP" gives a camera until the game is running, then
    // the flight character. So the same checkpoint can answer differently during the level start
    // and later.
    if (std::strcmp(code, "FCP") == 0 && SceneManager::Instance().GetEntityFromLookup(ScenarioManagerName) != nullptr &&
        m_state != StateRunning)
        return Placement::ControlCamera;
    // Any code not matched above also ends here, so an unknown code gives the flight character.
    characterType = FlightPrototypeType;
    return Placement::Character;
}

void KTGame::UseCheckpointCamera(Placement placement)
{
    auto* camera = dynamic_cast<CameraBehaviorEntity*>(EntityOf(m_cameraManager));
    if (camera == nullptr)
        return;
    // The camera starts where the checkpoint stands: the fixed camera holds that place.
    Matrix world = Matrix::Identity;
    if (Entity* checkpoint = CurrentCheckpoint())
        checkpoint->GetWorldMatrix(world);
    // The view gets its matrix before the behavior is activated, so the behavior starts from the
    // checkpoint's place. Without a checkpoint that is the identity matrix.
    if (View* view = camera->GetView())
        view->SetCameraMatrix(world);
    camera->ActivateBehavior(
        static_cast<int32_t>(placement == Placement::FixedCamera ? CameraType::Fixed : CameraType::Fly));
}

// Runs the chunk on each call but takes the script reference only once, with the flag remembering
// it. A script that isn't found leaves asset null, which makes ReleaseGlobalScript do nothing.
void KTGame::RunGlobalScript(const char* name, const void*& asset, bool& referenced)
{
    asset = AssetDatabase::Instance().FindAsset(name, AssetTypeTable::TypeLua);
    if (asset == nullptr)
        return;
    ScriptManager& scripts = ScriptManager::Instance();
    scripts.RunScriptChunk(name, true);
    if (!referenced) {
        scripts.AddScriptReference(name);
        referenced = true;
    }
}

void KTGame::ReleaseGlobalScript(const char* name, const void*& asset, bool& referenced)
{
    if (asset == nullptr)
        return;
    if (referenced) {
        ScriptManager::Instance().ReleaseScriptReference(name);
        referenced = false;
    }
    asset = nullptr;
}

// The unload works from the handle kept by the load, not from the language, so a language change
// in between still unloads the sector that was loaded.
void KTGame::LoadLocalizationSector(bool load)
{
    // Indexed by GetLanguageIndex, so the order matters: index 2 picks "DE" and gives the sector
    // name "LocalizeDE".
    static constexpr const char* Suffixes[] = {"EN", "FR",  "DE",  "ES", "IT", "NL", "RU",
                                               "JA", "ZHS", "ZHT", "KO", "PT", "PL"};
    const int32_t language = GetLanguageIndex();
    if (load) {
        // Cleared first, so that a load which returns early leaves nothing for the later unload.
        m_localizationSector = nullptr;
        if (language < 0 || language >= static_cast<int32_t>(sizeof(Suffixes) / sizeof(Suffixes[0])))
            return;
        char name[NameSize];
        std::snprintf(name, sizeof(name), "Localize%s", Suffixes[language]);
        SectorEntity* sector = SectorEntityNamed(name);
        if (sector == nullptr || !SectorReader::IsValidDatabaseName(sector->GetDatabaseName()))
            return;
        m_localizationSector = SceneManager::Instance().GetEntityFromLookup(name);
        AssetDatabase::Instance().LoadSectorPage(sector->GetDatabaseName(), sector->GetSectorIndex(), &GetLevelArena(),
                                                 true);
        return;
    }
    auto* sector = dynamic_cast<SectorEntity*>(EntityOf(m_localizationSector));
    if (sector != nullptr)
        AssetDatabase::Instance().UnloadSectorPage(sector->GetDatabaseName(), sector->GetSectorIndex());
    m_localizationSector = nullptr;
}

// Shows up to two sectors named by the checkpoint. Null ids and ids not in the scene are skipped,
// and no sector is hidden here.
void KTGame::ShowCheckpointSectors()
{
    const auto* checkpoint = dynamic_cast<const CheckpointEntity*>(CurrentCheckpoint());
    if (checkpoint == nullptr)
        return;
    SceneManager& scene = SceneManager::Instance();
    for (const EntityID* id : {&checkpoint->GetSector1(), &checkpoint->GetSector2()}) {
        if (id->IsNull())
            continue;
        if (Entity* sector = EntityOf(scene.GetEntity(*id)))
            sector->Show(true);
    }
}

void KTGame::StartLevel()
{
    m_levelStarted = true;
    m_returningToFrontEnd = false;
    HeapScope heap("Engine");
    SceneManager& scene = SceneManager::Instance();
    Player::ClearPlayerTables();

    // Each current name moves to previous before the pending one overwrites it. This must come
    // before any use of CurrentCheckpoint below, which would otherwise look up the old level's
    // checkpoint.
    StringCopy(m_previousSector, m_currentSector, sizeof(m_previousSector));
    StringCopy(m_currentSector, m_pendingSector, sizeof(m_currentSector));
    StringCopy(m_previousLevel, m_currentLevel, sizeof(m_previousLevel));
    StringCopy(m_currentLevel, m_pendingLevel, sizeof(m_currentLevel));
    StringCopy(m_previousCheckpoint, m_currentCheckpoint, sizeof(m_previousCheckpoint));
    StringCopy(m_currentCheckpoint, m_pendingCheckpoint, sizeof(m_currentCheckpoint));
    m_levelLoaded = 1;

    // The level's dynamic ids start after those of the objects that live for the whole run.
    DynamicEntityID::ResetDynamicCounter(std::max(m_levelFirstSerial, DynamicEntityID::FirstSerial));
    scene.Pause(true);

    if (Viewport* viewport = scene.FindViewport(MainViewportName))
        viewport->GetView().SetCameraMatrix(Matrix::Identity);
    if (CameraBehaviorEntity* camera = CameraBehaviorEntity::CreateMainCamera())
        m_cameraManager = EntityHandle::Get(camera->GetEntityID());

    for (Entity* manager :
         {static_cast<Entity*>(&ProgressionManager::Instance()), static_cast<Entity*>(&StatsManager::Instance())}) {
        // The managers are singletons that may still be in the scene from an earlier level, so
        // they are added only when not found there.
        if (scene.GetEntity(manager->GetEntityID()) == nullptr)
            scene.AddEntity(EntityHandle::Register(manager, manager->GetEntityID()));
    }

    GameFlowServices& flow = GameFlowServices::Instance();
    flow.BuildCampaignTable();

    RunGlobalScript(GlobalFuncsName, m_globalFuncs, m_globalFuncsReferenced);
    // Stays 0 while the script runs and becomes 1 only when the asset was found.
    m_globalVarsLoaded = 0;
    RunGlobalScript(GlobalVarsName, m_globalVars, m_globalVarsReferenced);
    m_globalVarsLoaded = m_globalVars != nullptr ? 1 : 0;

    scene.ProcessPendingScenes();
    LoadLocalizationSector(true);
    // -1 means no difficulty was asked for. The value is used once and reset, so it doesn't carry
    // over to the next level.
    if (m_pendingDifficulty != -1) {
        flow.ApplyDifficulty(m_pendingDifficulty);
        m_pendingDifficulty = -1;
    }
    scene.ProcessPendingScenes();
    ProxyModelTable::Bind(ProxyModelTable::Instance());

    // In a network game no local character or checkpoint camera is set up here.
    if (!GameNetworkIdentity::Instance().m_networkGame) {
        DynamicEntityID::MakeDynamic(m_avatarId);
        m_avatarCompanion = 0;
        const char* type = nullptr;
        const Placement placement = ChoosePlayerType(type);
        if (placement != Placement::Character) {
            UseCheckpointCamera(placement);
        } else {
            Matrix world = Matrix::Identity;
            if (Entity* checkpoint = CurrentCheckpoint())
                checkpoint->GetWorldMatrix(world);
            EntityID id;
            DynamicEntityID::MakeDynamic(id);
            if (EntityHandle* handle = CreatePlayerCharacter(type, PlayerName, id, Player::KindLocalHuman, world)) {
                // Slot 0 and m_localPlayer hold the same handle. If the creation fails, neither is
                // touched.
                m_players[0] = handle;
                m_localPlayer = handle;
            }
        }
    }

    ShowCheckpointSectors();

    // Comes after the global scripts have run and the player was created, so the saved state is
    // applied on top of their starting values.
    RestoreSaveData(0);
    RestoreProfileSettings();
    ScriptManager::Instance().CollectAllGarbage();
    flow.ApplyMixGroupVolumes();

    // Sent while the scene is still paused, so handlers called during the send act before it
    // resumes.
    if (m_channel != nullptr)
        m_channel->SendEventEntity("LevelLoaded", GetHandle());
    scene.Pause(false);
}

void KTGame::UnloadLevel()
{
    HeapScope heap("Engine");
    // The render thread must be done before the entities and arena memory it may be reading are
    // released.
    Engine::Instance().WaitForRenderThread();
    GameFlowServices& flow = GameFlowServices::Instance();
    // The save data is taken while scripts, players and sectors still exist. With no level loaded
    // there is nothing to capture, and the buffers keep what they hold.
    if (m_levelLoaded != 0) {
        flow.CancelSaveOperation();
        PrepareSaveData();
        PrepareProfileSettings();
    }

    flow.StopAllSounds();
    EffectList::Instance().Clear();
    flow.StopUIScript();

    if (m_globalVars != nullptr)
        m_globalVarsLoaded = 0;
    // Released in the reverse of the order StartLevel ran them.
    ReleaseGlobalScript(GlobalVarsName, m_globalVars, m_globalVarsReferenced);
    ReleaseGlobalScript(GlobalFuncsName, m_globalFuncs, m_globalFuncsReferenced);

    RemovePlayers();

    SceneManager& scene = SceneManager::Instance();
    scene.DestroyAllTemplateEntities();
    for (int32_t i = 0; i < m_difficultySectorCount; ++i)
        if (auto* sector = dynamic_cast<SectorEntity*>(EntityOf(m_difficultySectors[i])))
            sector->Unload(true);
    m_difficultySectorCount = 0;
    LoadLocalizationSector(false);

    AssetDatabase& database = AssetDatabase::Instance();
    // In game mode only the level's page of the sector goes; otherwise the whole sector is
    // unloaded.
    if (IsGame())
        database.UnloadSectorPage(m_currentSector, m_currentPage);
    else
        database.UnloadSector(m_currentSector);

    // The camera leaves the scene and its handle is cleared before the delete, so the handle never
    // points to freed memory. PurgeUnbound then follows once the handle is unbound.
    if (Entity* camera = EntityOf(m_cameraManager)) {
        scene.RemoveEntity(m_cameraManager);
        camera->Uninitialize();
        EntityHandle::ClearHandle(m_cameraManager->GetID());
        delete camera;
    }
    m_cameraManager = nullptr;
    EntityHandle::PurgeUnbound();
    ScriptManager::Instance().CollectAllGarbage();

    // Rewinds the arena in one step instead of freeing blocks one by one, so everything living in
    // it, such as the localization page, must be unloaded by now.
    GetLevelArena().SetUsed(0);
    GetLevelArena().SetOverflowUsed(0);
    m_levelLoaded = 0;
}
