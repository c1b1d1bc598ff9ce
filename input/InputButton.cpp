/*
 * Holds the state of one button or axis-like input: the current event and value, how long it has
 * been down or up, and a ring of past events and values. SetEvent and SetValue write the state and
 * stamp the history, and NoteTransition turns a change between two polls into an event.
 */
#include "input/InputButton.h"

InputButton::InputButton()
{
    m_eventHistory.Init(InputHistoryShort);
    m_valueHistory.Init(InputHistoryLong);
    Reset(false);
    m_kind = InputElementKind_Button;
}

void InputButton::BeginFrame()
{
    m_event = 0;
    m_value = 0.0f;
}

void InputButton::Reset(bool keepHeld)
{
    if (!keepHeld) {
        m_event = 0;
        m_value = 0.0f;
        m_eventHistory.Clear(true);
        m_valueHistory.Clear(true);
        m_releasedTime = 0.0f;
    }
    // Restarted even when keepHeld is set, so an input that stays down must pass the held
    // threshold again.
    m_heldTime = 0.0f;
}

void InputButton::SetEvent(int32_t event, float timeOffset)
{
    m_event = event;
    // Event 0 clears the current event without taking a place in the short event ring.
    if (event != 0)
        m_eventHistory.Push({event, InputClockNow() - timeOffset});
}

void InputButton::SetValue(float value, float timeOffset)
{
    m_value = value;
    m_valueHistory.Push({value, InputClockNow() - timeOffset});
}

bool InputButton::CopyEventHistory(InputEventEntry* out, int32_t max, int32_t n) const
{
    return m_eventHistory.CopyNewest(out, max, n);
}

bool InputButton::CopyEventHistoryWindow(InputEventEntry* out, int32_t max, float window) const
{
    return m_eventHistory.CopyWindow(out, max, window);
}

bool InputButton::CopyValueHistory(InputValueEntry* out, int32_t max, int32_t n) const
{
    return m_valueHistory.CopyNewest(out, max, n);
}

bool InputButton::CopyValueHistoryWindow(InputValueEntry* out, int32_t max, float window) const
{
    return m_valueHistory.CopyWindow(out, max, window);
}

void InputButton::NoteTransition(bool wasDown, bool isDown, uint16_t bit, uint16_t& pressed, uint16_t& released)
{
    // Reads the time spent in the old state, so call it before those times are overwritten. After
    // a full reset the released time is 0: a press then marks its bit but records no event.
    if (isDown && !wasDown) {
        if (m_releasedTime > 0.0f)
            SetEvent(2);
        pressed |= bit;
    } else if (wasDown && !isDown) {
        if (m_heldTime > 0.0f)
            SetEvent(1);
        released |= bit;
    }
}
