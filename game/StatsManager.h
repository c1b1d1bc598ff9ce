#pragma once

#include "engine/entity/EntityClass.h"
#include "game/ManagerEntity.h"

struct LevelStats;

// The level statistics manager: one record per level and the current level's.
class StatsManager : public ManagerEntity {
public:
    StatsManager();
    ~StatsManager() override;

    // "StatsManagerEntity": identity only, it creates nothing.
    // IsA: true for its own descriptor only.
    VR_ENTITY_IDENTITY_MEMBERS();

    LevelStats* GetCurrentLevelStats() const { return m_currentLevelStats; }

private:
    LevelStats* m_currentLevelStats = nullptr;
};

// The one statistics manager, made on first use and destroyed at exit.
StatsManager& GetStatsManager();
