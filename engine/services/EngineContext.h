#pragma once

#include "core/Timer.h"

class Entity;

// What the rooms below the engine's own read of the running engine: its game object and its
// clock. The Engine is the one context; before it exists an empty one answers.
class EngineContext {
public:
    static EngineContext& Current() { return s_current != nullptr ? *s_current : Empty(); }

    // The game application as an entity (GameApplication::Instance()), or null.
    virtual Entity* GetGameEntity() const { return nullptr; }
    // The engine clock: seconds summed over every frame lap.
    float GetCurrentTime() const { return m_frameTimer.GetTotal(); }
    float GetDeltaSeconds() const { return m_deltaSeconds; }
    float GetDeltaClamp() const { return m_deltaClamp; }
    float GetTimeScale() const { return m_timeScale; }

    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

protected:
    EngineContext() = default;
    virtual ~EngineContext()
    {
        if (s_current == this)
            s_current = nullptr;
    }
    void MakeCurrent() { s_current = this; }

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
