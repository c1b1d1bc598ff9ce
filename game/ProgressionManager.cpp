#include "game/ProgressionManager.h"

#include "engine/entity/EntityClass.h"

ProgressionManager::ProgressionManager() = default;

ProgressionManager::~ProgressionManager() = default;

VR_ENTITY_DESCRIPTOR(ProgressionManager, void, "ProgressionManagerEntity", IdentityOnly, nullptr)
VR_ENTITY_IS_A(ProgressionManager)

void ProgressionManager::FreeLists()
{
    m_completed.Free();
    m_selectable.Free();
    m_visible.Free();
    ManagerEntity::FreeLists();
}

ProgressionManager& GetProgressionManager()
{
    static ProgressionManager manager;
    return manager;
}
