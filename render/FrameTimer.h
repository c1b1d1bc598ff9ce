#pragma once

#include <cstdint>

// The render thread's frame clock on the performance counter: the time between ticks and
// its statistics.
class FrameTimer {
public:
    // Clears the statistics (minimum the largest float, maximum the smallest positive normal
    // float, total and count 0) and starts timing now.
    void Restart();
    // Seconds since the last tick (or restart); lowers the minimum, raises the maximum, adds
    // to the total and counts it.
    float Tick();

    float GetTotal() const { return m_total; }
    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    int32_t GetCount() const { return m_count; }

private:
    int64_t m_lastCount = 0;
    float m_total = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    int32_t m_count = 0;
};
