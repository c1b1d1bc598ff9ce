/*
 * Ties the game together: it turns channel events into level, settings and player requests and
 * hands the work to its helpers for levels, players, pads, buffers and overlay. One state value
 * carries loading forward. An accepted request sets StateLevelRequested, EndFrame unloads the old
 * level and then loads the pending sector, and OnSectorLoaded starts the level and sets
 * StateRunning. Requests arrive in the middle of a frame, so a level is changed at the frame's end
 * and not inside the handler.
 */
#include "game/KTGame.h"

#include "audio/SoundManager.h"
#include "characters/CharacterEntity.h"
#include "characters/Player.h"
#include "characters/cameras/CameraEntity.h"
#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineSettings.h"
#include "engine/database/AssetDatabase.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Viewport.h"
#include "engine/services/ServiceTable.h"
#include "game/CampaignTable.h"
#include "game/GameEntityTypes.h"
#include "game/GameServiceTable.h"
#include "game/KTGameHelpers.h"
#include "game/ProfileDataJob.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/StatsManager.h"
#include "gameplay/CheckpointEntity.h"
#include "input/InputManager.h"
#include "physics/PhysicsWorldManager.h"
#include "ui/UIManager.h"

#include <algorithm>

namespace {

// GetEventName indexes this table, so an event's position here is its index; a name added needs
// EventCount raised as well.
constexpr const char* Events[KTGame::EventCount] = {
    "LoadDatabase",
    "LoadLevel",
    "LoadLevelSelection",
    "ReloadLevel",
    "LoadSector",
    "UnloadSector",
    "GenerateLevel",
    "GenerateLevelFromSelection",
    "UpdateMixGroupVolumes",
    "UpdateVideoSettings",
    "UpdateInputSensitivity",
    "UpdateControllerConfiguration",
    "UpdateMouseAndKeyboardConfiguration",
    "WarpPlayer",
    "CreateAvatar",
    "LevelLoaded",
    "SectorLoaded",
    "SectorUnloaded",
    "NPCEncounteredChange",
    "Pause",
    "ScreenResolutionChanged",
};

} // namespace

KTGame::KTGame()
{
    // Made first, the save manager and the profile job outlive the game, whose destructor
    // takes back the buffers it lent them.
    SaveDataManager::Instance();
    ProfileDataJob::Instance();
    // From here on Instance returns this object, even while the rest of the game is still being
    // set up.
    InstallService(&GameServiceTable::m_game, this);
}

KTGame::~KTGame()
{
    DropService(&GameServiceTable::m_game, this);
}

VR_ENTITY_DESCRIPTOR(KTGame, EntityData, "None", IdentityOnly, nullptr)
VR_ENTITY_IS_A(KTGame, GameApplication)

void KTGame::Setup()
{
    CatalogueGameEntityTypes();
    TypeDescriptor();
    ProgressionManager::TypeDescriptor();
    StatsManager::TypeDescriptor();
    UIManager::TypeDescriptor();
    GameApplication::Setup();
    ChannelInstance();
    EntityTypeFactory::RegisterStage(EntityTypeFactory::Stage::Game);
    CharacterEntity::RegisterMessages();
    InstallGameWorldServices();
}

// The builder makes the definition as a child of the base application's channel and adds the
// game's events to it, so they exist before Subscribe asks for them by name.
const ChannelDefinition* KTGame::ChannelInstance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition(ChannelName, GameApplication::ChannelInstance());
        if (EventChannel* channel = definition->GetChannel())
            for (const char* name : Events)
                channel->AddEvent(name);
        return definition;
    });
}

const ChannelDefinition* KTGame::GetChannelDefinition() const
{
    return ChannelInstance();
}

const char* KTGame::GetEventName(int32_t index)
{
    return index >= 0 && index < EventCount ? Events[index] : nullptr;
}

void KTGame::Initialize(const EntityData& data)
{
    GameApplication::Initialize(data);
    // Buffers and messages are made before Subscribe, since handlers can run as soon as the
    // subscriptions are in place.
    CreateSaveBuffers();
    m_messages.Create();
    GameFlowServices& flow = GameFlowServices::Instance();
    Subscribe(true);

    // Puts the stored option values into effect at start-up; later changes come through the Update
    // events, which make the same calls.
    flow.ApplyInputSensitivity();
    flow.ApplyControllerConfiguration();
    flow.ApplyMouseAndKeyboardBindings(false);

    SceneManager& scene = SceneManager::Instance();
    // A viewport of this name that already exists is kept.
    if (scene.FindViewport(MainViewportName) == nullptr)
        scene.CreateViewport(MainViewportName);
    flow.SetUpLeaderboards();
    m_overlay.SetUpVersionText();
}

void KTGame::PostInitialize(const EntityData* data)
{
    // The physics world is made before the base class finishes its own start, and Uninitialize
    // destroys it after the base class has ended.
    GetPhysicsWorldManager()->CreateWorld();
    GameApplication::PostInitialize(data);
    m_level.MarkFirstLevelSerial();

    // The pad of the primary user pauses the game when it goes and resumes it when it comes back.
    m_pads.Listen(true);
    m_memory.Lay(IsGame());
    // The game loads its database first, and OnSectorLoaded sends LoadLevel once that is in.
    // Otherwise there is no database to wait for, and LoadLevel is sent below.
    if (IsGame()) {
        // A run whose engine data failed ends after this frame: nothing more is loaded.
        if (m_channel != nullptr && !Engine::Instance().IsQuitRequested())
            m_channel->SendEventEntityString("LoadDatabase", GetHandle(), EngineSettings::Database().GetString());
        return;
    }
    // In a network game no level is requested from here.
    if (!GameNetworkIdentity::Instance().m_networkGame && m_channel != nullptr)
        m_channel->SendEventEntityTwoStrings("LoadLevel", GetHandle(), EngineSettings::Level().GetString(),
                                             EngineSettings::Checkpoint().GetString());
}

void KTGame::Tick(float dt)
{
    m_messages.Clear();

    m_level.TickGlobalVars(dt);

    // The indicator pulses in every state but running, so it also covers the frames in which the
    // old level is unloaded.
    if (m_state != StateRunning)
        m_level.PulseLoadingIndicator(dt);
    m_overlay.Tick(dt);
}

void KTGame::EndFrame()
{
    if (m_state == StateLevelRequested) {
        // Unloading and loading fall in different frames. While a level is loaded, this frame only
        // unloads it and the state stays; a later EndFrame that finds none loaded starts the
        // pending sector and moves to StateLoadingLevel.
        if (m_level.IsLevelLoaded()) {
            m_level.Unload();
        } else {
            m_level.LoadPendingSector();
            m_state = StateLoadingLevel;
        }
    }
    // A level that will not come (the database said which file and why) goes back to the
    // front end; the game's database, its first level or the front end itself ends the run
    // rather than leaving it waiting.
    const bool loading = m_state == StateLoadingDatabase || m_state == StateLoadingLevel;
    if (loading && !m_level.IsPendingExpected()) {
        // The tests run left to right: ReturnToFrontEnd is tried only for a failed level that may
        // go back. When it succeeds, the state is a normal request again, which the next EndFrame
        // picks up.
        if (m_state == StateLoadingDatabase || !m_level.CanReturnToFrontEnd() || !m_level.ReturnToFrontEnd())
            Engine::Instance().FailStartUp();
        else
            m_state = StateLevelRequested;
    }
    // The mouse flies the local player's craft: captured (motion that no screen edge stops)
    // while one flies in a running, unpaused level; free on the menus and the pause menu.
    InputManager::Instance().SetPointerCaptured(m_state == StateRunning && GetLocalPlayerCharacter() != nullptr &&
                                                !SceneManager::Instance().IsPaused());
    m_overlay.Draw(m_level.GetCameraManager());
}

// The level is unloaded here while the subscriptions still stand, so the handlers hear of the
// sectors that go; Uninitialize removes them later.
void KTGame::PreUninitialize()
{
    m_pads.Listen(false);
    if (m_level.IsLevelLoaded())
        m_level.Unload();
}

int32_t KTGame::Uninitialize()
{
    m_pads.Listen(false);
    // Handlers are removed before the players, database and buffers they use are taken down.
    Subscribe(false);
    m_players.RemoveAll();
    // The game database goes with the game, as the engine database goes with the engine.
    m_level.UnloadGameDatabase();
    GameFlowServices::Instance().ShutDownLeaderboards();
    m_buffers.Release();
    const int32_t result = GameApplication::Uninitialize();
    GetPhysicsWorldManager()->DestroyWorld();
    return result;
}

// The results are dropped: the calls are made so that both services exist from this point on.
void KTGame::CreateManagers()
{
    ProgressionManager::Instance();
    StatsManager::Instance();
}

// Names.

const char* KTGame::GetDatabaseName() const
{
    // The game works in whole levels, the other mode in sectors, so the name comes from the
    // matching pair of records.
    return IsGame() ? m_level.GetCurrentLevel() : m_level.GetCurrentSector();
}

const char* KTGame::GetLastDatabaseName() const
{
    return IsGame() ? m_level.GetPreviousLevel() : m_level.GetPreviousSector();
}

// Null unless the local player's entity is a CharacterEntity; EndFrame and the avatar code rely on
// that test.
CharacterEntity* KTGame::GetLocalPlayerCharacter() const
{
    return dynamic_cast<CharacterEntity*>(EntityOf(m_players.GetLocal()));
}

// Subscriptions.

void KTGame::Subscribe(bool on)
{
    // Makes repeated calls harmless: a second Subscribe(true) would otherwise register the
    // handlers twice.
    if (on == m_subscribed)
        return;
    m_subscribed = on;
    EventChannel* own = m_channel;
    EventChannel* database = AssetDatabase::Instance().GetChannel();
    const ChannelDefinition* entities = EntityChannel::Instance();
    EventChannel* entityChannel = entities != nullptr ? entities->GetChannel() : nullptr;
    const ChannelDefinition* checkpoints = CheckpointEntityChannel::Instance();
    EventChannel* checkpointChannel = checkpoints != nullptr ? checkpoints->GetChannel() : nullptr;
    const ChannelDefinition* cameras = CameraEntityChannel::Instance();
    EventChannel* cameraChannel = cameras != nullptr ? cameras->GetChannel() : nullptr;

    // One list serves both directions, so what is subscribed and what is unsubscribed cannot drift
    // apart. The lambda is generic because the handlers take different arguments. A channel that
    // is missing is passed over.
    auto each = [&](auto&& apply) {
        // SectorLoaded, SectorUnloaded, CreateAvatar and Pause are absent because the game sends
        // those on its own channel and does not handle them there.
        if (own != nullptr) {
            apply(own, "LoadDatabase", &KTGame::OnLoadDatabase);
            apply(own, "LoadLevel", &KTGame::OnLoadLevel);
            apply(own, "LoadLevelSelection", &KTGame::OnLoadLevelSelection);
            apply(own, "ReloadLevel", &KTGame::OnReloadLevel);
            apply(own, "LoadSector", &KTGame::OnLoadSector);
            apply(own, "UnloadSector", &KTGame::OnUnloadSector);
            apply(own, "GenerateLevel", &KTGame::OnGenerateLevel);
            apply(own, "GenerateLevelFromSelection", &KTGame::OnGenerateLevelFromSelection);
            apply(own, "WarpPlayer", &KTGame::OnWarpPlayer);
            apply(own, "UpdateMixGroupVolumes", &KTGame::OnUpdateMixGroupVolumes);
            apply(own, "UpdateVideoSettings", &KTGame::OnUpdateVideoSettings);
            apply(own, "UpdateInputSensitivity", &KTGame::OnUpdateInputSensitivity);
            apply(own, "UpdateControllerConfiguration", &KTGame::OnUpdateControllerConfiguration);
            apply(own, "UpdateMouseAndKeyboardConfiguration", &KTGame::OnUpdateMouseAndKeyboardConfiguration);
        }
        if (database != nullptr) {
            apply(database, "SectorLoaded", &KTGame::OnSectorLoaded);
            apply(database, "SectorUnloaded", &KTGame::OnSectorUnloaded);
        }
        if (entityChannel != nullptr) {
            apply(entityChannel, "Activate", &KTGame::OnActivate);
            // A request to activate is handled exactly like the activation itself.
            apply(entityChannel, "RequestActivate", &KTGame::OnActivate);
        }
        if (checkpointChannel != nullptr) {
            apply(checkpointChannel, "Entered", &KTGame::OnCheckpointEntered);
            apply(checkpointChannel, "Exited", &KTGame::OnCheckpointExited);
        }
        if (cameraChannel != nullptr)
            apply(cameraChannel, "Stopped", &KTGame::OnCameraStopped);
    };
    if (on)
        each([this](EventChannel* channel, const char* name, auto function) {
            channel->Subscribe(name, this, function);
        });
    else
        each([this](EventChannel* channel, const char* name, auto function) {
            channel->Unsubscribe(name, this, function);
        });
}

// Level requests.

void KTGame::OnLoadDatabase(EntityHandle*, const char* name)
{
    // The state moves only when the load was accepted; otherwise EndFrame would watch for a
    // database that nobody asked for.
    if (m_level.LoadDatabase(name))
        m_state = StateLoadingDatabase;
}

// Shared by the two selection events. False means that the request was refused or that another is
// still waiting for EndFrame; difficulty is handed back for the caller to use or ignore.
bool KTGame::RequestSelection(const char* selection, int32_t& difficulty)
{
    if (m_state == StateLevelRequested || !m_level.RequestSelection(selection, difficulty))
        return false;
    m_state = StateLevelRequested;
    return true;
}

void KTGame::OnLoadLevel(EntityHandle*, const char* level, const char* checkpoint)
{
    // The first request wins until EndFrame has acted on it. Only StateLevelRequested blocks, so a
    // request made while a level is still loading can be accepted.
    if (m_state == StateLevelRequested || !m_level.RequestLevelMovingSelection(level, checkpoint))
        return;
    // A level asked for by name belongs to no selection. This follows the accepted request, so a
    // refused one leaves the current selection alone.
    m_level.ClearCurrentSelection();
    m_state = StateLevelRequested;
}

void KTGame::OnLoadLevelSelection(EntityHandle*, const char* selection)
{
    // Needed only as the out argument; this event leaves the pending difficulty unset.
    int32_t difficulty = -1;
    RequestSelection(selection, difficulty);
}

void KTGame::OnReloadLevel(EntityHandle*)
{
    // The state is tested first, so RequestReload cannot disturb a request that is already
    // waiting.
    if (m_state != StateLevelRequested && m_level.RequestReload())
        m_state = StateLevelRequested;
}

void KTGame::OnLoadSector(EntityHandle*, const char* sector, int32_t page)
{
    m_level.LoadSector(sector, page);
}

void KTGame::OnUnloadSector(EntityHandle*, const char* sector, int32_t page)
{
    m_level.UnloadSector(sector, page);
}

void KTGame::OnGenerateLevel(EntityHandle*, const char* level, const char* checkpoint, int32_t difficulty)
{
    if (m_state == StateLevelRequested || !m_level.RequestLevelMovingSelection(level, checkpoint))
        return;
    m_level.ClearCurrentSelection();
    // Set only once the request has been accepted, so a refused one does not change the difficulty
    // of a level already pending.
    m_level.SetPendingDifficulty(difficulty);
    m_state = StateLevelRequested;
}

void KTGame::OnGenerateLevelFromSelection(EntityHandle*, const char* selection)
{
    int32_t difficulty = -1;
    // Unlike LoadLevelSelection, this passes on the difficulty that the selection gave.
    if (RequestSelection(selection, difficulty))
        m_level.SetPendingDifficulty(difficulty);
}

void KTGame::OnWarpPlayer(EntityHandle*, EntityHandle* source, EntityHandle* destination)
{
    PlayerRoster::Warp(source, destination);
}

void KTGame::OnUpdateMixGroupVolumes(EntityHandle*)
{
    GameFlowServices::Instance().ApplyMixGroupVolumes();
}

void KTGame::OnUpdateVideoSettings(EntityHandle*)
{
    GameFlowServices::Instance().ApplyVideoSettings();
}

void KTGame::OnUpdateInputSensitivity(EntityHandle*)
{
    GameFlowServices::Instance().ApplyInputSensitivity();
}

void KTGame::OnUpdateControllerConfiguration(EntityHandle*)
{
    GameFlowServices::Instance().ApplyControllerConfiguration();
}

void KTGame::OnUpdateMouseAndKeyboardConfiguration(EntityHandle*, uint8_t reset)
{
    GameFlowServices::Instance().ApplyMouseAndKeyboardBindings(reset != 0);
}

void KTGame::OnSectorLoaded(const char* sector, int32_t page)
{
    // The render thread has to be idle before the scenes are changed below.
    Engine::Instance().WaitForRenderThread();
    SceneManager& scene = SceneManager::Instance();
    // A sector other than the awaited one, such as one loaded into a running level, only has its
    // scenes taken in; the state stays.
    if (!m_level.IsPending(sector, page)) {
        scene.ProcessPendingScenes();
    } else if (m_state == StateLoadingDatabase) {
        scene.ProcessPendingScenes();
        // The database was the first of two loads. This sends LoadLevel to the game's own handler,
        // which makes the start-up level the next request.
        if (m_channel != nullptr)
            m_channel->SendEventEntityTwoStrings("LoadLevel", GetHandle(), EngineSettings::Level().GetString(),
                                                 EngineSettings::Checkpoint().GetString());
    } else if (m_state == StateLoadingLevel) {
        // The awaited level is in: it is started first, and only then does the state let the
        // pointer be captured and the indicator stop.
        m_level.Start();
        m_state = StateRunning;
    }
    // Sent on after the state has been brought up to date, and for sectors that were not awaited
    // as well.
    if (m_channel != nullptr)
        m_channel->SendEventStringInt("SectorLoaded", OrEmpty(sector), page);
}

void KTGame::OnSectorUnloaded(const char* sector, int32_t page)
{
    if (m_channel != nullptr)
        m_channel->SendEventStringInt("SectorUnloaded", OrEmpty(sector), page);
}

void KTGame::OnActivate(EntityHandle* entity)
{
    m_level.Activate(entity);
}

void KTGame::OnCheckpointEntered(EntityHandle* checkpoint)
{
    m_level.EnterCheckpoint(checkpoint);
}

void KTGame::OnCheckpointExited(EntityHandle*)
{ }

void KTGame::OnCameraStopped(EntityHandle*)
{
    // Network games keep their camera as it is. Otherwise the level falls back to the checkpoint's
    // camera if there is no character, and is told whether it is running.
    if (!GameNetworkIdentity::Instance().m_networkGame)
        m_level.UseCheckpointCameraIfNoCharacter(m_state == StateRunning);
}

KTGame* KTGame::Instance()
{
    // Null when no game object is installed, so callers that can run without one must test it.
    return ServicesOf<GameServiceTable>().m_game;
}

void KTGame::SetInputPrimaryUserIndex(int32_t user)
{
    // Stored before the notice goes out, so a save manager that asks for the user in response
    // reads the new one.
    m_inputPrimaryUser.store(user);
    SaveDataManager::Instance().NotifyInputPrimaryUserChanged();
}

// Queued rather than sent, so listeners do not run inside this call.
void KTGame::QueuePause()
{
    if (m_channel == nullptr)
        return;
    void* payload = m_channel->QueueEvent("Pause", EventChannel::EntitySendBufferSize);
    // No payload means that no event was opened, so there is nothing to commit.
    if (payload == nullptr)
        return;
    EventArgsWriter writer(payload, EventChannel::EntitySendBufferSize);
    EventArgs::PackEntityByte(writer, GetHandle(), 1);
    // The arguments are packed straight into the queue's memory, so the commit has to come after
    // the packing and closes the event opened above.
    EventSystem::Instance().CommitQueuedEvent();
}

// Players.

EntityHandle* KTGame::SpawnPlayer(int32_t index, const EntityID& id, const Matrix* world)
{
    // The level's spawn entity is required even when world gives the place; without one there is
    // no player.
    const Entity* spawn = m_level.SpawnEntity();
    if (spawn == nullptr)
        return nullptr;
    const char* type = nullptr;
    ChoosePlayerType(type);
    // When ChoosePlayerType sets no type, the player is spawned as FlightPrototypeType.
    return m_players.Spawn(index, id, type != nullptr ? type : FlightPrototypeType, *spawn, world, GetDatabaseName());
}

void KTGame::CreateLocalAvatar()
{
    GameFlowServices& flow = GameFlowServices::Instance();
    Matrix spawnPoint = Matrix::Identity;
    // When the scenario gives no point, null is passed on instead of the identity matrix, which
    // would otherwise count as a real place.
    const bool drawn = flow.DrawScenarioSpawnPoint(spawnPoint);
    EntityHandle* handle = SpawnPlayer(GameNetworkChannel::Instance().GetLocalPlayerIndex(), m_players.GetAvatarId(),
                                       drawn ? &spawnPoint : nullptr);
    // After a failed spawn the scenario is not told of a player and no CreateAvatar event goes
    // out.
    if (handle == nullptr)
        return;
    if (auto* character = dynamic_cast<CharacterEntity*>(EntityOf(handle)))
        if (Player* player = character->GetPlayer()) {
            player->SetId(m_players.GetAvatarCompanion());
            // Ties the avatar to the pad of the primary user; the player has its id and input user
            // before the scenario and listeners hear of it.
            player->SetInputUser(m_inputPrimaryUser);
        }
    flow.AddScenarioLocalPlayer(m_players.GetLocal());
    if (m_channel != nullptr)
        m_channel->QueueEventEntity("CreateAvatar", handle);
}

void KTGame::ResetSaveData()
{
    // Progress is cleared first, so the default loadout is given on top of the reset state.
    ResetCampaignProgress();
    GiveDefaultLoadout();
}
