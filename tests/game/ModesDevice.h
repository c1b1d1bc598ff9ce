#pragma once

#include "platform/gpu/headless/Gpu.h"
#include "render/GraphicsDevice.h"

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
    ModesDevice(const ModesDevice&) = delete;
    ModesDevice& operator=(const ModesDevice&) = delete;
};
