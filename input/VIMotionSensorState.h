#pragma once

#include "input/InputElement.h"

// The state of a motion sensor. No device has one: the only instance is the manager's
// empty element, whose state stays zero.
class VIMotionSensorState : public InputElement {
public:
    static constexpr float DefaultLowThreshold = 0.1f;
    static constexpr float DefaultHighThreshold = 1.1f;
    static constexpr float DefaultScale = 1.0f;

    VIMotionSensorState();

    void BeginFrame() override;
    void Reset(bool keepHeld) override;
    bool MatchGesture(const char* pattern, float window, bool exact, int32_t minCount) override;

    // Copies the five state words.
    void GetState(int32_t out[5]) const;

    bool CopyStateHistory(InputMotionEntry* out, int32_t max, int32_t n) const;
    bool CopyStateHistoryWindow(InputMotionEntry* out, int32_t max, float window) const;

private:
    int32_t m_state[5] = {};
    InputHistory<InputMotionEntry> m_stateHistory;
    InputHistory<InputDirectionEntry> m_codeHistory;
    float m_lowThreshold = 0.0f;
    float m_highThreshold = 0.0f;
    float m_scale = 0.0f;
};
