/*
 * Forwards spawn and team requests from the game flow to the current scenario manager; without
 * one, no spawn point is given and no player is assigned.
 */
#include "game/KTGame.h"
#include "game/ScenarioManager.h"

bool GameFlowServices::DrawScenarioSpawnPoint(Matrix& world)
{
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    // No respawning entity is passed, so every character counts when the point is tested for
    // clearance.
    return scenario != nullptr && scenario->GetRandomSpawnPoint(scenario->GetLocalPlayerTeam(), nullptr, world);
}

void GameFlowServices::AddScenarioLocalPlayer(EntityHandle* character)
{
    if (ScenarioManager* scenario = ScenarioManager::GetCurrent())
        scenario->AssignPlayerToTeam(character, scenario->GetLocalPlayerTeam(), ScenarioManager::TargetTypeFlight);
}
