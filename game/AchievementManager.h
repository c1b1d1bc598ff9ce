#pragma once

#include "engine/services/GameServices.h"

// The achievement unlocker; it has no worker yet.
class AchievementManager : public AchievementManagerService {
public:
    void Start() override { }
    void Update() override { }
    void Shutdown() override { }
};
