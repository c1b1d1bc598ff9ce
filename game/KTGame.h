#pragma once

#include "core/Array.h"
#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/RegistryHandle.h"
#include "core/Vector.h"
#include "engine/app/GameApplication.h"
#include "engine/entity/EntityClass.h"
#include "game/GameFlowServices.h"
#include "game/GameMemoryBlock.h"
#include "game/GameMessageRing.h"
#include "game/GameOverlay.h"
#include "game/GameSaveBuffers.h"
#include "game/LevelFlow.h"
#include "game/PlayerRoster.h"
#include "game/PrimaryPadPause.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class CameraBehaviorEntity;
class EntityHandle;
class EntityTypeFactory;

// The game object. It carries the game from the game database to a running level through
// four states, driven by the events of its channel "KTGameEntityChannel", the database's
// "SectorLoaded" and its end-of-frame step; it owns the Game and Level arenas and the message
// ring. Beside it: the level flow (requests, start, unload, checkpoints), the player roster
// and the game's save and options buffers.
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
    static constexpr const char* PlayerName = PlayerRoster::LocalPlayerName;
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
    static constexpr uint32_t NameSize = LevelFlow::NameSize;
    static constexpr int32_t EventCount = 21;

    static constexpr size_t Megabyte = GameMemoryBlock::Megabyte;
    static constexpr size_t BlockSize = GameMemoryBlock::BlockSize;
    static constexpr size_t GameBlockSize = GameMemoryBlock::GameBlockSize;
    static constexpr size_t GameOverflowSize = GameMemoryBlock::GameOverflowSize;
    static constexpr size_t LevelBlockSize = GameMemoryBlock::LevelBlockSize;
    static constexpr size_t LevelOverflowSize = GameMemoryBlock::LevelOverflowSize;
    static constexpr size_t LevelOnlyOverflowSize = GameMemoryBlock::LevelOnlyOverflowSize;

    static constexpr int32_t SaveHeaderCount = GameSaveBuffers::HeaderCount;
    static constexpr uint32_t SaveHeaderSize = GameSaveBuffers::HeaderSize;
    static constexpr uint32_t SaveBodySize = GameSaveBuffers::BodySize;
    static constexpr uint32_t OptionsSize = GameSaveBuffers::OptionsSize;
    static constexpr uint32_t MessageRingSize = GameMessageRing::Size;
    static constexpr int32_t MaxDifficultySectors = LevelFlow::MaxDifficultySectors;

    static constexpr float VersionDisplaySeconds = GameOverlay::VersionDisplaySeconds;
    static constexpr uint32_t VersionKeyScanCode = GameOverlay::VersionKeyScanCode;
    static constexpr float LoadingPulseRate = LevelFlow::LoadingPulseRate;

    using Placement = LevelFlow::Placement;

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
    const char* GetCheckpointName() const override { return m_level.GetCurrentCheckpoint(); }
    const char* GetMissionName() const override { return m_level.GetCurrentSelection(); }
    const char* GetLastDatabaseName() const override;
    const char* GetLastCheckpointName() const override { return m_level.GetPreviousCheckpoint(); }
    const char* GetLastMissionName() const override { return m_level.GetPreviousSelection(); }
    bool IsLoading() const override { return m_state != StateStarting && m_state != StateRunning; }
    CharacterEntity* GetLocalPlayerCharacter() const override;
    // Also wakes a save operation waiting for a user.
    void SetInputPrimaryUserIndex(int32_t user) override;
    int32_t GetInputPrimaryUserIndex() const override { return m_inputPrimaryUser.load(); }

    int32_t GetState() const { return m_state; }
    const char* GetCurrentSector() const { return m_level.GetCurrentSector(); }
    const char* GetCurrentLevel() const { return m_level.GetCurrentLevel(); }
    int32_t GetCurrentPage() const { return m_level.GetCurrentPage(); }
    const char* GetPendingSector() const { return m_level.GetPendingSector(); }
    const char* GetPendingLevel() const { return m_level.GetPendingLevel(); }
    const char* GetPendingCheckpoint() const { return m_level.GetPendingCheckpoint(); }
    int32_t GetPendingPage() const { return m_level.GetPendingPage(); }
    bool IsLevelLoaded() const { return m_level.IsLevelLoaded(); }
    bool AreGlobalVarsLoaded() const { return m_level.AreGlobalVarsLoaded(); }
    EntityHandle* GetCameraManager() const { return m_level.GetCameraManager(); }
    EntityHandle* GetLocalPlayerHandle() const { return m_players.GetLocal(); }
    int32_t GetPlayerCount() const { return m_players.GetCount(); }
    EntityHandle* GetPlayer(int32_t index) const { return m_players.Get(index); }
    float GetVersionTimer() const { return m_overlay.GetVersionTimer(); }
    const char* GetVersionText() const { return m_overlay.GetVersionText(); }
    void SetPendingDifficulty(int32_t difficulty) { m_level.SetPendingDifficulty(difficulty); }
    void LoadDifficultySector(int32_t difficulty) { m_level.LoadDifficultySector(difficulty); }
    int32_t GetDifficultySectorCount() const { return m_level.GetDifficultySectorCount(); }
    EntityHandle* GetDifficultySector(int32_t index) const { return m_level.GetDifficultySector(index); }
    // The level flow, the players and the save and options buffers beside the game object.
    LevelFlow& GetLevelFlow() { return m_level; }
    PlayerRoster& GetRoster() { return m_players; }
    GameSaveBuffers& GetBuffers() { return m_buffers; }

    // A new game: all progress reset, then the default loadout.
    void ResetSaveData() override;
    // The save files' layout (GameSaveBuffers).
    static constexpr uint32_t SaveHeaderNameOffset = GameSaveBuffers::HeaderNameOffset;
    static constexpr uint32_t SaveHeaderPlayTimeOffset = GameSaveBuffers::HeaderPlayTimeOffset;
    static constexpr uint32_t SaveHeaderParsedSize = GameSaveBuffers::HeaderParsedSize;
    static constexpr uint32_t SaveBodyCountOffset = GameSaveBuffers::BodyCountOffset;
    static constexpr uint32_t SaveBodyNameOffset = GameSaveBuffers::BodyNameOffset;
    static constexpr uint32_t SaveBodyStatsOffset = GameSaveBuffers::BodyStatsOffset;
    static constexpr const char* InventoryEntityName = GameSaveBuffers::InventoryEntityName;
    // The save and options buffers' hand-off to and from the live game (GameSaveBuffers).
    void PrepareSaveData() override { m_buffers.Prepare(); }
    void RestoreSaveData(uint32_t force) override { m_buffers.Restore(force); }
    void RestoreSaveHeaderData() override { m_buffers.RestoreHeaders(); }
    const char* GetSaveHeaderMissionName(int32_t slot) const override { return m_buffers.GetHeaderMissionName(slot); }
    int32_t GetSaveHeaderTotalPlayTime(int32_t slot) const override { return m_buffers.GetHeaderTotalPlayTime(slot); }
    void ClearSaveHeader(int32_t slot) override { m_buffers.ClearHeader(slot); }
    bool IsRestorePending() const { return m_buffers.IsRestorePending(); }
    void CreateSaveBuffers() { m_buffers.Create(); }
    uint8_t* GetSaveHeaderBuffer(int32_t slot) const { return m_buffers.GetHeader(slot); }
    uint8_t* GetSaveBodyBuffer() const { return m_buffers.GetBody(); }
    static bool IsSaveBodyValid(const uint8_t* body, uint32_t size) { return GameSaveBuffers::IsBodyValid(body, size); }
    void PrepareProfileSettings() override { m_buffers.PrepareProfileSettings(); }
    void RestoreProfileSettings() override { m_buffers.RestoreProfileSettings(); }
    // "Pause" (own handle, true) queued on the game's channel.
    void QueuePause();

    // The message filter: a game message (magic 0x9A35, an accepted type) is copied into the
    // ring (true); anything else is refused.
    bool FilterMessage(const void* message, uint32_t size) { return m_messages.Filter(message, size); }
    int32_t GetQueuedMessageCount() const { return m_messages.GetCount(); }

    // The camera or character the current checkpoint asks for, and the character's type.
    Placement ChoosePlayerType(const char*& characterType) const
    {
        return m_level.ChoosePlayerType(characterType, m_state == StateRunning);
    }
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

    // RequestSelection in any state but a level requested; true when one now is.
    bool RequestSelection(const char* selection, int32_t& difficulty);
    void Subscribe(bool on);

    int32_t m_state = StateStarting;
    LevelFlow m_level{*this};
    PlayerRoster m_players;
    GameSaveBuffers m_buffers;
    GameMessageRing m_messages;
    std::atomic<int32_t> m_inputPrimaryUser{0};
    GameOverlay m_overlay;
    GameMemoryBlock m_memory;
    PrimaryPadPause m_pads{*this};
    bool m_subscribed = false;
};
