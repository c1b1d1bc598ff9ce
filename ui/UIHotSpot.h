#pragma once

#include "ui/UIFrame.h"

// The pickable area of a selectable, attached to the selectable's own frame. The base has no
// area: its getters answer 0, it contains no point and draws nothing.
class UIHotSpot {
public:
    virtual ~UIHotSpot() = default;
    // Clears the frame's colour and size.
    virtual void Reset();
    virtual float GetLeft() const { return 0.0f; }
    virtual float GetRight() const { return 0.0f; }
    virtual float GetTop() const { return 0.0f; }
    virtual float GetBottom() const { return 0.0f; }
    virtual void SetRect(float left, float top, float right, float bottom)
    {
        (void)left, (void)top, (void)right, (void)bottom;
    }
    // x and y in screen pixels.
    virtual bool Contains(float x, float y)
    {
        (void)x, (void)y;
        return false;
    }
    virtual void Draw() { }

    void Attach(UIFrame* frame) { m_frame = frame; }
    UIFrame* GetFrame() const { return m_frame; }

protected:
    UIFrame* m_frame = nullptr;
};

// A rectangle in the frame's local coordinates, edges included.
class UIRectHotSpot : public UIHotSpot {
public:
    // The Registry value that makes every hot spot draw itself.
    static constexpr const char* DebugKey = "Debug\\UI";
    static constexpr const char* ShowHotspots = "Show Hotspots";

    // Also zeroes the rectangle.
    void Reset() override;
    float GetLeft() const override { return m_left; }
    float GetRight() const override { return m_right; }
    float GetTop() const override { return m_top; }
    float GetBottom() const override { return m_bottom; }
    void SetRect(float left, float top, float right, float bottom) override;
    // False for a point a clipping ancestor leaves out; otherwise the point, brought into the
    // frame's space, lies inside the edges (unchanged without a frame).
    bool Contains(float x, float y) override;
    // While "Show Hotspots" is set: the rectangle filled dark red, translucent.
    void Draw() override;

private:
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_right = 0.0f;
    float m_bottom = 0.0f;
};
