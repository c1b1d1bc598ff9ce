#pragma once

#include "core/Matrix.h"
#include "engine/services/RenderServices.h"

#include <atomic>
#include <cstdint>

// The frame renderer: keeps the device working and presents. It gathers and draws
// nothing yet. One per process (Get); the engine drives it through its render service.
class Renderer : public RendererService {
public:
    Renderer() = default;

    // The renderer, built on first use.
    static Renderer& Get();
    // Tests only: replaces the renderer by a fresh one.
    static void ResetForTests();

    void InitGraphics() override;
    const platform::DisplayMode* GetDisplayModes(int32_t& count) const override;
    bool GetAdapterDisplayMode(platform::DisplayMode& mode) const override;
    bool InitDevice() override;
    platform::GpuDevice* GetDevice() const override;
    void BeginFrame(Viewport* viewport) override;
    void GatherVisible() override { }
    void RenderFrame() override { m_framesRendered.fetch_add(1); }
    void EndFrame() override;
    void SetInactive(bool inactive) override { m_inactive = inactive; }
    void MarkDeviceNotReady() override;
    bool IsFullscreen() const override;
    uint32_t GetBackBufferWidth() const override;
    uint32_t GetBackBufferHeight() const override;
    float GetAspectRatio() const override;
    void ReleaseDynamicBuffers() override { }
    void ShutdownGraphics() override;

    // The inactive flag, set while the application is in the background.
    bool IsInactive() const { return m_inactive; }
    // Frames the render thread has drawn.
    uint32_t GetFramesRendered() const { return m_framesRendered.load(); }

    // The view-projection matrix of the view being drawn, read by the mesh draw code;
    // false (out untouched) while no view is being drawn.
    bool GetViewProjection(Matrix& out) const;
    // Set by the pass that draws a view (null when it ends).
    void SetCurrentViewProjection(const Matrix* viewProjection);
    // The colour-pass flag: set while a pass writes colour, clear in passes drawn without
    // materials; material binding sets pixel-stage state only while it is set.
    bool IsColorPass() const { return m_colorPass; }
    void SetColorPass(bool colorPass) { m_colorPass = colorPass; }

private:
    bool m_inactive = false;
    bool m_colorPass = true;
    bool m_hasViewProjection = false;
    Matrix m_viewProjection = Matrix::Identity;
    std::atomic<uint32_t> m_framesRendered{0};
};
