#pragma once

// What the engine's start-up and shutdown call on the spawn pools (SpawnPools is the real
// one; tests put a recording one in the service table).
class SpawnPoolsService {
public:
    virtual ~SpawnPoolsService() = default;
    // Makes the pool registry when it does not exist yet.
    virtual void Create() = 0;
    // Destroys every pool and the copies in it.
    virtual void DestroyAll() = 0;
};
