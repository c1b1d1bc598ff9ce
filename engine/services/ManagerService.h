#pragma once

class Entity;

// A manager entity with a set-up step at start-up and an uninitialise step at shutdown
// (the UI manager, the progression and statistics managers).
class ManagerService {
public:
    virtual ~ManagerService() = default;
    virtual void Setup() = 0;
    virtual void Uninitialize() = 0;
    // The manager's scene entity, which the engine binds to its handle and adds to the scene
    // after Setup; null for a manager that is not in the scene.
    virtual Entity* GetEntity() { return nullptr; }
};
