#pragma once

#include "engine/ManagerService.h"

// The level statistics manager; it records nothing yet.
class StatsManager : public ManagerService {
public:
    void Setup() override {}
    void Uninitialize() override {}
};
