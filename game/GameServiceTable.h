#pragma once

#include "engine/services/ServiceTable.h"

class GameFlowServices;

// The game's own process-wide services, one slot each, by the rule of the engine's
// ServiceTable (engine/services/ServiceTable.h): reached through their accessors, which read
// the slot; put in with InstallService(&GameServiceTable::m_x, service).
struct GameServiceTable
{
    // What the level flow asks of the services beside the game object.
    GameFlowServices* m_flow = nullptr;
};
