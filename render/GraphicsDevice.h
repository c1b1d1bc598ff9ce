#pragma once

#include "engine/RenderServices.h"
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
