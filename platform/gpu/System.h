#pragma once

#include "platform/gpu/Types.h"

#include <cstdint>
#include <vector>

namespace platform {

// A vertex layout made by a device. Release destroys it.
class GpuVertexDeclaration {
public:
    // The elements it was made from, end marker excluded.
    virtual const std::vector<VertexElement>& GetElements() const = 0;
    virtual void Release() = 0;

protected:
    virtual ~GpuVertexDeclaration() = default;
};

// A texture, surface or buffer of a device, reference counted: it is made with one
// reference, AddRef adds one and Release drops one (destroying it at 0); both return the
// references left.
class GpuResource {
public:
    virtual GpuResourceType GetType() const = 0;
    virtual uint32_t GetUsage() const = 0;
    virtual uint32_t GetPool() const = 0;
    // Keeps a copy of size bytes under the guid, in place of an earlier value.
    virtual GpuResult SetPrivateData(const GpuGuid& guid, const void* data, uint32_t size) = 0;
    // Copies the value kept under the guid into data; size is in: the buffer's bytes, out:
    // the value's. NotFound when none is kept, MoreData (nothing copied) when the buffer
    // is too small.
    virtual GpuResult GetPrivateData(const GpuGuid& guid, void* data, uint32_t& size) const = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~GpuResource() = default;
};

// A 2D surface: a texture level, a render target, a depth-stencil surface or the back
// buffer. A texture level shares its texture's references.
class GpuSurface : public GpuResource {
public:
    virtual void GetDesc(GpuSurfaceDesc& desc) const = 0;
};

// The memory of one locked texture level: its first byte and the bytes per row.
struct GpuLockedRect
{
    uint32_t pitch = 0;
    void* bits = nullptr;
};

// A 2D texture (type Texture, one face) or a cube texture (type CubeTexture, six faces),
// each face with its mip levels.
class GpuTexture : public GpuResource {
public:
    // Level 0's size; a cube's width and height are its edge.
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual uint32_t GetLevelCount() const = 0;
    virtual uint32_t GetFormat() const = 0;
    // InvalidCall for a level past the last.
    virtual GpuResult GetLevelDesc(uint32_t level, GpuSurfaceDesc& desc) const = 0;
    // A level of face 0 as a surface, with a reference added (to the texture); InvalidCall
    // (and null) for a level past the last or a cube texture.
    virtual GpuResult GetSurfaceLevel(uint32_t level, GpuSurface** out) = 0;
    // Face 0 of a 2D texture or faces 0 to 5 of a cube; InvalidCall for a face or level
    // outside the texture, a format without memory layout, or one already locked. flags are
    // GpuLockFlags.
    virtual GpuResult LockRect(uint32_t face, uint32_t level, GpuLockedRect& out, uint32_t flags = 0) = 0;
    virtual GpuResult UnlockRect(uint32_t face, uint32_t level) = 0;
    // Adds a rectangle of level 0 (null: all of it) to what the next UpdateTexture from this
    // texture copies.
    virtual GpuResult AddDirtyRect(const GpuRect* rect) = 0;
};

// A vertex buffer (type VertexBuffer) or an index buffer (type IndexBuffer).
class GpuBuffer : public GpuResource {
public:
    virtual uint32_t GetLength() const = 0;
    // The index format of an index buffer; GPU_FORMAT_UNKNOWN for a vertex buffer.
    virtual uint32_t GetFormat() const = 0;
    // Size 0 locks from the offset to the end; flags are GpuLockFlags. InvalidCall past
    // the end or while locked.
    virtual GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual GpuResult Unlock() = 0;
};

// A vertex or pixel shader made from bytecode.
class GpuShader {
public:
    virtual bool IsPixelShader() const = 0;
    virtual void Release() = 0;

protected:
    virtual ~GpuShader() = default;
};

// An event query: Issue(GPU_ISSUE_END) marks the commands sent so far; GetData answers
// False until the device has run them, then Ok.
class GpuQuery {
public:
    virtual GpuResult Issue(uint32_t flags) = 0;
    virtual GpuResult GetData(void* data, uint32_t size, uint32_t flags) = 0;
    virtual void Release() = 0;

protected:
    virtual ~GpuQuery() = default;
};

// A rendering device on one adapter. Release destroys it. Draws are made between
// BeginScene and EndScene.
class GpuDevice {
public:
    // Shows the back buffer; DeviceLost while the device is lost; InvalidCall inside a scene.
    virtual GpuResult Present() = 0;
    // Ok, DeviceLost (not resettable yet) or DeviceNotReset (call Reset now).
    virtual GpuResult TestCooperativeLevel() = 0;
    // Rebuilds the device with new parameters and every state at its default; Ok when it
    // runs again, DeviceLost while it cannot be reset yet, InvalidCall for unusable
    // parameters or while DEFAULT-pool resources or references to the back buffer are held.
    virtual GpuResult Reset(const PresentParameters& parameters) = 0;
    virtual GpuResult BeginScene() = 0;
    virtual GpuResult EndScene() = 0;
    // Clears the bound targets (all of them when count is 0 or rects null); flags are
    // GpuClearFlags, colour is ARGB.
    virtual GpuResult Clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t color, float z,
                            uint32_t stencil) = 0;
    // Makes a declaration from an element table ending with GPU_DECL_END; InvalidCall
    // for a null table or out, an unknown type, or no end marker within
    // kMaxVertexElements entries (*out is then null).
    virtual GpuResult CreateVertexDeclaration(const VertexElement* elements, GpuVertexDeclaration** out) = 0;

    // Resource creation; *out is null on failure (InvalidCall for a null out, a size of 0,
    // a format the resource cannot have or the adapter does not support, a multisample
    // type it does not list, or more levels than the full chain). Levels 0 asks for the
    // full mip chain.
    virtual GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                    uint32_t pool, GpuTexture** out) = 0;
    virtual GpuResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                        GpuTexture** out) = 0;
    virtual GpuResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSampleType,
                                         uint32_t multiSampleQuality, bool lockable, GpuSurface** out) = 0;
    virtual GpuResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t multiSampleType, uint32_t multiSampleQuality, bool discard,
                                                GpuSurface** out) = 0;
    virtual GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t pool, GpuBuffer** out) = 0;
    virtual GpuResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                        GpuBuffer** out) = 0;
    // Shaders from size bytes of bytecode; InvalidCall for no bytes.
    virtual GpuResult CreateVertexShader(const void* bytecode, uint32_t size, GpuShader** out) = 0;
    virtual GpuResult CreatePixelShader(const void* bytecode, uint32_t size, GpuShader** out) = 0;
    // Makes ready what a draw with this vertex and pixel shader needs, so a device that links
    // each pair into one program links it now and not at the pair's first draw. Ok when the
    // pair is ready (or the device needs nothing for it); InvalidCall when a shader is missing
    // or of the other kind, or the pair does not link.
    virtual GpuResult PrepareShaderPair(GpuShader* vertex, GpuShader* pixel) = 0;
    // How many programs the device has linked from shader pairs since it was made, by draws
    // and PrepareShaderPair alike; 0 on a device that links none.
    virtual uint32_t GetLinkedProgramCount() const = 0;
    // While rehearsing, a draw readies everything the driver builds for its state (programs,
    // the code a software rasteriser compiles for each combination of shaders, blending,
    // depth, targets and textures) but writes no pixel, and clears and copies do nothing: a
    // load can draw what its frames will draw without showing it. False (and no rehearsal)
    // on a device that has nothing to ready.
    virtual bool SetRehearsal(bool on) = 0;
    // How many distinct draw states (the program with the states and the formats of the
    // targets and textures the driver builds its code for) the device has drawn with,
    // rehearsals included; 0 on a device that does not tell them apart.
    virtual uint32_t GetDrawStateCount() const = 0;
    virtual GpuResult CreateQuery(uint32_t type, GpuQuery** out) = 0;

    // Render targets 0 to 3 and the depth-stencil surface. The getters add a reference;
    // NotFound (and null) when nothing is bound. Target 0 cannot be unbound.
    virtual GpuResult GetRenderTarget(uint32_t index, GpuSurface** out) = 0;
    virtual GpuResult SetRenderTarget(uint32_t index, GpuSurface* surface) = 0;
    virtual GpuResult GetDepthStencilSurface(GpuSurface** out) = 0;
    virtual GpuResult SetDepthStencilSurface(GpuSurface* surface) = 0;
    // Copies (and resolves or scales) a rectangle of one surface into another; null rects
    // mean the whole surfaces. InvalidCall for a destination that is no render target or
    // depth surface, and for depth surfaces inside a scene.
    virtual GpuResult StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                                  const GpuRect* destinationRect, uint32_t filter) = 0;

    // Copies the dirty regions of a SYSTEMMEM texture into a DEFAULT-pool texture of the same
    // type, format and size (every level the destination has, the regions scaled down per
    // level) and cleans the source. InvalidCall for null, other pools, shapes or formats, a
    // locked texture or a format without a pixel layout.
    virtual GpuResult UpdateTexture(GpuTexture* source, GpuTexture* destination) = 0;

    // Pipeline state; null unbinds. InvalidCall for a stage, stream or register range the
    // device does not have, or an object of the wrong kind.
    virtual GpuResult SetTexture(uint32_t stage, GpuTexture* texture) = 0;
    virtual GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration) = 0;
    virtual GpuResult SetStreamSource(uint32_t stream, GpuBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual GpuResult SetIndices(GpuBuffer* buffer) = 0;
    virtual GpuResult SetVertexShader(GpuShader* shader) = 0;
    virtual GpuResult SetPixelShader(GpuShader* shader) = 0;
    virtual GpuResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual GpuResult GetRenderState(uint32_t state, uint32_t& value) = 0;
    virtual GpuResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual GpuResult GetSamplerState(uint32_t sampler, uint32_t state, uint32_t& value) = 0;
    virtual GpuResult SetViewport(const GpuViewport& viewport) = 0;
    virtual GpuResult SetScissorRect(const GpuRect& rect) = 0;
    // count four-float registers from start.
    virtual GpuResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual GpuResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    // count Boolean registers (0 false, else true) from start.
    virtual GpuResult SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
    // Draws primitiveCount primitives from the bound index buffer; InvalidCall outside a
    // scene, for an unknown type, no primitives, no index buffer, or indices past the
    // buffer's end.
    virtual GpuResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Draws from stream 0; InvalidCall outside a scene, for an unknown type or no primitives.
    virtual GpuResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // Draws from vertices in memory; the stream 0 and index bindings are cleared afterwards.
    virtual GpuResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride) = 0;

    virtual void Release() = 0;

protected:
    virtual ~GpuDevice() = default;
};

// The graphics system: adapters, their display modes and monitors, format checks and
// device creation. Release destroys it once the devices made from it are released too.
class GpuSystem {
public:
    virtual uint32_t GetAdapterCount() = 0;
    // The adapter's current (desktop) mode; false for an unknown adapter.
    virtual bool GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) = 0;
    // Number of modes of the adapter in the given format; 0 for an unknown adapter.
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    // The index-th mode of that format; false when out of range.
    virtual bool EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode) = 0;
    // The rectangle of the monitor the adapter drives; false for an unknown adapter.
    virtual bool GetAdapterMonitorRect(uint32_t adapter, MonitorRect& rect) = 0;
    // The monitor the adapter drives (0 for an unknown adapter), and the monitor that
    // shows most of a window (the primary one for a window on none).
    virtual MonitorHandle GetAdapterMonitor(uint32_t adapter) = 0;
    virtual MonitorHandle MonitorFromWindow(WindowHandle window) = 0;
    // Ok when a resource of the type with the usage can have the format on the adapter
    // (with a back buffer of adapterFormat); NotAvailable otherwise.
    virtual GpuResult CheckDeviceFormat(uint32_t adapter, uint32_t adapterFormat, uint32_t usage,
                                        GpuResourceType resourceType, uint32_t format) = 0;
    // Ok when surfaces of the format can be multisampled with the type; NotAvailable
    // otherwise.
    virtual GpuResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t format, bool windowed,
                                                 uint32_t multiSampleType) = 0;
    // Creates a device with GpuCreateFlags; *out is null on failure (NotAvailable,
    // InvalidCall).
    virtual GpuResult CreateDevice(uint32_t adapter, uint32_t flags, const PresentParameters& parameters,
                                   GpuDevice** out) = 0;
    virtual void Release() = 0;

protected:
    virtual ~GpuSystem() = default;
};

// Makes the process's graphics system: the OpenGL one when a display is there (GlGpuWanted),
// else the headless one; null on failure.
GpuSystem* CreateGpuSystem();

} // namespace platform
