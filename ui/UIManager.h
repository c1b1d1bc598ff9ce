#pragma once

#include "engine/services/ManagerService.h"

// The UI manager entity; it shows no screen yet.
class UIManager : public ManagerService {
public:
    void Setup() override { }
    void Uninitialize() override { }
};
