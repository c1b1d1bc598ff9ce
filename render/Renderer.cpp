#include "render/Renderer.h"

#include "engine/app/EngineSettings.h"
#include "render/GraphicsDevice.h"

bool Renderer::InitDevice()
{
    const int32_t width = EngineSettings::ScreenWidth().GetInt();
    const int32_t height = EngineSettings::ScreenHeight().GetInt();
    if (width <= 0 || height <= 0)
        return false;
    return m_device.CreateDevice(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 EngineSettings::RefreshRate().GetInt());
}

void Renderer::BeginFrame(Viewport*)
{
    if (!m_device.IsReady())
        m_device.Restore();
}

void Renderer::EndFrame()
{
    m_device.Present();
}
