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
#include "game/GameScriptServices.h"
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
#include "input/KeyboardDevice.h"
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

KTGame* g_game = nullptr;
GameFlowServices* g_flowServices = nullptr;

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

// The heaps the memory overlay shows, in its order.
constexpr const char* OverlayHeaps[] = {"Engine", "Debug",    "Effects", "FMOD", "Havok",
                                        "Lua",    "Overflow", "Network", "UI"};

bool IsGame()
{
    return EngineSettings::IsGame().GetBool();
}

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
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

Entity* EntityOf(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

SectorEntity* SectorEntityNamed(const char* name)
{
    Entity* entity = EntityOf(GetSceneManager().GetEntityFromLookup(name));
    return entity != nullptr && entity->IsA(SectorEntity::TypeDescriptor()) ? static_cast<SectorEntity*>(entity)
                                                                            : nullptr;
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

GameFlowServices& GameFlowServices::Instance()
{
    static GameFlowServices s_none;
    return g_flowServices != nullptr ? *g_flowServices : s_none;
}

void GameFlowServices::Install(GameFlowServices* services)
{
    g_flowServices = services;
}

void GameFlowServices::SetUpLeaderboards()
{
    ScoreRankingManager::Instance().Initialize();
}

void GameFlowServices::ShutDownLeaderboards()
{
    ScoreRankingManager::Instance().Shutdown();
}

void GameFlowServices::ApplyInputSensitivity()
{
    const RegistryHandle* sensitivity = StaticConfig::Find("Shared_Game_Data\\Options", "PointerSensitivity");
    if (sensitivity != nullptr)
        GetInputManager().SetPointerSensitivity(VIDevice::Mouse, 0, sensitivity->GetFloat());
}

void GameFlowServices::ApplyControllerConfiguration()
{
    const RegistryHandle* config = StaticConfig::Find("Shared_Game_Data\\Options", "ControllerConfig");
    ApplyControllerConfigDefaults(config != nullptr ? config->GetInt() : 1);
}

void GameFlowServices::ApplyMouseAndKeyboardBindings(bool reset)
{
    const platform::Window* window = GetApplicationPlatform().m_window;
    const bool swapped = window != nullptr && window->AreMouseButtonsSwapped();
    if (reset)
        ControlBindingsResetToDefaults(swapped);
    else
        ControlBindingsApplyDefaults(swapped);
}

KTGame::KTGame()
{
    // Made first, the save manager outlives the game, whose destructor takes back the buffers
    // it lent the manager.
    GetSaveDataManager();
    g_game = this;
}

KTGame::~KTGame()
{
    // A game that was never uninitialised still has its buffers in the save manager.
    if (m_saveBody != nullptr)
        GetSaveDataManager().Clear();
    for (uint8_t*& header : m_saveHeaders) {
        delete[] header;
        header = nullptr;
    }
    delete[] m_saveBody;
    delete[] m_options;
    delete[] m_messageRing;
    if (m_block != nullptr)
        platform::ReleaseVirtualMemory(m_block, BlockSize);
    if (g_game == this)
        g_game = nullptr;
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
    PlayerKindSource::Install(&s_kinds);
    static GameWorldServices s_world;
    SetScriptWorldServices(&s_world);
    static GameScriptServices s_scripts;
    SetScriptGameServices(&s_scripts);
    // Fire effects and beams follow muzzle bones.
    EffectList::Get().SetBoneSource(&ModelEffectBoneSource::Instance());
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

    SceneManager& scene = GetSceneManager();
    if (scene.FindViewport(MainViewportName) == nullptr)
        scene.CreateViewport(MainViewportName);
    flow.SetUpLeaderboards();
    std::snprintf(m_versionText, sizeof(m_versionText), "Version: %d.%d.%d.%d", VR_VERSION_MAJOR, VR_VERSION_MINOR,
                  VR_VERSION_PATCH, VR_VERSION_TWEAK);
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
    InputManager& input = GetInputManager();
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
        ScriptManager& scripts = ScriptManager::GetInstance();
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

    if (m_versionTimer > 0.0f) {
        m_versionTimer -= dt;
    } else {
        static const int32_t s_f8 = KeyboardDevice::GetKeyId(VersionKeyScanCode);
        if (s_f8 != 0 && GetInputManager().WasInputPressed(VIDevice::Keyboard, 0, s_f8, 0))
            m_versionTimer = VersionDisplaySeconds;
    }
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
                LogError("game: page %d of %s cannot be loaded; the level waits for it", m_pendingPage,
                         m_pendingSector);
            m_state = StateLoadingLevel;
        }
    }
    // The game's database or its first level that will not come (the database said which
    // file and why) ends the run rather than leaving it waiting.
    const bool starting = m_state == StateLoadingDatabase || (m_state == StateLoadingLevel && !m_levelStarted);
    if (starting && !AssetDatabase::Instance().IsSectorExpected(m_pendingSector, m_pendingPage))
        Engine::Instance().FailStartUp();
    DrawOverlay();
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
    GetProgressionManager();
    GetStatsManager();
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

bool KTGame::RequestLevel(const char* level, const char* checkpoint)
{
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
    SceneManager& scene = GetSceneManager();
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
    SceneManager& scene = GetSceneManager();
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

void GameFlowServices::GatherCollectedNodes(EntityIDArray& hidden, EntityIDArray& reactivated)
{
    CollectionEntity::GatherAllCollectedNodes(hidden, reactivated);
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

// Level start and unload.

Entity* KTGame::CurrentCheckpoint() const
{
    return EntityOf(GetSceneManager().GetEntityFromLookup(m_currentCheckpoint));
}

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
    if (std::strcmp(code, "FCP") == 0 && GetSceneManager().GetEntityFromLookup(ScenarioManagerName) != nullptr &&
        m_state != StateRunning)
        return Placement::ControlCamera;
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
    if (View* view = camera->GetView())
        view->SetCameraMatrix(world);
    camera->ActivateBehavior(
        static_cast<int32_t>(placement == Placement::FixedCamera ? CameraType::Fixed : CameraType::Fly));
}

void KTGame::RunGlobalScript(const char* name, const void*& asset, bool& referenced)
{
    asset = AssetDatabase::Instance().FindAsset(name, AssetTypeTable::TypeLua);
    if (asset == nullptr)
        return;
    ScriptManager& scripts = ScriptManager::GetInstance();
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
        ScriptManager::GetInstance().ReleaseScriptReference(name);
        referenced = false;
    }
    asset = nullptr;
}

void KTGame::LoadLocalizationSector(bool load)
{
    static constexpr const char* Suffixes[] = {"EN", "FR",  "DE",  "ES", "IT", "NL", "RU",
                                               "JA", "ZHS", "ZHT", "KO", "PT", "PL"};
    const int32_t language = GetLanguageIndex();
    if (load) {
        m_localizationSector = nullptr;
        if (language < 0 || language >= static_cast<int32_t>(sizeof(Suffixes) / sizeof(Suffixes[0])))
            return;
        char name[NameSize];
        std::snprintf(name, sizeof(name), "Localize%s", Suffixes[language]);
        SectorEntity* sector = SectorEntityNamed(name);
        if (sector == nullptr || !SectorReader::IsValidDatabaseName(sector->GetDatabaseName()))
            return;
        m_localizationSector = GetSceneManager().GetEntityFromLookup(name);
        AssetDatabase::Instance().LoadSectorPage(sector->GetDatabaseName(), sector->GetSectorIndex(), &GetLevelArena(),
                                                 true);
        return;
    }
    auto* sector = dynamic_cast<SectorEntity*>(EntityOf(m_localizationSector));
    if (sector != nullptr)
        AssetDatabase::Instance().UnloadSectorPage(sector->GetDatabaseName(), sector->GetSectorIndex());
    m_localizationSector = nullptr;
}

void KTGame::ShowCheckpointSectors()
{
    const auto* checkpoint = dynamic_cast<const CheckpointEntity*>(CurrentCheckpoint());
    if (checkpoint == nullptr)
        return;
    SceneManager& scene = GetSceneManager();
    for (const EntityID* id : {&checkpoint->GetSector1(), &checkpoint->GetSector2()}) {
        if (id->IsNull())
            continue;
        if (Entity* sector = EntityOf(scene.GetEntity(*id)))
            sector->Show(true);
    }
}

EntityHandle* KTGame::CreatePlayerCharacter(const char* typeName, const char* name, const EntityID& id, int32_t kind,
                                            const Matrix& world)
{
    EntityTypeFactory* type = nullptr;
    if (!EntityTypeRegistry::Find(typeName, type) || type == nullptr)
        return nullptr;
    // The flight prototype's record names its models by this flag.
    FlightCharacterPrototypeEntityData::SetLevelFlag(strcasecmp(OrEmpty(GetDatabaseName()), "Sector_12") == 0);
    EntityData* data = type->CreateEntityData();
    Entity* entity = type->CreateEntity();
    auto* record = dynamic_cast<CharacterEntityData*>(data);
    if (record == nullptr || entity == nullptr) {
        delete data;
        delete entity;
        return nullptr;
    }
    StringCopy(record->m_name, name, sizeof(record->m_name));
    record->m_id = id;
    record->m_lookupFlag = 1;
    record->m_playerType = static_cast<uint32_t>(kind);
    record->m_worldMatrix = world;
    entity->Initialize(*record);
    EntityHandle* handle = EntityHandle::Register(entity, id);
    GetSceneManager().AddEntity(handle);
    entity->PostInitialize(record);
    delete record;
    return handle;
}

EntityHandle* KTGame::SpawnPlayer(int32_t index, const EntityID& id, const Matrix* world)
{
    Entity* spawn = CurrentCheckpoint();
    if (spawn == nullptr)
        spawn = EntityOf(GetSceneManager().GetEntityFromLookup("Checkpoint"));
    if (spawn == nullptr)
        return nullptr;
    const char* type = nullptr;
    ChoosePlayerType(type);
    if (type == nullptr)
        type = FlightPrototypeType;
    const int32_t kind = index == GameNetworkChannel::Instance().GetLocalPlayerIndex() ? Player::KindLocalHuman
                                                                                       : Player::KindNetworkHuman;
    // Outside a network game the one local player is "Player1", as the level start's character
    // path names it: the level flow and the scripts look it up by that name.
    char name[NameSize];
    if (kind == Player::KindLocalHuman && !GameNetworkIdentity::Instance().m_networkGame)
        std::snprintf(name, sizeof(name), "%s", PlayerName);
    else
        std::snprintf(name, sizeof(name), "Player%d", index);
    Matrix place = Matrix::Identity;
    if (world != nullptr)
        place = *world;
    else
        spawn->GetWorldMatrix(place);
    EntityHandle* handle = CreatePlayerCharacter(type, name, id, kind, place);
    if (handle == nullptr)
        return nullptr;
    m_players[index] = handle;
    if (kind == Player::KindLocalHuman)
        m_localPlayer = handle;
    return handle;
}

void KTGame::CreateLocalAvatar()
{
    GameFlowServices& flow = GameFlowServices::Instance();
    Matrix spawnPoint = Matrix::Identity;
    const bool drawn = flow.DrawScenarioSpawnPoint(spawnPoint);
    EntityHandle* handle =
        SpawnPlayer(GameNetworkChannel::Instance().GetLocalPlayerIndex(), m_avatarId, drawn ? &spawnPoint : nullptr);
    if (handle == nullptr)
        return;
    if (auto* character = dynamic_cast<CharacterEntity*>(EntityOf(handle)))
        if (Player* player = character->GetPlayer()) {
            player->SetId(m_avatarCompanion);
            player->SetInputUser(m_inputPrimaryUser);
        }
    flow.AddScenarioLocalPlayer(m_localPlayer);
    if (m_channel != nullptr)
        m_channel->QueueEventEntity("CreateAvatar", handle);
}

void KTGame::StartLevel()
{
    m_levelStarted = true;
    HeapScope heap("Engine");
    SceneManager& scene = GetSceneManager();
    Player::ClearPlayerTables();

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

    for (Entity* manager : {static_cast<Entity*>(&GetProgressionManager()), static_cast<Entity*>(&GetStatsManager())}) {
        if (scene.GetEntity(manager->GetEntityID()) == nullptr)
            scene.AddEntity(EntityHandle::Register(manager, manager->GetEntityID()));
    }

    GameFlowServices& flow = GameFlowServices::Instance();
    flow.BuildCampaignTable();

    RunGlobalScript(GlobalFuncsName, m_globalFuncs, m_globalFuncsReferenced);
    m_globalVarsLoaded = 0;
    RunGlobalScript(GlobalVarsName, m_globalVars, m_globalVarsReferenced);
    m_globalVarsLoaded = m_globalVars != nullptr ? 1 : 0;

    scene.ProcessPendingScenes();
    LoadLocalizationSector(true);
    if (m_pendingDifficulty != -1) {
        flow.ApplyDifficulty(m_pendingDifficulty);
        m_pendingDifficulty = -1;
    }
    scene.ProcessPendingScenes();
    ProxyModelTable::Bind(ProxyModelTable::Get());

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
                m_players[0] = handle;
                m_localPlayer = handle;
            }
        }
    }

    ShowCheckpointSectors();

    RestoreSaveData(0);
    RestoreProfileSettings();
    ScriptManager::GetInstance().CollectAllGarbage();
    flow.ApplyMixGroupVolumes();

    if (m_channel != nullptr)
        m_channel->SendEventEntity("LevelLoaded", GetHandle());
    scene.Pause(false);
}

void KTGame::RemovePlayers()
{
    m_localPlayer = nullptr;
    SceneManager& scene = GetSceneManager();
    for (auto& [index, handle] : m_players) {
        (void)index;
        Entity* entity = EntityOf(handle);
        if (entity == nullptr)
            continue;
        scene.RemoveEntity(handle);
        entity->Uninitialize();
        EntityHandle::ClearHandle(handle->GetID());
        delete entity;
    }
    m_players.clear();
}

void KTGame::UnloadLevel()
{
    HeapScope heap("Engine");
    Engine::Instance().WaitForRenderThread();
    GameFlowServices& flow = GameFlowServices::Instance();
    if (m_levelLoaded != 0) {
        flow.CancelSaveOperation();
        PrepareSaveData();
        PrepareProfileSettings();
    }

    flow.StopAllSounds();
    EffectList::Get().Clear();
    flow.StopUIScript();

    if (m_globalVars != nullptr)
        m_globalVarsLoaded = 0;
    ReleaseGlobalScript(GlobalVarsName, m_globalVars, m_globalVarsReferenced);
    ReleaseGlobalScript(GlobalFuncsName, m_globalFuncs, m_globalFuncsReferenced);

    RemovePlayers();

    SceneManager& scene = GetSceneManager();
    scene.DestroyAllTemplateEntities();
    for (int32_t i = 0; i < m_difficultySectorCount; ++i)
        if (auto* sector = dynamic_cast<SectorEntity*>(EntityOf(m_difficultySectors[i])))
            sector->Unload(true);
    m_difficultySectorCount = 0;
    LoadLocalizationSector(false);

    AssetDatabase& database = AssetDatabase::Instance();
    if (IsGame())
        database.UnloadSectorPage(m_currentSector, m_currentPage);
    else
        database.UnloadSector(m_currentSector);

    if (Entity* camera = EntityOf(m_cameraManager)) {
        scene.RemoveEntity(m_cameraManager);
        camera->Uninitialize();
        EntityHandle::ClearHandle(m_cameraManager->GetID());
        delete camera;
    }
    m_cameraManager = nullptr;
    EntityHandle::PurgeUnbound();
    ScriptManager::GetInstance().CollectAllGarbage();

    GetLevelArena().SetUsed(0);
    GetLevelArena().SetOverflowUsed(0);
    m_levelLoaded = 0;
}

// The debug overlay.

void KTGame::DrawOverlay()
{
    const SafeRect safe = GetBackBufferSafeRect();
    // A negative size stands for the whole back buffer.
    RenderCommands::SetScissorRect(0, 0, -1, -1);
    RenderCommands::SetFont(FontTable::LargeFont);
    if (m_versionTimer > 0.0f && m_versionText[0] != '\0') {
        const auto alpha =
            static_cast<uint32_t>(std::clamp(255.0f * m_versionTimer / VersionDisplaySeconds, 0.0f, 255.0f));
        // Right-aligned by the font's fixed cell width, so that the whole line stays inside.
        const auto width =
            static_cast<int32_t>(std::strlen(m_versionText)) * FontTable::CharacterWidth(FontTable::LargeFont);
        RenderCommands::SetColor(255, 255, 255, alpha);
        RenderCommands::DrawText(safe.m_right - width, safe.m_top, m_versionText);
    }
    if (StaticConfig::Find("Debug\\UI", "ShowScreenSafeArea")->GetBool()) {
        RenderCommands::SetColor(0, 160, 0, 255);
        RenderCommands::DrawLine2D(safe.m_left, safe.m_top, safe.m_right, safe.m_top);
        RenderCommands::DrawLine2D(safe.m_right, safe.m_top, safe.m_right, safe.m_bottom);
        RenderCommands::DrawLine2D(safe.m_right, safe.m_bottom, safe.m_left, safe.m_bottom);
        RenderCommands::DrawLine2D(safe.m_left, safe.m_bottom, safe.m_left, safe.m_top);
    }
    constexpr int32_t LineHeight = 16;
    int32_t y = safe.m_top + LineHeight;
    char line[128];
    auto text = [&](const char* content) {
        RenderCommands::DrawText(safe.m_left, y, content);
        y += LineHeight;
    };
    if (StaticConfig::Find("Debug", "ShowInfo")->GetBool()) {
        Engine& engine = Engine::Instance();
        RenderCommands::SetColor(255, 255, 255, 255);
        if (auto* camera = dynamic_cast<CameraBehaviorEntity*>(EntityOf(m_cameraManager))) {
            const Vector position = camera->GetCameraPosition();
            std::snprintf(line, sizeof(line), "(%.2f)  X: %.2f Y: %.2f Z: %.2f", static_cast<double>(position.Length()),
                          static_cast<double>(position.x), static_cast<double>(position.y),
                          static_cast<double>(position.z));
            text(line);
            // The orientation in degrees: yaw about the world up, pitch above the horizon, roll
            // of the right row out of the horizontal.
            const Matrix world = camera->GetWorldMatrix();
            const Vector look = world.GetLook();
            const Vector right = world.GetRight();
            constexpr double Degrees = 180.0 / 3.14159265358979323846;
            std::snprintf(line, sizeof(line), "Pitch: %.2f Yaw: %.2f Roll: %.2f",
                          std::asin(std::clamp(static_cast<double>(look.y), -1.0, 1.0)) * Degrees,
                          std::atan2(static_cast<double>(look.x), static_cast<double>(look.z)) * Degrees,
                          std::asin(std::clamp(static_cast<double>(right.y), -1.0, 1.0)) * Degrees);
            text(line);
            const Vector moved = Vector::Subtract(position, m_overlayCameraPosition);
            m_overlayCameraPosition = position;
            std::snprintf(line, sizeof(line), "(%.2f) dX: %.2f dY: %.2f dZ: %.2f", static_cast<double>(moved.Length()),
                          static_cast<double>(moved.x), static_cast<double>(moved.y), static_cast<double>(moved.z));
            text(line);
            const auto* target = dynamic_cast<const CharacterEntity*>(EntityOf(camera->GetTargetEntity()));
            const Player* player = target != nullptr ? target->GetPlayer() : nullptr;
            if (player != nullptr && player->GetBaseKind() == Player::KindAI) {
                std::snprintf(line, sizeof(line), "AI Name: %s", OrEmpty(target->GetName()));
                text(line);
                const StateMachine* machine = target->GetStateMachine();
                const ::State* state = machine != nullptr ? machine->GetCurrentState() : nullptr;
                std::snprintf(line, sizeof(line), "AI State: %s", state != nullptr ? OrEmpty(state->GetName()) : "");
                text(line);
            }
        }
        std::snprintf(line, sizeof(line), "FPS: %3.2f", static_cast<double>(engine.GetFrameRate()));
        text(line);
        std::snprintf(line, sizeof(line), "Idle: %d(ms)", static_cast<int32_t>(engine.GetIdleSeconds() * 1000.0f));
        text(line);
        std::snprintf(line, sizeof(line), "Unsynced Fps: %3.2f", static_cast<double>(engine.GetUncappedFrameRate()));
        text(line);
        std::snprintf(line, sizeof(line), "Network Time: %3.2f",
                      static_cast<double>(GameNetworkChannel::Instance().GetTime()));
        text(line);
    }
    if (StaticConfig::Find("Debug", "ShowMemoryInfo")->GetBool()) {
        struct Row
        {
            const char* name;
            const MemoryArena* arena;
        };
        const Row rows[] = {{"EngineDB", &Engine::Instance().GetEngineArena()},
                            {"Game", IsGame() ? &GetGameArena() : nullptr},
                            {"Level", &GetLevelArena()}};
        auto bar = [&](const char* name, int32_t used, int32_t total) {
            const float share = total > 0 ? static_cast<float>(used) / static_cast<float>(total) : 0.0f;
            if (share >= 0.9f)
                RenderCommands::SetColor(255, 0, 0, 255);
            else if (share >= 0.8f)
                RenderCommands::SetColor(255, 255, 0, 255);
            else
                RenderCommands::SetColor(0, 255, 0, 255);
            constexpr int32_t BarWidth = 100;
            const auto filled = static_cast<int32_t>(std::min(share, 1.0f) * BarWidth);
            RenderCommands::FillRect(safe.m_left, y + 4, filled, LineHeight - 8);
            std::snprintf(line, sizeof(line), "%s %d/%d", name, used, total);
            RenderCommands::DrawText(safe.m_left + BarWidth + 8, y, line);
            y += LineHeight;
        };
        for (const Row& row : rows) {
            if (row.arena == nullptr)
                continue;
            bar(row.name, row.arena->GetUsed(), row.arena->GetSize());
            bar(row.name, row.arena->GetOverflowUsed(), row.arena->GetOverflowSize());
        }
        NamedHeapManager& heaps = NamedHeapManager::Instance();
        for (const char* name : OverlayHeaps)
            if (const NamedHeap* heap = heaps.FindHeap(name))
                bar(name, heap->GetUsedBytes(), heap->GetTotalBytes());
        platform::MemoryStatus status;
        platform::GlobalMemoryStatus(status);
        RenderCommands::SetColor(255, 255, 255, 255);
        std::snprintf(line, sizeof(line), "Virtual:  %06lluKB/%06lluKB",
                      static_cast<unsigned long long>((status.totalVirtual - status.availableVirtual) / 1024),
                      static_cast<unsigned long long>(status.totalVirtual / 1024));
        text(line);
        std::snprintf(line, sizeof(line), "Physical: %06lluKB/%06lluKB",
                      static_cast<unsigned long long>((status.totalPhysical - status.availablePhysical) / 1024),
                      static_cast<unsigned long long>(status.totalPhysical / 1024));
        text(line);
    }
}

KTGame* KTGame::Instance()
{
    return g_game;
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
    GetSaveDataManager().NotifyInputPrimaryUserChanged();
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
