/*
 * Takes the pipeline calls of a device and turns each into a checked change of the bound state. A
 * call locks m_callMutex, writes its log line if m_logCalls is on, then stores the value itself or
 * hands it to a Bind or Store helper of GpuBoundState. Where a call stores the value itself, it
 * also raises a bit in m_changes or calls RenderStateChanged, so that a derived device can tell
 * what to send. The create calls check their arguments and then ask the derived device for the
 * object through a Make hook. BeginScene and EndScene flip m_inScene, without which the draw
 * checks return 0.
 */
#include "platform/gpu/DeviceBase.h"

#include "platform/gpu/ResourceBase.h"
#include "platform/gpu/Rules.h"

#include <cctype>
#include <cstdio>

namespace platform {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Joins a call name and its numbers with single spaces: "SetRenderState" with {7, 1} gives
// "SetRenderState 7 1". The values are 64-bit so that both uint32_t arguments and the signed edges
// of a rect fit unchanged.
std::string Numbers(const char* call, std::initializer_list<int64_t> values)
{
    std::string text(call);
    for (int64_t value : values) {
        // An empty call name gets no leading space, so SetStreamSource can use Numbers("", {0,
        // 32}) to append just "0 32" to its line.
        if (!text.empty())
            text.push_back(' ');
        text.append(std::to_string(value));
    }
    return text;
}

// The pool comes straight from the caller and is logged before any check, so a value past the
// table must give "?" and not index it.
const char* PoolText(uint32_t pool)
{
    static const char* const names[] = {"0", "1", "2"};
    return pool < 3 ? names[pool] : "?";
}

// Both sides must lie in 1 to MaxTextureSize: 8192x1 fits, 8193x1 and 0x64 do not.
bool SizeFits(uint32_t width, uint32_t height)
{
    return width != 0 && height != 0 && width <= GpuDeviceBase::MaxTextureSize &&
        height <= GpuDeviceBase::MaxTextureSize;
}

} // namespace

GpuDeviceBase::GpuDeviceBase(std::recursive_mutex& mutex, uint32_t (*renderDefaults)(uint32_t))
    : m_callMutex(mutex), m_renderDefaults(renderDefaults)
{ }

// The base class has no names for objects and can only tell null from not null. A device that logs
// overrides these three to tell one object from another.
std::string GpuDeviceBase::Describe(const GpuResource* resource) const
{
    return resource ? "?" : "null";
}

std::string GpuDeviceBase::Describe(const GpuShader* shader) const
{
    return shader ? "?" : "null";
}

std::string GpuDeviceBase::Describe(const GpuVertexDeclaration* declaration) const
{
    return declaration ? "?" : "null";
}

GpuResult GpuDeviceBase::BeginScene()
{
    // The mutex is recursive, so a hook such as LogCall, which runs with the lock held, can call
    // back into the device on the same thread.
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall("BeginScene");
    // Scenes do not nest. A second BeginScene fails and leaves the open scene open, so one
    // EndScene still closes it.
    if (m_inScene)
        return GpuResult::InvalidCall;
    m_inScene = true;
    return GpuResult::Ok;
}

GpuResult GpuDeviceBase::EndScene()
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall("EndScene");
    if (!m_inScene)
        return GpuResult::InvalidCall;
    // The flag is cleared before the hook runs, so SceneEnded already sees a closed scene: a draw
    // check made from it returns 0.
    m_inScene = false;
    SceneEnded();
    return GpuResult::Ok;
}

GpuResult GpuDeviceBase::GetRenderTarget(uint32_t index, GpuSurface** out)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("GetRenderTarget", {index}));
    return BoundRenderTargetOut(index, out);
}

GpuResult GpuDeviceBase::SetRenderTarget(uint32_t index, GpuSurface* surface)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("SetRenderTarget", {index}) + " " + Describe(surface));
    return BindRenderTarget(index, surface);
}

GpuResult GpuDeviceBase::GetDepthStencilSurface(GpuSurface** out)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall("GetDepthStencilSurface");
    return BoundDepthStencilOut(out);
}

GpuResult GpuDeviceBase::SetDepthStencilSurface(GpuSurface* surface)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall("SetDepthStencilSurface " + Describe(surface));
    return BindDepthStencil(surface);
}

GpuResult GpuDeviceBase::SetTexture(uint32_t stage, GpuTexture* texture)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("SetTexture", {stage}) + " " + Describe(texture));
    return BindTexture(stage, texture);
}

GpuResult GpuDeviceBase::UpdateTexture(GpuTexture* source, GpuTexture* destination)
{
    Guard guard(m_callMutex);
    // A null pointer, or a texture not built on GpuTextureBase, casts to null and ends as
    // InvalidCall.
    auto* from = dynamic_cast<GpuTextureBase*>(source);
    auto* to = dynamic_cast<GpuTextureBase*>(destination);
    std::vector<GpuRect> copied;
    // The copy runs before the logging, unlike in the other calls, because the log line lists the
    // regions that UpdateInto reports in copied. A failed update is logged too.
    const GpuResult result = from && to ? from->UpdateInto(*to, copied) : GpuResult::InvalidCall;
    if (m_logCalls) {
        std::string text = "UpdateTexture ";
        text.append(Describe(source)).append(" ").append(Describe(destination));
        for (const GpuRect& r : copied) {
            char region[64];
            // Four signed 32-bit numbers take at most 44 characters; with the space, three commas
            // and the end mark that is 49, so the buffer holds every region.
            std::snprintf(region, sizeof(region), " %d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
            text += region;
        }
        LogCall(std::move(text));
    }
    return result;
}

GpuResult GpuDeviceBase::SetVertexDeclaration(GpuVertexDeclaration* declaration)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall("SetVertexDeclaration " + Describe(declaration));
    // Compared by address: binding the same declaration again raises no change, while another
    // object with equal elements does. The test must come before the assignment, which would make
    // the two equal.
    if (m_declaration != declaration)
        m_changes |= VertexInputChanged;
    m_declaration = declaration;
    return GpuResult::Ok;
}

GpuResult GpuDeviceBase::SetStreamSource(uint32_t stream, GpuBuffer* buffer, uint32_t offset, uint32_t stride)
{
    Guard guard(m_callMutex);
    if (m_logCalls) {
        // Builds a line such as "SetStreamSource 0 null 0 32": the stream, the buffer, the offset
        // and the stride.
        std::string text = Numbers("SetStreamSource", {stream});
        text.append(" ").append(Describe(buffer)).append(" ").append(Numbers("", {offset, stride}));
        LogCall(std::move(text));
    }
    return BindStreamSource(stream, buffer, offset, stride);
}

GpuResult GpuDeviceBase::SetIndices(GpuBuffer* buffer)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall("SetIndices " + Describe(buffer));
    return BindIndices(buffer);
}

GpuResult GpuDeviceBase::SetVertexShader(GpuShader* shader)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall("SetVertexShader " + Describe(shader));
    return BindVertexShader(shader);
}

GpuResult GpuDeviceBase::SetPixelShader(GpuShader* shader)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall("SetPixelShader " + Describe(shader));
    return BindPixelShader(shader);
}

GpuResult GpuDeviceBase::SetRenderState(uint32_t state, uint32_t value)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("SetRenderState", {state, value}));
    // try_emplace leaves an existing entry alone, so entry->second is still the old value for the
    // comparison below. Setting a state to 1 twice calls RenderStateChanged once; the first set of
    // a state always calls it, even when the value equals the default.
    const auto [entry, added] = m_renderStates.try_emplace(state, value);
    if (added || entry->second != value) {
        entry->second = value;
        RenderStateChanged(state);
    }
    return GpuResult::Ok;
}

GpuResult GpuDeviceBase::GetRenderState(uint32_t state, uint32_t& value)
{
    Guard guard(m_callMutex);
    // A state that was never set is no error: the caller gets its default and Ok.
    value = CurrentRenderState(state);
    return GpuResult::Ok;
}

GpuResult GpuDeviceBase::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("SetSamplerState", {sampler, state, value}));
    return StoreSamplerState(sampler, state, value);
}

GpuResult GpuDeviceBase::GetSamplerState(uint32_t sampler, uint32_t state, uint32_t& value)
{
    Guard guard(m_callMutex);
    return ReadSamplerState(sampler, state, value);
}

GpuResult GpuDeviceBase::SetViewport(const GpuViewport& viewport)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("SetViewport", {viewport.x, viewport.y, viewport.width, viewport.height}));
    // The viewport is stored as given, with no check against the render target, and marked changed
    // even when it equals the old one. SetScissorRect does the same.
    m_viewport = viewport;
    m_changes |= ViewportChanged;
    return GpuResult::Ok;
}

GpuResult GpuDeviceBase::SetScissorRect(const GpuRect& rect)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("SetScissorRect", {rect.left, rect.top, rect.right, rect.bottom}));
    m_scissor = rect;
    m_changes |= ScissorChanged;
    return GpuResult::Ok;
}

GpuResult GpuDeviceBase::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("SetVertexShaderConstantF", {start, count}));
    return StoreVertexConstants(start, data, count);
}

GpuResult GpuDeviceBase::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("SetPixelShaderConstantF", {start, count}));
    return StorePixelConstants(start, data, count);
}

GpuResult GpuDeviceBase::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("SetPixelShaderConstantB", {start, count}));
    return StorePixelBools(start, data, count);
}

// Checks only the index side of a draw: the scene, the primitive count and the range read from the
// index buffer. The vertices that the indices point to are not looked at.
uint64_t GpuDeviceBase::CheckIndexedDraw(uint32_t type, uint32_t startIndex, uint32_t primitiveCount) const
{
    const uint64_t indices = GpuVerticesOfPrimitives(type, primitiveCount);
    if (!m_inScene || indices == 0 || primitiveCount == 0 || m_indices == nullptr)
        return 0;
    // Any index format other than GPU_FORMAT_INDEX32 counts as two bytes per index.
    const uint64_t indexSize = m_indices->GetFormat() == GPU_FORMAT_INDEX32 ? 4 : 2;
    // The sum is done in 64 bits, so a large startIndex cannot wrap around to a small one. Six
    // 16-bit indices from startIndex 6 end at (6 + 6) * 2 = 24 bytes: a 24-byte buffer passes, a
    // 22-byte one gives 0.
    return (startIndex + indices) * indexSize > m_indices->GetLength() ? 0 : indices;
}

uint64_t GpuDeviceBase::CheckDraw(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) const
{
    const uint64_t vertices = GpuVerticesOfPrimitives(type, primitiveCount);
    if (!m_inScene || vertices == 0 || primitiveCount == 0)
        return 0;
    // Only stream 0 is measured; a draw that also reads other streams gets no check of those here.
    const StreamSource& stream = m_streams[0];
    // The last vertex counts with its full stride. Three vertices from startVertex 2 with stride
    // 20 and offset 16 need 16 + (2 + 3) * 20 = 116 bytes. The cast keeps the product in 64 bits.
    if (stream.buffer == nullptr ||
        stream.offset + (startVertex + vertices) * static_cast<uint64_t>(stream.stride) > stream.buffer->GetLength())
        return 0;
    return vertices;
}

uint64_t GpuDeviceBase::CheckUserDraw(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride) const
{
    // The vertices come from the caller's own memory, whose length is not known here, so only a
    // null pointer or a zero stride can be refused. No bound buffer is needed.
    const uint64_t count = GpuVerticesOfPrimitives(type, primitiveCount);
    if (!m_inScene || primitiveCount == 0 || vertices == nullptr || stride == 0)
        return 0;
    return count;
}

void GpuDeviceBase::EndUserDraw()
{
    // Must be tested before the two resets below, which wipe what it looks at. When nothing was
    // bound, nothing changes and the flag stays as it was.
    if (m_streams[0].buffer != nullptr || m_indices != nullptr)
        m_changes |= VertexInputChanged;
    m_streams[0] = StreamSource{};
    m_indices = nullptr;
}

bool GpuDeviceBase::CheckStretch(GpuSurface* source, GpuSurface* destination, GpuSurfaceDesc& from,
                                 GpuSurfaceDesc& to) const
{
    // On this early exit from and to are left unfilled; on the later one both hold their descs
    // even though the answer is false.
    if (source == nullptr || destination == nullptr || source == destination)
        return false;
    source->GetDesc(from);
    destination->GetDesc(to);
    const bool depth = GpuIsDepthFormat(from.format) || GpuIsDepthFormat(to.format);
    // Only the destination must be single-sampled. The source's sample type is not tested, so a
    // multisampled source can be resolved into it. The last comparison refuses a copy between a
    // color and a depth surface in either direction.
    return (to.usage & (GPU_USAGE_RENDERTARGET | GPU_USAGE_DEPTHSTENCIL)) != 0 && to.multiSampleType == 0 &&
        !(depth && m_inScene) && GpuIsDepthFormat(from.format) == GpuIsDepthFormat(to.format);
}

GpuResult GpuDeviceBase::CreateVertexDeclaration(const VertexElement* elements, GpuVertexDeclaration** out)
{
    Guard guard(m_callMutex);
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    if (m_logCalls)
        LogCall("CreateVertexDeclaration");
    std::vector<VertexElement> table;
    // The device gets its own copy of the elements, without the end marker, so the caller's array
    // need not outlive the call.
    if (!GpuReadDeclaration(elements, m_unusedElementsAllowed, table))
        return GpuResult::InvalidCall;
    *out = MakeDeclaration(std::move(table));
    return *out ? GpuResult::Ok : GpuResult::InvalidCall;
}

GpuResult GpuDeviceBase::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                       uint32_t format, uint32_t pool, GpuTexture** out)
{
    Guard guard(m_callMutex);
    if (m_logCalls) {
        char text[128];
        std::snprintf(text, sizeof(text), "CreateTexture %ux%u levels %u usage %u format %s pool %s", width, height,
                      levels, usage, DescribeGpuFormat(format).c_str(), PoolText(pool));
        LogCall(text);
    }
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    // Render targets and depth-stencil textures are accepted only in the default pool.
    const bool target = (usage & (GPU_USAGE_RENDERTARGET | GPU_USAGE_DEPTHSTENCIL)) != 0;
    const uint32_t full = GpuFullMipCount(width, height);
    // levels may be 0, which asks for the full mip chain, or up to full. The 0 is replaced before
    // MakeTexture, so the device always gets the real count.
    if (!SizeFits(width, height) || levels > full || (target && pool != GPU_POOL_DEFAULT) ||
        !FormatUsable(FormatUse::Texture, format, usage))
        return GpuResult::InvalidCall;
    *out = MakeTexture(GpuResourceType::Texture, width, height, levels == 0 ? full : levels, usage, format, pool);
    return *out ? GpuResult::Ok : GpuResult::InvalidCall;
}

GpuResult GpuDeviceBase::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                           uint32_t pool, GpuTexture** out)
{
    Guard guard(m_callMutex);
    if (m_logCalls) {
        char text[128];
        std::snprintf(text, sizeof(text), "CreateCubeTexture %u levels %u usage %u format %s pool %s", edge, levels,
                      usage, DescribeGpuFormat(format).c_str(), PoolText(pool));
        LogCall(text);
    }
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    const uint32_t full = GpuFullMipCount(edge, edge);
    // A cube face is square, so edge stands for both sides. Depth formats are refused before the
    // device is asked, whatever it supports.
    if (!SizeFits(edge, edge) || levels > full || !GpuIsColorFormat(format) ||
        !FormatUsable(FormatUse::CubeTexture, format, usage))
        return GpuResult::InvalidCall;
    *out = MakeTexture(GpuResourceType::CubeTexture, edge, edge, levels == 0 ? full : levels, usage, format, pool);
    return *out ? GpuResult::Ok : GpuResult::InvalidCall;
}

GpuResult GpuDeviceBase::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSampleType,
                                            uint32_t multiSampleQuality, bool lockable, GpuSurface** out)
{
    Guard guard(m_callMutex);
    (void)lockable;
    if (m_logCalls) {
        char text[128];
        std::snprintf(text, sizeof(text), "CreateRenderTarget %ux%u format %s multisample %u", width, height,
                      DescribeGpuFormat(format).c_str(), multiSampleType);
        LogCall(text);
    }
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    // The size is tested first, so the device's hooks are asked only about surfaces within the
    // limits.
    if (!SizeFits(width, height) || !FormatUsable(FormatUse::RenderTarget, format, GPU_USAGE_RENDERTARGET) ||
        !MultisampleUsable(format, multiSampleType))
        return GpuResult::InvalidCall;
    *out = MakeSurface(
        MakeSurfaceDesc(format, GPU_USAGE_RENDERTARGET, width, height, multiSampleType, multiSampleQuality));
    return *out ? GpuResult::Ok : GpuResult::InvalidCall;
}

GpuResult GpuDeviceBase::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                   uint32_t multiSampleType, uint32_t multiSampleQuality, bool discard,
                                                   GpuSurface** out)
{
    Guard guard(m_callMutex);
    (void)discard;
    if (m_logCalls) {
        char text[128];
        std::snprintf(text, sizeof(text), "CreateDepthStencilSurface %ux%u format %s multisample %u", width, height,
                      DescribeGpuFormat(format).c_str(), multiSampleType);
        LogCall(text);
    }
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    // The same path as CreateRenderTarget, but the format is asked about as a depth-stencil format
    // and the desc carries that usage.
    if (!SizeFits(width, height) || !FormatUsable(FormatUse::DepthStencil, format, GPU_USAGE_DEPTHSTENCIL) ||
        !MultisampleUsable(format, multiSampleType))
        return GpuResult::InvalidCall;
    *out = MakeSurface(
        MakeSurfaceDesc(format, GPU_USAGE_DEPTHSTENCIL, width, height, multiSampleType, multiSampleQuality));
    return *out ? GpuResult::Ok : GpuResult::InvalidCall;
}

GpuResult GpuDeviceBase::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t pool, GpuBuffer** out)
{
    Guard guard(m_callMutex);
    if (m_logCalls) {
        char text[96];
        std::snprintf(text, sizeof(text), "CreateVertexBuffer %u usage %u pool %s", length, usage, PoolText(pool));
        LogCall(text);
    }
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    // An empty buffer is refused. Usage and pool go to the device unchecked, and the format is
    // UNKNOWN because a vertex buffer has no index size to record.
    if (length == 0)
        return GpuResult::InvalidCall;
    *out = MakeBuffer(GpuResourceType::VertexBuffer, length, usage, GPU_FORMAT_UNKNOWN, pool);
    return *out ? GpuResult::Ok : GpuResult::InvalidCall;
}

GpuResult GpuDeviceBase::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                           GpuBuffer** out)
{
    Guard guard(m_callMutex);
    if (m_logCalls) {
        char text[96];
        std::snprintf(text, sizeof(text), "CreateIndexBuffer %u usage %u format %u pool %s", length, usage, format,
                      PoolText(pool));
        LogCall(text);
    }
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    // The format must be an index format, since CheckIndexedDraw later works out the index size
    // from it.
    if (length == 0 || !GpuIsIndexFormat(format))
        return GpuResult::InvalidCall;
    *out = MakeBuffer(GpuResourceType::IndexBuffer, length, usage, format, pool);
    return *out ? GpuResult::Ok : GpuResult::InvalidCall;
}

GpuResult GpuDeviceBase::CreateQuery(uint32_t type, GpuQuery** out)
{
    Guard guard(m_callMutex);
    if (m_logCalls)
        LogCall(Numbers("CreateQuery", {type}));
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    // Only event queries exist here. Other types get NotAvailable rather than InvalidCall, so a
    // caller can tell a missing feature from a bad argument.
    if (type != GPU_QUERYTYPE_EVENT)
        return GpuResult::NotAvailable;
    *out = MakeQuery();
    return *out ? GpuResult::Ok : GpuResult::InvalidCall;
}

GpuResult GpuDeviceBase::PrepareShaderPair(GpuShader* vertex, GpuShader* pixel)
{
    Guard guard(m_callMutex);
    return ShaderPairUsable(vertex, pixel) ? GpuResult::Ok : GpuResult::InvalidCall;
}

// The null tests come first because the type tests call through the pointers. Passing the two
// shaders in swapped order fails as well.
bool GpuDeviceBase::ShaderPairUsable(const GpuShader* vertex, const GpuShader* pixel)
{
    return vertex != nullptr && pixel != nullptr && !vertex->IsPixelShader() && pixel->IsPixelShader();
}

std::string DescribeGpuFormat(uint32_t format)
{
    // Numbers up to 0xFFFF are plain format codes and are printed in decimal. Larger ones are
    // tried as four characters.
    if (format > 0xFFFF) {
        std::string text;
        for (int i = 0; i < 4; ++i) {
            // The lowest byte is the first character: 0x31545844 reads 44, 58, 54, 31 and gives
            // "DXT1".
            const char c = static_cast<char>((format >> (8 * i)) & 0xFF);
            // One byte that is no letter or digit makes the whole value print as a number: 65536
            // starts with a zero byte and gives "65536". The cast is needed because isalnum is
            // undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(c)))
                return std::to_string(format);
            text.push_back(c);
        }
        return text;
    }
    return std::to_string(format);
}

// Copies elements until the end marker, which is not itself stored. On failure out may hold the
// elements read so far, so callers must go by the result.
bool GpuReadDeclaration(const VertexElement* elements, bool unusedAllowed, std::vector<VertexElement>& out)
{
    out.clear();
    if (elements == nullptr)
        return false;
    // The bound stops the read of an array that lacks an end marker. The marker must be among the
    // first kMaxVertexElements entries, so at most one fewer real elements fit.
    for (size_t i = 0; i < kMaxVertexElements; ++i) {
        const VertexElement& element = elements[i];
        // Both the stream and the type must match. An UNUSED element on another stream is not the
        // end: it is kept or refused below, depending on unusedAllowed.
        if (element.stream == GPU_DECL_END.stream && element.type == GPU_DECLTYPE_UNUSED)
            return true;
        if (element.type > GPU_DECLTYPE_UNUSED || (element.type == GPU_DECLTYPE_UNUSED && !unusedAllowed))
            return false;
        out.push_back(element);
    }
    return false;
}

} // namespace platform
