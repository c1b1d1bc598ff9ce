#pragma once

#include "core/Array.h"
#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/RegistryHandle.h"
#include "core/Vector.h"
#include "engine/app/GameApplication.h"
#include "engine/entity/EntityClass.h"
#include "game/GameOverlay.h"
#include "script/ObjectScript.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class CameraBehaviorEntity;
class EntityHandle;
class EntityTypeFactory;

// What the level flow asks of services that live beside the game object (sounds, the UI, the
// campaign and its settings). Each answer is a no-op until a service is installed.
class GameFlowServices {
public:
    virtual ~GameFlowServices() = default;
    // Initialize: the save slots take the five header buffers (KTGame::SaveHeaderSize bytes
    // each) and the body buffer (SaveBodySize), the profile job the options buffer
    // (OptionsSize). Uninitialize calls it with nulls before the buffers go.
    virtual void RegisterSaveBuffers(uint8_t* const* headers, int32_t headerCount, uint8_t* body, uint8_t* options);
    // Initialize sets up the leaderboards, Uninitialize shuts them down.
    virtual void SetUpLeaderboards();
    virtual void ShutDownLeaderboards();
    // The match mode's spawn: a clear spawn point drawn at random for the local player team
    // of the current scenario manager (false when there is none), and the local player's
    // character entered in the manager's registry for that team as a flight target.
    virtual bool DrawScenarioSpawnPoint(Matrix& world);
    virtual void AddScenarioLocalPlayer(EntityHandle* character);
    // Level start: the campaign table (built once), the difficulty (0..2) applied to the
    // level's difficulty sectors, the option volumes given to the mix groups.
    virtual void BuildCampaignTable();
    virtual void ApplyDifficulty(int32_t difficulty);
    virtual void ApplyMixGroupVolumes();
    // Level unload.
    virtual void CancelSaveOperation();
    virtual void StopAllSounds() { }
    // The UI manager's script stopped, leaving it without one.
    virtual void StopUIScript();
    // Activation: every collection of the scene adds the nodes it counts as collected (they
    // stay hidden) and the nodes to reactivate.
    virtual void GatherCollectedNodes(EntityIDArray& hidden, EntityIDArray& reactivated);
    // The loading indicator's pulse: the alpha (0..1) of the UI text item 17012000.
    virtual void SetLoadingIndicatorAlpha(float alpha) { (void)alpha; }
    // The saving indicator: a free text item of the UI pool given the id, shown on the root
    // frame with the localised text, right-aligned at the bottom right of the safe rectangle
    // (false when the pool has none free); its alpha (false when it is gone); its release.
    // These reach the UI manager the engine runs; without one they do nothing (false).
    virtual bool ShowSavingIndicator(int32_t id, const char* text);
    virtual bool SetSavingIndicatorAlpha(int32_t id, float alpha);
    virtual void ReleaseSavingIndicator(int32_t id);
    // Settings. The three input ones answer from the options through the input layer until a
    // settings service replaces them: the pointer sensitivity of the mouse, the pad bindings of
    // "ControllerConfig", and the keyboard, mouse and pad bindings of the control options
    // (reset: the option defaults written back first).
    virtual void ApplyVideoSettings() { }
    virtual void ApplyInputSensitivity();
    virtual void ApplyControllerConfiguration();
    virtual void ApplyMouseAndKeyboardBindings(bool reset);
    // The campaign entry of that name: its level, checkpoint (fields of KTGame::NameSize)
    // and random-mission difficulty; false when there is none.
    virtual bool FindLevelSelection(const char* name, char* level, char* checkpoint, int32_t& difficulty);

    // The services in the game's service table, else the no-op ones.
    static GameFlowServices& Instance();
};

// The game object. It carries the game from the game database to a running level through
// four states, driven by the events of its channel "KTGameEntityChannel", the database's
// "SectorLoaded" and its end-of-frame step; it owns the Game and Level arenas, the save
// buffers, the message ring and the player table, and starts and unloads levels.
class KTGame : public GameApplication {
public:
    enum State : int32_t {
        StateStarting = 0,
        StateLoadingDatabase = 1,
        StateLevelRequested = 2,
        StateLoadingLevel = 3,
        StateRunning = 4,
    };

    static constexpr const char* ChannelName = "KTGameEntityChannel";
    static constexpr const char* MainViewportName = "MainViewport";
    static constexpr const char* PlayerName = "Player1";
    static constexpr const char* GlobalFuncsName = "GlobalFuncs";
    static constexpr const char* GlobalVarsName = "GlobalVars";
    static constexpr const char* TickGlobalVarsName = "TickGlobalVars";
    static constexpr const char* ScenarioManagerName = "VR Scenario Manager";
    // The Registry bool the front end's menu reads ("Game\\FrontEnd\\LevelLoadFailed"): the
    // level asked for last could not be loaded.
    static constexpr const char* LevelLoadFailedKey = "Game\\FrontEnd";
    static constexpr const char* LevelLoadFailedName = "LevelLoadFailed";
    static constexpr const char* FlightPrototypeType = "JX.Data.Level.FlightCharacterPrototypeEntityData";
    static constexpr const char* TestPrototypeType = "JX.Data.Level.TestCharacterPrototypeEntityData";
    // Names are fixed fields of this size; a longer name is refused, never cut.
    static constexpr uint32_t NameSize = 64;
    static constexpr int32_t EventCount = 21;

    static constexpr size_t Megabyte = size_t{1} << 20;
    static constexpr size_t BlockSize = 34 * Megabyte;
    static constexpr size_t GameBlockSize = 24 * Megabyte;
    static constexpr size_t GameOverflowSize = 50 * Megabyte;
    static constexpr size_t LevelBlockSize = 10 * Megabyte;
    static constexpr size_t LevelOverflowSize = 85 * Megabyte;
    // Without "IsGame" the Level arena takes the whole block and this much reserved range.
    static constexpr size_t LevelOnlyOverflowSize = 135 * Megabyte;

    static constexpr int32_t SaveHeaderCount = 5;
    static constexpr uint32_t SaveHeaderSize = 256;
    static constexpr uint32_t SaveBodySize = 16384;
    static constexpr uint32_t OptionsSize = 2048;
    static constexpr uint32_t MessageRingSize = 32 * 1024;
    static constexpr int32_t MaxDifficultySectors = 32;
    // The first room of the activation's two lists of collected nodes.

    static constexpr float VersionDisplaySeconds = GameOverlay::VersionDisplaySeconds;
    static constexpr uint32_t VersionKeyScanCode = GameOverlay::VersionKeyScanCode;
    static constexpr float LoadingPulseRate = 2.0f;

    // The camera the level start chooses when the checkpoint places no character.
    enum class Placement : int32_t { Character = 0, ControlCamera = 1, FixedCamera = 2 };

    KTGame();
    ~KTGame() override;

    // The descriptor "None" of the game object.
    // IsA: true for its own and the game application descriptors.
    VR_ENTITY_IDENTITY_MEMBERS();

    // The types of the folders above the engine, the engine's set-up, then the game's types
    // and channel.
    void Setup() override;
    const ChannelDefinition* GetChannelDefinition() const override;

    // The base's step, the save buffers, the handlers, the viewport "MainViewport" and the
    // version text.
    void Initialize(const EntityData& data) override;
    // The physics world, the 34 MB block and the arenas, then the first database or level.
    void PostInitialize(const EntityData* data) override;
    // The message ring emptied, "TickGlobalVars", the loading pulse and the F8 version timer.
    void Tick(float dt) override;
    // In state 2: the unload, else the pending level requested; then the debug overlay.
    void EndFrame() override;
    // The level unloaded when one is loaded.
    void PreUninitialize() override;
    // Handlers, buffers, the block and the physics world go, then the base's step.
    int32_t Uninitialize() override;

    // The current and previous level (the level name with "IsGame", else the sector),
    // checkpoint and selection.
    const char* GetDatabaseName() const override;
    const char* GetCheckpointName() const override { return m_currentCheckpoint; }
    const char* GetMissionName() const override { return m_currentSelection; }
    const char* GetLastDatabaseName() const override;
    const char* GetLastCheckpointName() const override { return m_previousCheckpoint; }
    const char* GetLastMissionName() const override { return m_previousSelection; }
    bool IsLoading() const override { return m_state != StateStarting && m_state != StateRunning; }
    CharacterEntity* GetLocalPlayerCharacter() const override;
    // Also wakes a save operation waiting for a user.
    void SetInputPrimaryUserIndex(int32_t user) override;
    int32_t GetInputPrimaryUserIndex() const override { return m_inputPrimaryUser.load(); }

    int32_t GetState() const { return m_state; }
    const char* GetCurrentSector() const { return m_currentSector; }
    const char* GetCurrentLevel() const { return m_currentLevel; }
    int32_t GetCurrentPage() const { return m_currentPage; }
    const char* GetPendingSector() const { return m_pendingSector; }
    const char* GetPendingLevel() const { return m_pendingLevel; }
    const char* GetPendingCheckpoint() const { return m_pendingCheckpoint; }
    int32_t GetPendingPage() const { return m_pendingPage; }
    bool IsLevelLoaded() const { return m_levelLoaded != 0; }
    bool AreGlobalVarsLoaded() const { return m_globalVarsLoaded != 0; }
    EntityHandle* GetCameraManager() const { return m_cameraManager; }
    EntityHandle* GetLocalPlayerHandle() const { return m_localPlayer; }
    int32_t GetPlayerCount() const { return static_cast<int32_t>(m_players.size()); }
    EntityHandle* GetPlayer(int32_t index) const;
    float GetVersionTimer() const { return m_overlay.GetVersionTimer(); }
    const char* GetVersionText() const { return m_overlay.GetVersionText(); }
    void SetPendingDifficulty(int32_t difficulty) { m_pendingDifficulty = difficulty; }
    // The difficulty sectors of the level: those whose names begin with the difficulty's
    // name (the first MaxDifficultySectors in scene order); one drawn from the shared Random
    // is loaded without waiting. A difficulty outside 0..2 does nothing.
    void LoadDifficultySector(int32_t difficulty);
    int32_t GetDifficultySectorCount() const { return m_difficultySectorCount; }
    EntityHandle* GetDifficultySector(int32_t index) const;

    // A new game: all progress reset, then the default loadout.
    void ResetSaveData() override;
    // The save files. HEADER.DAT: owner id, save mission name (64), total play time at 72.
    // SAVE.DAT: owner id, statistics count, save mission name, the statistics records, the
    // inventory blob. Integers little-endian, names zero after their terminator, every byte
    // not written zero.
    static constexpr uint32_t SaveHeaderNameOffset = 8;
    static constexpr uint32_t SaveHeaderPlayTimeOffset = 72;
    static constexpr uint32_t SaveHeaderParsedSize = 76;
    static constexpr uint32_t SaveBodyCountOffset = 8;
    static constexpr uint32_t SaveBodyNameOffset = 12;
    static constexpr uint32_t SaveBodyStatsOffset = 76;
    static constexpr const char* InventoryEntityName = "FCP_Inventory";
    // Fills the current slot's header (when the save manager's slot is 0..4) and the body
    // from the live game, and marks a restore pending.
    void PrepareSaveData() override;
    // Applies the body to the live game when force is non-zero or a restore is pending;
    // a body IsSaveBodyValid refuses applies nothing.
    void RestoreSaveData(uint32_t force) override;
    // Parses the five headers.
    void RestoreSaveHeaderData() override;
    // The parsed values of a slot's header: empty text and 0 outside 0..4 or without a buffer.
    const char* GetSaveHeaderMissionName(int32_t slot) const override;
    int32_t GetSaveHeaderTotalPlayTime(int32_t slot) const override;
    void ClearSaveHeader(int32_t slot) override;
    bool IsRestorePending() const { return m_restorePending; }
    // Initialize's step: the five header buffers, the body and the options buffer made when
    // absent (zeroed) and handed to the save manager and the profile job.
    void CreateSaveBuffers();
    uint8_t* GetSaveHeaderBuffer(int32_t slot) const;
    uint8_t* GetSaveBodyBuffer() const { return m_saveBody; }
    // Whether a body is whole and of this user and campaign: the owner id, a statistics count
    // equal to the campaign's and inventory counts within their capacities.
    static bool IsSaveBodyValid(const uint8_t* body, uint32_t size);
    // "Pause" (own handle, true) queued on the game's channel.
    void QueuePause();
    // The option values into the options buffer, and back from it with the settings applied.
    void PrepareProfileSettings() override;
    void RestoreProfileSettings() override;

    // The message filter: a game message (magic 0x9A35, an accepted type) is copied into the
    // ring (true); anything else is refused.
    bool FilterMessage(const void* message, uint32_t size);
    int32_t GetQueuedMessageCount() const { return m_messageCount; }

    // The camera or character the current checkpoint asks for, and the character's type.
    Placement ChoosePlayerType(const char*& characterType) const;
    // Spawns a player at the current checkpoint (else "Checkpoint"): the index, the id and
    // the matrix (the spawn entity's when null). Null when nothing can be spawned.
    EntityHandle* SpawnPlayer(int32_t index, const EntityID& id, const Matrix* world);
    void CreateLocalAvatar() override;

    // The game object, or null while none exists.
    static KTGame* Instance();
    // The channel definition, made on first use.
    static const ChannelDefinition* ChannelInstance();
    // The channel's events in their order.
    static const char* GetEventName(int32_t index);

    // Handlers of the game's own channel.
    void OnLoadDatabase(EntityHandle* sender, const char* name);
    void OnLoadLevel(EntityHandle* sender, const char* level, const char* checkpoint);
    void OnLoadLevelSelection(EntityHandle* sender, const char* selection);
    void OnReloadLevel(EntityHandle* sender);
    void OnLoadSector(EntityHandle* sender, const char* sector, int32_t page);
    void OnUnloadSector(EntityHandle* sender, const char* sector, int32_t page);
    void OnGenerateLevel(EntityHandle* sender, const char* level, const char* checkpoint, int32_t difficulty);
    void OnGenerateLevelFromSelection(EntityHandle* sender, const char* selection);
    void OnWarpPlayer(EntityHandle* sender, EntityHandle* source, EntityHandle* destination);
    void OnUpdateMixGroupVolumes(EntityHandle* sender);
    void OnUpdateVideoSettings(EntityHandle* sender);
    void OnUpdateInputSensitivity(EntityHandle* sender);
    void OnUpdateControllerConfiguration(EntityHandle* sender);
    void OnUpdateMouseAndKeyboardConfiguration(EntityHandle* sender, uint8_t reset);
    // Handlers of the database's, the entities', the checkpoints' and the cameras' channels.
    void OnSectorLoaded(const char* sector, int32_t page);
    void OnSectorUnloaded(const char* sector, int32_t page);
    void OnActivate(EntityHandle* entity);
    void OnCheckpointEntered(EntityHandle* checkpoint);
    void OnCheckpointExited(EntityHandle* checkpoint);
    void OnCameraStopped(EntityHandle* camera);

protected:
    void CreateManagers() override;

private:
    struct Subscription;

    // The common step of the level requests; false (state kept) for a request it refuses.
    bool RequestLevel(const char* level, const char* checkpoint);
    // The level being loaded will not come: the front end's level is asked for again, with
    // LevelLoadFailedName set for its menu; false when it cannot be asked for.
    bool ReturnToFrontEnd();
    // RequestLevel with the current selection moved to the previous one; false, both as they
    // were, when refused.
    bool RequestLevelMovingSelection(const char* level, const char* checkpoint);
    // The level and checkpoint of a known selection requested, the selection made current;
    // false when busy, unknown (one stderr line) or refused.
    bool RequestSelection(const char* selection, int32_t& difficulty);
    void StartLevel();
    void UnloadLevel();
    void RunGlobalScript(const char* name, const void*& asset, bool& referenced);
    void ReleaseGlobalScript(const char* name, const void*& asset, bool& referenced);
    void LoadLocalizationSector(bool load);
    void ShowCheckpointSectors();
    void UseCheckpointCamera(Placement placement);
    Entity* CurrentCheckpoint() const;
    EntityHandle* CreatePlayerCharacter(const char* typeName, const char* name, const EntityID& id, int32_t kind,
                                        const Matrix& world);
    void RemovePlayers();
    void Subscribe(bool on);
    // The pad attach and loss callbacks of the input manager.
    void ListenToPads(bool on);
    void OnPadChange(int32_t kind, int32_t index, bool lost);
    static void OnPadLost(void* game, int32_t kind, int32_t index);
    static void OnPadAttached(void* game, int32_t kind, int32_t index);

    int32_t m_state = StateStarting;
    char m_currentSector[NameSize] = {};
    char m_currentLevel[NameSize] = {};
    char m_currentCheckpoint[NameSize] = {};
    char m_currentSelection[NameSize] = {};
    char m_previousSector[NameSize] = {};
    char m_previousLevel[NameSize] = {};
    char m_previousCheckpoint[NameSize] = {};
    char m_previousSelection[NameSize] = {};
    int32_t m_currentPage = -1;
    char m_pendingSector[NameSize] = {};
    char m_pendingLevel[NameSize] = {};
    char m_pendingCheckpoint[NameSize] = {};
    int32_t m_pendingPage = -1;
    int32_t m_levelLoaded = 0;
    // A level has started in this run: a level that fails to load after it goes back to the
    // front end instead of ending the run.
    bool m_levelStarted = false;
    // The front end is loading again after a level failed: its own failure ends the run.
    bool m_returningToFrontEnd = false;
    // Read by the front end's script: the level asked for last could not be loaded.
    RegistryHandle m_levelLoadFailed;
    EntityHandle* m_cameraManager = nullptr;
    const void* m_globalFuncs = nullptr;
    const void* m_globalVars = nullptr;
    bool m_globalFuncsReferenced = false;
    bool m_globalVarsReferenced = false;
    uint8_t* m_saveHeaders[SaveHeaderCount] = {};
    uint8_t* m_saveBody = nullptr;
    uint8_t* m_options = nullptr;
    bool m_restorePending = false;
    char m_saveHeaderNames[SaveHeaderCount][NameSize] = {};
    int32_t m_saveHeaderPlayTimes[SaveHeaderCount] = {};
    ObjectScript m_scriptContext;
    int32_t m_globalVarsLoaded = 0;
    EntityHandle* m_localPlayer = nullptr;
    EntityID m_avatarId;
    uint32_t m_avatarCompanion = 0;
    uint8_t* m_messageRing = nullptr;
    uint32_t m_messageUsed = 0;
    int32_t m_messageCount = 0;
    std::map<int32_t, EntityHandle*> m_players;
    int32_t m_pendingDifficulty = -1;
    std::atomic<int32_t> m_inputPrimaryUser{0};
    EntityHandle* m_difficultySectors[MaxDifficultySectors] = {};
    int32_t m_difficultySectorCount = 0;
    GameOverlay m_overlay;
    EntityHandle* m_localizationSector = nullptr;
    void* m_block = nullptr;
    bool m_subscribed = false;
    bool m_listeningToPads = false;
    // The first dynamic serial of a level: the ones before it belong to the objects that live
    // for the whole run (the game object, the managers).
    uint32_t m_levelFirstSerial = 0;
    // The game database loaded into the Game arena.
    char m_gameDatabase[NameSize] = {};
};
