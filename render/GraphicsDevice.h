#pragma once

#include "engine/services/RenderServices.h"
#include "platform/GpuSystem.h"

#include <cstdint>
#include <vector>

// The device layer over the platform's graphics system: the adapter's modes, the
// device with its lost and restored states, presenting, and the declarations it made.
class GraphicsDevice : public GraphicsDeviceService {
public:
    // Runs on the given system (kept by the caller) or, when null, on one made by Create.
    explicit GraphicsDevice(platform::GpuSystem* system = nullptr);
    ~GraphicsDevice() override;
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    void Create() override;
    const platform::DisplayMode* GetDisplayModes(int32_t& count) const override;
    bool GetAdapterDisplayMode(platform::DisplayMode& mode) const override;
    bool IsFullscreen() const override { return m_fullscreen; }
    void MarkNotReady() override { m_ready = false; }
    bool CreateVertexDeclaration(const platform::VertexElement* elements,
                                 platform::GpuVertexDeclaration** out) override;
    void Shutdown() override;

    bool CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                       platform::GpuTexture** out) override;
    bool CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                           platform::GpuTexture** out) override;
    bool CreateVertexBuffer(uint32_t length, uint32_t usage, platform::GpuBuffer** out) override;
    bool CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, platform::GpuBuffer** out) override;
    bool CreateVertexShader(const void* bytecode, uint32_t size, platform::GpuShader** out) override;
    bool CreatePixelShader(const void* bytecode, uint32_t size, platform::GpuShader** out) override;
    void ReleaseVertexDeclaration(platform::GpuVertexDeclaration* declaration) override;
    bool UploadTextureData(platform::GpuResource* resource, const void* source, uint32_t size) override;
    void SetTexture(uint32_t stage, platform::GpuTexture* texture) override;
    void SetVertexDeclaration(platform::GpuVertexDeclaration* declaration) override;
    void SetStreamSource(uint32_t stream, platform::GpuBuffer* buffer, uint32_t offset, uint32_t stride) override;
    void SetIndices(platform::GpuBuffer* buffer) override;
    void SetVertexShader(platform::GpuShader* shader) override;
    void SetPixelShader(platform::GpuShader* shader) override;
    void SetRenderState(uint32_t state, uint32_t value) override;
    void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) override;
    void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    void SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    void SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
    void DrawIndexed(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                     uint32_t indexCount) override;

    // The texture flag of an sRGB texture, kept in its user flags.
    static constexpr uint32_t SrgbTextureFlag = 0x1;
    // The format bit that asks for an sRGB texture.
    static constexpr uint32_t SrgbFormatBit = 0x80000000u;
    // Primitives that indexCount indices make for the type; 0 when none.
    static uint32_t PrimitiveCount(uint32_t type, uint32_t indexCount);

    // Makes the device at that size (or resets the one there is); a refresh rate of 0 or
    // less takes the adapter's own. False when no device could be made.
    bool CreateDevice(uint32_t width, uint32_t height, int32_t refreshRate);
    // Brings a lost or not-ready device back; false while it cannot be reset yet.
    bool Restore();
    // Shows the back buffer; a lost device becomes not ready.
    void Present();
    bool IsReady() const { return m_device && m_ready; }
    void SetFullscreen(bool fullscreen) { m_fullscreen = fullscreen; }
    platform::GpuDevice* GetDevice() const { return m_device; }

private:
    platform::GpuSystem* m_system = nullptr;
    bool m_ownsSystem = false;
    platform::GpuDevice* m_device = nullptr;
    platform::PresentParameters m_parameters;
    platform::DisplayMode m_desktop;
    bool m_hasDesktop = false;
    std::vector<platform::DisplayMode> m_modes;
    std::vector<platform::GpuVertexDeclaration*> m_declarations;
    bool m_fullscreen = false;
    bool m_ready = false;
};
