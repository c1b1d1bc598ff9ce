#pragma once

#include "game/LevelStats.h"

#include <cstdint>

// A mission's statistics with the game's twenty counters, stored in this order after the
// completion time.
class VRLevelStats : public LevelStats {
public:
    enum Counter : uint32_t {
        NumPrimaryObjectives,
        PrimaryObjectivesCompleted, // bits
        NumBonusObjectives,
        BonusObjectivesCompleted, // bits
        NumSalvageNodes,
        SalvageNodesCollected,
        NumMiningNodes,
        MiningNodesCollected,
        CollectedMiningNodes, // bits
        XPEarned,
        SalvageCreditsEarned,
        KraalFightersDestroyedClass0,
        KraalFightersDestroyedClass1,
        KraalFightersDestroyedClass2,
        KraalFrigatesDestroyed,
        KraalBasestarsDestroyed,
        EnergyConsumed,
        Respawns,
        Recharges,
        UnlockedIcons, // bits
        CounterCount,
    };
    static_assert(CounterCount == LevelStatsRecord::CounterCount, "one stored word per counter");
    static constexpr int32_t FighterClassCount = 3;

    explicit VRLevelStats(const char* missionName) : LevelStats(missionName) { }

    // The completion time and every counter to 0.
    void Reset() override;
    // The completion time and the counters of another record (a plain LevelStats gives zero
    // counters); the name stays.
    void CopyFrom(const LevelStats& other) override;

    // A counter; 0 for one outside the list.
    int32_t GetCounter(uint32_t counter) const { return counter < CounterCount ? m_counters[counter] : 0; }
    // Ignored for a counter outside the list.
    void SetCounter(uint32_t counter, int32_t value);
    void IncrementCounter(uint32_t counter, int32_t by = 1);

    // Bits set in the completed words.
    int32_t GetNumPrimaryObjectivesCompleted() const;
    int32_t GetNumBonusObjectivesCompleted() const;
    // The count is above 0 and each of the first count objectives has its bit set.
    bool ArePrimaryObjectivesComplete() const;
    bool AreBonusObjectivesComplete() const;
    bool AreAllObjectivesComplete() const { return ArePrimaryObjectivesComplete() && AreBonusObjectivesComplete(); }
    // (primary + bonus bits set) / (primary + bonus count); 0 when the counts sum to 0 or less.
    float GetPercentComplete() const;

protected:
    void WriteFields(uint8_t* record) const override;
    void ReadFields(const uint8_t* record) override;

private:
    int32_t m_counters[CounterCount] = {};
};
