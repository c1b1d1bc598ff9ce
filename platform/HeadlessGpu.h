#pragma once

#include "platform/GpuSystem.h"
#include "platform/HeadlessGpuResources.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class HeadlessGpuDevice;

// A graphics system without output: one adapter with a settable desktop mode and
// mode list, devices that keep their resources and log every call. By default the
// desktop is 1920 x 1080 at 60 Hz (X8R8G8B8) and the list holds common 4:3, 5:4
// and 16:9 modes at 60 Hz.
class HeadlessGpuSystem : public GpuSystem {
public:
    HeadlessGpuSystem();

    uint32_t GetAdapterCount() override;
    bool GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override;
    bool EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode) override;
    bool GetAdapterMonitorRect(uint32_t adapter, MonitorRect& rect) override;
    GpuResult CreateDevice(uint32_t adapter, const PresentParameters& parameters, GpuDevice** out) override;
    void Release() override;

    // Test hooks.
    void SetDesktopMode(const DisplayMode& mode);
    void SetModes(const std::vector<DisplayMode>& modes);
    // The next count device creations fail with NotAvailable.
    void FailNextDeviceCreations(int count);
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

    // Called by a device when it is released.
    void OnDeviceReleased(HeadlessGpuDevice* device);

private:
    ~HeadlessGpuSystem() override = default;

    std::shared_ptr<HeadlessGpuState> m_state;
    DisplayMode m_desktop;
    std::vector<DisplayMode> m_modes;
    int m_failCreations = 0;
    HeadlessGpuDevice* m_lastDevice = nullptr;
    bool m_released = false;
};

// One draw as the device received it.
struct HeadlessDraw
{
    uint32_t type = 0;
    int32_t baseVertex = 0;
    uint32_t minIndex = 0;
    uint32_t vertexCount = 0;
    uint32_t startIndex = 0;
    uint32_t primitiveCount = 0;
};

// A device of the headless system. It starts working; tests make it lost and later
// resettable, as a device is when another program takes the screen and gives it back.
// It keeps the pipeline state it was given (bound objects, render and sampler states,
// shader registers) and every draw, and logs each call on the system's log, for example
// "CreateTexture 64x32 levels 3 usage 0 format 21 pool 1", "SetTexture 0 #3",
// "SetVertexShaderConstantF 200 2" or "DrawIndexedPrimitive 5 0 0 4 0 2". Bound objects
// are only compared, never used, so releasing a bound object is harmless.
class HeadlessGpuDevice : public GpuDevice {
public:
    static constexpr uint32_t MaxTextureSize = 8192;
    static constexpr uint32_t SamplerCount = 16;
    static constexpr uint32_t StreamCount = 16;
    static constexpr uint32_t VertexFloatRegisters = 256;
    static constexpr uint32_t PixelFloatRegisters = 224;
    static constexpr uint32_t PixelBoolRegisters = 16;

    struct StreamSource
    {
        GpuBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };

    HeadlessGpuDevice(HeadlessGpuSystem* system, std::shared_ptr<HeadlessGpuState> state,
                      const PresentParameters& parameters);

    GpuResult Present() override;
    GpuResult TestCooperativeLevel() override;
    GpuResult Reset(const PresentParameters& parameters) override;
    GpuResult CreateVertexDeclaration(const VertexElement* elements, GpuVertexDeclaration** out) override;
    GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                            uint32_t pool, GpuTexture** out) override;
    GpuResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                GpuTexture** out) override;
    GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t pool, GpuBuffer** out) override;
    GpuResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                GpuBuffer** out) override;
    GpuResult CreateVertexShader(const void* bytecode, uint32_t size, GpuShader** out) override;
    GpuResult CreatePixelShader(const void* bytecode, uint32_t size, GpuShader** out) override;
    GpuResult SetTexture(uint32_t stage, GpuTexture* texture) override;
    GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration) override;
    GpuResult SetStreamSource(uint32_t stream, GpuBuffer* buffer, uint32_t offset, uint32_t stride) override;
    GpuResult SetIndices(GpuBuffer* buffer) override;
    GpuResult SetVertexShader(GpuShader* shader) override;
    GpuResult SetPixelShader(GpuShader* shader) override;
    GpuResult SetRenderState(uint32_t state, uint32_t value) override;
    GpuResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    GpuResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    GpuResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    GpuResult SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
    GpuResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t startIndex, uint32_t primitiveCount) override;
    void Release() override;

    // The pipeline state as set (null, 0 or false where never set).
    GpuTexture* GetTexture(uint32_t stage) const { return stage < SamplerCount ? m_textures[stage] : nullptr; }
    GpuVertexDeclaration* GetVertexDeclaration() const { return m_declaration; }
    StreamSource GetStreamSource(uint32_t stream) const
    {
        return stream < StreamCount ? m_streams[stream] : StreamSource{};
    }
    GpuBuffer* GetIndices() const { return m_indices; }
    GpuShader* GetVertexShader() const { return m_vertexShader; }
    GpuShader* GetPixelShader() const { return m_pixelShader; }
    uint32_t GetRenderState(uint32_t state) const;
    uint32_t GetSamplerState(uint32_t sampler, uint32_t state) const;
    // The four floats of a register; null past the register file.
    const float* GetVertexConstant(uint32_t reg) const;
    const float* GetPixelConstant(uint32_t reg) const;
    bool GetPixelBool(uint32_t reg) const { return reg < PixelBoolRegisters && m_pixelBools[reg] != 0; }
    const std::vector<HeadlessDraw>& GetDraws() const { return m_draws; }

    // Test hooks: lose the device (Present and TestCooperativeLevel report DeviceLost),
    // then allow it to be reset (TestCooperativeLevel reports DeviceNotReset).
    void MakeLost();
    void MakeResettable();
    const PresentParameters& GetPresentParameters() const { return m_parameters; }
    uint32_t GetPresentCount() const { return m_presentCount; }

private:
    enum class State { Working, Lost, NotReset };
    ~HeadlessGpuDevice() override = default;

    HeadlessGpuSystem* m_system;
    std::shared_ptr<HeadlessGpuState> m_state;
    PresentParameters m_parameters;
    State m_deviceState = State::Working;
    uint32_t m_presentCount = 0;

    GpuTexture* m_textures[SamplerCount] = {};
    GpuVertexDeclaration* m_declaration = nullptr;
    StreamSource m_streams[StreamCount] = {};
    GpuBuffer* m_indices = nullptr;
    GpuShader* m_vertexShader = nullptr;
    GpuShader* m_pixelShader = nullptr;
    std::map<uint32_t, uint32_t> m_renderStates;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_samplerStates;
    float m_vertexConstants[VertexFloatRegisters][4] = {};
    float m_pixelConstants[PixelFloatRegisters][4] = {};
    int32_t m_pixelBools[PixelBoolRegisters] = {};
    std::vector<HeadlessDraw> m_draws;
};

} // namespace platform
