/*
 * Carries a level from request to start to unload. A request checks its names and writes only the
 * pending fields; the pending sector is then loaded into the Level arena, and Start moves pending
 * to current and current to previous before it builds the camera, scripts, sectors and local
 * character. Unload saves a loaded level, takes these down and empties the arena, so nothing from
 * that arena may be used afterwards. Checkpoints are held by name and looked up in the scene at
 * each use, which lets the same name serve across a reload. Selections move separately, at the
 * request and not at the start.
 */
#include "game/LevelFlow.h"

#include "anim/ProxyModelTable.h"
#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/DynamicEntityID.h"
#include "core/HeapScope.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/RegistryValue.h"
#include "core/StringUtil.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineSettings.h"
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
#include "game/GameFlowServices.h"
#include "game/KTGame.h"
#include "game/KTGameHelpers.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "gameplay/CheckpointEntity.h"
#include "gameplay/CollectionEntity.h"
#include "render/EffectList.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Indexed by difficulty, and used as name prefixes by LoadDifficultySector; DifficultyCount must
// stay equal to the length of this table.
constexpr const char* DifficultyNames[] = {"Easy", "Medium", "Difficult"};
constexpr int32_t DifficultyCount = 3;

} // namespace

LevelFlow::LevelFlow(KTGame& game) : m_game(game)
{
    m_levelLoadFailed.BindBool(KTGame::LevelLoadFailedKey, KTGame::LevelLoadFailedName, false);
}

Entity* LevelFlow::CurrentCheckpoint() const
{
    // Looked up anew at each call, so the result is null while no entity of that name is in the
    // scene.
    return EntityOf(SceneManager::Instance().GetEntityFromLookup(m_currentCheckpoint));
}

LevelFlow::Placement LevelFlow::ChoosePlayerType(const char*& characterType, bool running) const
{
    // Cleared first: the type stays null for both camera placements, and callers may use it only
    // with Placement::Character.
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
        characterType = KTGame::TestPrototypeType;
        return Placement::Character;
    }
    // With a scenario manager in the scene, a flight checkpoint gives the control camera until the
    // level runs, then the flight character. Without one it gives the character at once.
    if (std::strcmp(code, "FCP") == 0 &&
        SceneManager::Instance().GetEntityFromLookup(KTGame::ScenarioManagerName) != nullptr && !running)
        return Placement::ControlCamera;
    // Reached by "FCP" and also by a code none of the tests above knows, so the flight prototype
    // is the default.
    characterType = KTGame::FlightPrototypeType;
    return Placement::Character;
}

void LevelFlow::UseCheckpointCamera(Placement placement)
{
    auto* camera = dynamic_cast<CameraBehaviorEntity*>(EntityOf(m_cameraManager));
    if (camera == nullptr)
        return;
    // The camera starts where the checkpoint stands: the fixed camera holds that place.
    Matrix world = Matrix::Identity;
    if (Entity* checkpoint = CurrentCheckpoint())
        checkpoint->GetWorldMatrix(world);
    // The view is placed before the behavior is activated, so the behavior begins from the
    // checkpoint's matrix; with no checkpoint that is the identity.
    if (View* view = camera->GetView())
        view->SetCameraMatrix(world);
    camera->ActivateBehavior(
        static_cast<int32_t>(placement == Placement::FixedCamera ? CameraType::Fixed : CameraType::Fly));
}

void LevelFlow::RunGlobalScript(const char* name, const void*& asset, bool& referenced)
{
    // The asset pointer doubles as the record that the script was found: ReleaseGlobalScript does
    // nothing while it is null.
    asset = AssetDatabase::Instance().FindAsset(name, AssetTypeTable::TypeLua);
    if (asset == nullptr)
        return;
    ScriptManager& scripts = ScriptManager::Instance();
    scripts.RunScriptChunk(name, true);
    // The chunk runs at each call, but the reference is added once, so that the single release in
    // ReleaseGlobalScript balances it.
    if (!referenced) {
        scripts.AddScriptReference(name);
        referenced = true;
    }
}

void LevelFlow::ReleaseGlobalScript(const char* name, const void*& asset, bool& referenced)
{
    if (asset == nullptr)
        return;
    if (referenced) {
        ScriptManager::Instance().ReleaseScriptReference(name);
        referenced = false;
    }
    asset = nullptr;
}

void LevelFlow::LoadLocalizationSector(bool load)
{
    // The order must match the game's language index: index 1 gives "LocalizeFR". An index outside
    // the table loads nothing.
    static constexpr const char* Suffixes[] = {"EN", "FR",  "DE",  "ES", "IT", "NL", "RU",
                                               "JA", "ZHS", "ZHT", "KO", "PT", "PL"};
    const int32_t language = m_game.GetLanguageIndex();
    if (load) {
        // Starts as null, so that each early return below leaves nothing for the later unload to
        // act on.
        m_localizationSector = nullptr;
        if (language < 0 || language >= static_cast<int32_t>(sizeof(Suffixes) / sizeof(Suffixes[0])))
            return;
        char name[NameSize];
        std::snprintf(name, sizeof(name), "Localize%s", Suffixes[language]);
        SectorEntity* sector = SectorEntityNamed(name);
        if (sector == nullptr || !SectorReader::IsValidDatabaseName(sector->GetDatabaseName()))
            return;
        // Kept as a handle, so the unload reads the database name and page from the sector entity
        // itself and does not depend on the language index still being the same.
        m_localizationSector = SceneManager::Instance().GetEntityFromLookup(name);
        AssetDatabase::Instance().LoadSectorPage(sector->GetDatabaseName(), sector->GetSectorIndex(),
                                                 &KTGame::GetLevelArena(), true);
        return;
    }
    auto* sector = dynamic_cast<SectorEntity*>(EntityOf(m_localizationSector));
    if (sector != nullptr)
        AssetDatabase::Instance().UnloadSectorPage(sector->GetDatabaseName(), sector->GetSectorIndex());
    m_localizationSector = nullptr;
}

void LevelFlow::ShowCheckpointSectors()
{
    const auto* checkpoint = dynamic_cast<const CheckpointEntity*>(CurrentCheckpoint());
    if (checkpoint == nullptr)
        return;
    SceneManager& scene = SceneManager::Instance();
    // A checkpoint may name up to two sectors; a null id or a sector that is not in the scene is
    // skipped.
    for (const EntityID* id : {&checkpoint->GetSector1(), &checkpoint->GetSector2()}) {
        if (id->IsNull())
            continue;
        if (Entity* sector = EntityOf(scene.GetEntity(*id)))
            sector->Show(true);
    }
}

void LevelFlow::Start()
{
    m_levelStarted = true;
    m_returningToFrontEnd = false;
    HeapScope heap("Engine");
    SceneManager& scene = SceneManager::Instance();
    Player::ClearPlayerTables();

    // Each previous field is copied before its current one is overwritten. With A current and B
    // pending, the result is A previous and B current; the pending names stay as they are. After a
    // reload, previous and current name the same sector and level.
    StringCopy(m_previousSector, m_currentSector, sizeof(m_previousSector));
    StringCopy(m_currentSector, m_pendingSector, sizeof(m_currentSector));
    StringCopy(m_previousLevel, m_currentLevel, sizeof(m_previousLevel));
    StringCopy(m_currentLevel, m_pendingLevel, sizeof(m_currentLevel));
    StringCopy(m_previousCheckpoint, m_currentCheckpoint, sizeof(m_previousCheckpoint));
    StringCopy(m_currentCheckpoint, m_pendingCheckpoint, sizeof(m_currentCheckpoint));
    m_levelLoaded = 1;

    // The level's dynamic ids start after those of the objects that live for the whole run.
    DynamicEntityID::ResetDynamicCounter(std::max(m_levelFirstSerial, DynamicEntityID::FirstSerial));
    // The scene stays paused while the level is put together and runs again only after
    // "LevelLoaded" is sent.
    scene.Pause(true);

    if (Viewport* viewport = scene.FindViewport(KTGame::MainViewportName))
        viewport->GetView().SetCameraMatrix(Matrix::Identity);
    if (CameraBehaviorEntity* camera = CameraBehaviorEntity::CreateMainCamera())
        m_cameraManager = EntityHandle::Get(camera->GetEntityID());

    // Both managers are single instances that outlive the level, so they are registered and added
    // only when the scene does not already hold them.
    for (Entity* manager :
         {static_cast<Entity*>(&ProgressionManager::Instance()), static_cast<Entity*>(&StatsManager::Instance())}) {
        if (scene.GetEntity(manager->GetEntityID()) == nullptr)
            scene.AddEntity(EntityHandle::Register(manager, manager->GetEntityID()));
    }

    GameFlowServices& flow = GameFlowServices::Instance();
    flow.BuildCampaignTable();

    // The functions run before the variables, so the variables' chunk can use them.
    RunGlobalScript(KTGame::GlobalFuncsName, m_globalFuncs, m_globalFuncsReferenced);
    // Zero while the variables' chunk runs, which keeps TickGlobalVars from calling into a
    // half-made set.
    m_globalVarsLoaded = 0;
    RunGlobalScript(KTGame::GlobalVarsName, m_globalVars, m_globalVarsReferenced);
    m_globalVarsLoaded = m_globalVars != nullptr ? 1 : 0;

    // Pending scenes are processed before the localization sector is looked up by entity name, and
    // again further down, ahead of the character's spawn and the checkpoint's sectors.
    scene.ProcessPendingScenes();
    LoadLocalizationSector(true);
    // A value of -1 means no difficulty is waiting. It is reset after use, so one request affects
    // one level start.
    if (m_pendingDifficulty != -1) {
        flow.ApplyDifficulty(m_pendingDifficulty);
        m_pendingDifficulty = -1;
    }
    scene.ProcessPendingScenes();
    ProxyModelTable::Bind(ProxyModelTable::Instance());

    // In a network game no character is made here.
    if (!GameNetworkIdentity::Instance().m_networkGame)
        SpawnLocalCharacter();

    ShowCheckpointSectors();

    // The saved data is applied after the local character and the checkpoint's sectors are in
    // place.
    m_game.RestoreSaveData(0);
    m_game.RestoreProfileSettings();
    ScriptManager::Instance().CollectAllGarbage();
    flow.ApplyMixGroupVolumes();

    // Every shader pair's program is linked in the load's frame, and the driver's code for
    // the overlay's and the effects' states is built by the load and the level's first frame,
    // so no later frame waits for the driver at its first draw of one.
    Shader::PrepareAllPairs();
    Renderer::Instance().RehearseDrawStates();
    if (EventChannel* channel = m_game.GetChannel())
        channel->SendEventEntity("LevelLoaded", m_game.GetHandle());
    scene.Pause(false);
    // The page follows last. RequestReload and Unload read it together with m_currentSector, so
    // the two must describe the same level once the start is over.
    m_currentPage = m_pendingPage;
}

void LevelFlow::SpawnLocalCharacter()
{
    // The roster begins a new avatar even when the checkpoint then turns out to place only a
    // camera.
    m_game.GetRoster().NewAvatar();
    const char* type = nullptr;
    const Placement placement = ChoosePlayerType(type, false);
    if (placement != Placement::Character) {
        UseCheckpointCamera(placement);
        return;
    }
    Matrix world = Matrix::Identity;
    if (Entity* checkpoint = CurrentCheckpoint())
        checkpoint->GetWorldMatrix(world);
    EntityID id;
    // The id comes from the dynamic counter, so it must be made after Start has reset that
    // counter.
    DynamicEntityID::MakeDynamic(id);
    if (EntityHandle* handle = PlayerRoster::CreateCharacter(type, KTGame::PlayerName, id, Player::KindLocalHuman,
                                                             world, m_game.GetDatabaseName()))
        m_game.GetRoster().AddLocal(handle);
}

void LevelFlow::Unload()
{
    HeapScope heap("Engine");
    // The render thread must have finished its work before the sounds, effects, entities and
    // sectors below are taken away.
    Engine::Instance().WaitForRenderThread();
    GameFlowServices& flow = GameFlowServices::Instance();
    // Saving comes first, while the players and the level's entities still exist. A level that
    // never started has nothing to save.
    if (m_levelLoaded != 0) {
        flow.CancelSaveOperation();
        m_game.PrepareSaveData();
        m_game.PrepareProfileSettings();
    }

    flow.StopAllSounds();
    EffectList::Instance().Clear();
    flow.StopUIScript();

    // Cleared before the script is released, so TickGlobalVars stops calling into it.
    if (m_globalVars != nullptr)
        m_globalVarsLoaded = 0;
    // Released in the reverse of the order Start ran them: variables, then functions.
    ReleaseGlobalScript(KTGame::GlobalVarsName, m_globalVars, m_globalVarsReferenced);
    ReleaseGlobalScript(KTGame::GlobalFuncsName, m_globalFuncs, m_globalFuncsReferenced);

    m_game.GetRoster().RemoveAll();

    SceneManager& scene = SceneManager::Instance();
    scene.DestroyAllTemplateEntities();
    for (int32_t i = 0; i < m_difficultySectorCount; ++i)
        if (auto* sector = dynamic_cast<SectorEntity*>(EntityOf(m_difficultySectors[i])))
            sector->Unload(true);
    // Back to zero, because LoadDifficultySector appends to the list from this count on.
    m_difficultySectorCount = 0;
    LoadLocalizationSector(false);

    AssetDatabase& database = AssetDatabase::Instance();
    // With "IsGame" a level is one page of its sector; otherwise the whole sector is the level.
    if (IsGame())
        database.UnloadSectorPage(m_currentSector, m_currentPage);
    else
        database.UnloadSector(m_currentSector);

    if (Entity* camera = EntityOf(m_cameraManager)) {
        // Scene removal and Uninitialize come before the handle is cleared, and the delete comes
        // last. The member is then set to null, so UseCheckpointCamera finds no camera between
        // levels.
        scene.RemoveEntity(m_cameraManager);
        camera->Uninitialize();
        EntityHandle::ClearHandle(m_cameraManager->GetID());
        delete camera;
    }
    m_cameraManager = nullptr;
    EntityHandle::PurgeUnbound();
    ScriptManager::Instance().CollectAllGarbage();

    // The arena is rewound only after the players, sectors and camera are gone: the next load
    // writes over the same memory.
    KTGame::GetLevelArena().SetUsed(0);
    KTGame::GetLevelArena().SetOverflowUsed(0);
    m_levelLoaded = 0;
}

bool LevelFlow::ReturnToFrontEnd()
{
    // Points into the pending fields, so it has to be logged before the request below overwrites
    // them. Without a level name the sector's name stands in.
    const char* level = m_pendingLevel[0] != '\0' ? m_pendingLevel : m_pendingSector;
    LogError("game: the level \"%s\" could not be loaded; back to the front end", level);
    if (!RequestLevelMovingSelection(EngineSettings::Level().GetString(), EngineSettings::Checkpoint().GetString()))
        return false;
    // The request has already moved the failed selection to the previous one; the front end itself
    // belongs to no selection.
    m_currentSelection[0] = '\0';
    m_returningToFrontEnd = true;
    // Must follow the request, because RequestLevel sets this same value to false.
    if (RegistryValue* failed = m_levelLoadFailed.GetValue())
        failed->SetBool(true);
    return true;
}

bool LevelFlow::RequestLevel(const char* level, const char* checkpoint)
{
    // The failure mark is cleared at each request, even one that is then refused.
    if (RegistryValue* failed = m_levelLoadFailed.GetValue())
        failed->SetBool(false);
    // Both names are checked before a pending field is written, so a refusal leaves the earlier
    // request whole.
    if (!FitsField("level", level) || !FitsField("checkpoint", checkpoint))
        return false;
    if (IsGame()) {
        SectorEntity* sector = SectorEntityNamed(level);
        if (sector == nullptr) {
            // A scene that did not load (and said so) may have held the level's sector entity.
            if (AssetDatabase::Instance().GetFailedLoadCount(AssetTypeTable::TypeScene) == 0)
                LogError("game: no sector entity names the level \"%s\"; request ignored", level);
            return false;
        }
        if (!IsUsableDatabaseName("sector", sector->GetDatabaseName()))
            return false;
        StringCopy(m_pendingSector, sector->GetDatabaseName(), sizeof(m_pendingSector));
        StringCopy(m_pendingLevel, level, sizeof(m_pendingLevel));
        m_pendingPage = sector->GetSectorIndex();
    } else {
        // Here the level's name is itself the database name. The level field is emptied, and page
        // 0 stands for the whole sector.
        if (!IsUsableDatabaseName("level", level))
            return false;
        StringCopy(m_pendingSector, level, sizeof(m_pendingSector));
        m_pendingLevel[0] = '\0';
        m_pendingPage = 0;
    }
    StringCopy(m_pendingCheckpoint, checkpoint, sizeof(m_pendingCheckpoint));
    return true;
}

bool LevelFlow::RequestLevelMovingSelection(const char* level, const char* checkpoint)
{
    char previous[NameSize];
    // The older selection is kept aside so that a refusal can be undone. With A previous and B
    // current, success leaves B as previous, while a refusal puts A back.
    StringCopy(previous, m_previousSelection, sizeof(previous));
    StringCopy(m_previousSelection, m_currentSelection, sizeof(m_previousSelection));
    if (RequestLevel(level, checkpoint))
        return true;
    StringCopy(m_previousSelection, previous, sizeof(m_previousSelection));
    return false;
}

bool LevelFlow::RequestSelection(const char* selection, int32_t& difficulty)
{
    if (!FitsField("selection", selection))
        return false;
    char level[NameSize] = {};
    char checkpoint[NameSize] = {};
    // Set to -1, the same value that means no pending difficulty, before the lookup may fill it
    // in. A selection refused for its length returns earlier and leaves the caller's value alone.
    difficulty = -1;
    if (!GameFlowServices::Instance().FindLevelSelection(selection, level, checkpoint, difficulty)) {
        LogError("game: no level selection \"%s\"; request ignored", selection);
        return false;
    }
    if (!RequestLevelMovingSelection(level, checkpoint))
        return false;
    // Made current only after the request is accepted, which has by then moved the old selection
    // to previous.
    StringCopy(m_currentSelection, selection, sizeof(m_currentSelection));
    return true;
}

bool LevelFlow::RequestReload()
{
    if (m_currentSector[0] == '\0') {
        LogError("game: no level was started; reload ignored");
        return false;
    }
    // The selection is not changed by a reload, so previous and current become equal.
    StringCopy(m_previousSelection, m_currentSelection, sizeof(m_previousSelection));
    StringCopy(m_pendingSector, m_currentSector, sizeof(m_pendingSector));
    StringCopy(m_pendingLevel, m_currentLevel, sizeof(m_pendingLevel));
    // The checkpoint may have moved on since the start through EnterCheckpoint; the reload begins
    // at the last one entered.
    StringCopy(m_pendingCheckpoint, m_currentCheckpoint, sizeof(m_pendingCheckpoint));
    m_pendingPage = m_currentPage;
    return true;
}

bool LevelFlow::LoadDatabase(const char* name)
{
    if (!IsUsableDatabaseName("database", name))
        return false;
    // The game database also becomes the pending sector, with page 0, so IsPending and
    // IsPendingExpected answer for it as they do for a level.
    StringCopy(m_pendingSector, name, sizeof(m_pendingSector));
    m_pendingLevel[0] = '\0';
    m_pendingPage = 0;
    // Only a different database is unloaded, and the comparison ignores case: "Game" and "GAME"
    // count as the same one. The old name is needed here, so it is overwritten afterwards.
    if (m_gameDatabase[0] != '\0' && strcasecmp(m_gameDatabase, name) != 0)
        AssetDatabase::Instance().UnloadSector(m_gameDatabase);
    StringCopy(m_gameDatabase, name, sizeof(m_gameDatabase));
    AssetDatabase::Instance().LoadSector(name, &KTGame::GetGameArena(), false);
    return true;
}

void LevelFlow::UnloadGameDatabase()
{
    if (m_gameDatabase[0] != '\0')
        AssetDatabase::Instance().UnloadSector(m_gameDatabase);
    m_gameDatabase[0] = '\0';
}

void LevelFlow::LoadPendingSector() const
{
    AssetDatabase& database = AssetDatabase::Instance();
    // Page 0 loads the whole sector; another value loads that page alone.
    const bool requested = m_pendingPage != 0
        ? database.LoadSectorPage(m_pendingSector, m_pendingPage, &KTGame::GetLevelArena(), false)
        : database.LoadSector(m_pendingSector, &KTGame::GetLevelArena(), false);
    if (!requested)
        LogError("game: page %d of %s cannot be loaded", m_pendingPage, m_pendingSector);
}

bool LevelFlow::IsPendingExpected() const
{
    return AssetDatabase::Instance().IsSectorExpected(m_pendingSector, m_pendingPage);
}

bool LevelFlow::IsPending(const char* sector, int32_t page) const
{
    // Both name and page must match, the name without regard to case, so another page of the same
    // sector is not the pending one.
    return strcasecmp(OrEmpty(sector), m_pendingSector) == 0 && page == m_pendingPage;
}

void LevelFlow::MarkFirstLevelSerial()
{
    // Call this once the objects that live for the whole run have their ids: Start resets the
    // counter to this serial for each level.
    m_levelFirstSerial = DynamicEntityID::GetNextSerial();
}

void LevelFlow::EnterCheckpoint(EntityHandle* checkpoint)
{
    // A handle without an entity leaves the current checkpoint unchanged.
    if (Entity* entity = EntityOf(checkpoint))
        StringCopy(m_currentCheckpoint, entity->GetName(), sizeof(m_currentCheckpoint));
}

void LevelFlow::TickGlobalVars(float dt)
{
    if (m_globalVarsLoaded == 0)
        return;
    ScriptManager& scripts = ScriptManager::Instance();
    // The push and the pop must stay paired around the call.
    scripts.PushContext(&m_scriptContext);
    scripts.CallFunction(KTGame::TickGlobalVarsName, "d", static_cast<double>(dt));
    scripts.PopContext();
}

void LevelFlow::LoadDifficultySector(int32_t difficulty)
{
    if (difficulty < 0 || difficulty >= DifficultyCount)
        return;
    HeapScope heap("Engine");
    const char* name = DifficultyNames[difficulty];
    const size_t length = std::strlen(name);
    PointerArray sectors(MaxDifficultySectors);
    SceneManager::Instance().GetEntitiesOfType(SectorEntity::TypeDescriptor(), sectors);
    for (int32_t i = 0; i < sectors.GetSize() && m_difficultySectorCount < MaxDifficultySectors; ++i) {
        auto* handle = static_cast<EntityHandle*>(sectors[i]);
        const Entity* entity = handle->GetEntity();
        // Only the beginning of the name is compared, without case: for "Easy" that is four
        // letters, so "easy_03" matches.
        if (entity != nullptr && strncasecmp(entity->GetName(), name, length) == 0)
            m_difficultySectors[m_difficultySectorCount++] = handle;
    }
    if (m_difficultySectorCount == 0)
        return;
    // The remainder keeps the draw inside the list: a draw of 17 over 5 sectors gives index 2. The
    // return above rules out a division by zero.
    const int32_t chosen = Random::GetShared().Next() % m_difficultySectorCount;
    EntityHandle* handle = m_difficultySectors[chosen];
    Entity* entity = handle->GetEntity();
    if (entity != nullptr && entity->IsA(SectorEntity::TypeDescriptor()))
        static_cast<SectorEntity*>(entity)->Load(false);
}

EntityHandle* LevelFlow::GetDifficultySector(int32_t index) const
{
    return index >= 0 && index < m_difficultySectorCount ? m_difficultySectors[index] : nullptr;
}

void LevelFlow::Activate(EntityHandle* entity)
{
    // Every collection of the scene names its collected nodes: those stay hidden.
    Entity* target = EntityOf(entity);
    // An entity without a channel could not receive the event, so the collections are not searched
    // for it.
    if (target == nullptr || target->GetChannel() == nullptr)
        return;
    EntityIDArray hidden;
    EntityIDArray reactivated;
    // Both lists are made at full node capacity before the gathering fills them. Only the hidden
    // one decides here; the reactivated one is there because the call takes it.
    hidden.Init(CollectionEntityData::NodeCapacity, CollectionEntityData::NodeCapacity);
    reactivated.Init(CollectionEntityData::NodeCapacity, CollectionEntityData::NodeCapacity);
    GameFlowServices::Instance().GatherCollectedNodes(hidden, reactivated);
    if (!hidden.Contains(target->GetEntityID()))
        target->GetChannel()->SendEventEntity("ForceActivate", entity);
}

void LevelFlow::LoadSector(const char* sector, int32_t page)
{
    if (IsUsableDatabaseName("sector", sector))
        AssetDatabase::Instance().LoadSectorPage(sector, page, &KTGame::GetLevelArena(), true);
}

void LevelFlow::UnloadSector(const char* sector, int32_t page)
{
    if (!FitsField("sector", sector))
        return;
    // The name is checked first, so a refused one does not cost a wait for the render thread.
    Engine::Instance().WaitForRenderThread();
    AssetDatabase::Instance().UnloadSectorPage(sector, page);
}

void LevelFlow::UseCheckpointCameraIfNoCharacter(bool running)
{
    const char* type = nullptr;
    const Placement placement = ChoosePlayerType(type, running);
    // A character placement leaves the camera as it is.
    if (placement != Placement::Character)
        UseCheckpointCamera(placement);
}

const Entity* LevelFlow::SpawnEntity() const
{
    if (const Entity* checkpoint = CurrentCheckpoint())
        return checkpoint;
    return EntityOf(SceneManager::Instance().GetEntityFromLookup("Checkpoint"));
}

void LevelFlow::PulseLoadingIndicator(float dt)
{
    // Two ramps a second, from wherever the last load left it.
    static float s_alpha = 0.0f;
    static float s_direction = 1.0f;
    // At 2 a second, a frame of 0.1 seconds moves the alpha by 0.2, so a full ramp takes half a
    // second and a whole pulse one second.
    s_alpha += LoadingPulseRate * dt * s_direction;
    // The alpha is held at the end it reached before the direction turns, so a long frame cannot
    // carry it outside 0 to 1.
    if (s_alpha >= 1.0f) {
        s_alpha = 1.0f;
        s_direction = -1.0f;
    } else if (s_alpha <= 0.0f) {
        s_alpha = 0.0f;
        s_direction = 1.0f;
    }
    GameFlowServices::Instance().SetLoadingIndicatorAlpha(s_alpha);
}
