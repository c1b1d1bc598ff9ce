#pragma once

#include "engine/services/PhysicsServices.h"

// The physics world manager; the kit is not set up yet.
class PhysicsWorldManager : public PhysicsWorldManagerService {
public:
    void Initialize() override { m_initialized = true; }
    void Shutdown() override { m_initialized = false; }
    bool IsInitialized() const { return m_initialized; }

private:
    bool m_initialized = false;
};
