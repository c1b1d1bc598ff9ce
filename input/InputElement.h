#pragma once

#include "input/InputHistory.h"

#include <cstdint>

// Element kinds.
enum InputElementKind : int32_t {
    InputElementKind_None = 0,
    InputElementKind_Button = 1,
    InputElementKind_Stick = 2,
    InputElementKind_MotionSensor = 3,
    InputElementKind_Pointer = 4,
};

// The state of one input as its device wrote it this frame, with time-stamped histories.
class InputElement {
public:
    virtual ~InputElement() = default;
    // Clears the frame's state before the device writes it.
    virtual void BeginFrame() = 0;
    // Clears the state; keepHeld keeps what is down but restarts its held time.
    virtual void Reset(bool keepHeld) = 0;
    // Whether the element's recent gesture codes follow pattern (comma-separated tokens).
    virtual bool MatchGesture(const char* pattern, float window, bool exact, int32_t minCount);

    int32_t GetKind() const { return m_kind; }

protected:
    int32_t m_kind = InputElementKind_None;
};

// Direction bits of a stick position: 2 right when x >= 0.2, else 1 left when x < -0.2;
// plus 4 up when y >= 0.2, else 8 down when y <= -0.2.
int32_t StickDirectionBits(float x, float y);

// The code of a gesture token of length bytes (case-insensitive); -1 when unknown.
int32_t GestureTokenCode(const char* token, int32_t length);

// The gesture match over a ring of direction entries.
bool MatchDirectionGesture(const InputHistory<InputDirectionEntry>& history, const char* pattern, float window,
                           bool exact, int32_t minCount);
