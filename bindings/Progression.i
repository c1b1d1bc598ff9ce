// The campaign's progress and the level statistics: the level selections and their
// progression manager, the statistics records with the game's twenty counters, and the
// statistics manager.

%{
#include "game/LevelSelection.h"
#include "game/LevelStats.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelSelection.h"
#include "game/VRLevelStats.h"

#include <bit>

// Bit (index mod 32) of a 32-bit word.
static uint32_t BindingBitOf(uint32_t index)
{
    return 1u << (index & 31u);
}

static bool BindingReadBit(const VRLevelStats* stats, VRLevelStats::Counter counter, uint32_t index)
{
    return (static_cast<uint32_t>(stats->GetCounter(counter)) & BindingBitOf(index)) != 0;
}

static void BindingWriteBit(VRLevelStats* stats, VRLevelStats::Counter counter, uint32_t index, bool set)
{
    const uint32_t bits = static_cast<uint32_t>(stats->GetCounter(counter));
    stats->SetCounter(counter, static_cast<int32_t>(set ? bits | BindingBitOf(index) : bits & ~BindingBitOf(index)));
}

// part / whole as a fraction; 0 when whole is below 1.
static float BindingFraction(int32_t part, int32_t whole)
{
    return whole < 1 ? 0.0f : static_cast<float>(part) / static_cast<float>(whole);
}

// The counter of a fighter class 0..2; past the counters (read as 0, written nowhere) for
// another class.
static VRLevelStats::Counter BindingFighterCounter(int32_t fighterClass)
{
    return fighterClass >= 0 && fighterClass < VRLevelStats::FighterClassCount
        ? static_cast<VRLevelStats::Counter>(VRLevelStats::KraalFightersDestroyedClass0 + fighterClass)
        : VRLevelStats::CounterCount;
}

namespace EngineCommands {

int VRLevelSelection_GetNumOptionalMissionsCompleted()
{
    return VRLevelSelection::GetNumOptionalMissionsCompleted();
}

} // namespace EngineCommands
%}

class LevelSelection {
public:
    ~LevelSelection();
    void Reset();
    char const* GetMissionName() const;
    char const* GetSaveIconFilename() const;
    char const* GetDatabaseName() const;
    char const* GetCheckpointName() const;
    bool IsVisible() const;
    void SetIsVisible(bool visible);
    bool IsSelectable() const;
    void SetIsSelectable(bool selectable);
    bool IsComplete() const;
    void SetIsComplete(bool complete);
    bool IsCurrentLevelSelection() const;
};

class VRLevelSelection : public LevelSelection {
public:
    ~VRLevelSelection();
    void Reset();
    int GetNumOptionalMissionsToBeCompleted() const;
    int GetRandomMissionDifficulty() const;
    bool IsStoryMission() const;
};

// Every index getter answers an index outside its list with nil, and a name lookup a nil name
// with nil.
class ProgressionManager : public Entity {
public:
    ~ProgressionManager();
    %extend {
        LevelSelection* GetLevelSelection(char const* name)
        {
            return name != nullptr ? $self->GetLevelSelection(name) : nullptr;
        }
    }
    LevelSelection* GetCurrentLevelSelection();
    void DetermineAllStatus();
    int GetNumLevelSelections();
    LevelSelection* GetLevelSelectionAtIndex(int index);
    int GetNumVisibleLevelSelections();
    LevelSelection* GetVisibleLevelSelectionAtIndex(int index);
    int GetNumSelectableLevelSelections();
    LevelSelection* GetSelectableLevelSelectionAtIndex(int index);
    int GetNumCompletedLevelSelections();
    LevelSelection* GetCompletedLevelSelectionAtIndex(int index);
};

class LevelStats {
public:
    ~LevelStats();
    char const* GetMissionName() const;
    int GetCompletionTime() const;
    void SetCompletionTime(int seconds);
    bool IsCurrentLevelStats() const;
    void Reset();
};

// The methods of the twenty counters, one table row per counter (or family of counters) below.

// A count read and stored.
%define VR_COUNT(COUNTER, GET, SET)
    int GET() const { return $self->GetCounter(VRLevelStats::COUNTER); }
    void SET(int value) { $self->SetCounter(VRLevelStats::COUNTER, value); }
%enddef
// A count read, stored and added to (by a number, or by one).
%define VR_COUNT_ADD(COUNTER, GET, SET, ADD)
    VR_COUNT(COUNTER, GET, SET)
    void ADD(int value) { $self->IncrementCounter(VRLevelStats::COUNTER, value); }
%enddef
%define VR_COUNT_INCREMENT(COUNTER, GET, SET, INCREMENT)
    VR_COUNT(COUNTER, GET, SET)
    void INCREMENT() { $self->IncrementCounter(VRLevelStats::COUNTER, 1); }
%enddef
// The done bits of a kind of objective, over the count of that kind.
%define VR_OBJECTIVE_BITS(BITS, COUNT, KIND)
    bool Is##KIND##ObjectiveComplete(int objective) const
    {
        return BindingReadBit($self, VRLevelStats::BITS, static_cast<uint32_t>(objective));
    }
    int GetNum##KIND##ObjectivesCompleted() const
    {
        return std::popcount(static_cast<uint32_t>($self->GetCounter(VRLevelStats::BITS)));
    }
    bool Are##KIND##ObjectivesComplete() const { return $self->Are##KIND##ObjectivesComplete(); }
    float Get##KIND##PercentComplete() const
    {
        return BindingFraction(std::popcount(static_cast<uint32_t>($self->GetCounter(VRLevelStats::BITS))),
                               $self->GetCounter(VRLevelStats::COUNT));
    }
    void Set##KIND##ObjectiveComplete(int objective, bool done)
    {
        BindingWriteBit($self, VRLevelStats::BITS, static_cast<uint32_t>(objective), done);
    }
%enddef
// The collected count of a kind of node, which never passes the number of nodes.
%define VR_NODES_COLLECTED(COLLECTED, COUNT, KIND)
    int GetNum##KIND##NodesCollected() const { return $self->GetCounter(VRLevelStats::COLLECTED); }
    bool AreAll##KIND##NodesCollected() const
    {
        return $self->GetCounter(VRLevelStats::COLLECTED) == $self->GetCounter(VRLevelStats::COUNT);
    }
    float Get##KIND##NodesPercentCollected() const
    {
        return BindingFraction($self->GetCounter(VRLevelStats::COLLECTED), $self->GetCounter(VRLevelStats::COUNT));
    }
    void IncrementNum##KIND##NodesCollected()
    {
        if ($self->GetCounter(VRLevelStats::COLLECTED) < $self->GetCounter(VRLevelStats::COUNT))
            $self->IncrementCounter(VRLevelStats::COLLECTED, 1);
    }
%enddef

class VRLevelStats : public LevelStats {
public:
    ~VRLevelStats();
    %extend {
        VR_COUNT(NumPrimaryObjectives, GetNumPrimaryObjectives, SetNumPrimaryObjectives)
        VR_OBJECTIVE_BITS(PrimaryObjectivesCompleted, NumPrimaryObjectives, Primary)
        VR_COUNT(NumBonusObjectives, GetNumBonusObjectives, SetNumBonusObjectives)
        VR_OBJECTIVE_BITS(BonusObjectivesCompleted, NumBonusObjectives, Bonus)
        bool AreAllObjectivesComplete() const { return $self->AreAllObjectivesComplete(); }
        float GetPercentComplete() const { return $self->GetPercentComplete(); }
        VR_COUNT(NumSalvageNodes, GetNumSalvageNodes, SetNumSalvageNodes)
        VR_NODES_COLLECTED(SalvageNodesCollected, NumSalvageNodes, Salvage)
        VR_COUNT(NumMiningNodes, GetNumMiningNodes, SetNumMiningNodes)
        VR_NODES_COLLECTED(MiningNodesCollected, NumMiningNodes, Mining)
        // The mining-node bits (the collected count stays as it is).
        unsigned int GetMiningNodesCollected() const
        {
            return static_cast<uint32_t>($self->GetCounter(VRLevelStats::CollectedMiningNodes));
        }
        bool IsMiningNodeCollected(uint32 node) { return BindingReadBit($self, VRLevelStats::CollectedMiningNodes, node); }
        void SetMiningNodeCollected(uint32 node, bool collected)
        {
            BindingWriteBit($self, VRLevelStats::CollectedMiningNodes, node, collected);
        }
        VR_COUNT_ADD(XPEarned, GetXPEarned, SetXPEarned, AddXP)
        VR_COUNT_ADD(SalvageCreditsEarned, GetSalvageCreditsEarned, SetSalvageCreditsEarned, AddSalvageCredits)
        // The three fighter classes 0..2: another class reads 0 and changes nothing.
        int GetNumKraalFightersDestroyed(int fighterClass) const
        {
            return $self->GetCounter(BindingFighterCounter(fighterClass));
        }
        int GetTotalKraalFightersDestroyed() const
        {
            return static_cast<int32_t>(static_cast<uint32_t>($self->GetCounter(VRLevelStats::KraalFightersDestroyedClass0)) +
                                        static_cast<uint32_t>($self->GetCounter(VRLevelStats::KraalFightersDestroyedClass1)) +
                                        static_cast<uint32_t>($self->GetCounter(VRLevelStats::KraalFightersDestroyedClass2)));
        }
        void SetNumKraalFightersDestroyed(int fighterClass, int count)
        {
            $self->SetCounter(BindingFighterCounter(fighterClass), count);
        }
        void IncrementNumKraalFightersDestroyed(int fighterClass)
        {
            $self->IncrementCounter(BindingFighterCounter(fighterClass), 1);
        }
        VR_COUNT_INCREMENT(KraalFrigatesDestroyed, GetNumKraalFrigatesDestroyed, SetNumKraalFrigateDestroyed,
                           IncrementNumKraalFrigateDestroyed)
        VR_COUNT_INCREMENT(KraalBasestarsDestroyed, GetNumKraalBasestarsDestroyed, SetNumKraalBasestarsDestroyed,
                           IncrementNumKraalBasestarsDestroyed)
        VR_COUNT_ADD(EnergyConsumed, GetEnergyConsumed, SetEnergyConsumed, AddEnergyConsumed)
        VR_COUNT_INCREMENT(Respawns, GetNumRespawns, SetNumRespawns, IncrementNumRespawns)
        VR_COUNT_INCREMENT(Recharges, GetNumRecharges, SetNumRecharges, IncrementNumRecharges)
        // Icon bits are set, never cleared.
        bool IsIconUnlocked(uint32 icon) const { return BindingReadBit($self, VRLevelStats::UnlockedIcons, icon); }
        void SetIconUnlocked(int icon)
        {
            BindingWriteBit($self, VRLevelStats::UnlockedIcons, static_cast<uint32_t>(icon), true);
        }
    }
};

class StatsManager : public Entity {
public:
    ~StatsManager();
    %extend {
        LevelStats* GetLevelStats(char const* name) { return name != nullptr ? $self->GetLevelStats(name) : nullptr; }
        LevelStats* GetCurrentLevelStats() { return $self->GetCurrentLevelStats(); }
    }
    void CreateRestorePoint();
    void RestoreLevelStats();
    int GetNumLevelStats();
    LevelStats* GetLevelStatsAtIndex(int index);
};

namespace EngineCommands {
int VRLevelSelection_GetNumOptionalMissionsCompleted();
}
