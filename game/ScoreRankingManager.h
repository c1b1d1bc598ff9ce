#pragma once

#include "engine/services/GameServices.h"

// The leaderboard client; no request is ever queued yet.
class ScoreRankingManager : public ScoreRankingManagerService {
public:
    void Update() override { }
};
