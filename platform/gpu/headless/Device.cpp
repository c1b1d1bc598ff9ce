/*
 * Answers the calls of a graphics device without drawing anything: a draw is logged, checked and,
 * while recording is on, kept together with the state bound at that moment. The base class holds
 * the bound objects and states and does the argument checks; this code adds the resource objects,
 * the log lines and a small state machine for losing and resetting the device. The log, the live
 * counts and the mutex sit in a HeadlessGpuState shared with the system and the resources. Methods
 * that take its lock call one another with it held, so the lock has to be recursive.
 */
#include "platform/gpu/headless/Gpu.h"

#include "platform/gpu/Rules.h"

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Gives for example "Reset 640x480 0 windowed": the call, the back buffer size, the refresh rate
// and the mode. Tests compare such lines, so a change of layout here changes what they must
// expect.
std::string DescribeParameters(const char* call, const PresentParameters& parameters)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%s %ux%u %u %s", call, parameters.backBufferWidth, parameters.backBufferHeight,
                  parameters.refreshRate, parameters.windowed ? "windowed" : "fullscreen");
    return text;
}

} // namespace

// The base is built before m_state, so state->mutex is read before state is moved from. The back
// buffer has to exist before ResetStates, which hands it to ResetBound.
HeadlessGpuDevice::HeadlessGpuDevice(HeadlessGpuSystem* system, std::shared_ptr<HeadlessGpuState> state,
                                     const PresentParameters& parameters, uint32_t flags)
    : GpuDeviceBase(state->mutex, GpuDefaultRenderState), m_system(system), m_state(std::move(state)),
      m_parameters(parameters), m_flags(flags)
{
    m_logCalls = true;
    HeadlessLock lock(m_state);
    ++m_state->liveDevices;
    // The state knows one device, the newest; an older device still alive is no longer the one it
    // points to.
    m_state->device = this;
    const GpuSurfaceDesc desc = MakeSurfaceDesc(parameters.backBufferFormat, GPU_USAGE_RENDERTARGET,
                                                parameters.backBufferWidth, parameters.backBufferHeight);
    m_backBuffer = new HeadlessSurface(m_state, HeadlessSurface::Kind::BackBuffer, desc);
    ResetStates();
}

HeadlessGpuDevice::~HeadlessGpuDevice()
{
    HeadlessLock lock(m_state);
    // The back buffer is unbound as it goes.
    m_backBuffer->Destroy();
    // A device made later may have taken this place already, and its entry must stay.
    if (m_state->device == this)
        m_state->device = nullptr;
}

// Shared by the constructor and Reset. It reads the size from m_parameters, so Reset must store
// the new parameters before calling it.
void HeadlessGpuDevice::ResetStates()
{
    HeadlessLock lock(m_state);
    ResetBound(m_backBuffer, m_parameters.backBufferWidth, m_parameters.backBufferHeight);
}

// The back buffer is passed along as the fallback for render target 0, which is not left empty
// when its surface goes.
void HeadlessGpuDevice::ForgetObject(const void* object)
{
    HeadlessLock lock(m_state);
    ForgetBound(object, m_backBuffer);
}

GpuResult HeadlessGpuDevice::Present()
{
    HeadlessLock lock(m_state);
    m_state->Log("Present");
    // A Present between BeginScene and EndScene is refused before the queue is looked at, so it
    // uses up no queued result.
    if (m_inScene)
        return GpuResult::InvalidCall;
    // Queued results come before the device state: a queued Ok is returned and counted even while
    // the device is lost, and a queued DeviceLost leaves m_deviceState as it is.
    if (!m_presentResults.empty()) {
        const GpuResult result = m_presentResults.front();
        m_presentResults.pop_front();
        if (result == GpuResult::Ok)
            ++m_presentCount;
        return result;
    }
    // NotReset answers DeviceLost here as well; only TestCooperativeLevel tells the two states
    // apart.
    if (m_deviceState != State::Working)
        return GpuResult::DeviceLost;
    ++m_presentCount;
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::TestCooperativeLevel()
{
    HeadlessLock lock(m_state);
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

// Succeeds from Working or NotReset. A lost device must first be made resettable, and the caller
// must have released its default pool resources and its references to the back buffer.
GpuResult HeadlessGpuDevice::Reset(const PresentParameters& parameters)
{
    HeadlessLock lock(m_state);
    m_state->Log(DescribeParameters("Reset", parameters));
    if (m_deviceState == State::Lost)
        return GpuResult::DeviceLost;
    // A refused reset costs even a working device its state: it becomes NotReset, and Present
    // fails until a later Reset succeeds. The old parameters and the back buffer's size are kept.
    if (!GpuParametersUsable(parameters) || m_state->liveDefaultResources != 0 ||
        m_backBuffer->GetOutsideReferences() != 0) {
        m_deviceState = State::NotReset;
        return GpuResult::InvalidCall;
    }
    m_parameters = parameters;
    m_deviceState = State::Working;
    // The same surface object is resized, not replaced, so pointers to the back buffer stay good
    // across a reset.
    m_backBuffer->Resize(parameters.backBufferWidth, parameters.backBufferHeight);
    ResetStates();
    return GpuResult::Ok;
}

// Clears no pixels and ignores the rectangles; only their count reaches the log. Count 0, flags 1,
// color 0xFF000000, depth 1.0 and stencil 0 give "Clear 0 1 FF000000 1 0".
GpuResult HeadlessGpuDevice::Clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t color, float z,
                                   uint32_t stencil)
{
    HeadlessLock lock(m_state);
    (void)rects;
    char text[96];
    std::snprintf(text, sizeof(text), "Clear %u %u %08X %g %u", count, flags, color, static_cast<double>(z), stencil);
    m_state->Log(text);
    // Asking for depth or stencil with no depth surface bound fails the whole call, even if color
    // was asked for too.
    if ((flags & (GPU_CLEAR_ZBUFFER | GPU_CLEAR_STENCIL)) != 0 && m_depthStencil == nullptr)
        return GpuResult::InvalidCall;
    return GpuResult::Ok;
}

// Two conditions must hold: the kind of format suits the use, and the system lists it as
// supported. SetFormatSupported on the system therefore takes effect on devices that already
// exist.
bool HeadlessGpuDevice::FormatUsable(FormatUse use, uint32_t format, uint32_t usage) const
{
    bool fits = false;
    switch (use) {
    case FormatUse::Texture:
        fits = (usage & GPU_USAGE_DEPTHSTENCIL) != 0 ? GpuIsDepthFormat(format) : GpuIsColorFormat(format);
        break;
    // Cube textures put no demand on the kind of format; the system's list alone decides.
    case FormatUse::CubeTexture:
        fits = true;
        break;
    case FormatUse::RenderTarget:
        fits = GpuIsColorFormat(format) || format == GPU_FORMAT_NULL;
        break;
    case FormatUse::DepthStencil:
        fits = GpuIsDepthFormat(format);
        break;
    }
    return fits && m_system->IsFormatSupported(format);
}

bool HeadlessGpuDevice::MultisampleUsable(uint32_t format, uint32_t type) const
{
    (void)format;
    return m_system->IsMultisampleTypeSupported(type);
}

GpuVertexDeclaration* HeadlessGpuDevice::MakeDeclaration(std::vector<VertexElement> elements)
{
    return new HeadlessVertexDeclaration(m_state, std::move(elements));
}

GpuTexture* HeadlessGpuDevice::MakeTexture(GpuResourceType type, uint32_t width, uint32_t height, uint32_t levels,
                                           uint32_t usage, uint32_t format, uint32_t pool)
{
    return new HeadlessTexture(m_state, type, width, height, levels, usage, format, pool);
}

GpuSurface* HeadlessGpuDevice::MakeSurface(const GpuSurfaceDesc& desc)
{
    return new HeadlessSurface(m_state, HeadlessSurface::Kind::Plain, desc);
}

GpuBuffer* HeadlessGpuDevice::MakeBuffer(GpuResourceType type, uint32_t length, uint32_t usage, uint32_t format,
                                         uint32_t pool)
{
    return new HeadlessBuffer(m_state, type, length, usage, format, pool);
}

GpuQuery* HeadlessGpuDevice::MakeQuery()
{
    return new HeadlessQuery(m_state);
}

// The bytecode is not examined; a null pointer or a size of 0 is the only content refused. The log
// line comes first, so refused calls show up too, and *out is null after any failure that had an
// out to write to.
GpuResult HeadlessGpuDevice::CreateVertexShader(const void* bytecode, uint32_t size, GpuShader** out)
{
    HeadlessLock lock(m_state);
    m_state->Log("CreateVertexShader " + std::to_string(size));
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
    HeadlessLock lock(m_state);
    m_state->Log("CreatePixelShader " + std::to_string(size));
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    if (bytecode == nullptr || size == 0)
        return GpuResult::InvalidCall;
    *out = new HeadlessShader(m_state, true, bytecode, size);
    return GpuResult::Ok;
}

// Copies no pixels: the surfaces are logged and checked, and the rectangles are ignored.
// CheckStretch fills both descriptions, which have no further use here.
GpuResult HeadlessGpuDevice::StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                                         const GpuRect* destinationRect, uint32_t filter)
{
    HeadlessLock lock(m_state);
    (void)sourceRect;
    (void)destinationRect;
    m_state->Log("StretchRect " + DescribeGpuObject(source) + " " + DescribeGpuObject(destination) + " " +
                 std::to_string(filter));
    GpuSurfaceDesc from;
    GpuSurfaceDesc to;
    return CheckStretch(source, destination, from, to) ? GpuResult::Ok : GpuResult::InvalidCall;
}

// The caller fills in the arguments of the draw and this adds what is bound now, so later state
// changes do not alter the record. The pointers are plain ones that keep nothing alive, fit for
// comparing only. Of the render targets only number 0 is kept.
void HeadlessGpuDevice::RecordDraw(HeadlessDraw draw)
{
    HeadlessLock lock(m_state);
    if (!m_state->recording)
        return;
    draw.renderTarget = m_renderTargets[0];
    draw.depthStencil = m_depthStencil;
    draw.viewport = m_viewport;
    draw.vertexShader = m_vertexShader;
    draw.pixelShader = m_pixelShader;
    for (uint32_t stage = 0; stage < SamplerCount; ++stage)
        draw.textures[stage] = m_textures[stage];
    m_draws.push_back(std::move(draw));
}

GpuResult HeadlessGpuDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                                  uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    HeadlessLock lock(m_state);
    char text[128];
    std::snprintf(text, sizeof(text), "DrawIndexedPrimitive %u %d %u %u %u %u", type, baseVertex, minIndex, vertexCount,
                  startIndex, primitiveCount);
    m_state->Log(text);
    // The count of 0 means the draw is refused; such a draw is in the log but not among the kept
    // draws.
    if (CheckIndexedDraw(type, startIndex, primitiveCount) == 0)
        return GpuResult::InvalidCall;
    HeadlessDraw draw;
    draw.kind = HeadlessDraw::Kind::Indexed;
    draw.type = type;
    draw.baseVertex = baseVertex;
    draw.minIndex = minIndex;
    draw.vertexCount = vertexCount;
    draw.startIndex = startIndex;
    draw.primitiveCount = primitiveCount;
    RecordDraw(std::move(draw));
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount)
{
    HeadlessLock lock(m_state);
    char text[96];
    std::snprintf(text, sizeof(text), "DrawPrimitive %u %u %u", type, startVertex, primitiveCount);
    m_state->Log(text);
    // One number serves as verdict and result: 0 refuses the draw, anything else is the vertex
    // count that goes into the record.
    const uint64_t vertices = CheckDraw(type, startVertex, primitiveCount);
    if (vertices == 0)
        return GpuResult::InvalidCall;
    HeadlessDraw draw;
    draw.kind = HeadlessDraw::Kind::Primitive;
    draw.type = type;
    draw.startVertex = startVertex;
    draw.vertexCount = static_cast<uint32_t>(vertices);
    draw.primitiveCount = primitiveCount;
    RecordDraw(std::move(draw));
    return GpuResult::Ok;
}

GpuResult HeadlessGpuDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                             uint32_t stride)
{
    HeadlessLock lock(m_state);
    char text[96];
    std::snprintf(text, sizeof(text), "DrawPrimitiveUP %u %u %u", type, primitiveCount, stride);
    m_state->Log(text);
    const uint64_t count = CheckUserDraw(type, primitiveCount, vertices, stride);
    if (count == 0)
        return GpuResult::InvalidCall;
    HeadlessDraw draw;
    draw.kind = HeadlessDraw::Kind::PrimitiveUP;
    draw.type = type;
    draw.vertexCount = static_cast<uint32_t>(count);
    draw.primitiveCount = primitiveCount;
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    // The vertices belong to the caller and may change after the call, so their bytes are copied:
    // 4 vertices of stride 20 make 80 bytes. The product is computed in 64 bits because count is.
    draw.vertices.assign(bytes, bytes + count * stride);
    RecordDraw(std::move(draw));
    EndUserDraw();
    return GpuResult::Ok;
}

uint32_t HeadlessGpuDevice::GetRenderState(uint32_t state) const
{
    HeadlessLock lock(m_state);
    return CurrentRenderState(state);
}

uint32_t HeadlessGpuDevice::GetSamplerState(uint32_t sampler, uint32_t state) const
{
    HeadlessLock lock(m_state);
    return BoundSamplerState(sampler, state);
}

// The pointer leads into the live register file, so a later change of the register shows through
// it; copy the four floats to keep them.
const float* HeadlessGpuDevice::GetVertexConstant(uint32_t reg) const
{
    HeadlessLock lock(m_state);
    return reg < VertexFloatRegisters ? m_vertexConstants[reg] : nullptr;
}

const float* HeadlessGpuDevice::GetPixelConstant(uint32_t reg) const
{
    HeadlessLock lock(m_state);
    return reg < PixelFloatRegisters ? m_pixelConstants[reg] : nullptr;
}

// There is no reference count: one call ends the device, and the pointer is dead afterwards.
void HeadlessGpuDevice::Release()
{
    HeadlessLock lock(m_state);
    m_state->Log("ReleaseDevice");
    // Must come before OnDeviceReleased, which deletes a released system only once this count is
    // 0. The destructor still has the state to work with then, as the device shares its ownership.
    --m_state->liveDevices;
    // The system may go with its last device; the device does not touch it afterwards.
    m_system->OnDeviceReleased(this);
    delete this;
}

// Works from any state. Only Present, TestCooperativeLevel and Reset look at the state; creating
// and drawing go on as before.
void HeadlessGpuDevice::MakeLost()
{
    HeadlessLock lock(m_state);
    m_deviceState = State::Lost;
}

void HeadlessGpuDevice::MakeResettable()
{
    HeadlessLock lock(m_state);
    // Only a lost device moves on; a working one is left alone, so a stray call does no harm.
    if (m_deviceState == State::Lost)
        m_deviceState = State::NotReset;
}

} // namespace platform
