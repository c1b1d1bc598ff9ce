#pragma once

#include <cstdint>

// Measures laps on the performance counter and keeps their statistics.
class Timer {
public:
    // Reads the counter frequency on first use in the process, then Init.
    Timer();

    // Clears the statistics and restarts.
    void Init();
    // Starts the current lap now.
    void Restart();
    // Seconds since the lap started; records the lap and starts the next one.
    float Lap();
    // Records a lap of the given length, whatever the counter says, and starts the next one now.
    float AddLap(float seconds);

    int64_t GetStartCount() const { return m_startCount; }
    float GetTotal() const { return m_total; }
    float GetMinimumLap() const { return m_minimumLap; }
    float GetMaximumLap() const { return m_maximumLap; }
    int32_t GetLapCount() const { return m_lapCount; }

    // The current counter value in ticks.
    static int64_t ReadPerformanceCounter();
    // Ticks per second, as read by the first Timer.
    static int64_t GetFrequency();

private:
    void Record(float seconds, int64_t now);

    int64_t m_startCount = 0;
    float m_total = 0.0f;
    float m_minimumLap = 0.0f;
    float m_maximumLap = 0.0f;
    int32_t m_lapCount = 0;
};
