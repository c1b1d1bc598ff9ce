#pragma once

#include "input/InputElement.h"

// A two-axis input: a pad stick or the mouse motion.
class InputStick : public InputElement {
public:
    InputStick();

    void BeginFrame() override;
    void Reset(bool keepHeld) override;
    bool MatchGesture(const char* pattern, float window, bool exact, int32_t minCount) override;

    // Stores and records both axes and the direction; a direction is recorded only when
    // it differs from the newest recorded one.
    void SetXY(float x, float y, float timeOffset = 0.0f);
    // Advances the direction and centred times by dt; both restart when the direction
    // differs from previousDirection.
    void AdvanceDirectionTimes(int32_t previousDirection, float dt);

    // x for axis 0, y otherwise.
    float GetAxis(int32_t axis) const { return axis == 0 ? m_x : m_y; }
    int32_t GetDirection() const { return m_direction; }
    float GetDirectionTime() const { return m_directionTime; }
    float GetCentredTime() const { return m_centredTime; }

    // Axis 0 is x, 1 is y; any other axis gives false.
    bool CopyAxisHistory(InputValueEntry* out, int32_t max, int32_t n, int32_t axis) const;
    bool CopyAxisHistoryWindow(InputValueEntry* out, int32_t max, float window, int32_t axis) const;
    bool CopyDirectionHistory(InputDirectionEntry* out, int32_t max, int32_t n) const;
    bool CopyDirectionHistoryWindow(InputDirectionEntry* out, int32_t max, float window) const;

private:
    float m_directionTime = 0.0f;
    float m_centredTime = 0.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
    int32_t m_direction = 0;
    InputHistory<InputValueEntry> m_xHistory;
    InputHistory<InputValueEntry> m_yHistory;
    InputHistory<InputDirectionEntry> m_directionHistory;
};
