/*
 * Declares an input element that holds absolute values rather than per-frame ones: what a setter
 * stores stays readable until the next set or a Reset(false). Current values are read through the
 * getters, past ones through the copy methods.
 */
#pragma once

#include "input/InputElement.h"

// A screen pointer: its position as fractions of the client area (0 left and top, 1
// right and bottom), a second coordinate pair and a scalar.
class InputPointer : public InputElement {
public:
    InputPointer();

    void BeginFrame() override;
    void Reset(bool keepHeld) override;

    // The values are stored unclamped, so an x of 1.2 is kept as 1.2.
    void SetPosition(float x, float y, float timeOffset = 0.0f);
    void SetSecondPair(float x, float y, float timeOffset = 0.0f);
    void SetScalar(float value, float timeOffset = 0.0f);

    void GetPosition(float& x, float& y) const
    {
        x = m_x;
        y = m_y;
    }
    void GetSecondPair(float& x, float& y) const
    {
        x = m_secondX;
        y = m_secondY;
    }
    float GetScalar() const { return m_scalar; }

    bool CopyPositionHistory(InputPositionEntry* out, int32_t max, int32_t n) const;
    bool CopyPositionHistoryWindow(InputPositionEntry* out, int32_t max, float window) const;
    bool CopySecondHistory(InputPositionEntry* out, int32_t max, int32_t n) const;
    bool CopySecondHistoryWindow(InputPositionEntry* out, int32_t max, float window) const;
    bool CopyScalarHistory(InputValueEntry* out, int32_t max, int32_t n) const;
    bool CopyScalarHistoryWindow(InputValueEntry* out, int32_t max, float window) const;

private:
    float m_scalar = 0.0f;
    // Zero is also the state after Reset(false), and cannot be told from a pointer really at the
    // top left.
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_secondX = 0.0f;
    float m_secondY = 0.0f;
    // Each history grows only through its own setter, so entries at the same place in two
    // histories need not share a time.
    InputHistory<InputPositionEntry> m_positionHistory;
    InputHistory<InputPositionEntry> m_secondHistory;
    InputHistory<InputValueEntry> m_scalarHistory;
};
