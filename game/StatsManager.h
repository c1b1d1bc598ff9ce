#pragma once

#include "engine/entity/EntityClass.h"
#include "game/ManagerEntity.h"

class LevelStats;
class VRLevelStats;

// The level statistics manager: one stored record per mission (owned), the live statistics
// of the mission in progress (owned) and the save mission name.
class StatsManager : public ManagerEntity {
public:
    // The one statistics manager, made on first use and destroyed at exit.
    static StatsManager& Instance();

    static constexpr int32_t StatsCapacity = 40;
    static constexpr uint32_t NameSize = 64;

    StatsManager();
    ~StatsManager() override;

    // "StatsManagerEntity": identity only, it creates nothing.
    // IsA: true for its own descriptor only.
    VR_ENTITY_IDENTITY_MEMBERS();

    // The entity set-up, then no live statistics and an empty save mission name.
    void Setup() override;

    // Takes ownership; the list is made with room for StatsCapacity on first use. False (the
    // record deleted) for null or when the list cannot take it.
    bool AddLevelStats(LevelStats* stats);
    // The first stored record of that mission name, any letter case; null when none.
    LevelStats* GetLevelStats(const char* missionName) const;
    int32_t GetNumLevelStats() const { return m_items.GetSize(); }
    // Null outside the list.
    LevelStats* GetLevelStatsAtIndex(int32_t index) const;

    // The live statistics; null before any.
    VRLevelStats* GetCurrentLevelStats() const { return m_currentLevelStats; }
    // Replaces (and deletes) the live statistics with a new record of that mission name.
    void CreateCurrentLevelStats(const char* missionName);

    // The stored record of the current mission takes the live statistics' time and counters.
    // Nothing happens without live statistics or without a matching record.
    void CreateRestorePoint();
    // The live statistics take the stored record's time, counters and name.
    void RestoreLevelStats();

    // Every stored record and the live statistics reset; the save mission name emptied.
    void ResetAll();
    const char* GetSaveMissionName() const { return m_saveMissionName; }
    void SetSaveMissionName(const char* name);

    // Every record deleted and the list freed (also at Uninitialize).
    void DeleteLevelStats();

protected:
    void FreeLists() override;

private:
    // The stored record of the current mission, or null.
    LevelStats* FindCurrentRecord() const;

    VRLevelStats* m_currentLevelStats = nullptr;
    char m_saveMissionName[NameSize] = {};
};
