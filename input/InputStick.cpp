/*
 * Turns axis pairs into a direction code, histories and timers. In a frame, BeginFrame zeroes the
 * axes and direction, SetXY stores the new ones, and AdvanceDirectionTimes then compares the
 * result with the direction of the frame before. The caller must read that earlier direction
 * before BeginFrame wipes it.
 */
#include "input/InputStick.h"

InputStick::InputStick()
{
    m_xHistory.Init(InputHistoryLong);
    m_yHistory.Init(InputHistoryLong);
    m_directionHistory.Init(InputHistoryShort);
    Reset(false);
    m_kind = InputElementKind_Stick;
}

// The zeroes are not pushed to the histories, so a direction that is set again next frame does not
// look like a new one.
void InputStick::BeginFrame()
{
    m_x = 0.0f;
    m_y = 0.0f;
    m_direction = 0;
}

void InputStick::Reset(bool keepHeld)
{
    if (!keepHeld) {
        m_x = 0.0f;
        m_y = 0.0f;
        m_centredTime = 0.0f;
        m_direction = 0;
        m_xHistory.Clear(true);
        m_yHistory.Clear(true);
        m_directionHistory.Clear(true);
    }
    // Restarts even when keepHeld is set, while the centred time and the direction are then kept.
    m_directionTime = 0.0f;
}

bool InputStick::MatchGesture(const char* pattern, float window, bool exact, int32_t minCount)
{
    return MatchDirectionGesture(m_directionHistory, pattern, window, exact, minCount);
}

void InputStick::SetXY(float x, float y, float timeOffset)
{
    // Read once, so the x and y entries of one call carry the same time.
    const float time = InputClockNow() - timeOffset;
    m_x = x;
    m_xHistory.Push({x, time});
    m_y = y;
    m_yHistory.Push({y, time});
    m_direction = StickDirectionBits(x, y);
    // The count test guards Newest on an empty history. A stick held one way for 60 calls adds 60
    // entries per axis but at most one direction.
    if (m_directionHistory.GetCount() == 0 || m_directionHistory.Newest().code != m_direction)
        m_directionHistory.Push({m_direction, {0, 0}, time});
}

void InputStick::AdvanceDirectionTimes(int32_t previousDirection, float dt)
{
    // Needed for a change straight from one direction to another: after 0.5 held left, a frame of
    // 0.016 to the right gives 0.016, not 0.516.
    if (m_direction != previousDirection) {
        m_directionTime = 0.0f;
        m_centredTime = 0.0f;
    }
    if (m_direction != 0) {
        m_directionTime += dt;
        m_centredTime = 0.0f;
    } else {
        m_directionTime = 0.0f;
        m_centredTime += dt;
    }
}

bool InputStick::CopyAxisHistory(InputValueEntry* out, int32_t max, int32_t n, int32_t axis) const
{
    if (axis == 0)
        return m_xHistory.CopyNewest(out, max, n);
    if (axis == 1)
        return m_yHistory.CopyNewest(out, max, n);
    return false;
}

bool InputStick::CopyAxisHistoryWindow(InputValueEntry* out, int32_t max, float window, int32_t axis) const
{
    if (axis == 0)
        return m_xHistory.CopyWindow(out, max, window);
    if (axis == 1)
        return m_yHistory.CopyWindow(out, max, window);
    return false;
}

bool InputStick::CopyDirectionHistory(InputDirectionEntry* out, int32_t max, int32_t n) const
{
    return m_directionHistory.CopyNewest(out, max, n);
}

bool InputStick::CopyDirectionHistoryWindow(InputDirectionEntry* out, int32_t max, float window) const
{
    return m_directionHistory.CopyWindow(out, max, window);
}
