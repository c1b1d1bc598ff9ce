#include "game/KTGame.h"

#include "anim/AnimEntityTypes.h"
#include "anim/ProxyModelTable.h"
#include "audio/AudioEntityTypes.h"
#include "audio/SoundManager.h"
#include "characters/CharacterEntity.h"
#include "characters/CharacterEntityData.h"
#include "characters/CharacterEntityTypes.h"
#include "characters/CharacterPrototypeData.h"
#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraEntity.h"
#include "characters/cameras/CameraTriggerEntity.h"
#include "core/DynamicEntityID.h"
#include "core/HeapScope.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/NamedHeap.h"
#include "core/NamedHeapManager.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"
#include "core/StringUtil.h"
#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineSettings.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/database/SectorReader.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SectorEntity.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "engine/services/ServiceTable.h"
#include "game/GameScriptServices.h"
#include "game/GameServiceTable.h"
#include "game/KTGameHelpers.h"
#include "game/ProfileDataJob.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/ScenarioManager.h"
#include "game/ScoreRankingManager.h"
#include "game/StatsManager.h"
#include "game/VRScenarioManager.h"
#include "gameplay/CheckpointEntity.h"
#include "gameplay/CollectionEntity.h"
#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/ModelEffectBoneSource.h"
#include "input/ControlActions.h"
#include "input/InputConstants.h"
#include "input/InputManager.h"
#include "physics/PhysicsEntityTypes.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/os/VirtualMemory.h"
#include "render/EffectList.h"
#include "render/FontTable.h"
#include "render/RenderCommands.h"
#include "render/RenderEntityTypes.h"
#include "render/Renderer.h"
#include "script/ScriptEntityTypes.h"
#include "script/ScriptManager.h"
#include "script/State.h"
#include "script/StateMachine.h"
#include "script/VScriptEntity.h"
#include "ui/UIManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#ifndef VR_VERSION_MAJOR
#define VR_VERSION_MAJOR 0
#define VR_VERSION_MINOR 0
#define VR_VERSION_PATCH 0
#define VR_VERSION_TWEAK 0
#endif

namespace {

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

// The game messages the filter admits: types 0, 1, 2, 4, 5, 7, 8, 9, 10 and 12 to 18.
constexpr uint16_t GameMessageMagic = 0x9A35;
constexpr uint32_t GameMessageHeaderSize = 20;

bool IsAcceptedMessageType(uint32_t type)
{
    return type <= 18 && type != 3 && type != 6 && type != 11;
}

uint16_t ReadBigEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// A name that fits a fixed field; a longer one is refused with a line naming it.
bool FitsField(const char* what, const char* name)
{
    if (name != nullptr && std::strlen(name) < KTGame::NameSize)
        return true;
    LogError("game: %s name \"%.63s...\" is longer than %u characters; request ignored", what, OrEmpty(name),
             KTGame::NameSize - 1);
    return false;
}

// A name that becomes a database path: it fits and passes the database name check.
bool IsUsableDatabaseName(const char* what, const char* name)
{
    if (!FitsField(what, name))
        return false;
    if (SectorReader::IsValidDatabaseName(name))
        return true;
    LogError("game: %s name \"%s\" is not a usable database name; request ignored", what, name);
    return false;
}

// The player kind the camera triggers compare: the character's player's base kind.
class GamePlayerKinds : public PlayerKindSource {
public:
    int32_t GetPlayerKind(const Entity& character) const override
    {
        const auto* entity = dynamic_cast<const CharacterEntity*>(&character);
        const Player* player = entity != nullptr ? entity->GetPlayer() : nullptr;
        return player != nullptr ? player->GetBaseKind() : Player::KindNone;
    }
};

} // namespace

KTGame::KTGame()
{
    m_levelLoadFailed.BindBool(LevelLoadFailedKey, LevelLoadFailedName, false);
    // Made first, the save manager and the profile job outlive the game, whose destructor
    // takes back the buffers it lent them.
    SaveDataManager::Instance();
    ProfileDataJob::Instance();
    InstallService(&GameServiceTable::m_game, this);
}

KTGame::~KTGame()
{
    // A game that was never uninitialised still has its buffers in the save manager.
    if (m_saveBody != nullptr)
        SaveDataManager::Instance().Clear();
    // The profile job may still be filling the options buffer: it is joined before the buffer goes.
    ProfileDataJob& profile = ProfileDataJob::Instance();
    if (m_options != nullptr && profile.GetBuffer() == m_options)
        profile.SetBuffer(nullptr, 0);
    for (uint8_t*& header : m_saveHeaders) {
        delete[] header;
        header = nullptr;
    }
    delete[] m_saveBody;
    delete[] m_options;
    delete[] m_messageRing;
    if (m_block != nullptr)
        platform::ReleaseVirtualMemory(m_block, BlockSize);
    DropService(&GameServiceTable::m_game, this);
}

VR_ENTITY_DESCRIPTOR(KTGame, EntityData, "None", IdentityOnly, nullptr)
VR_ENTITY_IS_A(KTGame, GameApplication)

void KTGame::Setup()
{
    PhysicsEntityTypes::Catalogue();
    AnimEntityTypes::Catalogue();
    CharacterEntityTypes::Catalogue();
    GameplayEntityTypes::Catalogue();
    RenderEntityTypes::Catalogue();
    AudioEntityTypes::Catalogue();
    SoundManagerChannel::Instance();
    StateMachine::TypeDescriptor();
    VScriptEntity::TypeDescriptor();
    ScriptEntityTypes::Catalogue();
    CheckpointEntity::TypeDescriptor();
    ScenarioManager::TypeDescriptor();
    VRScenarioManager::TypeDescriptor();
    TypeDescriptor();
    ProgressionManager::TypeDescriptor();
    StatsManager::TypeDescriptor();
    UIManager::TypeDescriptor();
    GameApplication::Setup();
    ChannelInstance();
    EntityTypeFactory::RegisterStage(EntityTypeFactory::Stage::Game);
    CharacterEntity::RegisterMessages();

    static GamePlayerKinds s_kinds;
    InstallService(&ServiceTable::m_playerKinds, &s_kinds);
    static GameWorldServices s_world;
    InstallService(&ServiceTable::m_scriptWorld, &s_world);
    static GameScriptServices s_scripts;
    InstallService(&ServiceTable::m_scriptGame, &s_scripts);
    // Fire effects and beams follow muzzle bones.
    EffectList::Instance().SetBoneSource(&ModelEffectBoneSource::Instance());
}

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
    CreateSaveBuffers();
    if (m_messageRing == nullptr)
        m_messageRing = new uint8_t[MessageRingSize]();
    GameFlowServices& flow = GameFlowServices::Instance();
    Subscribe(true);

    flow.ApplyInputSensitivity();
    flow.ApplyControllerConfiguration();
    flow.ApplyMouseAndKeyboardBindings(false);

    SceneManager& scene = SceneManager::Instance();
    if (scene.FindViewport(MainViewportName) == nullptr)
        scene.CreateViewport(MainViewportName);
    flow.SetUpLeaderboards();
    m_overlay.SetUpVersionText();
}

void KTGame::PostInitialize(const EntityData* data)
{
    GetPhysicsWorldManager()->CreateWorld();
    GameApplication::PostInitialize(data);
    m_levelFirstSerial = DynamicEntityID::GetNextSerial();

    if (m_block == nullptr)
        m_block = platform::AllocateVirtualMemory(BlockSize);
    auto* block = static_cast<uint8_t*>(m_block);
    const size_t blockSize = block != nullptr ? BlockSize : 0;
    // The engine arena's overflow opens the reserved range; the game's arenas follow it.
    auto* reserved = static_cast<uint8_t*>(GetReservedAddressSpace());
    uint8_t* overflow = reserved != nullptr ? reserved + Engine::EngineArenaReservedSize : nullptr;
    auto size = [&](size_t bytes) { return overflow != nullptr ? static_cast<int32_t>(bytes) : 0; };
    auto blockPart = [&](size_t offset) { return block != nullptr ? block + offset : nullptr; };

    // The pad of the primary user pauses the game when it goes and resumes it when it comes back.
    ListenToPads(true);

    if (IsGame()) {
        GetGameArena().Init(blockPart(0), static_cast<int32_t>(std::min(blockSize, GameBlockSize)), overflow,
                            size(GameOverflowSize));
        GetLevelArena().Init(blockPart(GameBlockSize), block != nullptr ? static_cast<int32_t>(LevelBlockSize) : 0,
                             overflow != nullptr ? overflow + GameOverflowSize : nullptr, size(LevelOverflowSize));
        // A run whose engine data failed ends after this frame: nothing more is loaded.
        if (m_channel != nullptr && !Engine::Instance().IsQuitRequested())
            m_channel->SendEventEntityString("LoadDatabase", GetHandle(), EngineSettings::Database().GetString());
        return;
    }
    GetGameArena().Init(nullptr, 0, nullptr, 0);
    GetLevelArena().Init(blockPart(0), static_cast<int32_t>(blockSize), overflow, size(LevelOnlyOverflowSize));
    if (!GameNetworkIdentity::Instance().m_networkGame && m_channel != nullptr)
        m_channel->SendEventEntityTwoStrings("LoadLevel", GetHandle(), EngineSettings::Level().GetString(),
                                             EngineSettings::Checkpoint().GetString());
}

void KTGame::ListenToPads(bool on)
{
    if (on == m_listeningToPads)
        return;
    m_listeningToPads = on;
    InputManager& input = InputManager::Instance();
    if (on) {
        input.AddDeviceDisconnectedCallback(&KTGame::OnPadLost, this);
        input.AddDeviceConnectedCallback(&KTGame::OnPadAttached, this);
    } else {
        input.RemoveDeviceDisconnectedCallback(&KTGame::OnPadLost, this);
        input.RemoveDeviceConnectedCallback(&KTGame::OnPadAttached, this);
    }
}

void KTGame::OnPadChange(int32_t kind, int32_t index, bool lost)
{
    if (kind == VIDevice::Pad && index == m_inputPrimaryUser && m_channel != nullptr)
        m_channel->SendEventEntityByte("Pause", GetHandle(), lost ? 1 : 0);
}

void KTGame::OnPadLost(void* game, int32_t kind, int32_t index)
{
    static_cast<KTGame*>(game)->OnPadChange(kind, index, true);
}

void KTGame::OnPadAttached(void* game, int32_t kind, int32_t index)
{
    static_cast<KTGame*>(game)->OnPadChange(kind, index, false);
}

void KTGame::Tick(float dt)
{
    m_messageUsed = 0;
    m_messageCount = 0;

    if (m_globalVarsLoaded != 0) {
        ScriptManager& scripts = ScriptManager::Instance();
        scripts.PushContext(&m_scriptContext);
        scripts.CallFunction(TickGlobalVarsName, "d", static_cast<double>(dt));
        scripts.PopContext();
    }

    if (m_state != StateRunning) {
        // The loading indicator pulses between transparent and opaque, two ramps a second.
        static float s_alpha = 0.0f;
        static float s_direction = 1.0f;
        s_alpha += LoadingPulseRate * dt * s_direction;
        if (s_alpha >= 1.0f) {
            s_alpha = 1.0f;
            s_direction = -1.0f;
        } else if (s_alpha <= 0.0f) {
            s_alpha = 0.0f;
            s_direction = 1.0f;
        }
        GameFlowServices::Instance().SetLoadingIndicatorAlpha(s_alpha);
    }

    m_overlay.Tick(dt);
}

void KTGame::EndFrame()
{
    if (m_state == StateLevelRequested) {
        if (m_levelLoaded != 0) {
            UnloadLevel();
        } else {
            AssetDatabase& database = AssetDatabase::Instance();
            const bool requested = m_pendingPage != 0
                ? database.LoadSectorPage(m_pendingSector, m_pendingPage, &GetLevelArena(), false)
                : database.LoadSector(m_pendingSector, &GetLevelArena(), false);
            if (!requested)
                LogError("game: page %d of %s cannot be loaded", m_pendingPage, m_pendingSector);
            m_state = StateLoadingLevel;
        }
    }
    // A level that will not come (the database said which file and why) goes back to the
    // front end; the game's database, its first level or the front end itself ends the run
    // rather than leaving it waiting.
    const bool loading = m_state == StateLoadingDatabase || m_state == StateLoadingLevel;
    if (loading && !AssetDatabase::Instance().IsSectorExpected(m_pendingSector, m_pendingPage)) {
        const bool starting = m_state == StateLoadingDatabase || !m_levelStarted;
        if (starting || m_returningToFrontEnd || !ReturnToFrontEnd())
            Engine::Instance().FailStartUp();
    }
    // The mouse flies the local player's craft: captured (motion that no screen edge stops)
    // while one flies in a running, unpaused level; free on the menus and the pause menu.
    InputManager::Instance().SetPointerCaptured(m_state == StateRunning && GetLocalPlayerCharacter() != nullptr &&
                                                !SceneManager::Instance().IsPaused());
    m_overlay.Draw(m_cameraManager);
}

void KTGame::PreUninitialize()
{
    ListenToPads(false);
    if (m_levelLoaded != 0)
        UnloadLevel();
}

int32_t KTGame::Uninitialize()
{
    ListenToPads(false);
    Subscribe(false);
    RemovePlayers();
    // The game database goes with the game, as the engine database goes with the engine.
    if (m_gameDatabase[0] != '\0')
        AssetDatabase::Instance().UnloadSector(m_gameDatabase);
    m_gameDatabase[0] = '\0';
    GameFlowServices& flow = GameFlowServices::Instance();
    flow.ShutDownLeaderboards();
    uint8_t* const none[SaveHeaderCount] = {};
    flow.RegisterSaveBuffers(none, SaveHeaderCount, nullptr, nullptr);
    for (uint8_t*& header : m_saveHeaders) {
        delete[] header;
        header = nullptr;
    }
    delete[] m_saveBody;
    m_saveBody = nullptr;
    delete[] m_options;
    m_options = nullptr;
    const int32_t result = GameApplication::Uninitialize();
    GetPhysicsWorldManager()->DestroyWorld();
    return result;
}

void KTGame::CreateManagers()
{
    ProgressionManager::Instance();
    StatsManager::Instance();
}

// Names.

const char* KTGame::GetDatabaseName() const
{
    return IsGame() ? m_currentLevel : m_currentSector;
}

const char* KTGame::GetLastDatabaseName() const
{
    return IsGame() ? m_previousLevel : m_previousSector;
}

CharacterEntity* KTGame::GetLocalPlayerCharacter() const
{
    return dynamic_cast<CharacterEntity*>(EntityOf(m_localPlayer));
}

EntityHandle* KTGame::GetPlayer(int32_t index) const
{
    auto it = m_players.find(index);
    return it != m_players.end() ? it->second : nullptr;
}

// Subscriptions.

void KTGame::Subscribe(bool on)
{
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

    auto each = [&](auto&& apply) {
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

bool KTGame::ReturnToFrontEnd()
{
    const char* level = m_pendingLevel[0] != '\0' ? m_pendingLevel : m_pendingSector;
    LogError("game: the level \"%s\" could not be loaded; back to the front end", level);
    if (!RequestLevelMovingSelection(EngineSettings::Level().GetString(), EngineSettings::Checkpoint().GetString()))
        return false;
    m_currentSelection[0] = '\0';
    m_returningToFrontEnd = true;
    if (RegistryValue* failed = m_levelLoadFailed.GetValue())
        failed->SetBool(true);
    return true;
}

bool KTGame::RequestLevel(const char* level, const char* checkpoint)
{
    if (RegistryValue* failed = m_levelLoadFailed.GetValue())
        failed->SetBool(false);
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
        if (!IsUsableDatabaseName("level", level))
            return false;
        StringCopy(m_pendingSector, level, sizeof(m_pendingSector));
        m_pendingLevel[0] = '\0';
        m_pendingPage = 0;
    }
    StringCopy(m_pendingCheckpoint, checkpoint, sizeof(m_pendingCheckpoint));
    m_state = StateLevelRequested;
    return true;
}

void KTGame::OnLoadDatabase(EntityHandle*, const char* name)
{
    if (!IsUsableDatabaseName("database", name))
        return;
    StringCopy(m_pendingSector, name, sizeof(m_pendingSector));
    m_pendingLevel[0] = '\0';
    m_pendingPage = 0;
    if (m_gameDatabase[0] != '\0' && strcasecmp(m_gameDatabase, name) != 0)
        AssetDatabase::Instance().UnloadSector(m_gameDatabase);
    StringCopy(m_gameDatabase, name, sizeof(m_gameDatabase));
    AssetDatabase::Instance().LoadSector(name, &GetGameArena(), false);
    m_state = StateLoadingDatabase;
}

bool KTGame::RequestLevelMovingSelection(const char* level, const char* checkpoint)
{
    char previous[NameSize];
    StringCopy(previous, m_previousSelection, sizeof(previous));
    StringCopy(m_previousSelection, m_currentSelection, sizeof(m_previousSelection));
    if (RequestLevel(level, checkpoint))
        return true;
    StringCopy(m_previousSelection, previous, sizeof(m_previousSelection));
    return false;
}

bool KTGame::RequestSelection(const char* selection, int32_t& difficulty)
{
    if (m_state == StateLevelRequested || !FitsField("selection", selection))
        return false;
    char level[NameSize] = {};
    char checkpoint[NameSize] = {};
    difficulty = -1;
    if (!GameFlowServices::Instance().FindLevelSelection(selection, level, checkpoint, difficulty)) {
        LogError("game: no level selection \"%s\"; request ignored", selection);
        return false;
    }
    if (!RequestLevelMovingSelection(level, checkpoint))
        return false;
    StringCopy(m_currentSelection, selection, sizeof(m_currentSelection));
    return true;
}

void KTGame::OnLoadLevel(EntityHandle*, const char* level, const char* checkpoint)
{
    if (m_state != StateLevelRequested && RequestLevelMovingSelection(level, checkpoint))
        m_currentSelection[0] = '\0';
}

void KTGame::OnLoadLevelSelection(EntityHandle*, const char* selection)
{
    int32_t difficulty = -1;
    RequestSelection(selection, difficulty);
}

void KTGame::OnReloadLevel(EntityHandle*)
{
    if (m_state == StateLevelRequested)
        return;
    if (m_currentSector[0] == '\0') {
        LogError("game: no level was started; reload ignored");
        return;
    }
    StringCopy(m_previousSelection, m_currentSelection, sizeof(m_previousSelection));
    StringCopy(m_pendingSector, m_currentSector, sizeof(m_pendingSector));
    StringCopy(m_pendingLevel, m_currentLevel, sizeof(m_pendingLevel));
    StringCopy(m_pendingCheckpoint, m_currentCheckpoint, sizeof(m_pendingCheckpoint));
    m_pendingPage = m_currentPage;
    m_state = StateLevelRequested;
}

void KTGame::OnLoadSector(EntityHandle*, const char* sector, int32_t page)
{
    if (!IsUsableDatabaseName("sector", sector))
        return;
    AssetDatabase::Instance().LoadSectorPage(sector, page, &GetLevelArena(), true);
}

void KTGame::OnUnloadSector(EntityHandle*, const char* sector, int32_t page)
{
    if (!FitsField("sector", sector))
        return;
    Engine::Instance().WaitForRenderThread();
    AssetDatabase::Instance().UnloadSectorPage(sector, page);
}

void KTGame::OnGenerateLevel(EntityHandle*, const char* level, const char* checkpoint, int32_t difficulty)
{
    if (m_state == StateLevelRequested || !RequestLevelMovingSelection(level, checkpoint))
        return;
    m_currentSelection[0] = '\0';
    m_pendingDifficulty = difficulty;
}

void KTGame::OnGenerateLevelFromSelection(EntityHandle*, const char* selection)
{
    int32_t difficulty = -1;
    if (RequestSelection(selection, difficulty))
        m_pendingDifficulty = difficulty;
}

void KTGame::OnWarpPlayer(EntityHandle*, EntityHandle* source, EntityHandle* destination)
{
    SceneManager& scene = SceneManager::Instance();
    Entity* player = EntityOf(scene.GetEntityFromLookup(PlayerName));
    auto* camera =
        dynamic_cast<CameraBehaviorEntity*>(EntityOf(scene.GetEntityFromLookup(CameraBehaviorEntity::MainCameraName)));
    Entity* from = EntityOf(source);
    Entity* to = EntityOf(destination);
    if (player == nullptr || camera == nullptr || from == nullptr || to == nullptr)
        return;
    Matrix sourceMatrix;
    Matrix inverse;
    Matrix::InvertRigid(inverse, from->GetProposedWorldMatrix(sourceMatrix));
    Matrix target;
    to->GetProposedWorldMatrix(target);
    Matrix world;
    Matrix moved;
    Matrix warped;
    Matrix::Multiply(moved, player->GetWorldMatrix(world), inverse);
    Matrix::Multiply(warped, moved, target);
    player->SetProposedWorldMatrix(warped);
    Matrix view = camera->GetWorldMatrix();
    Matrix rebased;
    Matrix::Multiply(rebased, view, inverse);
    camera->ApplyTransform(rebased, target);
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
    Engine::Instance().WaitForRenderThread();
    SceneManager& scene = SceneManager::Instance();
    if (strcasecmp(OrEmpty(sector), m_pendingSector) != 0 || page != m_pendingPage) {
        scene.ProcessPendingScenes();
    } else if (m_state == StateLoadingDatabase) {
        scene.ProcessPendingScenes();
        if (m_channel != nullptr)
            m_channel->SendEventEntityTwoStrings("LoadLevel", GetHandle(), EngineSettings::Level().GetString(),
                                                 EngineSettings::Checkpoint().GetString());
    } else if (m_state == StateLoadingLevel) {
        StartLevel();
        m_currentPage = m_pendingPage;
        m_state = StateRunning;
    }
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
    // Every collection of the scene names its collected nodes: those stay hidden.
    Entity* target = EntityOf(entity);
    if (target == nullptr || target->GetChannel() == nullptr)
        return;
    EntityIDArray hidden;
    EntityIDArray reactivated;
    hidden.Init(CollectionEntityData::NodeCapacity, CollectionEntityData::NodeCapacity);
    reactivated.Init(CollectionEntityData::NodeCapacity, CollectionEntityData::NodeCapacity);
    GameFlowServices::Instance().GatherCollectedNodes(hidden, reactivated);
    if (!hidden.Contains(target->GetEntityID()))
        target->GetChannel()->SendEventEntity("ForceActivate", entity);
}

void KTGame::OnCheckpointEntered(EntityHandle* checkpoint)
{
    Entity* entity = EntityOf(checkpoint);
    if (entity != nullptr)
        StringCopy(m_currentCheckpoint, entity->GetName(), sizeof(m_currentCheckpoint));
}

void KTGame::OnCheckpointExited(EntityHandle*)
{ }

void KTGame::OnCameraStopped(EntityHandle*)
{
    if (GameNetworkIdentity::Instance().m_networkGame)
        return;
    const char* type = nullptr;
    const Placement placement = ChoosePlayerType(type);
    if (placement != Placement::Character)
        UseCheckpointCamera(placement);
}

// The message ring.

bool KTGame::FilterMessage(const void* message, uint32_t size)
{
    if (message == nullptr || size < GameMessageHeaderSize || m_messageRing == nullptr)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(message);
    const uint32_t length = ReadBigEndian16(bytes);
    if (ReadBigEndian16(bytes + 2) != GameMessageMagic || !IsAcceptedMessageType(ReadBigEndian32(bytes + 4)))
        return false;
    const uint32_t total = std::min(size, GameMessageHeaderSize + length);
    if (total > MessageRingSize - m_messageUsed)
        return false;
    HeapScope scope("Network");
    std::memcpy(m_messageRing + m_messageUsed, bytes, total);
    m_messageUsed += total;
    ++m_messageCount;
    return true;
}

KTGame* KTGame::Instance()
{
    return ServicesOf<GameServiceTable>().m_game;
}

void KTGame::CreateSaveBuffers()
{
    for (uint8_t*& header : m_saveHeaders)
        if (header == nullptr)
            header = new uint8_t[SaveHeaderSize]();
    if (m_saveBody == nullptr)
        m_saveBody = new uint8_t[SaveBodySize]();
    if (m_options == nullptr)
        m_options = new uint8_t[OptionsSize]();
    GameFlowServices::Instance().RegisterSaveBuffers(m_saveHeaders, SaveHeaderCount, m_saveBody, m_options);
}

void KTGame::SetInputPrimaryUserIndex(int32_t user)
{
    m_inputPrimaryUser.store(user);
    SaveDataManager::Instance().NotifyInputPrimaryUserChanged();
}

void KTGame::QueuePause()
{
    if (m_channel == nullptr)
        return;
    void* payload = m_channel->QueueEvent("Pause", EventChannel::EntitySendBufferSize);
    if (payload == nullptr)
        return;
    EventArgsWriter writer(payload, EventChannel::EntitySendBufferSize);
    EventArgs::PackEntityByte(writer, GetHandle(), 1);
    EventSystem::Instance().CommitQueuedEvent();
}
