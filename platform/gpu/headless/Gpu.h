#pragma once

#include "platform/gpu/DeviceBase.h"
#include "platform/gpu/System.h"
#include "platform/gpu/headless/Resources.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class HeadlessGpuDevice;

// A graphics system without output: adapters with a settable desktop mode, mode list,
// monitors, supported formats and multisample types, and devices that keep their resources
// and log every call. By default there is one adapter on monitor 1 (the primary one, which
// every window is on), the desktop is 1920 x 1080 at 60 Hz (X8R8G8B8), the list holds
// common 4:3, 5:4 and 16:9 modes at 60 Hz, every memory format, D16, D24S8, D24X8, D32,
// "INTZ" and "NULL" are supported ("DF24", "RAWZ" and "RESZ" are not), and multisample
// types 0, 2, 4 and 8 are.
class HeadlessGpuSystem : public GpuSystem {
public:
    HeadlessGpuSystem();

    uint32_t GetAdapterCount() override;
    bool GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override;
    bool EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode) override;
    bool GetAdapterMonitorRect(uint32_t adapter, MonitorRect& rect) override;
    MonitorHandle GetAdapterMonitor(uint32_t adapter) override;
    MonitorHandle MonitorFromWindow(WindowHandle window) override;
    GpuResult CheckDeviceFormat(uint32_t adapter, uint32_t adapterFormat, uint32_t usage, GpuResourceType resourceType,
                                uint32_t format) override;
    GpuResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t format, bool windowed,
                                         uint32_t multiSampleType) override;
    GpuResult CreateDevice(uint32_t adapter, uint32_t flags, const PresentParameters& parameters,
                           GpuDevice** out) override;
    void Release() override;

    // Whether calls and draws are kept (they are unless turned off; the system
    // CreateGpuSystem makes keeps none).
    void SetRecording(bool recording);
    // Test hooks.
    void SetDesktopMode(const DisplayMode& mode);
    // Every adapter lists the same modes.
    void SetModes(const std::vector<DisplayMode>& modes);
    // Adapters 0 .. n - 1 drive the monitors given, in order.
    void SetAdapterMonitors(const std::vector<MonitorHandle>& monitors);
    // The monitor a window is on (the primary one, 1, unless set).
    void SetWindowMonitor(WindowHandle window, MonitorHandle monitor);
    void SetFormatSupported(uint32_t format, bool supported);
    bool IsFormatSupported(uint32_t format) const { return m_formats.count(format) != 0; }
    void SetMultisampleTypes(const std::vector<uint32_t>& types);
    bool IsMultisampleTypeSupported(uint32_t type) const;
    // The next count device creations fail with NotAvailable.
    void FailNextDeviceCreations(int count);
    // GetData of event queries answers False this many times after each Issue.
    void SetQueryPendingPolls(int polls) { m_state->queryPendingPolls = polls; }
    // The device made last, while it lives; null otherwise.
    HeadlessGpuDevice* GetDevice() const;
    // Every call made on this system and its devices, in order, e.g.
    // "CreateDevice 1280x720 60 fullscreen", "Present", "Reset 640x480 0 windowed".
    const std::vector<std::string>& GetCalls() const { return m_state->calls; }
    void ClearCalls() { m_state->calls.clear(); }
    int GetLiveDeviceCount() const { return m_state->liveDevices; }
    int GetLiveDeclarationCount() const { return m_state->liveDeclarations; }
    int GetLiveTextureCount() const { return m_state->liveTextures; }
    int GetLiveBufferCount() const { return m_state->liveBuffers; }
    int GetLiveShaderCount() const { return m_state->liveShaders; }
    int GetLiveSurfaceCount() const { return m_state->liveSurfaces; }
    int GetLiveQueryCount() const { return m_state->liveQueries; }
    int GetLiveDefaultResourceCount() const { return m_state->liveDefaultResources; }

    // Called by a device when it is released.
    void OnDeviceReleased(HeadlessGpuDevice* device);

private:
    ~HeadlessGpuSystem() override = default;

    std::shared_ptr<HeadlessGpuState> m_state;
    DisplayMode m_desktop;
    std::vector<DisplayMode> m_modes;
    std::vector<MonitorHandle> m_adapterMonitors;
    std::map<WindowHandle, MonitorHandle> m_windowMonitors;
    std::set<uint32_t> m_formats;
    std::vector<uint32_t> m_multisampleTypes;
    int m_failCreations = 0;
    HeadlessGpuDevice* m_lastDevice = nullptr;
    bool m_released = false;
};

// One draw as the device received it, with the targets, viewport and shaders it drew with.
struct HeadlessDraw
{
    enum class Kind { Indexed, Primitive, PrimitiveUP };

    Kind kind = Kind::Indexed;
    uint32_t type = 0;
    int32_t baseVertex = 0;
    uint32_t minIndex = 0;
    uint32_t vertexCount = 0;
    uint32_t startIndex = 0;
    uint32_t startVertex = 0;
    uint32_t primitiveCount = 0;
    const GpuSurface* renderTarget = nullptr;
    const GpuSurface* depthStencil = nullptr;
    GpuViewport viewport;
    const GpuShader* vertexShader = nullptr;
    const GpuShader* pixelShader = nullptr;
    const GpuTexture* textures[16] = {};
    // The vertices of a DrawPrimitiveUP.
    std::vector<uint8_t> vertices;
};

// A device of the headless system. It starts working; tests make it lost and later
// resettable, as a device is when another program takes the screen and gives it back, and
// can set what the next Presents return. It keeps the pipeline state it was given (bound
// objects, render and sampler states, which read back as last set or as their defaults,
// shader registers, targets, viewport) and every draw, and logs each call on the system's
// log, for example "CreateTexture 64x32 levels 3 usage 0 format 21 pool 1", "SetTexture 0
// #3", "SetRenderTarget 0 #4.0", "SetVertexShaderConstantF 200 2" or "DrawIndexedPrimitive
// 5 0 0 4 0 2". Bound objects are only compared, never used; a destroyed object is unbound
// (render target 0 falls back to the back buffer).
class HeadlessGpuDevice : public GpuDeviceBase {
public:
    HeadlessGpuDevice(HeadlessGpuSystem* system, std::shared_ptr<HeadlessGpuState> state,
                      const PresentParameters& parameters, uint32_t flags);

    GpuResult Present() override;
    GpuResult TestCooperativeLevel() override;
    GpuResult Reset(const PresentParameters& parameters) override;
    GpuResult Clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t color, float z,
                    uint32_t stencil) override;
    GpuResult CreateVertexShader(const void* bytecode, uint32_t size, GpuShader** out) override;
    GpuResult CreatePixelShader(const void* bytecode, uint32_t size, GpuShader** out) override;
    GpuResult StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                          const GpuRect* destinationRect, uint32_t filter) override;
    GpuResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t startIndex, uint32_t primitiveCount) override;
    GpuResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    GpuResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;
    void Release() override;

    // The pipeline state as set (null, 0 or false where never set; render and sampler
    // states at their defaults).
    GpuTexture* GetTexture(uint32_t stage) const { return stage < SamplerCount ? m_textures[stage] : nullptr; }
    GpuVertexDeclaration* GetVertexDeclaration() const { return m_declaration; }
    StreamSource GetStreamSource(uint32_t stream) const
    {
        return stream < StreamCount ? m_streams[stream] : StreamSource{};
    }
    GpuBuffer* GetIndices() const { return m_indices; }
    GpuShader* GetVertexShader() const { return m_vertexShader; }
    GpuShader* GetPixelShader() const { return m_pixelShader; }
    using GpuDeviceBase::GetRenderState;
    using GpuDeviceBase::GetSamplerState;
    uint32_t GetRenderState(uint32_t state) const;
    uint32_t GetSamplerState(uint32_t sampler, uint32_t state) const;
    // The four floats of a register; null past the register file.
    const float* GetVertexConstant(uint32_t reg) const;
    const float* GetPixelConstant(uint32_t reg) const;
    bool GetPixelBool(uint32_t reg) const { return reg < PixelBoolRegisters && m_pixelBools[reg] != 0; }
    GpuSurface* GetBoundRenderTarget(uint32_t index) const
    {
        return index < RenderTargetCount ? m_renderTargets[index] : nullptr;
    }
    GpuSurface* GetBoundDepthStencil() const { return m_depthStencil; }
    GpuSurface* GetBackBuffer() const { return m_backBuffer; }
    const GpuViewport& GetViewport() const { return m_viewport; }
    const GpuRect& GetScissorRect() const { return m_scissor; }
    bool IsInScene() const { return m_inScene; }
    uint32_t GetCreateFlags() const { return m_flags; }
    const std::vector<HeadlessDraw>& GetDraws() const { return m_draws; }
    void ClearDraws() { m_draws.clear(); }

    // Test hooks: lose the device (Present and TestCooperativeLevel report DeviceLost),
    // then allow it to be reset (TestCooperativeLevel reports DeviceNotReset).
    void MakeLost();
    void MakeResettable();
    // The next Presents return these results, in order, before the device's own.
    void QueuePresentResult(GpuResult result) { m_presentResults.push_back(result); }
    const PresentParameters& GetPresentParameters() const { return m_parameters; }
    uint32_t GetPresentCount() const { return m_presentCount; }

    // Unbinds the object wherever it is bound; called as it is destroyed.
    void ForgetObject(const void* object);

private:
    enum class State { Working, Lost, NotReset };
    ~HeadlessGpuDevice() override;

    void ResetStates();
    void RecordDraw(HeadlessDraw draw);
    bool FormatUsable(FormatUse use, uint32_t format, uint32_t usage) const override;
    bool MultisampleUsable(uint32_t format, uint32_t type) const override;
    GpuVertexDeclaration* MakeDeclaration(std::vector<VertexElement> elements) override;
    GpuTexture* MakeTexture(GpuResourceType type, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                            uint32_t format, uint32_t pool) override;
    GpuSurface* MakeSurface(const GpuSurfaceDesc& desc) override;
    GpuBuffer* MakeBuffer(GpuResourceType type, uint32_t length, uint32_t usage, uint32_t format,
                          uint32_t pool) override;
    GpuQuery* MakeQuery() override;
    void LogCall(std::string call) override { m_state->Log(std::move(call)); }
    std::string Describe(const GpuResource* resource) const override { return DescribeGpuObject(resource); }
    std::string Describe(const GpuShader* shader) const override { return DescribeGpuObject(shader); }
    std::string Describe(const GpuVertexDeclaration* declaration) const override
    {
        return DescribeGpuObject(declaration);
    }

    HeadlessGpuSystem* m_system;
    std::shared_ptr<HeadlessGpuState> m_state;
    PresentParameters m_parameters;
    uint32_t m_flags;
    State m_deviceState = State::Working;
    uint32_t m_presentCount = 0;
    std::deque<GpuResult> m_presentResults;

    HeadlessSurface* m_backBuffer = nullptr;
    std::vector<HeadlessDraw> m_draws;
};

} // namespace platform
