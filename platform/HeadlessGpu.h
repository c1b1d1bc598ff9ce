#pragma once

#include "platform/GpuSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// What the headless devices share with their system: the call log and live counts.
struct HeadlessGpuState {
    std::vector<std::string> calls;
    int liveDevices = 0;
    int liveDeclarations = 0;
};

class HeadlessGpuDevice;

// A graphics system without output: one adapter with a settable desktop mode and
// mode list, devices that keep their resources and log every call. By default the
// desktop is 1920 x 1080 at 60 Hz (X8R8G8B8) and the list holds common 4:3, 5:4
// and 16:9 modes at 60 Hz.
class HeadlessGpuSystem : public GpuSystem {
public:
    HeadlessGpuSystem();

    uint32_t GetAdapterCount() override;
    bool GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override;
    bool EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode) override;
    bool GetAdapterMonitorRect(uint32_t adapter, MonitorRect& rect) override;
    GpuResult CreateDevice(uint32_t adapter, const PresentParameters& parameters, GpuDevice** out) override;
    void Release() override;

    // Test hooks.
    void SetDesktopMode(const DisplayMode& mode);
    void SetModes(const std::vector<DisplayMode>& modes);
    // The next count device creations fail with NotAvailable.
    void FailNextDeviceCreations(int count);
    // The device made last, while it lives; null otherwise.
    HeadlessGpuDevice* GetDevice() const;
    // Every call made on this system and its devices, in order, e.g.
    // "CreateDevice 1280x720 60 fullscreen", "Present", "Reset 640x480 0 windowed".
    const std::vector<std::string>& GetCalls() const { return m_State->calls; }
    void ClearCalls() { m_State->calls.clear(); }
    int GetLiveDeviceCount() const { return m_State->liveDevices; }
    int GetLiveDeclarationCount() const { return m_State->liveDeclarations; }

    // Called by a device when it is released.
    void OnDeviceReleased(HeadlessGpuDevice* device);

private:
    ~HeadlessGpuSystem() override = default;

    std::shared_ptr<HeadlessGpuState> m_State;
    DisplayMode m_Desktop;
    std::vector<DisplayMode> m_Modes;
    int m_FailCreations = 0;
    HeadlessGpuDevice* m_LastDevice = nullptr;
    bool m_Released = false;
};

// A device of the headless system. It starts working; tests make it lost and later
// resettable, as a device is when another program takes the screen and gives it back.
class HeadlessGpuDevice : public GpuDevice {
public:
    HeadlessGpuDevice(HeadlessGpuSystem* system, std::shared_ptr<HeadlessGpuState> state,
                      const PresentParameters& parameters);

    GpuResult Present() override;
    GpuResult TestCooperativeLevel() override;
    GpuResult Reset(const PresentParameters& parameters) override;
    GpuResult CreateVertexDeclaration(const VertexElement* elements, GpuVertexDeclaration** out) override;
    void Release() override;

    // Test hooks: lose the device (Present and TestCooperativeLevel report DeviceLost),
    // then allow it to be reset (TestCooperativeLevel reports DeviceNotReset).
    void MakeLost();
    void MakeResettable();
    const PresentParameters& GetPresentParameters() const { return m_Parameters; }
    uint32_t GetPresentCount() const { return m_PresentCount; }

private:
    enum class State { Working, Lost, NotReset };
    ~HeadlessGpuDevice() override = default;

    HeadlessGpuSystem* m_System;
    std::shared_ptr<HeadlessGpuState> m_State;
    PresentParameters m_Parameters;
    State m_DeviceState = State::Working;
    uint32_t m_PresentCount = 0;
};

} // namespace platform
