#pragma once

#include "core/Matrix.h"
#include "engine/scene/View.h"
#include "engine/services/RenderServices.h"
#include "render/FrameMemory.h"
#include "render/FrameTimer.h"
#include "render/RenderList.h"

#include <cstdint>

class Light;
class RenderInstance;

namespace platform {
class GpuBuffer;
}

// What the overlay command buffer does at the end of a frame: draw its commands over the
// frame, or (while the renderer is paused or the device lost) drop them and start again
// with white as the current colour.
class RenderOverlay {
public:
    virtual ~RenderOverlay() = default;
    virtual void Replay() = 0;
    virtual void Discard() = 0;
};

// The shadow settings of the current level: the far distance of each of the four cascades,
// their depth biases and the distance over which shadows fade out.
struct LevelShadowSettings
{
    float m_cascadeDistances[4] = {};
    float m_cascadeBiases[4] = {};
    float m_shadowFadeDistance = 0.0f;
};

// The scene renderer: the device-dependent resources of the 3D frame, the main view and the
// four shadow-cascade views, the ten render lists that gathering fills and the passes draw,
// two dynamic vertex buffers used in turn by frame, the render thread's frame timer and
// the paused, device-lost and resolution-change flags. One per process (Get). The engine
// drives it each frame: BeginFrame and GatherVisible on the main thread, RenderFrame on the
// render thread while the main thread updates, EndFrame on the main thread once the render
// thread is done. The render thread only reads what the main thread filled before the kick.
class Renderer : public RendererService {
public:
    enum ListIndex : int32_t {
        ListOpaque = 0,
        ListBlended = 1,
        ListFading = 2,
        ListDistortion = 3,
        ListHalfResolution = 4,
        ListInterface = 5,
        // Shadow casters of cascade k are in list ListShadow0 + k.
        ListShadow0 = 6,
        ListCount = 10,
    };
    static constexpr int32_t CascadeCount = 4;
    static constexpr uint32_t DynamicBufferSize = 0x100000;
    static constexpr uint32_t DynamicBufferUsage = 0x208;
    static constexpr uint32_t DynamicAlignment = 16;
    static constexpr uint32_t ShadowMapSize = 2048;
    static constexpr uint32_t ShadowTileSize = 1024;
    static constexpr uint32_t ShadowMapStage = 8;
    // Pixel-shader Boolean register 4: set while a pass draws lit colour.
    static constexpr uint32_t LitColorBoolRegister = 4;

    Renderer();
    ~Renderer() override;

    // The renderer, built on first use (its lists under the heap then current).
    static Renderer& Instance();
    // Tests only: replaces the renderer by a fresh one.
    static void ResetForTests();
    // Tests only: what the renderer calls when it must end the process (std::_Exit by
    // default); null restores the default.
    using ExitFunction = void (*)(int);
    static void SetExitFunctionForTests(ExitFunction exit);

    // RendererService.
    void InitGraphics() override;
    const platform::DisplayMode* GetDisplayModes(int32_t& count) const override;
    bool GetAdapterDisplayMode(platform::DisplayMode& mode) const override;
    // The screen size and refresh rate become those of the listed mode nearest to them (any
    // rate stays any), the anti-aliasing type the listed type nearest to it (off when it is
    // negative or none is listed) and the anisotropy is kept within 1 .. MaxAnisotropy.
    bool FitDisplaySettings() override;
    // The largest anisotropy the sampler states are given.
    static constexpr int32_t MaxAnisotropy = 16;
    // Creates or resets the device at "ScreenWidth" x "ScreenHeight" and "RefreshRate"
    // (under "Shared_Game_Data\Options"), full screen; then the post-processing targets,
    // the movies' textures and the two dynamic vertex buffers. False (and nothing of its
    // own left made) on any failure.
    bool InitDevice() override;
    platform::GpuDevice* GetDevice() const override;
    // Restores a lost device (unless paused), resets the lighting of every registered
    // render instance and the lists, takes the main view from the viewport's view (when
    // there is one) and updates the lens; nothing while paused or lost.
    void BeginFrame(Viewport* viewport) override;
    // Lights, the visible instances of the main view and of the four cascades, then the
    // sorts; nothing while paused or lost.
    void GatherVisible() override;
    // Render thread: the scene and post-processing, or the interface list alone.
    void RenderFrame() override;
    // The overlay, Present, device loss and a requested resolution change.
    void EndFrame() override;
    void SetInactive(bool inactive) override { m_paused = inactive ? 1 : 0; }
    void MarkDeviceNotReady() override;
    bool IsFullscreen() const override;
    uint32_t GetBackBufferWidth() const override;
    uint32_t GetBackBufferHeight() const override;
    float GetAspectRatio() const override;
    // Releases the two dynamic vertex buffers.
    void ReleaseDynamicBuffers() override;
    void ShutdownGraphics() override;
    bool GetViewProjectionOfView(const View& view, Matrix& out) const override;

    // The dynamic vertex buffers, the post-processing targets and the movies' textures.
    void ReleaseDeviceResources();
    // Reserves n bytes (rounded up to 16) of this frame's dynamic vertex buffer and locks
    // them: the offset, with out the locked memory the caller writes and unlocks. Each of
    // the two buffers is a ring: a frame appends where the last frame on it stopped
    // (NOOVERWRITE); a frame whose first request does not fit in the rest starts the buffer
    // again (DISCARD); a later request that does not fit goes to the buffer's start, in front
    // of the frame's first bytes, with plain locks from there (what is there may still be
    // read by draws of earlier frames), and the next frame on that buffer starts it again.
    // -1 and null when the frame's share of the buffer cannot hold them.
    int32_t AllocateDynamicVertices(uint32_t n, void** out);
    // This frame's dynamic vertex buffer (chosen by the frame counter's low bit).
    platform::GpuBuffer* GetDynamicVertexBuffer() const;
    uint32_t GetDynamicBytesUsed() const { return m_dynamicBytesUsed; }

    // Lists by number (ListIndex; 6 + k for cascade k).
    RenderList& GetList(int32_t index) { return *m_lists[index]; }
    const RenderList& GetList(int32_t index) const { return *m_lists[index]; }

    View& GetMainView() { return m_mainView; }
    const View& GetMainView() const { return m_mainView; }
    View& GetCascadeView(int32_t k) { return m_cascadeViews[k]; }
    // The view being gathered or drawn: the render thread's while a frame draws, so the
    // main thread reads the main view instead.
    const View* GetCurrentView() const { return m_currentView; }
    void SetCurrentView(View* view) { m_currentView = view; }
    // The view-projection of the current view; false (out untouched) without one.
    bool GetViewProjection(Matrix& out) const;
    // Fits cascade view k to the slice of the main view between splits k and k + 1, seen
    // from the light direction (pointing from the scene to the light).
    void FitCascade(int32_t k, const Vector& lightDirection, const View& mainView);

    // The colour-pass flag: set while a pass writes colour, clear in depth-only passes;
    // material binding sets pixel-stage state only while it is set.
    bool IsColorPass() const { return m_colorPass != 0; }
    void SetColorPass(bool colorPass) { m_colorPass = colorPass ? 1 : 0; }

    // The current level's shadow settings (null while no level defines them); copied.
    void SetLevelShadowSettings(const LevelShadowSettings* settings);
    // The overlay the frame ends with; null for none.
    void SetOverlay(RenderOverlay* overlay) { m_overlay = overlay; }
    // At a level's load, with the render thread waited for: rehearses (draws without writing
    // a pixel) the overlay's states here and the effects' states on the thread that draws
    // them, so the driver builds the code for them during the load, not at the level's first
    // draw of each; nothing on a device with nothing to ready.
    void RehearseDrawStates();
    // The effects' part of the rehearsal; render thread.
    void RenderRehearsal() override;
    // Asks for the device to be made again with the display options at the end of the frame.
    void RequestResolutionChange() override { m_resolutionChange = 1; }

    bool IsPaused() const { return m_paused != 0; }
    bool IsDeviceLost() const { return m_deviceLost != 0; }
    bool IsResolutionChangePending() const { return m_resolutionChange != 0; }
    uint32_t GetFrameCounter() const { return m_frameCounter; }
    // The memory the gathering copies per-draw data into for the render thread; taken back
    // at each BeginFrame that gathers.
    FrameMemory& GetFrameMemory() { return m_frameMemory; }
    // Moves on with every such BeginFrame and never starts again (unlike the frame counter,
    // which a device reset restarts): what was copied under another serial is gone.
    uint32_t GetFrameSerial() const { return m_frameSerial; }
    float GetRenderFrameTime() const { return m_renderFrameTime; }
    const FrameTimer& GetFrameTimer() const { return m_frameTimer; }
    const Light* GetShadowLight() const { return m_shadowLight; }
    float GetCascadeSplit(int32_t i) const { return m_cascadeSplits[i]; }
    float GetCascadeBias(int32_t k) const { return m_cascadeBiases[k]; }
    float GetShadowFadeDistance() const { return m_shadowFadeDistance; }

private:
    void DrawScene();
    void DrawOpaque();
    void DrawDepthPrepass();
    void DrawShadowMaps();
    void DrawHalfResolutionPass();
    void DrawDistortionPass();
    void DrawInterface();
    void DrawList(int32_t index);
    void DrawShadowList(int32_t index);
    void RehearseEffects();
    void SendResolutionChanged(uint8_t applied);

    RenderList* m_lists[ListCount] = {};
    Light* m_shadowLight = nullptr;
    float m_cascadeSplits[CascadeCount + 1] = {};
    float m_cascadeBiases[CascadeCount] = {};
    float m_shadowFadeDistance = 1.0f;
    platform::GpuBuffer* m_dynamicBuffers[2] = {};
    // Where each buffer's next bytes go; a new buffer counts as full, so it is discarded first.
    uint32_t m_dynamicPositions[2] = {DynamicBufferSize, DynamicBufferSize};
    // This frame's bytes, and where its run of the buffer must stop: the buffer's end, or
    // after a wrap the frame's first byte.
    uint32_t m_dynamicBytesUsed = 0;
    uint32_t m_dynamicLimit = DynamicBufferSize;
    uint32_t m_dynamicFrameStart = 0;
    View m_mainView;
    // The main view's field of view before the lens narrowed it.
    float m_unfocusedFieldOfView = View::DefaultFieldOfView;
    View m_cascadeViews[CascadeCount];
    View* m_currentView = nullptr;
    FrameTimer m_frameTimer;
    float m_renderFrameTime = 0.0f;
    uint32_t m_frameCounter = 0;
    FrameMemory m_frameMemory;
    uint32_t m_frameSerial = 1;
    uint8_t m_colorPass = 1;
    uint8_t m_paused = 0;
    uint8_t m_deviceLost = 0;
    uint8_t m_resolutionChange = 0;
    bool m_hasLevelShadowSettings = false;
    LevelShadowSettings m_levelShadowSettings;
    RenderOverlay* m_overlay = nullptr;
    // The render thread's rehearsal has the effects' states to draw.
    bool m_rehearseEffects = false;
};

// The central 95 % of the back buffer: margins of (size - size x 95 / 100) / 2 on each side
// (integer arithmetic).
SafeRect GetBackBufferSafeRect();
