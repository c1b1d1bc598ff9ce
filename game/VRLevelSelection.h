#pragma once

#include "game/LevelSelection.h"

// A campaign mission with the game's rules: a finished random mission disappears, a finished
// story mission stays until its bonus objectives are done too, and completion comes from the
// mission's stored statistics.
class VRLevelSelection : public LevelSelection {
public:
    VRLevelSelection(const char* missionName, const char* saveIconFilename, bool storyMission,
                     int32_t optionalMissionsToBeCompleted, int32_t randomMissionDifficulty);

    // Every prerequisite complete, and a story mission or not complete.
    bool TestVisible() const override;
    // Enough optional missions complete; then not a complete random mission, not a story
    // mission with all its objectives done, and visible.
    bool TestSelectable() const override;
    // Its stored statistics have primary objectives, all of them complete.
    bool TestComplete() const override;

    int32_t GetNumOptionalMissionsToBeCompleted() const { return m_optionalMissionsToBeCompleted; }
    int32_t GetRandomMissionDifficulty() const { return m_randomMissionDifficulty; }
    bool IsStoryMission() const { return m_storyMission; }

    // The selections of the progression manager that are not story missions and are complete.
    static int32_t GetNumOptionalMissionsCompleted();

private:
    int32_t m_optionalMissionsToBeCompleted = 0;
    int32_t m_randomMissionDifficulty = -1;
    bool m_storyMission = false;
};
