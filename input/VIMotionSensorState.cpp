/*
 * Keeps five state words and two input histories for one input element: BeginFrame zeroes the
 * words each frame, while the histories carry on until Reset empties them.
 */
#include "input/VIMotionSensorState.h"

#include <cstring>

VIMotionSensorState::VIMotionSensorState()
{
    m_stateHistory.Init(InputHistoryLong);
    m_codeHistory.Init(InputHistoryLong);
    m_kind = InputElementKind_MotionSensor;
    m_lowThreshold = DefaultLowThreshold;
    m_highThreshold = DefaultHighThreshold;
    m_scale = DefaultScale;
    // Must follow both Init calls, since it clears the histories. Inside a constructor the virtual
    // call resolves to this class's own Reset.
    Reset(false);
}

void VIMotionSensorState::BeginFrame()
{
    std::memset(m_state, 0, sizeof(m_state));
}

void VIMotionSensorState::Reset(bool)
{
    std::memset(m_state, 0, sizeof(m_state));
    m_stateHistory.Clear(true);
    m_codeHistory.Clear(true);
}

bool VIMotionSensorState::MatchGesture(const char* pattern, float window, bool exact, int32_t minCount)
{
    // Gestures are matched against the direction codes; the state history plays no part.
    return MatchDirectionGesture(m_codeHistory, pattern, window, exact, minCount);
}

void VIMotionSensorState::GetState(int32_t out[5]) const
{
    std::memcpy(out, m_state, sizeof(m_state));
}

bool VIMotionSensorState::CopyStateHistory(InputMotionEntry* out, int32_t max, int32_t n) const
{
    return m_stateHistory.CopyNewest(out, max, n);
}

bool VIMotionSensorState::CopyStateHistoryWindow(InputMotionEntry* out, int32_t max, float window) const
{
    return m_stateHistory.CopyWindow(out, max, window);
}
