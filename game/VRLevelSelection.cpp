/*
 * Decides whether a campaign mission is shown, can be picked and counts as done. The answers rest
 * on stored statistics from StatsManager, not the live ones, so progress in play has no effect
 * here until it reaches the stored record. Completed optional missions are counted across
 * ProgressionManager's selections and gate the others.
 */
#include "game/VRLevelSelection.h"

#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelStats.h"

namespace {

const VRLevelStats* StoredStats(const char* missionName)
{
    // The cast gives null both for a missing record and for a plain LevelStats, so callers need
    // one null test.
    return dynamic_cast<const VRLevelStats*>(StatsManager::Instance().GetLevelStats(missionName));
}

} // namespace

VRLevelSelection::VRLevelSelection(const char* missionName, const char* saveIconFilename, bool storyMission,
                                   int32_t optionalMissionsToBeCompleted, int32_t randomMissionDifficulty)
    : LevelSelection(missionName, saveIconFilename), m_optionalMissionsToBeCompleted(optionalMissionsToBeCompleted),
      m_randomMissionDifficulty(randomMissionDifficulty), m_storyMission(storyMission)
{ }

bool VRLevelSelection::TestVisible() const
{
    return ArePrerequisitesComplete() && (m_storyMission || !IsComplete());
}

bool VRLevelSelection::TestSelectable() const
{
    // With 2 required and 1 complete the mission is refused; a requirement of 0 passes.
    if (GetNumOptionalMissionsCompleted() < m_optionalMissionsToBeCompleted)
        return false;
    if (!m_storyMission && IsComplete())
        return false;
    if (m_storyMission) {
        const VRLevelStats* stats = StoredStats(GetMissionName());
        // Bonus completion is false when the bonus count is 0, so a story mission without bonus
        // objectives is not closed by this test.
        if (stats != nullptr && stats->ArePrimaryObjectivesComplete() && stats->AreBonusObjectivesComplete())
            return false;
    }
    return TestVisible();
}

bool VRLevelSelection::TestComplete() const
{
    const VRLevelStats* stats = StoredStats(GetMissionName());
    return stats != nullptr && stats->ArePrimaryObjectivesComplete();
}

int32_t VRLevelSelection::GetNumOptionalMissionsCompleted()
{
    const ProgressionManager& progression = ProgressionManager::Instance();
    int32_t count = 0;
    for (int32_t i = 0; i < progression.GetNumLevelSelections(); ++i) {
        const auto* selection = dynamic_cast<const VRLevelSelection*>(progression.GetLevelSelectionAtIndex(i));
        if (selection != nullptr && !selection->IsStoryMission() && selection->IsComplete())
            ++count;
    }
    return count;
}
