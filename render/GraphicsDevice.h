#pragma once

#include "platform/gpu/System.h"
#include "render/RenderTarget.h"

#include <cstdint>

// A display mode asked of the device layer.
struct DisplayModeRequest
{
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    // Compared with the listed modes' rates; a value of 0 or less as a signed number
    // matches any rate.
    uint32_t m_refreshRate = 0;
    uint8_t m_fullscreen = 1;
};

// The one place that talks to the platform's graphics system: the adapter and its modes,
// the one device with its creation, reset, ready flag and presenting, resources with an
// sRGB tag, a small stack of saved states, target resolves and the wrappers every draw goes
// through. One per process: its state is module-level and its calls are plain functions.
// Calls made without a device do nothing (and the creators fail).
class GraphicsDevice {
public:
    GraphicsDevice() = delete;

    // The format bit that asks for an sRGB resource; it never reaches the platform.
    static constexpr uint32_t SrgbFormatBit = 0x80000000u;
    // A usage bit of this layer: the texture lives in system memory.
    static constexpr uint32_t SystemMemoryUsage = 0x1000000u;
    static constexpr int32_t MaxDisplayModes = 64;
    static constexpr int32_t StateStackSize = 64;
    // GetMsaaModes tests types 0 to 16: its list holds this many.
    static constexpr uint32_t MsaaModeCapacity = platform::GpuMaxMultisampleType + 1;
    // ResolveTarget kinds: 0 to 3 a colour target, this one the depth-stencil surface.
    static constexpr uint32_t ResolveDepth = 4;
    // Registers that SetRenderTarget fills with (width, height, 1 / width, 1 / height).
    static constexpr uint32_t TargetSizeVertexRegister = 208;
    static constexpr uint32_t TargetSizePixelRegister = 19;
    // The private-data tag under which each resource keeps its sRGB flag (4 bytes, 1 or 0).
    static const platform::GpuGuid SrgbTag;

    // Primitives that n indices or vertices make for the type: point list n, line list
    // n / 2, triangle list n / 3, strip and fan n - 2 (0 below 2), any other type 0.
    static uint32_t PrimitiveCount(uint32_t type, uint32_t n);

    // Set-up and modes.
    // Makes the graphics system (unless tests gave one), picks the adapter that drives the
    // main window's monitor (else adapter 0) and lists its modes in X8R8G8B8, else in
    // A8R8G8B8 (at most 64; none when neither lists any or no system could be made).
    static void Init();
    // Finds the listed mode with the request's size and rate and creates the device in it
    // (or resets the one there is); opens the first scene. False, with nothing changed,
    // when no mode matches; false when the platform refuses.
    static bool CreateOrReset(const DisplayModeRequest& request);
    // The adapter's mode list (16-byte records) and its length.
    static const platform::DisplayMode* GetDisplayModes(int32_t& count);
    // The mode the device was made in; null before.
    static const platform::DisplayMode* GetCurrentDisplayMode();
    static uint32_t GetAdapterIndex();
    // The device, or null while none was made.
    static platform::GpuDevice* GetDevice();
    // The graphics system; null before Init or when none could be made.
    static platform::GpuSystem* GetDirect3D();
    // The back-buffer format word (with its sRGB bit).
    static uint32_t GetBackBufferFormat();
    // The back buffer's size in pixels (0 before a device is made) and width / height.
    static uint32_t GetBackBufferWidth();
    // Inline: every text item's layout asks it on each draw.
    static uint32_t GetBackBufferHeight() { return s_backBufferHeight; }
    static float GetAspectRatio();
    // True from 720 lines up.
    static bool IsHighResolution();
    static bool IsFullscreen();
    // Appends to list (MsaaModeCapacity entries) each multisample type 0 to 16 the adapter
    // accepts for the format; returns how many.
    static uint32_t GetMsaaModes(uint32_t format, uint32_t* list, uint32_t& count);
    // The sampleable depth format ("INTZ", "DF24" or "RAWZ"), 0 when none.
    static uint32_t GetDepthTextureFormat();
    static bool HasDepthTexture();
    // Turns a sampled depth texture into depth: (0.0038909914, 0.000015199185, 0,
    // 0.99609381) with "RAWZ", else (1, 0, 0, 0).
    static const float* GetDepthDecodeConstant();
    // The colour format of "NULL" targets.
    static uint32_t GetNullTargetFormat();
    // True when the device resolves multisampled depth with "RESZ".
    static bool HasDepthResolve();
    static const RenderTarget& GetBackBufferTarget();
    // True while a scene is open on a usable device.
    static bool IsReady();
    // Clears the ready flag, so the next Present fails and the device is reset.
    static void MarkNotReady();
    // Ends the open scene and releases the back-buffer reference and the depth-resolve
    // objects.
    static void ReleaseDeviceObjects();
    // ReleaseDeviceObjects, then releases the declarations still held, the device and the
    // graphics system it made.
    static void Shutdown();

    // Frame.
    // Unbinds what draws read, ends the scene and presents. False once the device is lost
    // or not ready; any other failure counts as success and the next scene opens.
    static bool Present();
    // Waits until the device has run every command sent.
    static void FlushGpu();
    static platform::GpuResult Clear(uint32_t count, const platform::GpuRect* rects, uint32_t flags, uint32_t color,
                                     float z, uint32_t stencil);

    // Resources; each returns the platform's result (Ok on success; *out null otherwise).
    // Textures are MANAGED, DEFAULT with the dynamic usage bit, SYSTEMMEM with
    // SystemMemoryUsage (taken out of the usage); the format's SrgbFormatBit becomes the
    // resource's sRGB tag. With data, size bytes of it are uploaded (UploadTextureData).
    static platform::GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                             uint32_t format, platform::GpuTexture** out, const void* data = nullptr,
                                             uint32_t size = 0);
    static platform::GpuResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                                 platform::GpuTexture** out, const void* data = nullptr,
                                                 uint32_t size = 0);
    // A target: D16 and D24X8 are depth textures; D24S8 a depth texture in the depth-texture
    // format (a plain surface when multisampled or without one); "NULL" a plain target in
    // the "NULL" colour format; others textures (plain surfaces when multisampled). Levels
    // other than 1 make a full chain that renders its own mips.
    static platform::GpuResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t levels, uint32_t format,
                                                  uint32_t multiSampleType, RenderTarget& out);
    static void ReleaseRenderTarget(RenderTarget& target);
    // Buffers are DEFAULT with the dynamic usage bit, else MANAGED.
    static platform::GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, platform::GpuBuffer** out);
    static platform::GpuResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                                 platform::GpuBuffer** out);
    // A declaration from an element table ending with GPU_DECL_END. Shutdown releases the
    // declarations still held.
    static platform::GpuResult CreateVertexDeclaration(const platform::VertexElement* elements,
                                                       platform::GpuVertexDeclaration** out);
    // Releases a declaration of CreateVertexDeclaration before Shutdown would; nothing for
    // one the device no longer holds (Shutdown released it).
    static void ReleaseVertexDeclaration(platform::GpuVertexDeclaration* declaration);
    static platform::GpuResult CreateVertexShader(const void* bytecode, uint32_t size, platform::GpuShader** out);
    static platform::GpuResult CreatePixelShader(const void* bytecode, uint32_t size, platform::GpuShader** out);
    // Readies the pair for its draws (see GpuDevice::PrepareShaderPair); InvalidCall without
    // a device.
    static platform::GpuResult PrepareShaderPair(platform::GpuShader* vertex, platform::GpuShader* pixel);
    // The programs the device has linked since it was made; 0 without a device.
    static uint32_t GetLinkedProgramCount();
    // Draws that ready the driver's state without writing a pixel (see
    // GpuDevice::SetRehearsal); false without a device or on one with nothing to ready.
    static bool SetRehearsal(bool on);
    // The distinct draw states the device has drawn with; 0 without a device.
    static uint32_t GetDrawStateCount();
    static void ReleaseResource(platform::GpuResource* resource);
    // Copies the source into every level of a 2D texture, every level of each face of a
    // cube (faces in order), or the whole of a buffer, at the locked pitch. Each level
    // takes ceil(width / block width) x ceil(height / block height) x block bytes by its
    // format's block, with sizes halved per level and never below 1. False, with nothing
    // copied, for a format without a block, a source shorter than all of that, or another
    // kind of resource.
    static bool UploadTextureData(platform::GpuResource* resource, const void* source, uint32_t size);

    // State and drawing: forwards to the device.
    static void SetRenderState(uint32_t state, uint32_t value);
    static void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value);
    static void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count);
    static void SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count);
    static void SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count);
    static void SetIndices(platform::GpuBuffer* buffer);
    static void SetStreamSource(uint32_t stream, platform::GpuBuffer* buffer, uint32_t offset, uint32_t stride);
    static void SetVertexDeclaration(platform::GpuVertexDeclaration* declaration);
    static void SetVertexShader(platform::GpuShader* shader);
    static void SetPixelShader(platform::GpuShader* shader);
    static void SetScissorRect(const platform::GpuRect& rect);
    static void DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* data, uint32_t stride);
    static void DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
    // Binds the texture and sets the stage's sRGB-read state from its tag; null unbinds only.
    static void SetTexture(uint32_t stage, platform::GpuTexture* texture);
    // Binds a target's texture the same way; null (or a plain surface) unbinds.
    static void SetTargetTexture(uint32_t stage, const RenderTarget* target);
    static void UnbindTexture(uint32_t stage);
    // Binds the target's surface, sets the sRGB-write state from its tag and sends its size
    // to the target-size registers; null does nothing.
    static void SetRenderTarget(uint32_t index, const RenderTarget* target);
    // The target's surface as depth-stencil surface, or none.
    static void SetDepthStencil(const RenderTarget* target);
    // The viewport and the scissor rectangle that matches it.
    static void SetViewport(const platform::GpuViewport& viewport);
    // (type, base vertex, minimum index, vertex count, start index, index count) and
    // (type, start vertex, vertex count); nothing is drawn when they make no primitive.
    static void DrawIndexed(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                            uint32_t startIndex, uint32_t indexCount);
    static void Draw(uint32_t type, uint32_t startVertex, uint32_t vertexCount);
    static void EnableMultisample();
    // Saves the current value of a render state (stage -1) or sampler state, then sets
    // the new one; false, with nothing set, once 64 are outstanding.
    static bool PushRenderState(uint32_t state, uint32_t value);
    static bool PushSamplerState(uint32_t stage, uint32_t state, uint32_t value);
    // Restores the last n states pushed (at most the ones outstanding), newest first.
    static void PopStates(int32_t n);
    static int32_t GetStateStackDepth();
    // Copies colour target 0 to 3 (low four bits of kind) or, with ResolveDepth, the
    // depth-stencil surface into the destination: at the destination point when one is
    // given (a rectangle of the source's size), else over all of it. Nothing is copied
    // from a surface into itself unless it is multisampled.
    static void ResolveTarget(uint32_t kind, const platform::GpuRect* sourceRect, const RenderTarget* destination,
                              const int32_t* destinationPoint);
    // Multisampling off, then colour target 0 into the colour destination and, when one is
    // given, depth into the depth destination.
    static void ResolveTargets(const RenderTarget* colorDestination, const RenderTarget* depthDestination);
    // Profiling brackets around pass groups; they do nothing.
    static void BeginProfileGroup(const char* name) { (void)name; }
    static void EndProfileGroup() { }
    static void BeginProfileEvent(const char* name) { (void)name; }
    static void EndProfileEvent() { }

    // Tests only: shuts the layer down and starts it afresh on the given system (kept by
    // the caller) or, when null, on one Init makes.
    static void ResetForTests(platform::GpuSystem* system = nullptr);

private:
    // The back buffer's height, kept here rather than in the module state for the inline read.
    static inline uint32_t s_backBufferHeight = 0;
};
