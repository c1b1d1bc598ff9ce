#pragma once

#include "engine/GameServices.h"

// The achievement unlocker; it has no worker yet.
class AchievementManager : public AchievementManagerService {
public:
    void Start() override {}
    void Update() override {}
    void Shutdown() override {}
};
