#pragma once

#include "engine/services/ServiceTable.h"
class Entity;

// A manager entity with a set-up step at start-up and an uninitialise step at shutdown
// (the UI manager, the progression and statistics managers).
class ManagerService {
public:
    // The engine's three managers of this kind (null when their slot is empty).
    static ManagerService* OfUIManager() { return ServicesOf<ServiceTable>().m_uiManagerService; }
    static ManagerService* OfProgression() { return ServicesOf<ServiceTable>().m_progressionService; }
    static ManagerService* OfStats() { return ServicesOf<ServiceTable>().m_statsService; }

    virtual ~ManagerService() = default;
    virtual void Setup() = 0;
    virtual void Uninitialize() = 0;
    // The manager's scene entity, which the engine binds to its handle and adds to the scene
    // after Setup; null for a manager that is not in the scene.
    virtual Entity* GetEntity() { return nullptr; }
};
