#include "platform/HeadlessGpu.h"

#include <cstdio>

namespace platform {

namespace {

std::string DescribeParameters(const char* call, const PresentParameters& parameters)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%s %ux%u %u %s", call, parameters.backBufferWidth, parameters.backBufferHeight,
                  parameters.refreshRate, parameters.windowed ? "windowed" : "fullscreen");
    return text;
}

// A full-screen device needs a size; a windowed one takes its window's when given 0.
bool ParametersUsable(const PresentParameters& parameters)
{
    if (parameters.windowed)
        return parameters.window != kNoWindow || (parameters.backBufferWidth != 0 && parameters.backBufferHeight != 0);
    return parameters.backBufferWidth != 0 && parameters.backBufferHeight != 0;
}

class HeadlessVertexDeclaration : public GpuVertexDeclaration {
public:
    HeadlessVertexDeclaration(std::shared_ptr<HeadlessGpuState> state, std::vector<VertexElement> elements)
        : m_State(std::move(state)), m_Elements(std::move(elements))
    {
        ++m_State->liveDeclarations;
    }

    const std::vector<VertexElement>& GetElements() const override { return m_Elements; }

    void Release() override
    {
        m_State->calls.push_back("ReleaseVertexDeclaration");
        --m_State->liveDeclarations;
        delete this;
    }

private:
    ~HeadlessVertexDeclaration() override = default;

    std::shared_ptr<HeadlessGpuState> m_State;
    std::vector<VertexElement> m_Elements;
};

std::vector<DisplayMode> DefaultModes()
{
    const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024},
                                 {1366, 768}, {1600, 900}, {1920, 1080}};
    std::vector<DisplayMode> modes;
    for (const auto& size : sizes)
        modes.push_back(DisplayMode{size[0], size[1], 60, GPU_FORMAT_X8R8G8B8});
    return modes;
}

} // namespace

GpuSystem* CreateGpuSystem()
{
    return new HeadlessGpuSystem();
}

HeadlessGpuSystem::HeadlessGpuSystem()
    : m_State(std::make_shared<HeadlessGpuState>()),
      m_Desktop{1920, 1080, 60, GPU_FORMAT_X8R8G8B8},
      m_Modes(DefaultModes())
{
}

uint32_t HeadlessGpuSystem::GetAdapterCount()
{
    return 1;
}

bool HeadlessGpuSystem::GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode)
{
    if (adapter != 0)
        return false;
    mode = m_Desktop;
    return true;
}

uint32_t HeadlessGpuSystem::GetAdapterModeCount(uint32_t adapter, uint32_t format)
{
    if (adapter != 0)
        return 0;
    uint32_t count = 0;
    for (const DisplayMode& mode : m_Modes)
        count += mode.format == format ? 1 : 0;
    return count;
}

bool HeadlessGpuSystem::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode)
{
    if (adapter != 0)
        return false;
    for (const DisplayMode& candidate : m_Modes) {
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
    if (adapter != 0)
        return false;
    rect = MonitorRect{0, 0, static_cast<int32_t>(m_Desktop.width), static_cast<int32_t>(m_Desktop.height)};
    return true;
}

GpuResult HeadlessGpuSystem::CreateDevice(uint32_t adapter, const PresentParameters& parameters, GpuDevice** out)
{
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    m_State->calls.push_back(DescribeParameters("CreateDevice", parameters));
    if (adapter != 0 || !ParametersUsable(parameters))
        return GpuResult::InvalidCall;
    if (m_FailCreations > 0) {
        --m_FailCreations;
        return GpuResult::NotAvailable;
    }
    m_LastDevice = new HeadlessGpuDevice(this, m_State, parameters);
    *out = m_LastDevice;
    return GpuResult::Ok;
}

void HeadlessGpuSystem::Release()
{
    m_State->calls.push_back("ReleaseSystem");
    // A device still alive keeps the system until it goes too.
    m_Released = true;
    if (m_State->liveDevices == 0)
        delete this;
}

void HeadlessGpuSystem::SetDesktopMode(const DisplayMode& mode)
{
    m_Desktop = mode;
}

void HeadlessGpuSystem::SetModes(const std::vector<DisplayMode>& modes)
{
    m_Modes = modes;
}

void HeadlessGpuSystem::FailNextDeviceCreations(int count)
{
    m_FailCreations = count;
}

HeadlessGpuDevice* HeadlessGpuSystem::GetDevice() const
{
    return m_LastDevice;
}

void HeadlessGpuSystem::OnDeviceReleased(HeadlessGpuDevice* device)
{
    if (m_LastDevice == device)
        m_LastDevice = nullptr;
    if (m_Released && m_State->liveDevices == 0)
        delete this;
}

HeadlessGpuDevice::HeadlessGpuDevice(HeadlessGpuSystem* system, std::shared_ptr<HeadlessGpuState> state,
                                     const PresentParameters& parameters)
    : m_System(system), m_State(std::move(state)), m_Parameters(parameters)
{
    ++m_State->liveDevices;
}

GpuResult HeadlessGpuDevice::Present()
{
    m_State->calls.push_back("Present");
    if (m_DeviceState != State::Working)
        return GpuResult::DeviceLost;
    ++m_PresentCount;
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::TestCooperativeLevel()
{
    switch (m_DeviceState) {
    case State::Working:
        return GpuResult::Ok;
    case State::Lost:
        return GpuResult::DeviceLost;
    case State::NotReset:
        break;
    }
    return GpuResult::DeviceNotReset;
}

GpuResult HeadlessGpuDevice::Reset(const PresentParameters& parameters)
{
    m_State->calls.push_back(DescribeParameters("Reset", parameters));
    if (m_DeviceState == State::Lost)
        return GpuResult::DeviceLost;
    if (!ParametersUsable(parameters))
        return GpuResult::InvalidCall;
    m_Parameters = parameters;
    m_DeviceState = State::Working;
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::CreateVertexDeclaration(const VertexElement* elements, GpuVertexDeclaration** out)
{
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    m_State->calls.push_back("CreateVertexDeclaration");
    if (elements == nullptr)
        return GpuResult::InvalidCall;
    std::vector<VertexElement> table;
    for (size_t i = 0; i < kMaxVertexElements; ++i) {
        const VertexElement& element = elements[i];
        if (element.stream == GPU_DECL_END.stream && element.type == GPU_DECLTYPE_UNUSED) {
            *out = new HeadlessVertexDeclaration(m_State, std::move(table));
            return GpuResult::Ok;
        }
        if (element.type >= GPU_DECLTYPE_UNUSED)
            return GpuResult::InvalidCall;
        table.push_back(element);
    }
    return GpuResult::InvalidCall;
}

void HeadlessGpuDevice::Release()
{
    m_State->calls.push_back("ReleaseDevice");
    --m_State->liveDevices;
    m_System->OnDeviceReleased(this);
    delete this;
}

void HeadlessGpuDevice::MakeLost()
{
    m_DeviceState = State::Lost;
}

void HeadlessGpuDevice::MakeResettable()
{
    if (m_DeviceState == State::Lost)
        m_DeviceState = State::NotReset;
}

} // namespace platform
