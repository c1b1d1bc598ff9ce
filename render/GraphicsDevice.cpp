#include "render/GraphicsDevice.h"

#include "engine/app/Application.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t AdapterIndex = 0;
constexpr uint32_t BackBufferFormat = platform::GPU_FORMAT_X8R8G8B8;

uint32_t PoolForUsage(uint32_t usage)
{
    return (usage & platform::GPU_USAGE_DYNAMIC) != 0 ? platform::GPU_POOL_DEFAULT : platform::GPU_POOL_MANAGED;
}

void MarkSrgb(platform::GpuTexture* texture, uint32_t format)
{
    if (texture && (format & GraphicsDevice::SrgbFormatBit) != 0)
        texture->SetUserFlags(texture->GetUserFlags() | GraphicsDevice::SrgbTextureFlag);
}

bool UploadTexture(platform::GpuTexture* texture, const uint8_t* source, uint32_t size)
{
    const uint32_t faces = texture->GetType() == platform::GpuResourceType::CubeTexture ? 6 : 1;
    const uint32_t format = texture->GetFormat();
    const uint32_t levels = texture->GetLevelCount();
    const uint64_t needed =
        platform::GpuTextureDataSize(format, texture->GetWidth(), texture->GetHeight(), levels, faces);
    if (needed == 0 || needed > size)
        return false;
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < levels; ++level) {
            platform::GpuSurfaceLayout layout;
            platform::GpuLevelLayout(format, platform::GpuLevelSize(texture->GetWidth(), level),
                                     platform::GpuLevelSize(texture->GetHeight(), level), layout);
            platform::GpuLockedRect rect;
            if (texture->LockRect(face, level, rect) != platform::GpuResult::Ok)
                return false;
            auto* row = static_cast<uint8_t*>(rect.bits);
            for (uint32_t y = 0; y < layout.rows; ++y, row += rect.pitch, source += layout.pitch)
                std::memcpy(row, source, layout.pitch);
            texture->UnlockRect(face, level);
        }
    }
    return true;
}

bool UploadBuffer(platform::GpuBuffer* buffer, const void* source, uint32_t size)
{
    const uint32_t length = buffer->GetLength();
    if (length > size)
        return false;
    void* data = nullptr;
    if (buffer->Lock(0, 0, &data) != platform::GpuResult::Ok)
        return false;
    std::memcpy(data, source, length);
    buffer->Unlock();
    return true;
}

} // namespace

GraphicsDevice::GraphicsDevice(platform::GpuSystem* system) : m_system(system)
{ }

GraphicsDevice::~GraphicsDevice()
{
    Shutdown();
}

void GraphicsDevice::Create()
{
    if (!m_system) {
        m_system = platform::CreateGpuSystem();
        m_ownsSystem = m_system != nullptr;
    }
    m_modes.clear();
    m_hasDesktop = false;
    if (!m_system)
        return;
    m_hasDesktop = m_system->GetAdapterDisplayMode(AdapterIndex, m_desktop);
    const uint32_t count = m_system->GetAdapterModeCount(AdapterIndex, BackBufferFormat);
    for (uint32_t i = 0; i < count; ++i) {
        platform::DisplayMode mode;
        if (m_system->EnumAdapterModes(AdapterIndex, BackBufferFormat, i, mode))
            m_modes.push_back(mode);
    }
}

const platform::DisplayMode* GraphicsDevice::GetDisplayModes(int32_t& count) const
{
    count = static_cast<int32_t>(m_modes.size());
    return m_modes.empty() ? nullptr : m_modes.data();
}

bool GraphicsDevice::GetAdapterDisplayMode(platform::DisplayMode& mode) const
{
    if (!m_hasDesktop)
        return false;
    mode = m_desktop;
    return true;
}

bool GraphicsDevice::CreateDevice(uint32_t width, uint32_t height, int32_t refreshRate)
{
    if (!m_system)
        return false;
    platform::PresentParameters parameters;
    parameters.backBufferWidth = width;
    parameters.backBufferHeight = height;
    parameters.backBufferFormat = BackBufferFormat;
    parameters.windowed = !m_fullscreen;
    parameters.refreshRate = (m_fullscreen && refreshRate > 0) ? static_cast<uint32_t>(refreshRate) : 0;
    parameters.window = GetMainWindow();

    if (m_device) {
        m_ready = m_device->Reset(parameters) == platform::GpuResult::Ok;
        if (m_ready)
            m_parameters = parameters;
        return m_ready;
    }
    platform::GpuDevice* device = nullptr;
    if (m_system->CreateDevice(AdapterIndex, parameters, &device) != platform::GpuResult::Ok || !device)
        return false;
    m_device = device;
    m_parameters = parameters;
    m_ready = true;
    return true;
}

bool GraphicsDevice::Restore()
{
    if (!m_device)
        return false;
    switch (m_device->TestCooperativeLevel()) {
    case platform::GpuResult::Ok:
        m_ready = true;
        break;
    case platform::GpuResult::DeviceNotReset:
        m_ready = m_device->Reset(m_parameters) == platform::GpuResult::Ok;
        break;
    default:
        m_ready = false;
        break;
    }
    return m_ready;
}

void GraphicsDevice::Present()
{
    if (!IsReady())
        return;
    if (m_device->Present() != platform::GpuResult::Ok)
        m_ready = false;
}

bool GraphicsDevice::CreateVertexDeclaration(const platform::VertexElement* elements,
                                             platform::GpuVertexDeclaration** out)
{
    if (!out)
        return false;
    *out = nullptr;
    if (!m_device || m_device->CreateVertexDeclaration(elements, out) != platform::GpuResult::Ok || !*out)
        return false;
    m_declarations.push_back(*out);
    return true;
}

void GraphicsDevice::Shutdown()
{
    for (platform::GpuVertexDeclaration* declaration : m_declarations)
        declaration->Release();
    m_declarations.clear();
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    m_ready = false;
    if (m_system && m_ownsSystem)
        m_system->Release();
    if (m_ownsSystem)
        m_system = nullptr;
    m_ownsSystem = false;
}

bool GraphicsDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                   platform::GpuTexture** out)
{
    if (!out)
        return false;
    *out = nullptr;
    if (!m_device ||
        m_device->CreateTexture(width, height, levels, usage, format & ~SrgbFormatBit, PoolForUsage(usage), out) !=
            platform::GpuResult::Ok)
        return false;
    MarkSrgb(*out, format);
    return *out != nullptr;
}

bool GraphicsDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                       platform::GpuTexture** out)
{
    if (!out)
        return false;
    *out = nullptr;
    if (!m_device ||
        m_device->CreateCubeTexture(edge, levels, usage, format & ~SrgbFormatBit, PoolForUsage(usage), out) !=
            platform::GpuResult::Ok)
        return false;
    MarkSrgb(*out, format);
    return *out != nullptr;
}

bool GraphicsDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, platform::GpuBuffer** out)
{
    if (!out)
        return false;
    *out = nullptr;
    return m_device &&
        m_device->CreateVertexBuffer(length, usage, PoolForUsage(usage), out) == platform::GpuResult::Ok && *out;
}

bool GraphicsDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, platform::GpuBuffer** out)
{
    if (!out)
        return false;
    *out = nullptr;
    return m_device &&
        m_device->CreateIndexBuffer(length, usage, format, PoolForUsage(usage), out) == platform::GpuResult::Ok && *out;
}

bool GraphicsDevice::CreateVertexShader(const void* bytecode, uint32_t size, platform::GpuShader** out)
{
    if (!out)
        return false;
    *out = nullptr;
    return m_device && m_device->CreateVertexShader(bytecode, size, out) == platform::GpuResult::Ok && *out;
}

bool GraphicsDevice::CreatePixelShader(const void* bytecode, uint32_t size, platform::GpuShader** out)
{
    if (!out)
        return false;
    *out = nullptr;
    return m_device && m_device->CreatePixelShader(bytecode, size, out) == platform::GpuResult::Ok && *out;
}

void GraphicsDevice::ReleaseVertexDeclaration(platform::GpuVertexDeclaration* declaration)
{
    // Only a declaration this device still holds: one made before a Shutdown is gone.
    const auto found = std::find(m_declarations.begin(), m_declarations.end(), declaration);
    if (!declaration || found == m_declarations.end())
        return;
    m_declarations.erase(found);
    declaration->Release();
}

bool GraphicsDevice::UploadTextureData(platform::GpuResource* resource, const void* source, uint32_t size)
{
    if (!resource || !source)
        return false;
    switch (resource->GetType()) {
    case platform::GpuResourceType::Texture:
    case platform::GpuResourceType::CubeTexture:
        return UploadTexture(static_cast<platform::GpuTexture*>(resource), static_cast<const uint8_t*>(source), size);
    case platform::GpuResourceType::VertexBuffer:
    case platform::GpuResourceType::IndexBuffer:
        return UploadBuffer(static_cast<platform::GpuBuffer*>(resource), source, size);
    default:
        return false;
    }
}

void GraphicsDevice::SetTexture(uint32_t stage, platform::GpuTexture* texture)
{
    if (!m_device)
        return;
    m_device->SetTexture(stage, texture);
    const bool srgb = texture && (texture->GetUserFlags() & SrgbTextureFlag) != 0;
    m_device->SetSamplerState(stage, platform::GPU_SAMP_SRGBTEXTURE, srgb ? 1 : 0);
}

void GraphicsDevice::SetVertexDeclaration(platform::GpuVertexDeclaration* declaration)
{
    if (m_device)
        m_device->SetVertexDeclaration(declaration);
}

void GraphicsDevice::SetStreamSource(uint32_t stream, platform::GpuBuffer* buffer, uint32_t offset, uint32_t stride)
{
    if (m_device)
        m_device->SetStreamSource(stream, buffer, offset, stride);
}

void GraphicsDevice::SetIndices(platform::GpuBuffer* buffer)
{
    if (m_device)
        m_device->SetIndices(buffer);
}

void GraphicsDevice::SetVertexShader(platform::GpuShader* shader)
{
    if (m_device)
        m_device->SetVertexShader(shader);
}

void GraphicsDevice::SetPixelShader(platform::GpuShader* shader)
{
    if (m_device)
        m_device->SetPixelShader(shader);
}

void GraphicsDevice::SetRenderState(uint32_t state, uint32_t value)
{
    if (m_device)
        m_device->SetRenderState(state, value);
}

void GraphicsDevice::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (m_device)
        m_device->SetSamplerState(stage, state, value);
}

void GraphicsDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (m_device)
        m_device->SetVertexShaderConstantF(start, data, count);
}

void GraphicsDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (m_device)
        m_device->SetPixelShaderConstantF(start, data, count);
}

void GraphicsDevice::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count)
{
    if (m_device)
        m_device->SetPixelShaderConstantB(start, data, count);
}

uint32_t GraphicsDevice::PrimitiveCount(uint32_t type, uint32_t indexCount)
{
    switch (type) {
    case platform::GPU_PT_POINTLIST:
        return indexCount;
    case platform::GPU_PT_LINELIST:
        return indexCount / 2;
    case platform::GPU_PT_LINESTRIP:
        return indexCount > 1 ? indexCount - 1 : 0;
    case platform::GPU_PT_TRIANGLELIST:
        return indexCount / 3;
    case platform::GPU_PT_TRIANGLESTRIP:
    case platform::GPU_PT_TRIANGLEFAN:
        return indexCount > 2 ? indexCount - 2 : 0;
    default:
        return 0;
    }
}

void GraphicsDevice::DrawIndexed(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t indexCount)
{
    const uint32_t primitives = PrimitiveCount(type, indexCount);
    if (m_device && primitives != 0)
        m_device->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitives);
}
