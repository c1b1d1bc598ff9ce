/*
 * Brings up the graphics system, makes or resets the one device and runs its frame cycle, all on
 * the single state object that DeviceState returns. Init has to run before CreateOrReset, which
 * looks its mode up in the list Init fills. CreateOrReset leaves a scene open; Present ends it and
 * opens the next one until a lost device or MarkNotReady clears the ready flag, after which
 * CreateOrReset has to run again. The objects tied to a device's current mode are released before
 * a reset and made anew after it.
 */
#include "render/GraphicsDevice.h"

#include "engine/app/Application.h"
#include "render/GraphicsDeviceState.h"

#include <algorithm>

namespace {

constexpr uint32_t BehaviourFlags = platform::GPU_CREATE_HARDWARE_VERTEXPROCESSING | platform::GPU_CREATE_MULTITHREADED;
constexpr uint32_t HighResolutionHeight = 720;

// The depth resolve's shaders: a vs_2_0 that passes its position on and a ps_2_0 whose
// output the resolve's point draw discards.
constexpr uint32_t ResolveVertexShaderCode[] = {
    0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF,
};
constexpr uint32_t ResolvePixelShaderCode[] = {
    0xFFFF0200, 0x05000051, 0xA00F0000, 0, 0, 0, 0, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF,
};
constexpr platform::VertexElement ResolveElements[] = {
    {0, 0, platform::GPU_DECLTYPE_FLOAT2, platform::GPU_DECLMETHOD_DEFAULT, platform::GPU_DECLUSAGE_POSITION, 0},
    platform::GPU_DECL_END,
};

constexpr float RawzDecode[4] = {0.0038909914f, 0.000015199185f, 0.0f, 0.99609381f};
constexpr float PlainDecode[4] = {1.0f, 0.0f, 0.0f, 0.0f};

// The cast lets 0xFFFFFFFF, which is -1 as a signed number, match any rate just as 0 does.
bool IsAnyRate(uint32_t rate)
{
    return static_cast<int32_t>(rate) <= 0;
}

// When any rate will do, the first listed mode of that size wins, whatever its rate. The result
// points into the state's own mode array, so a later Init can overwrite what it refers to.
const platform::DisplayMode* FindMode(const DisplayModeRequest& request)
{
    const GraphicsDeviceState& s = DeviceState();
    for (int32_t i = 0; i < s.m_modeCount; ++i) {
        const platform::DisplayMode& mode = s.m_modes[i];
        if (mode.width == request.m_width && mode.height == request.m_height &&
            (mode.refreshRate == request.m_refreshRate || IsAnyRate(request.m_refreshRate)))
            return &mode;
    }
    return nullptr;
}

// The sRGB bit is taken off because the platform does not know it. The graphics system is used
// unchecked, so callers must already have one.
bool FormatAccepted(uint32_t usage, platform::GpuResourceType type, uint32_t format)
{
    GraphicsDeviceState& s = DeviceState();
    return s.m_system->CheckDeviceFormat(s.m_adapter, s.m_backBufferFormat & ~GraphicsDevice::SrgbFormatBit, usage,
                                         type, format) == platform::GpuResult::Ok;
}

void CreateDepthResolveObjects()
{
    GraphicsDeviceState& s = DeviceState();
    // RESZ is not a real surface format: drivers that can resolve multisampled depth report it as
    // one, so this query is the capability test. When it is refused, no shaders are made and the
    // flag stays false.
    if (!FormatAccepted(platform::GPU_USAGE_RENDERTARGET, platform::GpuResourceType::Surface,
                        platform::GPU_FORMAT_RESZ))
        return;
    s.m_device->CreateVertexShader(ResolveVertexShaderCode, sizeof(ResolveVertexShaderCode), &s.m_resolveVertexShader);
    s.m_device->CreatePixelShader(ResolvePixelShaderCode, sizeof(ResolvePixelShaderCode), &s.m_resolvePixelShader);
    s.m_device->CreateVertexDeclaration(ResolveElements, &s.m_resolveDeclaration);
    s.m_depthResolve = true;
}

void ReleaseDepthResolveObjects()
{
    GraphicsDeviceState& s = DeviceState();
    if (s.m_resolveVertexShader)
        s.m_resolveVertexShader->Release();
    if (s.m_resolvePixelShader)
        s.m_resolvePixelShader->Release();
    if (s.m_resolveDeclaration)
        s.m_resolveDeclaration->Release();
    // Nulling the pointers keeps a later call from releasing the same reference twice.
    s.m_resolveVertexShader = nullptr;
    s.m_resolvePixelShader = nullptr;
    s.m_resolveDeclaration = nullptr;
    s.m_depthResolve = false;
}

} // namespace

GraphicsDeviceState& DeviceState()
{
    // Built on the first call, so it exists for whichever caller comes first.
    static GraphicsDeviceState state;
    return state;
}

void GraphicsDevice::Init()
{
    GraphicsDeviceState& s = DeviceState();
    // A system that is already set, such as one given by ResetForTests, is kept and the ownership
    // flag is left alone. That flag decides whether Shutdown releases the system.
    if (!s.m_system) {
        s.m_system = platform::CreateGpuSystem();
        s.m_ownsSystem = s.m_system != nullptr;
    }
    s.m_modeCount = 0;
    s.m_adapter = 0;
    if (!s.m_system)
        return;

    const platform::MonitorHandle monitor = s.m_system->MonitorFromWindow(GetMainWindow());
    const uint32_t adapters = s.m_system->GetAdapterCount();
    for (uint32_t adapter = 0; adapter < adapters; ++adapter) {
        if (s.m_system->GetAdapterMonitor(adapter) == monitor) {
            s.m_adapter = adapter;
            break;
        }
    }

    uint32_t format = platform::GPU_FORMAT_X8R8G8B8;
    uint32_t count = s.m_system->GetAdapterModeCount(s.m_adapter, format);
    if (count == 0) {
        format = platform::GPU_FORMAT_A8R8G8B8;
        count = s.m_system->GetAdapterModeCount(s.m_adapter, format);
    }
    if (count == 0)
        return;
    s.m_backBufferFormat = SrgbFormatBit | format;
    count = std::min<uint32_t>(count, MaxDisplayModes);
    // A mode that fails to enumerate leaves no gap, because the next one is written to the same
    // slot: if 3 of 10 fail, the list holds 7.
    for (uint32_t i = 0; i < count; ++i)
        if (s.m_system->EnumAdapterModes(s.m_adapter, format, i, s.m_modes[s.m_modeCount]))
            ++s.m_modeCount;
}

bool GraphicsDevice::CreateOrReset(const DisplayModeRequest& request)
{
    GraphicsDeviceState& s = DeviceState();
    // The mode is looked up before anything is released, so a request that matches nothing leaves
    // the running device as it was.
    const platform::DisplayMode* mode = FindMode(request);
    if (!s.m_system || !mode)
        return false;
    if (s.m_device) {
        s.m_device->TestCooperativeLevel();
        // A Direct3D 9 reset fails while back-buffer references or default-pool resources are
        // still held. This releases the layer's own; callers must have released their dynamic
        // textures, targets and buffers before asking for a new mode.
        ReleaseDeviceObjects();
    }
    s.m_currentMode = mode;

    platform::PresentParameters parameters;
    parameters.backBufferWidth = mode->width;
    parameters.backBufferHeight = mode->height;
    parameters.refreshRate = mode->refreshRate;
    parameters.backBufferFormat = s.m_backBufferFormat & ~SrgbFormatBit;
    parameters.backBufferCount = 0;
    parameters.multiSampleType = 0;
    parameters.swapEffect = platform::GPU_SWAPEFFECT_DISCARD;
    parameters.window = GetMainWindow();
    parameters.windowed = false;
    // The device gets no depth surface of its own, so there is none until SetDepthStencil binds
    // one.
    parameters.enableAutoDepthStencil = false;
    parameters.flags = 0;
    parameters.presentationInterval = 0;

    if (s.m_device) {
        // A refused reset keeps the device but leaves it not ready, so the next call tries the
        // reset again rather than making a second device.
        if (s.m_device->Reset(parameters) != platform::GpuResult::Ok)
            return false;
    } else if (s.m_system->CreateDevice(s.m_adapter, BehaviourFlags, parameters, &s.m_device) !=
               platform::GpuResult::Ok) {
        // A null device sends the next attempt down the creation path again.
        s.m_device = nullptr;
        return false;
    }

    CreateDepthResolveObjects();
    s.m_fullscreen = request.m_fullscreen != 0;
    s.m_backBufferWidth = mode->width;
    s_backBufferHeight = mode->height;

    // The first accepted format wins, so RAWZ, the one with its own decode constant, is chosen
    // only when INTZ and DF24 are both refused.
    s.m_depthTextureFormat = 0;
    for (uint32_t format : {platform::GPU_FORMAT_INTZ, platform::GPU_FORMAT_DF24, platform::GPU_FORMAT_RAWZ}) {
        if (FormatAccepted(platform::GPU_USAGE_DEPTHSTENCIL, platform::GpuResourceType::Texture, format)) {
            s.m_depthTextureFormat = format;
            break;
        }
    }
    if (FormatAccepted(platform::GPU_USAGE_RENDERTARGET, platform::GpuResourceType::Surface, platform::GPU_FORMAT_NULL))
        s.m_nullTargetFormat = platform::GPU_FORMAT_NULL;
    else if (FormatAccepted(platform::GPU_USAGE_RENDERTARGET, platform::GpuResourceType::Surface,
                            platform::GPU_FORMAT_L8))
        s.m_nullTargetFormat = platform::GPU_FORMAT_L8;

    // This scene is the one that the first Present or ReleaseDeviceObjects ends; the ready flag
    // has to be set along with it.
    s.m_device->BeginScene();
    s.m_ready = true;
    s.m_backBuffer = RenderTarget{};
    // GetRenderTarget adds a reference to the surface, which ReleaseDeviceObjects gives back.
    s.m_device->GetRenderTarget(0, &s.m_backBuffer.m_surface);
    // The back buffer comes from the device rather than from a creator of this layer, so its sRGB
    // tag is written here for SetRenderTarget to read.
    WriteSrgbTag(s.m_backBuffer.m_surface, SrgbFormatBit);
    // A new or reset device starts from default states, so values saved earlier are dropped, not
    // restored.
    s.m_stateDepth = 0;
    return true;
}

const platform::DisplayMode* GraphicsDevice::GetDisplayModes(int32_t& count)
{
    const GraphicsDeviceState& s = DeviceState();
    count = s.m_modeCount;
    return s.m_modeCount > 0 ? s.m_modes : nullptr;
}

const platform::DisplayMode* GraphicsDevice::GetCurrentDisplayMode()
{
    return DeviceState().m_currentMode;
}

uint32_t GraphicsDevice::GetAdapterIndex()
{
    return DeviceState().m_adapter;
}

platform::GpuDevice* GraphicsDevice::GetDevice()
{
    return DeviceState().m_device;
}

platform::GpuSystem* GraphicsDevice::GetDirect3D()
{
    return DeviceState().m_system;
}

uint32_t GraphicsDevice::GetBackBufferFormat()
{
    return DeviceState().m_backBufferFormat;
}

uint32_t GraphicsDevice::GetBackBufferWidth()
{
    return DeviceState().m_backBufferWidth;
}

float GraphicsDevice::GetAspectRatio()
{
    const GraphicsDeviceState& s = DeviceState();
    // 1280 x 720 gives about 1.78; the test avoids a division by zero before a device is made.
    return s_backBufferHeight != 0 ? static_cast<float>(s.m_backBufferWidth) / static_cast<float>(s_backBufferHeight)
                                   : 0.0f;
}

bool GraphicsDevice::IsHighResolution()
{
    return s_backBufferHeight >= HighResolutionHeight;
}

bool GraphicsDevice::IsFullscreen()
{
    return DeviceState().m_fullscreen;
}

// Accepted types need not be consecutive: if only 0, 2 and 4 pass, the list starts 0, 2, 4 and
// count is 3. The answer depends on the fullscreen flag, which CreateOrReset sets. A null list
// gives 0.
uint32_t GraphicsDevice::GetMsaaModes(uint32_t format, uint32_t* list, uint32_t& count)
{
    GraphicsDeviceState& s = DeviceState();
    count = 0;
    if (!s.m_system || !list)
        return 0;
    for (uint32_t type = 0; type <= platform::GpuMaxMultisampleType; ++type)
        if (s.m_system->CheckDeviceMultiSampleType(s.m_adapter, format & ~SrgbFormatBit, !s.m_fullscreen, type) ==
            platform::GpuResult::Ok)
            list[count++] = type;
    return count;
}

uint32_t GraphicsDevice::GetDepthTextureFormat()
{
    return DeviceState().m_depthTextureFormat;
}

bool GraphicsDevice::HasDepthTexture()
{
    return DeviceState().m_depthTextureFormat != 0;
}

const float* GraphicsDevice::GetDepthDecodeConstant()
{
    return DeviceState().m_depthTextureFormat == platform::GPU_FORMAT_RAWZ ? RawzDecode : PlainDecode;
}

uint32_t GraphicsDevice::GetNullTargetFormat()
{
    return DeviceState().m_nullTargetFormat;
}

bool GraphicsDevice::HasDepthResolve()
{
    return DeviceState().m_depthResolve;
}

const RenderTarget& GraphicsDevice::GetBackBufferTarget()
{
    return DeviceState().m_backBuffer;
}

bool GraphicsDevice::IsReady()
{
    const GraphicsDeviceState& s = DeviceState();
    return s.m_device && s.m_ready;
}

void GraphicsDevice::MarkNotReady()
{
    DeviceState().m_ready = false;
}

void GraphicsDevice::ReleaseDeviceObjects()
{
    GraphicsDeviceState& s = DeviceState();
    // After a lost Present the scene has already ended and the flag is clear, so it is not ended
    // twice. Calling the whole method again finds nothing left to release.
    if (s.m_device && s.m_ready)
        s.m_device->EndScene();
    s.m_ready = false;
    if (s.m_backBuffer.m_surface)
        s.m_backBuffer.m_surface->Release();
    s.m_backBuffer = RenderTarget{};
    if (s.m_depthResolve)
        ReleaseDepthResolveObjects();
}

void GraphicsDevice::Shutdown()
{
    GraphicsDeviceState& s = DeviceState();
    ReleaseDeviceObjects();
    // Declarations are kept across resets and go only here, before the device that made them.
    for (platform::GpuVertexDeclaration* declaration : s.m_declarations)
        declaration->Release();
    s.m_declarations.clear();
    if (s.m_device) {
        s.m_device->Release();
        s.m_device = nullptr;
    }
    s.m_backBufferWidth = 0;
    s_backBufferHeight = 0;
    s.m_currentMode = nullptr;
    // A system this layer did not make is neither released nor forgotten, so Init can use it
    // again.
    if (s.m_system && s.m_ownsSystem)
        s.m_system->Release();
    if (s.m_ownsSystem)
        s.m_system = nullptr;
    s.m_ownsSystem = false;
}

void GraphicsDevice::ResetForTests(platform::GpuSystem* system)
{
    // Shutdown has to come first: assigning a fresh state drops its pointers without releasing
    // them. It also zeroes the back buffer height, which lives outside the state object.
    Shutdown();
    DeviceState() = GraphicsDeviceState();
    DeviceState().m_system = system;
}

bool GraphicsDevice::Present()
{
    GraphicsDeviceState& s = DeviceState();
    if (!s.m_device)
        return false;
    // A bound resource is kept alive by the device, so unbinding lets one released between frames
    // really go. Each frame must therefore bind its textures, buffers and shaders anew.
    for (uint32_t stage = 0; stage < 16; ++stage)
        s.m_device->SetTexture(stage, nullptr);
    s.m_device->SetIndices(nullptr);
    s.m_device->SetStreamSource(0, nullptr, 0, 0);
    s.m_device->SetVertexShader(nullptr);
    s.m_device->SetPixelShader(nullptr);
    s.m_device->EndScene();
    if (s.m_device->Present() == platform::GpuResult::DeviceLost)
        s.m_ready = false;
    // This also catches a MarkNotReady made during the frame: the frame has been presented, but no
    // new scene opens.
    if (!s.m_ready)
        return false;
    s.m_device->BeginScene();
    return true;
}

void GraphicsDevice::FlushGpu()
{
    GraphicsDeviceState& s = DeviceState();
    platform::GpuQuery* query = nullptr;
    if (!s.m_device || s.m_device->CreateQuery(platform::GPU_QUERYTYPE_EVENT, &query) != platform::GpuResult::Ok ||
        !query)
        return;
    query->Issue(platform::GPU_ISSUE_END);
    // False means the event is still pending, and the flush flag pushes queued commands out so
    // that it can complete. The loop spins without sleeping; any other result, an error included,
    // ends it.
    while (query->GetData(nullptr, 0, platform::GPU_GETDATA_FLUSH) == platform::GpuResult::False) {
    }
    query->Release();
}

platform::GpuResult GraphicsDevice::Clear(uint32_t count, const platform::GpuRect* rects, uint32_t flags,
                                          uint32_t color, float z, uint32_t stencil)
{
    platform::GpuDevice* device = DeviceState().m_device;
    return device ? device->Clear(count, rects, flags, color, z, stencil) : platform::GpuResult::InvalidCall;
}
