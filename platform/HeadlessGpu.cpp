/*
 * Implements a graphics system and device that draw nothing: arguments are checked, accepted state
 * is stored, and calls are logged as text for tests to read back. CreateGpuSystem makes the
 * system, whose CreateDevice makes devices; both share one HeadlessGpuState, which also goes to
 * the resources they create. A device setter logs first, then validates, then stores, so a refused
 * call shows in the log but leaves the earlier state in place. The system deletes itself once it
 * has been released and no device is left, in whichever order that happens. Creation, state
 * setting and draws behave the same on a lost device.
 */
#include "platform/HeadlessGpu.h"

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Writes the parameters as the caller passed them, before they are judged, so a refused request
// still shows its own values and a size left to the window appears as 0x0. Tests compare this
// text, so a change of layout changes what they see.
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
    // With a window, any size passes, even 0x0. Without one, both dimensions must be set, so 640x0
    // is refused just as it is in full screen.
    if (parameters.windowed)
        return parameters.window != kNoWindow || (parameters.backBufferWidth != 0 && parameters.backBufferHeight != 0);
    return parameters.backBufferWidth != 0 && parameters.backBufferHeight != 0;
}

// The order of this table is the order in which EnumAdapterModes numbers the modes. Each entry has
// the same format, so with the default list a query for another format finds nothing.
std::vector<DisplayMode> DefaultModes()
{
    const uint32_t sizes[][2] = {{640, 480},   {800, 600},  {1024, 768}, {1280, 720},
                                 {1280, 1024}, {1366, 768}, {1600, 900}, {1920, 1080}};
    std::vector<DisplayMode> modes;
    for (const auto& size : sizes)
        modes.push_back(DisplayMode{size[0], size[1], 60, GPU_FORMAT_X8R8G8B8});
    return modes;
}

} // namespace

// The caller owns the result and gives it back through Release; the destructor is private, so it
// can't be deleted directly.
GpuSystem* CreateGpuSystem()
{
    return new HeadlessGpuSystem();
}

// The state is held by shared_ptr because devices and resources keep their own reference to it, so
// the log and counters stay valid for an object that outlives the system.
HeadlessGpuSystem::HeadlessGpuSystem()
    : m_state(std::make_shared<HeadlessGpuState>()), m_desktop{1920, 1080, 60, GPU_FORMAT_X8R8G8B8},
      m_modes(DefaultModes())
{ }

uint32_t HeadlessGpuSystem::GetAdapterCount()
{
    return 1;
}

bool HeadlessGpuSystem::GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode)
{
    if (adapter != 0)
        return false;
    mode = m_desktop;
    return true;
}

// Counts with the same format test that EnumAdapterModes uses. The two must stay in step, so that
// the indices from 0 to count - 1 are exactly the ones that can be enumerated.
uint32_t HeadlessGpuSystem::GetAdapterModeCount(uint32_t adapter, uint32_t format)
{
    if (adapter != 0)
        return 0;
    uint32_t count = 0;
    for (const DisplayMode& mode : m_modes)
        count += mode.format == format ? 1 : 0;
    return count;
}

// Treats index as a position among the modes of the given format, not in the whole list. An index
// past the last match returns false and leaves mode as it was.
bool HeadlessGpuSystem::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode)
{
    if (adapter != 0)
        return false;
    for (const DisplayMode& candidate : m_modes) {
        if (candidate.format != format)
            continue;
        // The index counts down once per matching mode and the mode met at 0 is the answer. With
        // the default list, index 2 passes 640x480 and 800x600 and returns 1024x768; index 8 runs
        // off the end.
        if (index == 0) {
            mode = candidate;
            return true;
        }
        --index;
    }
    return false;
}

// The rectangle starts at the origin and takes its extent from the desktop mode, so SetDesktopMode
// moves this result as well: 1920x1080 gives 0, 0, 1920, 1080.
bool HeadlessGpuSystem::GetAdapterMonitorRect(uint32_t adapter, MonitorRect& rect)
{
    if (adapter != 0)
        return false;
    rect = MonitorRect{0, 0, static_cast<int32_t>(m_desktop.width), static_cast<int32_t>(m_desktop.height)};
    return true;
}

// Checks run in a fixed order: a null out returns before anything is logged, then the request is
// logged, then judged. The output is cleared early so that a failed call never leaves an old
// pointer behind.
GpuResult HeadlessGpuSystem::CreateDevice(uint32_t adapter, const PresentParameters& parameters, GpuDevice** out)
{
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    m_state->calls.push_back(DescribeParameters("CreateDevice", parameters));
    if (adapter != 0 || !ParametersUsable(parameters))
        return GpuResult::InvalidCall;
    // Only requests that passed the checks above use up a planned failure. After
    // FailNextDeviceCreations(2), a call with bad parameters returns InvalidCall and two valid
    // calls still fail with NotAvailable before the third succeeds.
    if (m_failCreations > 0) {
        --m_failCreations;
        return GpuResult::NotAvailable;
    }
    m_lastDevice = new HeadlessGpuDevice(this, m_state, parameters);
    *out = m_lastDevice;
    return GpuResult::Ok;
}

// Marks the system as given up and deletes it at once if no device lives. Otherwise
// OnDeviceReleased does the deletion when the last device goes, so the system must not be used by
// its owner after this call.
void HeadlessGpuSystem::Release()
{
    m_state->calls.push_back("ReleaseSystem");
    // A device still alive keeps the system until it goes too.
    m_released = true;
    if (m_state->liveDevices == 0)
        delete this;
}

void HeadlessGpuSystem::SetDesktopMode(const DisplayMode& mode)
{
    m_desktop = mode;
}

void HeadlessGpuSystem::SetModes(const std::vector<DisplayMode>& modes)
{
    m_modes = modes;
}

// Replaces the remaining count instead of adding to it, so 0 cancels failures that were planned
// but not yet used.
void HeadlessGpuSystem::FailNextDeviceCreations(int count)
{
    m_failCreations = count;
}

HeadlessGpuDevice* HeadlessGpuSystem::GetDevice() const
{
    return m_lastDevice;
}

// The device must have lowered liveDevices before it calls this, or the last one would still count
// itself and the system would stay. The system may delete itself here, so the caller can't use its
// system pointer afterwards.
void HeadlessGpuSystem::OnDeviceReleased(HeadlessGpuDevice* device)
{
    // Releasing an older device leaves the pointer to the newest one alone. Releasing the newest
    // clears it, even if older devices still live.
    if (m_lastDevice == device)
        m_lastDevice = nullptr;
    if (m_released && m_state->liveDevices == 0)
        delete this;
}

HeadlessGpuDevice::HeadlessGpuDevice(HeadlessGpuSystem* system, std::shared_ptr<HeadlessGpuState> state,
                                     const PresentParameters& parameters)
    : m_system(system), m_state(std::move(state)), m_parameters(parameters)
{
    ++m_state->liveDevices;
}

// Logged in each state, but counted only when the device works. A device waiting for its reset
// also gets DeviceLost here; only TestCooperativeLevel tells the two conditions apart.
GpuResult HeadlessGpuDevice::Present()
{
    m_state->calls.push_back("Present");
    if (m_deviceState != State::Working)
        return GpuResult::DeviceLost;
    ++m_presentCount;
    return GpuResult::Ok;
}

// Reports the state without changing it and adds nothing to the log, so a polling loop doesn't
// fill the list of calls.
GpuResult HeadlessGpuDevice::TestCooperativeLevel()
{
    switch (m_deviceState) {
    case State::Working:
        return GpuResult::Ok;
    case State::Lost:
        return GpuResult::DeviceLost;
    case State::NotReset:
        break;
    }
    return GpuResult::DeviceNotReset;
}

// Brings a device back to Working from NotReset, and also accepts one that is working already.
// While it is Lost, the call fails before the parameters are looked at. Success replaces the
// parameters and the state alone: bindings, registers, render states and recorded draws stay.
GpuResult HeadlessGpuDevice::Reset(const PresentParameters& parameters)
{
    m_state->calls.push_back(DescribeParameters("Reset", parameters));
    if (m_deviceState == State::Lost)
        return GpuResult::DeviceLost;
    if (!ParametersUsable(parameters))
        return GpuResult::InvalidCall;
    m_parameters = parameters;
    m_deviceState = State::Working;
    return GpuResult::Ok;
}

// Copies the caller's elements up to the end marker into a table that the new declaration owns.
// The marker isn't stored, and a table that begins with it gives an empty declaration.
GpuResult HeadlessGpuDevice::CreateVertexDeclaration(const VertexElement* elements, GpuVertexDeclaration** out)
{
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    m_state->calls.push_back("CreateVertexDeclaration");
    if (elements == nullptr)
        return GpuResult::InvalidCall;
    std::vector<VertexElement> table;
    // The limit stops the scan from running on through a table without an end marker; such a table
    // is refused after kMaxVertexElements entries.
    for (size_t i = 0; i < kMaxVertexElements; ++i) {
        const VertexElement& element = elements[i];
        // This test has to come before the type check below, because the marker itself has the
        // unused type that the check refuses. An unused type on another stream is not a marker and
        // fails there.
        if (element.stream == GPU_DECL_END.stream && element.type == GPU_DECLTYPE_UNUSED) {
            *out = new HeadlessVertexDeclaration(m_state, std::move(table));
            return GpuResult::Ok;
        }
        if (element.type >= GPU_DECLTYPE_UNUSED)
            return GpuResult::InvalidCall;
        table.push_back(element);
    }
    return GpuResult::InvalidCall;
}

namespace {

// Pools from 3 upwards are logged as "?". The create calls don't refuse them on that account,
// since the pool is not part of their checks.
const char* PoolText(uint32_t pool)
{
    static const char* const names[] = {"0", "1", "2"};
    return pool < 3 ? names[pool] : "?";
}

bool IsIndexFormat(uint32_t format)
{
    return format == GPU_FORMAT_INDEX16 || format == GPU_FORMAT_INDEX32;
}

// Indices a draw of that many primitives reads; 0 for an unknown type.
uint64_t IndicesOfPrimitives(uint32_t type, uint64_t primitives)
{
    // A list needs fresh indices for each primitive, while strips and fans share them: 4 triangles
    // take 12 indices as a list but 6 as a strip. The count is 64 bits wide so that tripling a
    // large primitive count can't wrap.
    switch (type) {
    case GPU_PT_POINTLIST:
        return primitives;
    case GPU_PT_LINELIST:
        return primitives * 2;
    case GPU_PT_LINESTRIP:
        return primitives + 1;
    case GPU_PT_TRIANGLELIST:
        return primitives * 3;
    case GPU_PT_TRIANGLESTRIP:
    case GPU_PT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}

// The range end is computed in 64 bits, since a 32-bit sum could wrap to a small number and pass.
// With 224 registers, start 220 and count 4 ends at 224 and fits; count 5 doesn't. A null pointer
// is accepted only for an empty range.
bool RegistersFit(uint32_t start, uint32_t count, uint32_t available, const void* data)
{
    return (data != nullptr || count == 0) && static_cast<uint64_t>(start) + count <= available;
}

} // namespace

// Logs before testing out, so even a call without an output pointer is recorded. Zero levels asks
// for the full mip chain, and a number above that chain is refused. Size limits and an unknown
// format, for which the unit size is 0, fail with the output already cleared.
GpuResult HeadlessGpuDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                           uint32_t format, uint32_t pool, GpuTexture** out)
{
    char text[128];
    std::snprintf(text, sizeof(text), "CreateTexture %ux%u levels %u usage %u format %u pool %s", width, height, levels,
                  usage, format, PoolText(pool));
    m_state->calls.push_back(text);
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    bool blocks = false;
    const uint32_t full = GpuFullMipCount(width, height);
    if (width == 0 || height == 0 || width > MaxTextureSize || height > MaxTextureSize || levels > full ||
        GpuFormatUnitBytes(format, blocks) == 0)
        return GpuResult::InvalidCall;
    *out = new HeadlessTexture(m_state, GpuResourceType::Texture, width, height, levels == 0 ? full : levels, usage,
                               format, pool);
    return GpuResult::Ok;
}

// Works as CreateTexture does, with one edge serving as both width and height for the limits and
// the mip count.
GpuResult HeadlessGpuDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                               uint32_t pool, GpuTexture** out)
{
    char text[128];
    std::snprintf(text, sizeof(text), "CreateCubeTexture %u levels %u usage %u format %u pool %s", edge, levels, usage,
                  format, PoolText(pool));
    m_state->calls.push_back(text);
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    bool blocks = false;
    const uint32_t full = GpuFullMipCount(edge, edge);
    if (edge == 0 || edge > MaxTextureSize || levels > full || GpuFormatUnitBytes(format, blocks) == 0)
        return GpuResult::InvalidCall;
    *out = new HeadlessTexture(m_state, GpuResourceType::CubeTexture, edge, edge, levels == 0 ? full : levels, usage,
                               format, pool);
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t pool, GpuBuffer** out)
{
    char text[96];
    std::snprintf(text, sizeof(text), "CreateVertexBuffer %u usage %u pool %s", length, usage, PoolText(pool));
    m_state->calls.push_back(text);
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    if (length == 0)
        return GpuResult::InvalidCall;
    *out = new HeadlessBuffer(m_state, GpuResourceType::VertexBuffer, length, usage, GPU_FORMAT_UNKNOWN, pool);
    return GpuResult::Ok;
}

// Takes only the two index formats, which is what lets DrawIndexedPrimitive treat a format other
// than INDEX32 as 2 bytes per index.
GpuResult HeadlessGpuDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                               GpuBuffer** out)
{
    char text[96];
    std::snprintf(text, sizeof(text), "CreateIndexBuffer %u usage %u format %u pool %s", length, usage, format,
                  PoolText(pool));
    m_state->calls.push_back(text);
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    if (length == 0 || !IsIndexFormat(format))
        return GpuResult::InvalidCall;
    *out = new HeadlessBuffer(m_state, GpuResourceType::IndexBuffer, length, usage, format, pool);
    return GpuResult::Ok;
}

// The log holds only the size of the bytecode. Its content isn't examined: a non-null pointer and
// a size above 0 are enough, and the false passed on marks the object as a vertex shader, which
// SetVertexShader checks later.
GpuResult HeadlessGpuDevice::CreateVertexShader(const void* bytecode, uint32_t size, GpuShader** out)
{
    m_state->calls.push_back("CreateVertexShader " + std::to_string(size));
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    if (bytecode == nullptr || size == 0)
        return GpuResult::InvalidCall;
    *out = new HeadlessShader(m_state, false, bytecode, size);
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::CreatePixelShader(const void* bytecode, uint32_t size, GpuShader** out)
{
    m_state->calls.push_back("CreatePixelShader " + std::to_string(size));
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    if (bytecode == nullptr || size == 0)
        return GpuResult::InvalidCall;
    *out = new HeadlessShader(m_state, true, bytecode, size);
    return GpuResult::Ok;
}

// Null clears the stage. The pointer is stored without taking a reference, so a binding doesn't
// keep the texture alive.
GpuResult HeadlessGpuDevice::SetTexture(uint32_t stage, GpuTexture* texture)
{
    m_state->calls.push_back("SetTexture " + std::to_string(stage) + " " + DescribeGpuObject(texture));
    if (stage >= SamplerCount)
        return GpuResult::InvalidCall;
    m_textures[stage] = texture;
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::SetVertexDeclaration(GpuVertexDeclaration* declaration)
{
    m_state->calls.push_back("SetVertexDeclaration " + DescribeGpuObject(declaration));
    m_declaration = declaration;
    return GpuResult::Ok;
}

// Only the stream number and the buffer type are checked; offset and stride are stored as given,
// also when buffer is null.
GpuResult HeadlessGpuDevice::SetStreamSource(uint32_t stream, GpuBuffer* buffer, uint32_t offset, uint32_t stride)
{
    m_state->calls.push_back("SetStreamSource " + std::to_string(stream) + " " + DescribeGpuObject(buffer) + " " +
                             std::to_string(offset) + " " + std::to_string(stride));
    if (stream >= StreamCount || (buffer != nullptr && buffer->GetType() != GpuResourceType::VertexBuffer))
        return GpuResult::InvalidCall;
    m_streams[stream] = StreamSource{buffer, offset, stride};
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::SetIndices(GpuBuffer* buffer)
{
    m_state->calls.push_back("SetIndices " + DescribeGpuObject(buffer));
    if (buffer != nullptr && buffer->GetType() != GpuResourceType::IndexBuffer)
        return GpuResult::InvalidCall;
    m_indices = buffer;
    return GpuResult::Ok;
}

// Null unbinds. A pixel shader is refused here, and SetPixelShader refuses the opposite kind, so
// each slot holds only its own kind.
GpuResult HeadlessGpuDevice::SetVertexShader(GpuShader* shader)
{
    m_state->calls.push_back("SetVertexShader " + DescribeGpuObject(shader));
    if (shader != nullptr && shader->IsPixelShader())
        return GpuResult::InvalidCall;
    m_vertexShader = shader;
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::SetPixelShader(GpuShader* shader)
{
    m_state->calls.push_back("SetPixelShader " + DescribeGpuObject(shader));
    if (shader != nullptr && !shader->IsPixelShader())
        return GpuResult::InvalidCall;
    m_pixelShader = shader;
    return GpuResult::Ok;
}

// Any state number is accepted and kept in a map, so a number without meaning is stored like the
// others and can be read back.
GpuResult HeadlessGpuDevice::SetRenderState(uint32_t state, uint32_t value)
{
    m_state->calls.push_back("SetRenderState " + std::to_string(state) + " " + std::to_string(value));
    m_renderStates[state] = value;
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    m_state->calls.push_back("SetSamplerState " + std::to_string(sampler) + " " + std::to_string(state) + " " +
                             std::to_string(value));
    if (sampler >= SamplerCount)
        return GpuResult::InvalidCall;
    m_samplerStates[{sampler, state}] = value;
    return GpuResult::Ok;
}

// Each register is four floats, so data must hold count * 4 of them: count 2 copies 32 bytes into
// registers start and start + 1.
GpuResult HeadlessGpuDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    m_state->calls.push_back("SetVertexShaderConstantF " + std::to_string(start) + " " + std::to_string(count));
    if (!RegistersFit(start, count, VertexFloatRegisters, data))
        return GpuResult::InvalidCall;
    // An empty range may come with a null pointer or a start at the end of the register file, so
    // the copy is skipped instead of forming those addresses.
    if (count != 0)
        std::memcpy(m_vertexConstants[start], data, count * sizeof(m_vertexConstants[0]));
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    m_state->calls.push_back("SetPixelShaderConstantF " + std::to_string(start) + " " + std::to_string(count));
    if (!RegistersFit(start, count, PixelFloatRegisters, data))
        return GpuResult::InvalidCall;
    if (count != 0)
        std::memcpy(m_pixelConstants[start], data, count * sizeof(m_pixelConstants[0]));
    return GpuResult::Ok;
}

// A boolean register is one 32-bit integer, not four values. It is stored unchanged, and
// GetPixelBool later reads each nonzero value as true.
GpuResult HeadlessGpuDevice::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count)
{
    m_state->calls.push_back("SetPixelShaderConstantB " + std::to_string(start) + " " + std::to_string(count));
    if (!RegistersFit(start, count, PixelBoolRegisters, data))
        return GpuResult::InvalidCall;
    if (count != 0)
        std::memcpy(&m_pixelBools[start], data, count * sizeof(int32_t));
    return GpuResult::Ok;
}

// Records the draw if its indices fit the bound index buffer. The vertex arguments are kept for
// tests to inspect but aren't checked against the streams.
GpuResult HeadlessGpuDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                                  uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    char text[128];
    std::snprintf(text, sizeof(text), "DrawIndexedPrimitive %u %d %u %u %u %u", type, baseVertex, minIndex, vertexCount,
                  startIndex, primitiveCount);
    m_state->calls.push_back(text);
    const uint64_t indices = IndicesOfPrimitives(type, primitiveCount);
    // The primitive count needs its own test, because a strip or fan of 0 primitives still
    // computes to 2 indices and a line strip to 1.
    if (indices == 0 || primitiveCount == 0 || m_indices == nullptr)
        return GpuResult::InvalidCall;
    const uint64_t indexSize = m_indices->GetFormat() == GPU_FORMAT_INDEX32 ? 4 : 2;
    // With 16-bit indices, a strip of 2 triangles from startIndex 3 reads 4 indices and needs (3 +
    // 4) * 2 = 14 bytes. The index count is 64 bits wide, which keeps the sum from wrapping.
    if ((startIndex + indices) * indexSize > m_indices->GetLength())
        return GpuResult::InvalidCall;
    m_draws.push_back(HeadlessDraw{type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount});
    return GpuResult::Ok;
}

// Uses find so that reading a state never adds it to the map. A state that was never set and one
// set to 0 both read as 0.
uint32_t HeadlessGpuDevice::GetRenderState(uint32_t state) const
{
    const auto found = m_renderStates.find(state);
    return found == m_renderStates.end() ? 0 : found->second;
}

uint32_t HeadlessGpuDevice::GetSamplerState(uint32_t sampler, uint32_t state) const
{
    const auto found = m_samplerStates.find({sampler, state});
    return found == m_samplerStates.end() ? 0 : found->second;
}

const float* HeadlessGpuDevice::GetVertexConstant(uint32_t reg) const
{
    return reg < VertexFloatRegisters ? m_vertexConstants[reg] : nullptr;
}

const float* HeadlessGpuDevice::GetPixelConstant(uint32_t reg) const
{
    return reg < PixelFloatRegisters ? m_pixelConstants[reg] : nullptr;
}

// There is no reference count, so one call ends the device. The order matters: the live count
// drops first, because OnDeviceReleased tests it, and the device deletes itself last, after its
// final use of m_system.
void HeadlessGpuDevice::Release()
{
    m_state->calls.push_back("ReleaseDevice");
    --m_state->liveDevices;
    m_system->OnDeviceReleased(this);
    delete this;
}

void HeadlessGpuDevice::MakeLost()
{
    m_deviceState = State::Lost;
}

// Moves on only from Lost, so calling it on a working device changes nothing. The full cycle is
// MakeLost, MakeResettable, then a successful Reset.
void HeadlessGpuDevice::MakeResettable()
{
    if (m_deviceState == State::Lost)
        m_deviceState = State::NotReset;
}

} // namespace platform
