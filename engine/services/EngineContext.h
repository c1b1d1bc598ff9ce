#pragma once

#include "core/Timer.h"
#include "engine/services/EngineServices.h"

class Entity;

// What the rooms below the engine's own read of the running engine: its services and its
// clock. The Engine is the one context; before it exists an empty one answers.
class EngineContext {
public:
    static EngineContext& Current() { return s_current != nullptr ? *s_current : Empty(); }

    // The engine's interfaces as the service table holds them.
    EngineServices GetServices() const { return EngineServices::FromTable(); }
    // The game application as an entity (the services' game object), or null.
    Entity* GetGameEntity() const { return m_gameEntity; }
    // The engine clock: seconds summed over every frame lap.
    float GetCurrentTime() const { return m_frameTimer.GetTotal(); }
    float GetDeltaSeconds() const { return m_deltaSeconds; }
    float GetDeltaClamp() const { return m_deltaClamp; }
    float GetTimeScale() const { return m_timeScale; }

    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

protected:
    EngineContext() = default;
    ~EngineContext()
    {
        if (s_current == this)
            s_current = nullptr;
    }
    void MakeCurrent() { s_current = this; }

    Entity* m_gameEntity = nullptr;
    Timer m_frameTimer;
    float m_deltaSeconds = 0.0f;
    float m_deltaClamp = 0.0f;
    float m_timeScale = 1.0f;

private:
    static EngineContext& Empty()
    {
        struct EmptyContext : EngineContext
        { };
        static EmptyContext empty;
        return empty;
    }

    static inline EngineContext* s_current = nullptr;
};
