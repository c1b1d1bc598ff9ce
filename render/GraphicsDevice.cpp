#include "render/GraphicsDevice.h"

#include "engine/Application.h"

namespace {

constexpr uint32_t AdapterIndex = 0;
constexpr uint32_t BackBufferFormat = platform::GPU_FORMAT_X8R8G8B8;

} // namespace

GraphicsDevice::GraphicsDevice(platform::GpuSystem* system) : m_system(system)
{
}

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
