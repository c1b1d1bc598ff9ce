#pragma once

#include "engine/ManagerService.h"

// The campaign progression manager; it records nothing yet.
class ProgressionManager : public ManagerService {
public:
    void Setup() override {}
    void Uninitialize() override {}
};
