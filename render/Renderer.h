#pragma once

#include "engine/services/RenderServices.h"

#include <atomic>
#include <cstdint>

class GraphicsDevice;

// The frame renderer: keeps the device working and presents. It gathers and draws
// nothing yet.
class Renderer : public RendererService {
public:
    explicit Renderer(GraphicsDevice& device) : m_device(device) { }

    bool InitDevice() override;
    void BeginFrame(Viewport* viewport) override;
    void GatherVisible() override { }
    void RenderFrame() override { m_framesRendered.fetch_add(1); }
    void EndFrame() override;
    void SetInactive(bool inactive) override { m_inactive = inactive; }
    bool IsInactive() const override { return m_inactive; }
    void ReleaseDynamicBuffers() override { }

    // Frames the render thread has drawn.
    uint32_t GetFramesRendered() const { return m_framesRendered.load(); }

private:
    GraphicsDevice& m_device;
    bool m_inactive = false;
    std::atomic<uint32_t> m_framesRendered{0};
};
