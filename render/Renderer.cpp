#include "render/Renderer.h"

#include "engine/app/EngineSettings.h"
#include "render/GraphicsDevice.h"

#include <memory>

namespace {

std::unique_ptr<Renderer>& Instance()
{
    static std::unique_ptr<Renderer> renderer;
    return renderer;
}

} // namespace

Renderer& Renderer::Get()
{
    std::unique_ptr<Renderer>& renderer = Instance();
    if (!renderer)
        renderer = std::make_unique<Renderer>();
    return *renderer;
}

void Renderer::ResetForTests()
{
    Instance() = std::make_unique<Renderer>();
}

void Renderer::InitGraphics()
{
    GraphicsDevice::Init();
}

const platform::DisplayMode* Renderer::GetDisplayModes(int32_t& count) const
{
    return GraphicsDevice::GetDisplayModes(count);
}

bool Renderer::GetAdapterDisplayMode(platform::DisplayMode& mode) const
{
    platform::GpuSystem* system = GraphicsDevice::GetDirect3D();
    return system && system->GetAdapterDisplayMode(GraphicsDevice::GetAdapterIndex(), mode);
}

bool Renderer::InitDevice()
{
    const int32_t width = EngineSettings::ScreenWidth().GetInt();
    const int32_t height = EngineSettings::ScreenHeight().GetInt();
    if (width <= 0 || height <= 0)
        return false;
    return GraphicsDevice::CreateDevice(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                        EngineSettings::RefreshRate().GetInt());
}

platform::GpuDevice* Renderer::GetDevice() const
{
    return GraphicsDevice::GetDevice();
}

void Renderer::BeginFrame(Viewport*)
{
    if (!GraphicsDevice::IsReady())
        GraphicsDevice::Restore();
}

void Renderer::EndFrame()
{
    GraphicsDevice::Present();
}

void Renderer::MarkDeviceNotReady()
{
    GraphicsDevice::MarkNotReady();
}

bool Renderer::IsFullscreen() const
{
    return GraphicsDevice::IsFullscreen();
}

uint32_t Renderer::GetBackBufferWidth() const
{
    return GraphicsDevice::GetBackBufferWidth();
}

uint32_t Renderer::GetBackBufferHeight() const
{
    return GraphicsDevice::GetBackBufferHeight();
}

float Renderer::GetAspectRatio() const
{
    return GraphicsDevice::GetAspectRatio();
}

void Renderer::ShutdownGraphics()
{
    GraphicsDevice::Shutdown();
}

bool Renderer::GetViewProjection(Matrix& out) const
{
    if (!m_hasViewProjection)
        return false;
    out = m_viewProjection;
    return true;
}

void Renderer::SetCurrentViewProjection(const Matrix* viewProjection)
{
    m_hasViewProjection = viewProjection != nullptr;
    m_viewProjection = viewProjection ? *viewProjection : Matrix::Identity;
}
