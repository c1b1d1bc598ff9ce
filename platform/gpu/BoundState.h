#pragma once

#include "platform/gpu/System.h"

#include <cstdint>
#include <map>
#include <utility>

namespace platform {

// What a device has been given to draw with: bound targets, textures, streams, indices,
// declaration and shaders, render and sampler states (reading back as last set or as
// their defaults), shader registers, viewport and scissor, and whether a scene is open.
// Devices keep it under their own lock; it holds no references, it only remembers.
class GpuBoundState {
public:
    static constexpr uint32_t SamplerCount = 16;
    static constexpr uint32_t StreamCount = 16;
    static constexpr uint32_t RenderTargetCount = 4;
    static constexpr uint32_t VertexFloatRegisters = 256;
    static constexpr uint32_t PixelFloatRegisters = 224;
    static constexpr uint32_t PixelBoolRegisters = 16;

    struct StreamSource
    {
        GpuBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };

    // What a device that draws has still to send (see m_changes).
    enum Change : uint32_t {
        TargetsChanged = 1u << 0,
        VertexInputChanged = 1u << 1,
        ShadersChanged = 1u << 2,
        ViewportChanged = 1u << 3,
        ScissorChanged = 1u << 4,
        AllChanged = (1u << 5) - 1,
    };
    // Registers [low, high) set since the device last sent them; empty when low >= high.
    struct RegisterRange
    {
        uint32_t low = 0;
        uint32_t high = 0;
        void Add(uint32_t start, uint32_t count)
        {
            if (low >= high) {
                low = start, high = start + count;
            } else {
                low = start < low ? start : low;
                high = start + count > high ? start + count : high;
            }
        }
        bool IsEmpty() const { return low >= high; }
    };

protected:
    // Nothing bound but the back buffer as render target 0, states at their defaults,
    // viewport and scissor over the whole back buffer, no scene open. Registers keep
    // their values. Everything counts as changed.
    void ResetBound(GpuSurface* backBuffer, uint32_t width, uint32_t height);
    // Unbinds the object wherever it is bound; render target 0 falls back to the back
    // buffer unless the back buffer is what goes.
    void ForgetBound(const void* object, GpuSurface* backBuffer);
    // Marks everything as changed, registers included.
    void MarkAllChanged();
    // The render state as last set, else defaults(state).
    uint32_t BoundRenderState(uint32_t state, uint32_t (*defaults)(uint32_t)) const;
    // The sampler state as last set, else its default.
    uint32_t BoundSamplerState(uint32_t sampler, uint32_t state) const;
    // The Set and Get calls of the device interface on this state, with their checks.
    // Setting render target 0 (never null) sets viewport and scissor to the whole target;
    // targets need the render-target usage, depth-stencil surfaces theirs; streams take
    // vertex buffers, indices index buffers, each shader slot its kind of shader. The Outs
    // add a reference to what they hand out (NotFound when nothing is bound).
    GpuResult BoundRenderTargetOut(uint32_t index, GpuSurface** out) const;
    GpuResult BindRenderTarget(uint32_t index, GpuSurface* surface);
    GpuResult BoundDepthStencilOut(GpuSurface** out) const;
    GpuResult BindDepthStencil(GpuSurface* surface);
    GpuResult BindTexture(uint32_t stage, GpuTexture* texture);
    GpuResult BindStreamSource(uint32_t stream, GpuBuffer* buffer, uint32_t offset, uint32_t stride);
    GpuResult BindIndices(GpuBuffer* buffer);
    GpuResult BindVertexShader(GpuShader* shader);
    GpuResult BindPixelShader(GpuShader* shader);
    GpuResult StoreSamplerState(uint32_t sampler, uint32_t state, uint32_t value);
    // value 0 and InvalidCall past the samplers.
    GpuResult ReadSamplerState(uint32_t sampler, uint32_t state, uint32_t& value) const;
    // Copy count registers from start; InvalidCall (nothing copied) when they do not fit.
    GpuResult StoreVertexConstants(uint32_t start, const float* data, uint32_t count);
    GpuResult StorePixelConstants(uint32_t start, const float* data, uint32_t count);
    GpuResult StorePixelBools(uint32_t start, const int32_t* data, uint32_t count);

    bool m_inScene = false;
    GpuSurface* m_renderTargets[RenderTargetCount] = {};
    GpuSurface* m_depthStencil = nullptr;
    GpuViewport m_viewport;
    GpuRect m_scissor;
    GpuTexture* m_textures[SamplerCount] = {};
    GpuVertexDeclaration* m_declaration = nullptr;
    StreamSource m_streams[StreamCount] = {};
    GpuBuffer* m_indices = nullptr;
    GpuShader* m_vertexShader = nullptr;
    GpuShader* m_pixelShader = nullptr;
    std::map<uint32_t, uint32_t> m_renderStates;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_samplerStates;
    float m_vertexConstants[VertexFloatRegisters][4] = {};
    float m_pixelConstants[PixelFloatRegisters][4] = {};
    int32_t m_pixelBools[PixelBoolRegisters] = {};

    // What changed since a drawing device last sent it; the device clears what it sent.
    // Setting a value equal to the one held changes nothing.
    uint32_t m_changes = AllChanged;
    // Stages whose texture, or whose sampler states, changed.
    uint32_t m_texturesChanged = (1u << SamplerCount) - 1;
    uint32_t m_samplersChanged = (1u << SamplerCount) - 1;
    RegisterRange m_vertexChanged{0, VertexFloatRegisters};
    RegisterRange m_pixelChanged{0, PixelFloatRegisters};
    bool m_boolsChanged = true;
};

} // namespace platform
