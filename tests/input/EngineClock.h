#pragma once

#include "engine/app/Engine.h"
#include "support/FakeClock.h"

// Puts a fresh engine on a fake clock, so element time stamps follow the test.
class EngineClock {
public:
    EngineClock() { Engine::ResetForTests(); }
    ~EngineClock() { Engine::ResetForTests(); }

    // Moves the engine clock on by seconds (one frame lap).
    void Advance(double seconds)
    {
        m_clock.AdvanceSeconds(seconds);
        Engine::Instance().TickFrameTimer();
    }
    float Now() const { return Engine::Instance().GetCurrentTime(); }

private:
    FakeClock m_clock;
    ScopedClock m_scoped{m_clock};
};
