#pragma once

// The registry of spawn pools (pooled copies of scene entities).
class SpawnPools {
public:
    virtual ~SpawnPools() = default;
    // Creates the registry when it does not exist yet.
    virtual void Create() { m_created = true; }
    // Destroys every pool and the copies in it.
    virtual void DestroyAll() {}
    bool IsCreated() const { return m_created; }

private:
    bool m_created = false;
};
