#include "render/GraphicsDevice.h"

#include "engine/app/Application.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t AdapterIndex = 0;
constexpr uint32_t BackBufferFormat = platform::GPU_FORMAT_X8R8G8B8;

// The layer's state.
struct DeviceState
{
    platform::GpuSystem* m_system = nullptr;
    bool m_ownsSystem = false;
    platform::GpuDevice* m_device = nullptr;
    platform::PresentParameters m_parameters;
    std::vector<platform::DisplayMode> m_modes;
    std::vector<platform::GpuVertexDeclaration*> m_declarations;
    bool m_fullscreen = false;
    bool m_ready = false;
};

DeviceState& State()
{
    static DeviceState state;
    return state;
}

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

void GraphicsDevice::Init()
{
    DeviceState& s = State();
    if (!s.m_system) {
        s.m_system = platform::CreateGpuSystem();
        s.m_ownsSystem = s.m_system != nullptr;
    }
    s.m_modes.clear();
    if (!s.m_system)
        return;
    const uint32_t count = s.m_system->GetAdapterModeCount(AdapterIndex, BackBufferFormat);
    for (uint32_t i = 0; i < count; ++i) {
        platform::DisplayMode mode;
        if (s.m_system->EnumAdapterModes(AdapterIndex, BackBufferFormat, i, mode))
            s.m_modes.push_back(mode);
    }
}

const platform::DisplayMode* GraphicsDevice::GetDisplayModes(int32_t& count)
{
    const DeviceState& s = State();
    count = static_cast<int32_t>(s.m_modes.size());
    return s.m_modes.empty() ? nullptr : s.m_modes.data();
}

platform::GpuSystem* GraphicsDevice::GetDirect3D()
{
    return State().m_system;
}

uint32_t GraphicsDevice::GetAdapterIndex()
{
    return AdapterIndex;
}

platform::GpuDevice* GraphicsDevice::GetDevice()
{
    return State().m_device;
}

bool GraphicsDevice::CreateDevice(uint32_t width, uint32_t height, int32_t refreshRate)
{
    DeviceState& s = State();
    if (!s.m_system)
        return false;
    platform::PresentParameters parameters;
    parameters.backBufferWidth = width;
    parameters.backBufferHeight = height;
    parameters.backBufferFormat = BackBufferFormat;
    parameters.windowed = !s.m_fullscreen;
    parameters.refreshRate = (s.m_fullscreen && refreshRate > 0) ? static_cast<uint32_t>(refreshRate) : 0;
    parameters.window = GetMainWindow();

    if (s.m_device) {
        s.m_ready = s.m_device->Reset(parameters) == platform::GpuResult::Ok;
        if (s.m_ready)
            s.m_parameters = parameters;
        return s.m_ready;
    }
    platform::GpuDevice* device = nullptr;
    if (s.m_system->CreateDevice(AdapterIndex, parameters, &device) != platform::GpuResult::Ok || !device)
        return false;
    s.m_device = device;
    s.m_parameters = parameters;
    s.m_ready = true;
    return true;
}

bool GraphicsDevice::Restore()
{
    DeviceState& s = State();
    if (!s.m_device)
        return false;
    switch (s.m_device->TestCooperativeLevel()) {
    case platform::GpuResult::Ok:
        s.m_ready = true;
        break;
    case platform::GpuResult::DeviceNotReset:
        s.m_ready = s.m_device->Reset(s.m_parameters) == platform::GpuResult::Ok;
        break;
    default:
        s.m_ready = false;
        break;
    }
    return s.m_ready;
}

void GraphicsDevice::Present()
{
    DeviceState& s = State();
    if (!IsReady())
        return;
    if (s.m_device->Present() != platform::GpuResult::Ok)
        s.m_ready = false;
}

bool GraphicsDevice::IsReady()
{
    const DeviceState& s = State();
    return s.m_device && s.m_ready;
}

void GraphicsDevice::MarkNotReady()
{
    State().m_ready = false;
}

bool GraphicsDevice::IsFullscreen()
{
    return State().m_fullscreen;
}

void GraphicsDevice::SetFullscreen(bool fullscreen)
{
    State().m_fullscreen = fullscreen;
}

uint32_t GraphicsDevice::GetBackBufferWidth()
{
    const DeviceState& s = State();
    return s.m_device ? s.m_parameters.backBufferWidth : 0;
}

uint32_t GraphicsDevice::GetBackBufferHeight()
{
    const DeviceState& s = State();
    return s.m_device ? s.m_parameters.backBufferHeight : 0;
}

float GraphicsDevice::GetAspectRatio()
{
    const uint32_t height = GetBackBufferHeight();
    return height != 0 ? static_cast<float>(GetBackBufferWidth()) / static_cast<float>(height) : 0.0f;
}

bool GraphicsDevice::CreateVertexDeclaration(const platform::VertexElement* elements,
                                             platform::GpuVertexDeclaration** out)
{
    DeviceState& s = State();
    if (!out)
        return false;
    *out = nullptr;
    if (!s.m_device || s.m_device->CreateVertexDeclaration(elements, out) != platform::GpuResult::Ok || !*out)
        return false;
    s.m_declarations.push_back(*out);
    return true;
}

void GraphicsDevice::Shutdown()
{
    DeviceState& s = State();
    for (platform::GpuVertexDeclaration* declaration : s.m_declarations)
        declaration->Release();
    s.m_declarations.clear();
    if (s.m_device) {
        s.m_device->Release();
        s.m_device = nullptr;
    }
    s.m_ready = false;
    if (s.m_system && s.m_ownsSystem)
        s.m_system->Release();
    if (s.m_ownsSystem)
        s.m_system = nullptr;
    s.m_ownsSystem = false;
}

void GraphicsDevice::ResetForTests(platform::GpuSystem* system)
{
    Shutdown();
    State() = DeviceState();
    State().m_system = system;
}

bool GraphicsDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                   platform::GpuTexture** out)
{
    platform::GpuDevice* device = State().m_device;
    if (!out)
        return false;
    *out = nullptr;
    if (!device ||
        device->CreateTexture(width, height, levels, usage, format & ~SrgbFormatBit, PoolForUsage(usage), out) !=
            platform::GpuResult::Ok)
        return false;
    MarkSrgb(*out, format);
    return *out != nullptr;
}

bool GraphicsDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                       platform::GpuTexture** out)
{
    platform::GpuDevice* device = State().m_device;
    if (!out)
        return false;
    *out = nullptr;
    if (!device ||
        device->CreateCubeTexture(edge, levels, usage, format & ~SrgbFormatBit, PoolForUsage(usage), out) !=
            platform::GpuResult::Ok)
        return false;
    MarkSrgb(*out, format);
    return *out != nullptr;
}

bool GraphicsDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, platform::GpuBuffer** out)
{
    platform::GpuDevice* device = State().m_device;
    if (!out)
        return false;
    *out = nullptr;
    return device && device->CreateVertexBuffer(length, usage, PoolForUsage(usage), out) == platform::GpuResult::Ok &&
        *out;
}

bool GraphicsDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, platform::GpuBuffer** out)
{
    platform::GpuDevice* device = State().m_device;
    if (!out)
        return false;
    *out = nullptr;
    return device &&
        device->CreateIndexBuffer(length, usage, format, PoolForUsage(usage), out) == platform::GpuResult::Ok && *out;
}

bool GraphicsDevice::CreateVertexShader(const void* bytecode, uint32_t size, platform::GpuShader** out)
{
    platform::GpuDevice* device = State().m_device;
    if (!out)
        return false;
    *out = nullptr;
    return device && device->CreateVertexShader(bytecode, size, out) == platform::GpuResult::Ok && *out;
}

bool GraphicsDevice::CreatePixelShader(const void* bytecode, uint32_t size, platform::GpuShader** out)
{
    platform::GpuDevice* device = State().m_device;
    if (!out)
        return false;
    *out = nullptr;
    return device && device->CreatePixelShader(bytecode, size, out) == platform::GpuResult::Ok && *out;
}

void GraphicsDevice::ReleaseVertexDeclaration(platform::GpuVertexDeclaration* declaration)
{
    // Only a declaration this device still holds: one made before a Shutdown is gone.
    std::vector<platform::GpuVertexDeclaration*>& held = State().m_declarations;
    const auto found = std::find(held.begin(), held.end(), declaration);
    if (!declaration || found == held.end())
        return;
    held.erase(found);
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
    platform::GpuDevice* device = State().m_device;
    if (!device)
        return;
    device->SetTexture(stage, texture);
    const bool srgb = texture && (texture->GetUserFlags() & SrgbTextureFlag) != 0;
    device->SetSamplerState(stage, platform::GPU_SAMP_SRGBTEXTURE, srgb ? 1 : 0);
}

void GraphicsDevice::SetVertexDeclaration(platform::GpuVertexDeclaration* declaration)
{
    if (platform::GpuDevice* device = State().m_device)
        device->SetVertexDeclaration(declaration);
}

void GraphicsDevice::SetStreamSource(uint32_t stream, platform::GpuBuffer* buffer, uint32_t offset, uint32_t stride)
{
    if (platform::GpuDevice* device = State().m_device)
        device->SetStreamSource(stream, buffer, offset, stride);
}

void GraphicsDevice::SetIndices(platform::GpuBuffer* buffer)
{
    if (platform::GpuDevice* device = State().m_device)
        device->SetIndices(buffer);
}

void GraphicsDevice::SetVertexShader(platform::GpuShader* shader)
{
    if (platform::GpuDevice* device = State().m_device)
        device->SetVertexShader(shader);
}

void GraphicsDevice::SetPixelShader(platform::GpuShader* shader)
{
    if (platform::GpuDevice* device = State().m_device)
        device->SetPixelShader(shader);
}

void GraphicsDevice::SetRenderState(uint32_t state, uint32_t value)
{
    if (platform::GpuDevice* device = State().m_device)
        device->SetRenderState(state, value);
}

void GraphicsDevice::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (platform::GpuDevice* device = State().m_device)
        device->SetSamplerState(stage, state, value);
}

void GraphicsDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (platform::GpuDevice* device = State().m_device)
        device->SetVertexShaderConstantF(start, data, count);
}

void GraphicsDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (platform::GpuDevice* device = State().m_device)
        device->SetPixelShaderConstantF(start, data, count);
}

void GraphicsDevice::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count)
{
    if (platform::GpuDevice* device = State().m_device)
        device->SetPixelShaderConstantB(start, data, count);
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
    platform::GpuDevice* device = State().m_device;
    const uint32_t primitives = PrimitiveCount(type, indexCount);
    if (device && primitives != 0)
        device->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitives);
}
