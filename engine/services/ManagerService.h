#pragma once

// A manager entity with a set-up step at start-up and an uninitialise step at shutdown
// (the UI manager, the progression and statistics managers).
class ManagerService {
public:
    virtual ~ManagerService() = default;
    virtual void Setup() = 0;
    virtual void Uninitialize() = 0;
};
