#pragma once

#include "engine/services/ServiceTable.h"
#include "platform/gpu/Types.h"

#include <cstdint>

class Viewport;
class View;

struct Matrix;
struct Vector;

namespace platform {
class GpuDevice;
}

// The central 95 % of a back buffer, in pixels.
struct SafeRect
{
    int16_t m_top;
    int16_t m_bottom;
    int16_t m_left;
    int16_t m_right;
};

inline SafeRect SafeRectOf(uint32_t width, uint32_t height)
{
    const uint32_t marginX = (width - width * 95 / 100) / 2;
    const uint32_t marginY = (height - height * 95 / 100) / 2;
    return SafeRect{static_cast<int16_t>(marginY), static_cast<int16_t>(height - marginY),
                    static_cast<int16_t>(marginX), static_cast<int16_t>(width - marginX)};
}

// What the engine and the entry call on the rendering subsystem. The rendering
// subsystem implements these; the engine only ever sees the interfaces.

// The frame renderer, and through it what the engine needs of the graphics device.
class RendererService {
public:
    // The one in the service table, or null.
    static RendererService* Instance() { return ServicesOf<ServiceTable>().m_rendererService; }

    virtual ~RendererService() = default;

    // Start-up, before the display options are read: makes the graphics system and reads the
    // adapter's display modes (none when no system could be made; the device creation then
    // fails).
    virtual void InitGraphics() { }
    // The adapter's mode list (16-byte records) and its length, and its current (desktop)
    // mode (false when unknown), read to pick the display mode.
    virtual const platform::DisplayMode* GetDisplayModes(int32_t& count) const
    {
        count = 0;
        return nullptr;
    }
    virtual bool GetAdapterDisplayMode(platform::DisplayMode& mode) const
    {
        (void)mode;
        return false;
    }
    // Puts each option the device is made from (screen size, refresh rate, anti-aliasing,
    // anisotropic filtering) that the device cannot honour to the nearest it can, or off;
    // true when any was changed.
    virtual bool FitDisplaySettings() { return false; }
    // Creates or resets the device from "ScreenWidth", "ScreenHeight" and "RefreshRate"
    // under "Shared_Game_Data\Options"; false when no device could be made.
    virtual bool InitDevice() = 0;
    // Asks for the device (and its window) to be made again from those options at the end of
    // the frame.
    virtual void RequestResolutionChange() { }
    // The device, on which the engine makes the objects of its own (the overlay's vertex
    // declaration); null while there is none.
    virtual platform::GpuDevice* GetDevice() const { return nullptr; }

    // Restores a lost device first, then sets the view up from the viewport (may be null).
    virtual void BeginFrame(Viewport* viewport) = 0;
    // Builds this frame's render lists on the main thread; nothing while inactive.
    virtual void GatherVisible() = 0;
    // Draws the gathered lists; render thread only.
    virtual void RenderFrame() = 0;
    // Draws, on the render thread and without writing a pixel, what a load asked to be
    // rehearsed (so the driver builds its code then, not at a frame's first draw of it).
    virtual void RenderRehearsal() { }
    // Overlay replay, present, device loss and resolution change; main thread.
    virtual void EndFrame() = 0;

    // The inactive flag, set while the application is in the background.
    virtual void SetInactive(bool inactive) = 0;
    // Clears the device-ready flag so the next frame restores the device first (on
    // activation).
    virtual void MarkDeviceNotReady() { }
    // The full-screen option flag.
    virtual bool IsFullscreen() const { return false; }
    // The back buffer's size in pixels and its aspect ratio (width / height), read by
    // viewports that cover the whole back buffer; 0 without a device.
    virtual uint32_t GetBackBufferWidth() const { return 0; }
    virtual uint32_t GetBackBufferHeight() const { return 0; }
    virtual float GetAspectRatio() const { return 0.0f; }

    // Releases the two dynamic vertex buffers.
    virtual void ReleaseDynamicBuffers() = 0;
    // Shutdown, last: releases the device's objects, the device and the graphics system.
    virtual void ShutdownGraphics() { }

    // The view-projection matrix of a viewport's view; false (out untouched) when the view
    // has none.
    virtual bool GetViewProjectionOfView(const View&, Matrix&) const { return false; }
    // Debug overlay: the colour of the lines that follow, and a 3D line.
    virtual void SetDebugColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        (void)r;
        (void)g;
        (void)b;
        (void)a;
    }
    virtual void DrawDebugLine3D(const Vector& from, const Vector& to)
    {
        (void)from;
        (void)to;
    }
};

// Engine-driven effects (particles spawned by code).
class CodeEffectManagerService {
public:
    // The one in the service table, or null.
    static CodeEffectManagerService* Instance() { return ServicesOf<ServiceTable>().m_codeEffectsService; }

    virtual ~CodeEffectManagerService() = default;
    virtual void Initialize() = 0;
    virtual void Update(float dt) = 0;
    // Frees finished effects.
    virtual void EndFrame() = 0;
    // Releases the vertex declarations.
    virtual void Shutdown() = 0;
};

class PostProcessingPipelineService {
public:
    // The one in the service table, or null.
    static PostProcessingPipelineService* Instance() { return ServicesOf<ServiceTable>().m_postProcessingService; }

    virtual ~PostProcessingPipelineService() = default;
    virtual void Initialize() = 0;
    // Releases the two device objects the pipeline holds.
    virtual void ReleaseDeviceObjects() = 0;
    virtual void ReleaseTargets() = 0;
};

// The static record of lens defaults.
class CameraLensService {
public:
    // The one in the service table, or null.
    static CameraLensService* Instance() { return ServicesOf<ServiceTable>().m_cameraLensService; }

    virtual ~CameraLensService() = default;
    // Sets the defaults once; later calls do nothing.
    virtual void InitializeDefaults() = 0;
};
