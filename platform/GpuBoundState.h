#pragma once

#include "platform/GpuSystem.h"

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

protected:
    // Nothing bound but the back buffer as render target 0, states at their defaults,
    // viewport and scissor over the whole back buffer, no scene open. Registers keep
    // their values.
    void ResetBound(GpuSurface* backBuffer, uint32_t width, uint32_t height);
    // Unbinds the object wherever it is bound; render target 0 falls back to the back
    // buffer unless the back buffer is what goes.
    void ForgetBound(const void* object, GpuSurface* backBuffer);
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
};

} // namespace platform
