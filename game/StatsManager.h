#pragma once

#include "game/ManagerEntity.h"

struct LevelStats;

// The level statistics manager: one record per level and the current level's.
class StatsManager : public ManagerEntity {
public:
    StatsManager();
    ~StatsManager() override;

    const EntityTypeFactory* GetType() const override;
    // True for its own descriptor only.
    bool IsA(const EntityTypeFactory* type) const override;

    LevelStats* GetCurrentLevelStats() const { return m_currentLevelStats; }

    // "StatsManagerEntity": identity only, it creates nothing.
    static const EntityTypeFactory* TypeDescriptor();

private:
    LevelStats* m_currentLevelStats = nullptr;
};

// The one statistics manager, made on first use and destroyed at exit.
StatsManager& GetStatsManager();
