#pragma once

#include "engine/services/ServiceTable.h"
// What the engine's start-up and shutdown call on the spawn pools (SpawnPools is the real
// one; tests put a recording one in the service table).
class SpawnPoolsService {
public:
    // The one in the service table, or null.
    static SpawnPoolsService* Instance() { return ServicesOf<ServiceTable>().m_spawnPoolsService; }

    virtual ~SpawnPoolsService() = default;
    // Makes the pool registry when it does not exist yet.
    virtual void Create() = 0;
    // Destroys every pool and the copies in it.
    virtual void DestroyAll() = 0;
};
