#pragma once

#include "core/EntityID.h"
#include "core/MemoryArena.h"

struct EntityData;

// Base of the one game object. The engine calls it at fixed points of start-up, of
// every frame and of shutdown; this base answers neutrally.
class GameApplication {
public:
    virtual ~GameApplication() = default;

    // Type and channel registration.
    virtual void Setup() {}
    virtual void Initialize(const EntityData& data) { (void)data; }
    // Arenas, the first database request, device callbacks.
    virtual void PostInitialize(const EntityData& data) { (void)data; }
    virtual void Tick(float dt) { (void)dt; }
    virtual void EndFrame() {}
    // The pre-shutdown step: device callbacks removed.
    virtual void PreUninitialize() {}
    virtual void Uninitialize() {}

    virtual const char* GetDatabaseName() const { return ""; }
    virtual const char* GetMissionName() const { return ""; }
    virtual const char* GetCheckpointName() const { return ""; }

    const EntityID& GetID() const { return m_id; }
    void SetID(const EntityID& id) { m_id = id; }
    // The memory of the game database and of the level, read by the crash comment.
    MemoryArena& GetGameArena() { return m_gameArena; }
    MemoryArena& GetLevelArena() { return m_levelArena; }

private:
    EntityID m_id;
    MemoryArena m_gameArena;
    MemoryArena m_levelArena;
};
