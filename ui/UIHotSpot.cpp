/*
 * Tests points against a rectangle held in a frame's local coordinates and can draw that rectangle
 * for debugging; the attached frame supplies clipping and position, and may be null.
 */
#include "ui/UIHotSpot.h"

#include "core/MathUtil.h"
#include "core/Registry.h"
#include "render/RenderCommands.h"

void UIHotSpot::Reset()
{
    if (m_frame == nullptr)
        return;
    m_frame->SetColor(0, 0, 0, 0);
    m_frame->SetSize(0.0f, 0.0f);
}

void UIRectHotSpot::Reset()
{
    UIHotSpot::Reset();
    m_left = m_top = m_right = m_bottom = 0.0f;
}

void UIRectHotSpot::SetRect(float left, float top, float right, float bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

bool UIRectHotSpot::Contains(float x, float y)
{
    Vector p(x, y, 0.0f, 1.0f);
    if (m_frame != nullptr) {
        if (m_frame->IsPointClipped(x, y))
            return false;
        // The inverse world matrix moves the point into frame space, where the stored edges apply:
        // with an unrotated, unscaled frame at x 100, screen x 110 becomes 10.
        p = Matrix::TransformPoint(Matrix::InvertAffine(m_frame->GetWorldMatrix()), p);
    }
    return m_left <= p.x && p.x <= m_right && m_top <= p.y && p.y <= m_bottom;
}

void UIRectHotSpot::Draw()
{
    const RegistryValue* show = GetRegistry().FindValue(DebugKey, ShowHotspots);
    if (show == nullptr || !show->GetBool())
        return;
    Vector at(0.0f, 0.0f, 0.0f, 1.0f);
    if (m_frame != nullptr)
        at = m_frame->GetWorldTranslation();
    RenderCommands::SetColor(64, 0, 0, 64);
    // Left 10 and right 30 on a frame at x 100 fill 20 pixels from x 110.
    RenderCommands::FillRect(TruncateToInt32(at.x + m_left), TruncateToInt32(at.y + m_top),
                             TruncateToInt32(m_right - m_left), TruncateToInt32(m_bottom - m_top));
    RenderCommands::SetColor(255, 255, 255, 255);
}
