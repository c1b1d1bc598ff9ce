#pragma once

#include "platform/gpu/headless/Gpu.h"
#include "render/GraphicsDevice.h"
#include "support/RecordingServices.h"

#include <vector>

// The headless device listing the display modes, the graphics device's until the end of the
// test: the text's cells follow the device's back buffer, the layout the renderer's.
struct ModesDevice
{
    platform::HeadlessGpuSystem* system = new platform::HeadlessGpuSystem();
    explicit ModesDevice(const std::vector<platform::DisplayMode>& modes)
    {
        system->SetModes(modes);
        GraphicsDevice::ResetForTests(system);
        GraphicsDevice::Init();
    }
    ~ModesDevice()
    {
        GraphicsDevice::ResetForTests();
        system->Release();
    }
    // The mode made the device's, its size the services' back buffer, as the window's change of
    // mode makes them; false when the device refuses it.
    static bool Use(const platform::DisplayMode& mode, RecordingServices& services)
    {
        if (!GraphicsDevice::CreateOrReset(DisplayModeRequest{mode.width, mode.height, 60, 1}))
            return false;
        services.m_backBufferWidth = mode.width;
        services.m_backBufferHeight = mode.height;
        return true;
    }
    ModesDevice(const ModesDevice&) = delete;
    ModesDevice& operator=(const ModesDevice&) = delete;
};
