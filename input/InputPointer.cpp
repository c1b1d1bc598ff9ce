/*
 * Keeps a pointer's latest position, second pair and scalar, and logs each with a time in a
 * history of its own. A setter updates the current value and pushes the history entry together, so
 * the two stay in step. The copy methods pass their request to the matching history and return its
 * answer.
 */
#include "input/InputPointer.h"

InputPointer::InputPointer()
{
    // The histories are initialised before Reset(false), which clears all three.
    m_positionHistory.Init(InputHistoryLong);
    m_secondHistory.Init(InputHistoryLong);
    m_scalarHistory.Init(InputHistoryLong);
    Reset(false);
    m_kind = InputElementKind_Pointer;
}

// Nothing is dropped between frames: a pointer that gets no new position stays where it was.
void InputPointer::BeginFrame()
{ }

void InputPointer::Reset(bool keepHeld)
{
    // With keepHeld set, the values and the histories all survive.
    if (keepHeld)
        return;
    m_scalar = 0.0f;
    m_x = 0.0f;
    m_y = 0.0f;
    m_secondX = 0.0f;
    m_secondY = 0.0f;
    m_positionHistory.Clear(true);
    m_secondHistory.Clear(true);
    m_scalarHistory.Clear(true);
}

void InputPointer::SetPosition(float x, float y, float timeOffset)
{
    m_x = x;
    m_y = y;
    // The entry is back-dated by timeOffset: at clock 5.00 an offset of 0.02 records 4.98.
    m_positionHistory.Push({x, y, InputClockNow() - timeOffset});
}

void InputPointer::SetSecondPair(float x, float y, float timeOffset)
{
    m_secondX = x;
    m_secondY = y;
    m_secondHistory.Push({x, y, InputClockNow() - timeOffset});
}

void InputPointer::SetScalar(float value, float timeOffset)
{
    m_scalar = value;
    m_scalarHistory.Push({value, InputClockNow() - timeOffset});
}

bool InputPointer::CopyPositionHistory(InputPositionEntry* out, int32_t max, int32_t n) const
{
    return m_positionHistory.CopyNewest(out, max, n);
}

bool InputPointer::CopyPositionHistoryWindow(InputPositionEntry* out, int32_t max, float window) const
{
    return m_positionHistory.CopyWindow(out, max, window);
}

bool InputPointer::CopySecondHistory(InputPositionEntry* out, int32_t max, int32_t n) const
{
    return m_secondHistory.CopyNewest(out, max, n);
}

bool InputPointer::CopySecondHistoryWindow(InputPositionEntry* out, int32_t max, float window) const
{
    return m_secondHistory.CopyWindow(out, max, window);
}

bool InputPointer::CopyScalarHistory(InputValueEntry* out, int32_t max, int32_t n) const
{
    return m_scalarHistory.CopyNewest(out, max, n);
}

bool InputPointer::CopyScalarHistoryWindow(InputValueEntry* out, int32_t max, float window) const
{
    return m_scalarHistory.CopyWindow(out, max, window);
}
