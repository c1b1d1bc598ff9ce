/*
 * Sizes and names a viewport. Initialize sets the rectangle, the whole-target flag and the view's
 * aspect ratio together, while SetRect leaves the aspect ratio alone, so a caller that changes the
 * shape that way must update the view itself.
 */
#include "engine/scene/Viewport.h"

#include "core/StringUtil.h"
#include "engine/services/EngineContext.h"
#include "engine/services/RenderServices.h"

Viewport::Viewport()
{
    m_rect.top = 0;
    m_rect.bottom = UnsizedEdge;
    m_rect.left = 0;
    m_rect.right = UnsizedEdge;
}

void Viewport::SetRect(const ViewportRect* rect)
{
    if (rect == nullptr) {
        m_wholeTarget = 1;
        return;
    }
    m_rect = *rect;
    m_wholeTarget = 0;
}

void Viewport::Initialize(const ViewportRect* rect, const char* name)
{
    if (rect != nullptr) {
        m_rect = *rect;
        const float width = static_cast<float>(m_rect.right - m_rect.left);
        const float height = static_cast<float>(m_rect.bottom - m_rect.top);
        // Float division keeps the fraction: 1280 by 720 gives about 1.78, where integers would
        // give 1.
        m_view.SetAspectRatio(width / height);
        m_wholeTarget = 0;
    } else {
        const RendererService* renderer = RendererService::Instance();
        m_rect.top = 0;
        m_rect.left = 0;
        m_rect.bottom = static_cast<int16_t>(renderer != nullptr ? renderer->GetBackBufferHeight() : 0);
        m_rect.right = static_cast<int16_t>(renderer != nullptr ? renderer->GetBackBufferWidth() : 0);
        // Without a renderer the ratio is 0, which the view cannot build a projection from, so it
        // keeps its last valid one.
        m_view.SetAspectRatio(renderer != nullptr ? renderer->GetAspectRatio() : 0.0f);
        m_wholeTarget = 1;
    }
    m_view.Invalidate();
    StringCopy(m_name, name != nullptr ? name : "", sizeof(m_name));
}
