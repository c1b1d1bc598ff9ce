#pragma once

#include "core/Vector.h"
#include "engine/scene/View.h"

#include <cstdint>

// A screen rectangle in back-buffer pixels.
struct ViewportRect
{
    int16_t top = 0;
    int16_t bottom = 0;
    int16_t left = 0;
    int16_t right = 0;
};

// A named screen rectangle with its own view, camera reference and clear colour. The scene
// owns at most five of them (SceneManager::CreateViewport).
class Viewport {
public:
    static constexpr int32_t NameSize = 64;
    static constexpr uint32_t DefaultClearColor = 0x808080;
    // Marks a viewport that was never sized.
    static constexpr int16_t UnsizedEdge = -32768;

    Viewport();
    virtual ~Viewport() = default;
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;

    virtual void SetCamera(void* camera) { m_camera = camera; }
    virtual void ClearCamera() { m_camera = nullptr; }
    virtual View& GetView() { return m_view; }
    virtual const char* GetName() const { return m_name; }
    virtual uint32_t GetClearColor() const { return m_clearColor; }
    virtual void SetClearColor(uint32_t color) { m_clearColor = color; }
    // A rect is copied and the viewport stops covering the whole target; null only marks it
    // as covering the whole target again (rect and aspect ratio stay).
    virtual void SetRect(const ViewportRect* rect);
    virtual void GetRect(ViewportRect& out) const { out = m_rect; }
    // Sizes the viewport (the whole back buffer when rect is null), names it (at most 63
    // characters) and has the view recompute its cached state.
    virtual void Initialize(const ViewportRect* rect, const char* name);
    virtual void* GetCamera() const { return m_camera; }

    bool CoversWholeTarget() const { return m_wholeTarget != 0; }

private:
    View m_view;
    ViewportRect m_rect;
    int32_t m_wholeTarget = 1;
    void* m_camera = nullptr;
    char m_name[NameSize] = {};
    uint32_t m_clearColor = DefaultClearColor;
};
