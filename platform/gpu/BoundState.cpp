/*
 * Remembers what is bound for drawing and marks what changed, so that a device can send only the
 * differences. The Bind and Store calls check their arguments before touching anything, compare
 * objects and sampler values with those held to set the change flags, then store the new ones;
 * register writes are marked without comparing. Flags only gather here, and clearing them is left
 * to the device. Since the object pointers carry no references, ForgetBound must run before a
 * bound object goes, or its pointer would dangle.
 */
#include "platform/gpu/BoundState.h"

#include "platform/gpu/Rules.h"

#include <cstring>

namespace platform {

void GpuBoundState::ResetBound(GpuSurface* backBuffer, uint32_t width, uint32_t height)
{
    m_renderStates.clear();
    m_samplerStates.clear();
    for (GpuSurface*& target : m_renderTargets)
        target = nullptr;
    // Written directly, without the null and usage checks of BindRenderTarget.
    m_renderTargets[0] = backBuffer;
    m_depthStencil = nullptr;
    for (GpuTexture*& texture : m_textures)
        texture = nullptr;
    for (StreamSource& stream : m_streams)
        stream = StreamSource{};
    m_declaration = nullptr;
    m_indices = nullptr;
    m_vertexShader = nullptr;
    m_pixelShader = nullptr;
    m_viewport = GpuViewport{0, 0, width, height, 0.0f, 1.0f};
    m_scissor = GpuRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    m_inScene = false;
    // The writes above set no flags themselves, so this has to follow them; otherwise a device
    // would go on drawing with what it sent before.
    MarkAllChanged();
}

void GpuBoundState::MarkAllChanged()
{
    m_changes = AllChanged;
    // One bit per stage: 16 samplers give 0xFFFF.
    m_texturesChanged = (1u << SamplerCount) - 1;
    m_samplersChanged = (1u << SamplerCount) - 1;
    // Replaces whatever range was pending with the whole register file.
    m_vertexChanged = RegisterRange{0, VertexFloatRegisters};
    m_pixelChanged = RegisterRange{0, PixelFloatRegisters};
    m_boolsChanged = true;
}

// Only addresses are compared and the object is never followed, so one call serves every kind of
// object. Sampler states and registers point to no object and are left unmarked.
void GpuBoundState::ForgetBound(const void* object, GpuSurface* backBuffer)
{
    // Rare (an object going), so everything bound is sent again.
    m_changes |= TargetsChanged | VertexInputChanged | ShadersChanged;
    m_texturesChanged = (1u << SamplerCount) - 1;
    for (GpuSurface*& target : m_renderTargets)
        if (target == object)
            target = nullptr;
    // When the back buffer itself goes, slot 0 stays null, since putting it back would keep the
    // pointer being dropped.
    if (m_renderTargets[0] == nullptr && object != backBuffer)
        m_renderTargets[0] = backBuffer;
    if (m_depthStencil == object)
        m_depthStencil = nullptr;
    for (GpuTexture*& texture : m_textures)
        if (texture == object)
            texture = nullptr;
    // The whole slot is cleared, so offset and stride return to 0 with the buffer.
    for (StreamSource& stream : m_streams)
        if (stream.buffer == object)
            stream = StreamSource{};
    if (m_declaration == object)
        m_declaration = nullptr;
    if (m_indices == object)
        m_indices = nullptr;
    if (m_vertexShader == object)
        m_vertexShader = nullptr;
    if (m_pixelShader == object)
        m_pixelShader = nullptr;
}

// The default is worked out on each call and not stored, so the map holds just the states that
// were set.
uint32_t GpuBoundState::BoundRenderState(uint32_t state, uint32_t (*defaults)(uint32_t)) const
{
    const auto found = m_renderStates.find(state);
    return found == m_renderStates.end() ? defaults(state) : found->second;
}

// Does not check sampler itself; ReadSamplerState does that before calling.
uint32_t GpuBoundState::BoundSamplerState(uint32_t sampler, uint32_t state) const
{
    const auto found = m_samplerStates.find({sampler, state});
    return found == m_samplerStates.end() ? GpuDefaultSamplerState(state) : found->second;
}

// InvalidCall leaves out untouched, while NotFound sets it to null. After Ok the caller has a
// reference to release.
GpuResult GpuBoundState::BoundRenderTargetOut(uint32_t index, GpuSurface** out) const
{
    if (out == nullptr || index >= RenderTargetCount)
        return GpuResult::InvalidCall;
    *out = m_renderTargets[index];
    if (*out == nullptr)
        return GpuResult::NotFound;
    (*out)->AddRef();
    return GpuResult::Ok;
}

GpuResult GpuBoundState::BindRenderTarget(uint32_t index, GpuSurface* surface)
{
    if (index >= RenderTargetCount || (index == 0 && surface == nullptr))
        return GpuResult::InvalidCall;
    // Filled only for a real surface. Null was refused for index 0 above, so the viewport code
    // below always has a true size.
    GpuSurfaceDesc desc;
    if (surface != nullptr) {
        surface->GetDesc(desc);
        if ((desc.usage & GPU_USAGE_RENDERTARGET) == 0)
            return GpuResult::InvalidCall;
    }
    if (m_renderTargets[index] != surface)
        m_changes |= TargetsChanged;
    m_renderTargets[index] = surface;
    // Done even when the same surface is bound again, so a viewport set earlier is lost; set it
    // after the target. A 512 x 256 target gives a viewport of 512 x 256 at 0, 0 with depth 0 to
    // 1.
    if (index == 0) {
        m_viewport = GpuViewport{0, 0, desc.width, desc.height, 0.0f, 1.0f};
        m_scissor = GpuRect{0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)};
        m_changes |= ViewportChanged | ScissorChanged;
    }
    return GpuResult::Ok;
}

GpuResult GpuBoundState::BoundDepthStencilOut(GpuSurface** out) const
{
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = m_depthStencil;
    if (*out == nullptr)
        return GpuResult::NotFound;
    (*out)->AddRef();
    return GpuResult::Ok;
}

GpuResult GpuBoundState::BindDepthStencil(GpuSurface* surface)
{
    // Null unbinds and has no usage to check.
    if (surface != nullptr) {
        GpuSurfaceDesc desc;
        surface->GetDesc(desc);
        if ((desc.usage & GPU_USAGE_DEPTHSTENCIL) == 0)
            return GpuResult::InvalidCall;
    }
    // Shares its flag with the render targets, so a change of either marks both.
    if (m_depthStencil != surface)
        m_changes |= TargetsChanged;
    m_depthStencil = surface;
    return GpuResult::Ok;
}

GpuResult GpuBoundState::BindTexture(uint32_t stage, GpuTexture* texture)
{
    if (stage >= SamplerCount)
        return GpuResult::InvalidCall;
    // Must come before the store, which would make the two equal. Stage 3 sets bit 0x8, and bits
    // of other stages stay pending.
    if (m_textures[stage] != texture)
        m_texturesChanged |= 1u << stage;
    m_textures[stage] = texture;
    return GpuResult::Ok;
}

GpuResult GpuBoundState::BindStreamSource(uint32_t stream, GpuBuffer* buffer, uint32_t offset, uint32_t stride)
{
    if (stream >= StreamCount || (buffer != nullptr && buffer->GetType() != GpuResourceType::VertexBuffer))
        return GpuResult::InvalidCall;
    StreamSource& bound = m_streams[stream];
    // All three count: the same buffer at another offset feeds different vertices.
    if (bound.buffer != buffer || bound.offset != offset || bound.stride != stride)
        m_changes |= VertexInputChanged;
    bound = StreamSource{buffer, offset, stride};
    return GpuResult::Ok;
}

GpuResult GpuBoundState::BindIndices(GpuBuffer* buffer)
{
    if (buffer != nullptr && buffer->GetType() != GpuResourceType::IndexBuffer)
        return GpuResult::InvalidCall;
    // Indices and streams share one flag, so changing the index buffer marks the vertex input as a
    // whole.
    if (m_indices != buffer)
        m_changes |= VertexInputChanged;
    m_indices = buffer;
    return GpuResult::Ok;
}

GpuResult GpuBoundState::BindVertexShader(GpuShader* shader)
{
    if (shader != nullptr && shader->IsPixelShader())
        return GpuResult::InvalidCall;
    // One flag serves both shader slots and does not tell which of them changed.
    if (m_vertexShader != shader)
        m_changes |= ShadersChanged;
    m_vertexShader = shader;
    return GpuResult::Ok;
}

GpuResult GpuBoundState::BindPixelShader(GpuShader* shader)
{
    if (shader != nullptr && !shader->IsPixelShader())
        return GpuResult::InvalidCall;
    if (m_pixelShader != shader)
        m_changes |= ShadersChanged;
    m_pixelShader = shader;
    return GpuResult::Ok;
}

GpuResult GpuBoundState::StoreSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    if (sampler >= SamplerCount)
        return GpuResult::InvalidCall;
    // try_emplace leaves an existing entry alone, so entry->second is still the old value in the
    // comparison. A first set counts as a change even if it equals the default, because only
    // stored values are compared.
    const auto [entry, added] = m_samplerStates.try_emplace({sampler, state}, value);
    if (added || entry->second != value)
        m_samplersChanged |= 1u << sampler;
    entry->second = value;
    return GpuResult::Ok;
}

GpuResult GpuBoundState::ReadSamplerState(uint32_t sampler, uint32_t state, uint32_t& value) const
{
    value = 0;
    if (sampler >= SamplerCount)
        return GpuResult::InvalidCall;
    value = BoundSamplerState(sampler, state);
    return GpuResult::Ok;
}

GpuResult GpuBoundState::StoreVertexConstants(uint32_t start, const float* data, uint32_t count)
{
    if (!GpuRegistersFit(start, count, VertexFloatRegisters, data))
        return GpuResult::InvalidCall;
    // An empty write must not reach Add: on a pending range [10, 12), Add(40, 0) would stretch it
    // to [10, 40).
    if (count != 0) {
        // A register is four floats, so sizeof gives 16 bytes and a count of 3 copies 48.
        std::memcpy(m_vertexConstants[start], data, count * sizeof(m_vertexConstants[0]));
        // One range covers all pending writes, gaps included: [4, 8) followed by 2 registers from
        // 20 becomes [4, 22), and those between count as changed too.
        m_vertexChanged.Add(start, count);
    }
    return GpuResult::Ok;
}

GpuResult GpuBoundState::StorePixelConstants(uint32_t start, const float* data, uint32_t count)
{
    if (!GpuRegistersFit(start, count, PixelFloatRegisters, data))
        return GpuResult::InvalidCall;
    if (count != 0) {
        std::memcpy(m_pixelConstants[start], data, count * sizeof(m_pixelConstants[0]));
        // Marked even when the new values equal the old ones.
        m_pixelChanged.Add(start, count);
    }
    return GpuResult::Ok;
}

GpuResult GpuBoundState::StorePixelBools(uint32_t start, const int32_t* data, uint32_t count)
{
    if (!GpuRegistersFit(start, count, PixelBoolRegisters, data))
        return GpuResult::InvalidCall;
    if (count != 0) {
        // One int32_t per register here, not four values as in the float registers.
        std::memcpy(&m_pixelBools[start], data, count * sizeof(int32_t));
        // No range is kept for these: any write marks all 16.
        m_boolsChanged = true;
    }
    return GpuResult::Ok;
}

} // namespace platform
