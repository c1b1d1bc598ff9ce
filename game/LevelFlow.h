#pragma once

#include "core/RegistryHandle.h"
#include "script/ObjectScript.h"

#include <cstdint>

class Entity;
class EntityHandle;
class KTGame;

// The game's level flow: the level, checkpoint and selection asked for, loaded and before, the
// level start (its camera, global scripts, localisation and difficulty sectors, the local
// player, the saved game applied) and its unload, and the checkpoints reached. The game
// object's state machine decides when; this carries each step out.
class LevelFlow {
public:
    // Names are fixed fields of this size; a longer name is refused, never cut.
    static constexpr uint32_t NameSize = 64;
    static constexpr int32_t MaxDifficultySectors = 32;
    // The loading indicator's ramps a second.
    static constexpr float LoadingPulseRate = 2.0f;

    // The camera the level start chooses when the checkpoint places no character.
    enum class Placement : int32_t { Character = 0, ControlCamera = 1, FixedCamera = 2 };

    explicit LevelFlow(KTGame& game);
    LevelFlow(const LevelFlow&) = delete;
    LevelFlow& operator=(const LevelFlow&) = delete;

    const char* GetCurrentSector() const { return m_currentSector; }
    const char* GetCurrentLevel() const { return m_currentLevel; }
    const char* GetCurrentCheckpoint() const { return m_currentCheckpoint; }
    const char* GetCurrentSelection() const { return m_currentSelection; }
    const char* GetPreviousSector() const { return m_previousSector; }
    const char* GetPreviousLevel() const { return m_previousLevel; }
    const char* GetPreviousCheckpoint() const { return m_previousCheckpoint; }
    const char* GetPreviousSelection() const { return m_previousSelection; }
    int32_t GetCurrentPage() const { return m_currentPage; }
    const char* GetPendingSector() const { return m_pendingSector; }
    const char* GetPendingLevel() const { return m_pendingLevel; }
    const char* GetPendingCheckpoint() const { return m_pendingCheckpoint; }
    int32_t GetPendingPage() const { return m_pendingPage; }
    bool IsLevelLoaded() const { return m_levelLoaded != 0; }
    bool AreGlobalVarsLoaded() const { return m_globalVarsLoaded != 0; }
    EntityHandle* GetCameraManager() const { return m_cameraManager; }
    void SetPendingDifficulty(int32_t difficulty) { m_pendingDifficulty = difficulty; }

    // The difficulty sectors of the level: those whose names begin with the difficulty's
    // name (the first MaxDifficultySectors in scene order); one drawn from the shared Random
    // is loaded without waiting. A difficulty outside 0..2 does nothing.
    void LoadDifficultySector(int32_t difficulty);
    int32_t GetDifficultySectorCount() const { return m_difficultySectorCount; }
    EntityHandle* GetDifficultySector(int32_t index) const;

    // The requests; each true when the level is now asked for, false (all kept) when refused.
    // The level and checkpoint (the level's sector with "IsGame", else the level's database).
    bool RequestLevel(const char* level, const char* checkpoint);
    // RequestLevel with the current selection moved to the previous one.
    bool RequestLevelMovingSelection(const char* level, const char* checkpoint);
    // The level and checkpoint of a known selection, the selection made current (one stderr
    // line for an unknown one), and its random-mission difficulty.
    bool RequestSelection(const char* selection, int32_t& difficulty);
    // The current level again; false (one stderr line) when none was started.
    bool RequestReload();
    // The level being loaded will not come: the front end's level is asked for again, with the
    // front end's "LevelLoadFailed" set for its menu.
    bool ReturnToFrontEnd();
    // Whether a failed load may go back to the front end: a level has started in this run and
    // the front end is not what failed.
    bool CanReturnToFrontEnd() const { return m_levelStarted && !m_returningToFrontEnd; }
    void ClearCurrentSelection() { m_currentSelection[0] = '\0'; }

    // The game database into the Game arena (the one before unloaded); false for an unusable
    // name. UnloadGameDatabase: it goes with the game.
    bool LoadDatabase(const char* name);
    void UnloadGameDatabase();

    // A sector page of the level loaded into the Level arena, or unloaded once the render thread
    // is done with it; nothing for an unusable name.
    void LoadSector(const char* sector, int32_t page);
    void UnloadSector(const char* sector, int32_t page);
    // The level asked for into the Level arena (one stderr line when it cannot be).
    void LoadPendingSector() const;
    // Whether the database still expects the sector asked for, and whether it is this one.
    bool IsPendingExpected() const;
    bool IsPending(const char* sector, int32_t page) const;
    // The first dynamic serial of a level: those before it belong to what lives for the run.
    void MarkFirstLevelSerial();

    // The level asked for started, then current.
    void Start();
    // The level saved (when loaded) and unloaded, its arena emptied.
    void Unload();

    // An activation of the entity forced unless a collection of the scene holds it as collected.
    void Activate(EntityHandle* entity);
    // The checkpoint entered becomes the current one.
    void EnterCheckpoint(EntityHandle* checkpoint);
    Entity* CurrentCheckpoint() const;
    // The camera or character the current checkpoint asks for, and the character's type; a
    // match level's flight checkpoint waits for the level to run.
    Placement ChoosePlayerType(const char*& characterType, bool running) const;
    void UseCheckpointCamera(Placement placement);
    // The checkpoint's camera taken when the checkpoint places no character.
    void UseCheckpointCameraIfNoCharacter(bool running);
    // Where a player spawns: the current checkpoint, else the entity "Checkpoint"; null when
    // neither is in the scene.
    const Entity* SpawnEntity() const;
    // The loading indicator's alpha a frame on: it pulses between transparent and opaque.
    void PulseLoadingIndicator(float dt);

    // "TickGlobalVars" run with the frame's length while the global variables are loaded.
    void TickGlobalVars(float dt);

private:
    void RunGlobalScript(const char* name, const void*& asset, bool& referenced);
    void ReleaseGlobalScript(const char* name, const void*& asset, bool& referenced);
    void LoadLocalizationSector(bool load);
    void ShowCheckpointSectors();
    void SpawnLocalCharacter();

    KTGame& m_game;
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
    ObjectScript m_scriptContext;
    int32_t m_globalVarsLoaded = 0;
    int32_t m_pendingDifficulty = -1;
    EntityHandle* m_difficultySectors[MaxDifficultySectors] = {};
    int32_t m_difficultySectorCount = 0;
    EntityHandle* m_localizationSector = nullptr;
    uint32_t m_levelFirstSerial = 0;
    // The game database loaded into the Game arena.
    char m_gameDatabase[NameSize] = {};
};
