#include "game/ProgressionManager.h"

#include "engine/entity/EntityTypeFactory.h"

ProgressionManager::ProgressionManager() = default;

ProgressionManager::~ProgressionManager() = default;

const EntityTypeFactory* ProgressionManager::GetType() const
{
    return TypeDescriptor();
}

bool ProgressionManager::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor();
}

void ProgressionManager::FreeLists()
{
    m_completed.Free();
    m_selectable.Free();
    m_visible.Free();
    ManagerEntity::FreeLists();
}

const EntityTypeFactory* ProgressionManager::TypeDescriptor()
{
    static EntityTypeFactory type("ProgressionManagerEntity", "ProgressionManager",
                                  EntityTypeFactory::Stage::IdentityOnly);
    return &type;
}

ProgressionManager& GetProgressionManager()
{
    static ProgressionManager manager;
    return manager;
}
