#pragma once

#include "input/InputConstants.h"
#include "input/InputElement.h"

// A digital or analog one-dimensional input: a key, a pad button or trigger, a mouse
// button or wheel direction.
class InputButton : public InputElement {
public:
    InputButton();

    void BeginFrame() override;
    void Reset(bool keepHeld) override;

    // Stores the event (0 none, 1 released, 2 pressed); a non-zero event is also recorded.
    void SetEvent(int32_t event, float timeOffset = 0.0f);
    // Stores and records the value (0..1).
    void SetValue(float value, float timeOffset = 0.0f);
    void SetHeldTime(float seconds) { m_heldTime = seconds; }
    void SetReleasedTime(float seconds) { m_releasedTime = seconds; }

    // Records the press or release between two polls (an event only when the button had
    // been in its old state for some time) and marks it in the pressed or released mask.
    void NoteTransition(bool wasDown, bool isDown, uint16_t bit, uint16_t& pressed, uint16_t& released);

    // Down from the down threshold on; held once down for longer than the held threshold.
    bool IsDown() const { return m_value >= InputDownThreshold; }
    bool IsHeld() const { return m_heldTime > InputHeldThreshold; }

    int32_t GetEvent() const { return m_event; }
    float GetValue() const { return m_value; }
    float GetHeldTime() const { return m_heldTime; }
    float GetReleasedTime() const { return m_releasedTime; }

    bool CopyEventHistory(InputEventEntry* out, int32_t max, int32_t n) const;
    bool CopyEventHistoryWindow(InputEventEntry* out, int32_t max, float window) const;
    bool CopyValueHistory(InputValueEntry* out, int32_t max, int32_t n) const;
    bool CopyValueHistoryWindow(InputValueEntry* out, int32_t max, float window) const;

private:
    float m_heldTime = 0.0f;
    float m_releasedTime = 0.0f;
    int32_t m_event = 0;
    float m_value = 0.0f;
    InputHistory<InputEventEntry> m_eventHistory;
    InputHistory<InputValueEntry> m_valueHistory;
};
