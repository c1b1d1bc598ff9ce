#pragma once

#include "platform/gpu/System.h"
#include "render/GraphicsDevice.h"

#include <cstdint>
#include <vector>

// The device layer's module state, shared by its source files only.
struct GraphicsDeviceState
{
    // One saved state: stage -1 for a render state.
    struct SavedState
    {
        int32_t m_stage;
        uint32_t m_state;
        uint32_t m_value;
    };

    platform::GpuSystem* m_system = nullptr;
    bool m_ownsSystem = false;
    platform::GpuDevice* m_device = nullptr;
    platform::DisplayMode m_modes[GraphicsDevice::MaxDisplayModes] = {};
    int32_t m_modeCount = 0;
    uint32_t m_adapter = 0;
    uint32_t m_backBufferFormat = GraphicsDevice::SrgbFormatBit | platform::GPU_FORMAT_X8R8G8B8;
    uint32_t m_nullTargetFormat = platform::GPU_FORMAT_R5G6B5;
    const platform::DisplayMode* m_currentMode = nullptr;
    uint32_t m_backBufferWidth = 0;
    bool m_fullscreen = true;
    bool m_ready = false;
    bool m_depthResolve = false;
    platform::GpuShader* m_resolveVertexShader = nullptr;
    platform::GpuShader* m_resolvePixelShader = nullptr;
    platform::GpuVertexDeclaration* m_resolveDeclaration = nullptr;
    RenderTarget m_backBuffer;
    uint32_t m_depthTextureFormat = 0;
    SavedState m_stateStack[GraphicsDevice::StateStackSize] = {};
    int32_t m_stateDepth = 0;
    std::vector<platform::GpuVertexDeclaration*> m_declarations;
};

GraphicsDeviceState& DeviceState();

// The sRGB tag of a resource: 1 or 0, 0 when it has none.
uint32_t ReadSrgbTag(const platform::GpuResource* resource);
void WriteSrgbTag(platform::GpuResource* resource, uint32_t format);
