#include "game/StatsManager.h"

#include "engine/entity/EntityClass.h"

StatsManager::StatsManager() = default;

StatsManager::~StatsManager() = default;

VR_ENTITY_DESCRIPTOR(StatsManager, void, "StatsManagerEntity", IdentityOnly, nullptr)
VR_ENTITY_IS_A(StatsManager)

StatsManager& GetStatsManager()
{
    static StatsManager manager;
    return manager;
}
