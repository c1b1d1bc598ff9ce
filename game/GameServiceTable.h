#pragma once

#include "engine/services/ServiceTable.h"

class AchievementManager;
class GameFlowServices;
class KTGame;
class ProfileDataJob;
class ProgressionManager;
class SaveDataManager;
class ScoreRankingManager;
class StatsManager;

// The game's own process-wide services, one slot each, by the rule of the engine's
// ServiceTable (engine/services/ServiceTable.h): reached through their accessors, which read
// the slot; put in with InstallService(&GameServiceTable::m_x, service).
struct GameServiceTable
{
    // The game object while one exists (KTGame::Instance(); no default).
    KTGame* m_game = nullptr;
    // What the level flow asks of the services beside the game object.
    GameFlowServices* m_flow = nullptr;
    // Progression, statistics and the platform's store services.
    ProgressionManager* m_progression = nullptr;
    StatsManager* m_stats = nullptr;
    AchievementManager* m_achievements = nullptr;
    ScoreRankingManager* m_scoreRanking = nullptr;
    // Saves and the profile file.
    SaveDataManager* m_saveData = nullptr;
    ProfileDataJob* m_profileWorker = nullptr;
};
