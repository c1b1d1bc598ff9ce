#include "game/StatsManager.h"

#include "engine/entity/EntityTypeFactory.h"

StatsManager::StatsManager() = default;

StatsManager::~StatsManager() = default;

const EntityTypeFactory* StatsManager::GetType() const
{
    return TypeDescriptor();
}

bool StatsManager::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor();
}

const EntityTypeFactory* StatsManager::TypeDescriptor()
{
    static EntityTypeFactory type("StatsManagerEntity", "StatsManager", EntityTypeFactory::Stage::IdentityOnly);
    return &type;
}

StatsManager& GetStatsManager()
{
    static StatsManager manager;
    return manager;
}
