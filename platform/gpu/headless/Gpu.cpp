/*
 * Answers questions about adapters, modes, monitors and formats from plain members that tests can
 * set, and makes the headless devices. The adapter count is the length of the monitor list, and
 * the queries that take an adapter check their index against it. Devices share the system's
 * HeadlessGpuState and ask the system which formats and multisample types it supports. The system
 * deletes itself once it has been released and no device is alive, whichever happens last.
 */
#include "platform/gpu/headless/Gpu.h"

#include "platform/gpu/Rules.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

constexpr MonitorHandle PrimaryMonitor = 1;

// The loop adds the codes from 1 to 255 that GpuFormatBlockOf knows; the depth, compressed and
// packed formats are added by name. A set takes a format met twice without harm.
std::set<uint32_t> DefaultFormats()
{
    std::set<uint32_t> formats = {GPU_FORMAT_D16, GPU_FORMAT_D24S8, GPU_FORMAT_D24X8,
                                  GPU_FORMAT_D32, GPU_FORMAT_INTZ,  GPU_FORMAT_NULL};
    for (uint32_t format = 1; format < 256; ++format) {
        GpuFormatBlock block;
        if (GpuFormatBlockOf(format, block))
            formats.insert(format);
    }
    for (uint32_t format : {GPU_FORMAT_DXT1, GPU_FORMAT_DXT2, GPU_FORMAT_DXT3, GPU_FORMAT_DXT4, GPU_FORMAT_DXT5,
                            GPU_FORMAT_YUY2, GPU_FORMAT_UYVY, GPU_FORMAT_R8G8_B8G8, GPU_FORMAT_G8R8_G8B8})
        formats.insert(format);
    return formats;
}

} // namespace

HeadlessGpuSystem::HeadlessGpuSystem()
    : m_state(std::make_shared<HeadlessGpuState>()), m_desktop{1920, 1080, 60, GPU_FORMAT_X8R8G8B8},
      m_modes(GpuCommonModes()), m_adapterMonitors{PrimaryMonitor},
      m_formats(DefaultFormats()), m_multisampleTypes{0, 2, 4, 8}
{ }

// The other queries call this with the lock already held, so HeadlessLock must allow the same
// thread to enter again.
uint32_t HeadlessGpuSystem::GetAdapterCount()
{
    HeadlessLock lock(m_state);
    return static_cast<uint32_t>(m_adapterMonitors.size());
}

// All adapters share one desktop mode. For an unknown adapter mode is left untouched.
bool HeadlessGpuSystem::GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode)
{
    HeadlessLock lock(m_state);
    if (adapter >= GetAdapterCount())
        return false;
    mode = m_desktop;
    return true;
}

uint32_t HeadlessGpuSystem::GetAdapterModeCount(uint32_t adapter, uint32_t format)
{
    HeadlessLock lock(m_state);
    if (adapter >= GetAdapterCount())
        return 0;
    uint32_t count = 0;
    for (const DisplayMode& mode : m_modes)
        count += mode.format == format ? 1 : 0;
    return count;
}

// The index counts only modes of the given format, to match GetAdapterModeCount. With formats A,
// B, A in the list, index 1 of A passes the first entry (index drops to 0), skips B and returns
// the third.
bool HeadlessGpuSystem::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode)
{
    HeadlessLock lock(m_state);
    if (adapter >= GetAdapterCount())
        return false;
    for (const DisplayMode& candidate : m_modes) {
        if (candidate.format != format)
            continue;
        if (index == 0) {
            mode = candidate;
            return true;
        }
        --index;
    }
    return false;
}

bool HeadlessGpuSystem::GetAdapterMonitorRect(uint32_t adapter, MonitorRect& rect)
{
    HeadlessLock lock(m_state);
    if (adapter >= GetAdapterCount())
        return false;
    // Every adapter's rectangle starts at 0, 0 and has the desktop size, by default 0, 0, 1920,
    // 1080; several adapters therefore overlap.
    rect = MonitorRect{0, 0, static_cast<int32_t>(m_desktop.width), static_cast<int32_t>(m_desktop.height)};
    return true;
}

MonitorHandle HeadlessGpuSystem::GetAdapterMonitor(uint32_t adapter)
{
    HeadlessLock lock(m_state);
    return adapter < GetAdapterCount() ? m_adapterMonitors[adapter] : 0;
}

MonitorHandle HeadlessGpuSystem::MonitorFromWindow(WindowHandle window)
{
    HeadlessLock lock(m_state);
    const auto found = m_windowMonitors.find(window);
    // A window never set is on monitor 1, even if SetAdapterMonitors has left that monitor out.
    return found == m_windowMonitors.end() ? PrimaryMonitor : found->second;
}

// The format alone decides for a known adapter; adapterFormat, usage and resourceType are only
// logged. An unknown adapter is InvalidCall, an unsupported format NotAvailable.
GpuResult HeadlessGpuSystem::CheckDeviceFormat(uint32_t adapter, uint32_t adapterFormat, uint32_t usage,
                                               GpuResourceType resourceType, uint32_t format)
{
    HeadlessLock lock(m_state);
    char text[96];
    std::snprintf(text, sizeof(text), "CheckDeviceFormat %u %u %u %s", adapterFormat, usage,
                  static_cast<uint32_t>(resourceType), DescribeGpuFormat(format).c_str());
    m_state->Log(text);
    if (adapter >= GetAdapterCount())
        return GpuResult::InvalidCall;
    return IsFormatSupported(format) ? GpuResult::Ok : GpuResult::NotAvailable;
}

GpuResult HeadlessGpuSystem::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t format, bool windowed,
                                                        uint32_t multiSampleType)
{
    HeadlessLock lock(m_state);
    (void)windowed;
    if (adapter >= GetAdapterCount())
        return GpuResult::InvalidCall;
    return IsFormatSupported(format) && IsMultisampleTypeSupported(multiSampleType) ? GpuResult::Ok
                                                                                    : GpuResult::NotAvailable;
}

GpuResult HeadlessGpuSystem::CreateDevice(uint32_t adapter, uint32_t flags, const PresentParameters& parameters,
                                          GpuDevice** out)
{
    HeadlessLock lock(m_state);
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    char text[128];
    std::snprintf(text, sizeof(text), "CreateDevice %ux%u %u %s", parameters.backBufferWidth,
                  parameters.backBufferHeight, parameters.refreshRate, parameters.windowed ? "windowed" : "fullscreen");
    m_state->Log(text);
    // A back buffer with a zero side is accepted only for a windowed device that names its window:
    // 0x0 windowed with a window passes, 1280x0 fullscreen does not.
    const bool sized = parameters.backBufferWidth != 0 && parameters.backBufferHeight != 0;
    if (adapter >= GetAdapterCount() || !(sized || (parameters.windowed && parameters.window != kNoWindow)))
        return GpuResult::InvalidCall;
    // Checked after the arguments, so an invalid call does not use up one of the planned failures.
    if (m_failCreations > 0) {
        --m_failCreations;
        return GpuResult::NotAvailable;
    }
    // The system does not own the device; it only remembers the newest one for GetDevice. Earlier
    // devices live on until their own Release.
    m_lastDevice = new HeadlessGpuDevice(this, m_state, parameters, flags);
    *out = m_lastDevice;
    return GpuResult::Ok;
}

void HeadlessGpuSystem::Release()
{
    HeadlessLock lock(m_state);
    m_state->Log("ReleaseSystem");
    // A device still alive keeps the system until it goes too.
    m_released = true;
    // With devices alive, the deletion is left to OnDeviceReleased, called by the last of them.
    if (m_state->liveDevices == 0)
        delete this;
}

// The flag is in the shared state, so it also governs devices made earlier. Draws already kept
// stay until ClearDraws.
void HeadlessGpuSystem::SetRecording(bool recording)
{
    HeadlessLock lock(m_state);
    m_state->recording = recording;
}

void HeadlessGpuSystem::SetDesktopMode(const DisplayMode& mode)
{
    HeadlessLock lock(m_state);
    m_desktop = mode;
}

void HeadlessGpuSystem::SetModes(const std::vector<DisplayMode>& modes)
{
    HeadlessLock lock(m_state);
    m_modes = modes;
}

// Also sets the number of adapters: two monitors make adapters 0 and 1, and an empty list leaves
// none, so CreateDevice then fails with InvalidCall.
void HeadlessGpuSystem::SetAdapterMonitors(const std::vector<MonitorHandle>& monitors)
{
    HeadlessLock lock(m_state);
    m_adapterMonitors = monitors;
}

void HeadlessGpuSystem::SetWindowMonitor(WindowHandle window, MonitorHandle monitor)
{
    HeadlessLock lock(m_state);
    m_windowMonitors[window] = monitor;
}

void HeadlessGpuSystem::SetFormatSupported(uint32_t format, bool supported)
{
    HeadlessLock lock(m_state);
    if (supported)
        m_formats.insert(format);
    else
        m_formats.erase(format);
}

// Replaces the whole list. Type 0 gets no special treatment and must be in it to count as
// supported.
void HeadlessGpuSystem::SetMultisampleTypes(const std::vector<uint32_t>& types)
{
    HeadlessLock lock(m_state);
    m_multisampleTypes = types;
}

bool HeadlessGpuSystem::IsMultisampleTypeSupported(uint32_t type) const
{
    HeadlessLock lock(m_state);
    return std::find(m_multisampleTypes.begin(), m_multisampleTypes.end(), type) != m_multisampleTypes.end();
}

// Sets the count instead of adding to it, so 0 cancels failures still to come.
void HeadlessGpuSystem::FailNextDeviceCreations(int count)
{
    HeadlessLock lock(m_state);
    m_failCreations = count;
}

HeadlessGpuDevice* HeadlessGpuSystem::GetDevice() const
{
    HeadlessLock lock(m_state);
    return m_lastDevice;
}

// Runs inside the device's Release, after the live count went down. Once the newest device is gone
// GetDevice returns null, even if an older one is alive. The system may be deleted here, so the
// caller must not use it afterwards.
void HeadlessGpuSystem::OnDeviceReleased(HeadlessGpuDevice* device)
{
    HeadlessLock lock(m_state);
    if (m_lastDevice == device)
        m_lastDevice = nullptr;
    if (m_released && m_state->liveDevices == 0)
        delete this;
}

} // namespace platform
