#pragma once

#include "platform/GpuTypes.h"

#include <cstdint>

class Viewport;
struct View;

struct Matrix;
struct Vector;

namespace platform {
class GpuBuffer;
class GpuResource;
class GpuShader;
class GpuTexture;
class GpuVertexDeclaration;
} // namespace platform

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
    // The view-projection matrix of the view being drawn, read by the mesh draw code;
    // false (out untouched) when there is none.
    virtual bool GetViewProjection(Matrix&) const { return false; }
    // The view-projection matrix of a viewport's view; false (out untouched) when the view
    // has none.
    virtual bool GetViewProjectionOfView(const View&, Matrix&) const { return false; }
    // Whether material binding sets pixel-stage state (false in passes drawn without
    // materials).
    virtual bool IsMaterialPixelStateEnabled() const { return true; }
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
    // The back buffer's size in pixels and the device's aspect ratio (width / height), read
    // by viewports that cover the whole back buffer; 0 without a device.
    virtual uint32_t GetBackBufferWidth() const { return 0; }
    virtual uint32_t GetBackBufferHeight() const { return 0; }
    virtual float GetAspectRatio() const { return 0.0f; }

    // Device objects of the graphics assets: CreateTexture (width, height, levels, usage,
    // format), CreateCubeTexture (edge, levels, usage, format), CreateVertexBuffer (length,
    // usage), CreateIndexBuffer (length, usage, index format), the shaders (bytecode, size).
    // Each is false, with *out null, without a device or when the device refuses. Pool
    // MANAGED, or DEFAULT when the usage has the dynamic bit; a texture format's high bit
    // marks an sRGB texture, kept with it for SetTexture. Textures, buffers and shaders
    // are released by their owners.
    virtual bool CreateTexture(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, platform::GpuTexture** out)
    {
        return NoDevice(out);
    }
    virtual bool CreateCubeTexture(uint32_t, uint32_t, uint32_t, uint32_t, platform::GpuTexture** out)
    {
        return NoDevice(out);
    }
    virtual bool CreateVertexBuffer(uint32_t, uint32_t, platform::GpuBuffer** out) { return NoDevice(out); }
    virtual bool CreateIndexBuffer(uint32_t, uint32_t, uint32_t, platform::GpuBuffer** out) { return NoDevice(out); }
    virtual bool CreateVertexShader(const void*, uint32_t, platform::GpuShader** out) { return NoDevice(out); }
    virtual bool CreatePixelShader(const void*, uint32_t, platform::GpuShader** out) { return NoDevice(out); }
    // Releases a declaration of CreateVertexDeclaration before Shutdown would; nothing for
    // one the device no longer holds (Shutdown released it).
    virtual void ReleaseVertexDeclaration(platform::GpuVertexDeclaration*) { }
    // UploadTextureData (resource, source, size) copies the source into every level (faces
    // one after another, each with its levels from the largest) of a 2D or cube texture at
    // its format's pitch, or into the whole of a vertex or index buffer. False, with
    // nothing copied, when the source holds fewer bytes than that or the resource is of
    // another kind.
    virtual bool UploadTextureData(platform::GpuResource*, const void*, uint32_t) { return false; }

    // Pipeline state and drawing, as the device calls of the same names take them;
    // nothing happens without a device. SetTexture (stage, texture) also sets the stage's
    // sRGB-read state from the texture's sRGB flag; SetStreamSource takes (stream, buffer,
    // offset, stride) and SetSamplerState (stage, state, value).
    virtual void SetTexture(uint32_t, platform::GpuTexture*) { }
    virtual void SetVertexDeclaration(platform::GpuVertexDeclaration*) { }
    virtual void SetStreamSource(uint32_t, platform::GpuBuffer*, uint32_t, uint32_t) { }
    virtual void SetIndices(platform::GpuBuffer*) { }
    virtual void SetVertexShader(platform::GpuShader*) { }
    virtual void SetPixelShader(platform::GpuShader*) { }
    virtual void SetRenderState(uint32_t, uint32_t) { }
    virtual void SetSamplerState(uint32_t, uint32_t, uint32_t) { }
    // The constant setters take (start register, data, register count): four floats per
    // float register, one 32-bit flag per Boolean register.
    virtual void SetVertexShaderConstantF(uint32_t, const float*, uint32_t) { }
    virtual void SetPixelShaderConstantF(uint32_t, const float*, uint32_t) { }
    virtual void SetPixelShaderConstantB(uint32_t, const int32_t*, uint32_t) { }
    // DrawIndexed (primitive type, base vertex, minimum index, vertex count, start index,
    // index count): the primitive count follows from the index count and the type; nothing
    // is drawn when the indices make no whole primitive.
    virtual void DrawIndexed(uint32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) { }

private:
    template <typename T> static bool NoDevice(T** out)
    {
        if (out)
            *out = nullptr;
        return false;
    }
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
