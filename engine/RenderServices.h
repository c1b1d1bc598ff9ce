#pragma once

#include "platform/GpuTypes.h"

#include <cstdint>

class Viewport;

namespace platform {
class GpuVertexDeclaration;
}

// What the engine and the entry call on the rendering subsystem. The rendering
// subsystem implements these; the engine only ever sees the interfaces.

// The frame renderer.
class RendererService {
public:
    virtual ~RendererService() = default;

    // Creates or resets the device from "ScreenWidth", "ScreenHeight" and "RefreshRate"
    // under "Shared_Game_Data\Options"; false when no device could be made.
    virtual bool InitDevice() = 0;
    // Restores a lost device first, then sets the view up from the viewport (may be null).
    virtual void BeginFrame(Viewport* viewport) = 0;
    // Builds this frame's render lists on the main thread; nothing while inactive.
    virtual void GatherVisible() = 0;
    // Draws the gathered lists; render thread only.
    virtual void RenderFrame() = 0;
    // Overlay replay, present, device loss and resolution change; main thread.
    virtual void EndFrame() = 0;
    // The inactive flag, set while the application is in the background.
    virtual void SetInactive(bool inactive) = 0;
    virtual bool IsInactive() const = 0;
    // Releases the two dynamic vertex buffers.
    virtual void ReleaseDynamicBuffers() = 0;
};

// The graphics object and its device.
class GraphicsDeviceService {
public:
    virtual ~GraphicsDeviceService() = default;

    // Creates the graphics object and reads the adapter's display modes (none when the
    // object cannot be made; the device creation then fails).
    virtual void Create() = 0;
    // The adapter's mode list (16-byte records) and its length.
    virtual const platform::DisplayMode* GetDisplayModes(int32_t& count) const = 0;
    // The adapter's current (desktop) mode; false when unknown.
    virtual bool GetAdapterDisplayMode(platform::DisplayMode& mode) const = 0;
    // The full-screen option flag.
    virtual bool IsFullscreen() const = 0;
    // Clears the device-ready flag so the next frame restores the device first.
    virtual void MarkNotReady() = 0;
    // A declaration from an element table ending with GPU_DECL_END; false (and *out
    // null) on failure.
    virtual bool CreateVertexDeclaration(const platform::VertexElement* elements,
                                         platform::GpuVertexDeclaration** out) = 0;
    // Releases device resources, the device and the graphics object.
    virtual void Shutdown() = 0;
};

// Engine-driven effects (particles spawned by code).
class CodeEffectManagerService {
public:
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
    virtual ~PostProcessingPipelineService() = default;
    virtual void Initialize() = 0;
    // Releases the two device objects the pipeline holds.
    virtual void ReleaseDeviceObjects() = 0;
    virtual void ReleaseTargets() = 0;
};

// The static record of lens defaults.
class CameraLensService {
public:
    virtual ~CameraLensService() = default;
    // Sets the defaults once; later calls do nothing.
    virtual void InitializeDefaults() = 0;
};
