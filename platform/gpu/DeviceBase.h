#pragma once

#include "platform/gpu/BoundState.h"
#include "platform/gpu/System.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// What every device does alike: the Set and Get calls of the pipeline state, each under the
// device's lock and checked the same way, the scene brackets, and the checks of the draws.
// A recording device logs each call (the text is made only when it does); a drawing device
// reads what changed from GpuBoundState and sends only that.
class GpuDeviceBase : public GpuDevice, public GpuBoundState {
public:
    GpuResult BeginScene() override;
    GpuResult EndScene() override;
    GpuResult GetRenderTarget(uint32_t index, GpuSurface** out) override;
    GpuResult SetRenderTarget(uint32_t index, GpuSurface* surface) override;
    GpuResult GetDepthStencilSurface(GpuSurface** out) override;
    GpuResult SetDepthStencilSurface(GpuSurface* surface) override;
    GpuResult SetTexture(uint32_t stage, GpuTexture* texture) override;
    GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration) override;
    GpuResult SetStreamSource(uint32_t stream, GpuBuffer* buffer, uint32_t offset, uint32_t stride) override;
    GpuResult SetIndices(GpuBuffer* buffer) override;
    GpuResult SetVertexShader(GpuShader* shader) override;
    GpuResult SetPixelShader(GpuShader* shader) override;
    GpuResult SetRenderState(uint32_t state, uint32_t value) override;
    GpuResult GetRenderState(uint32_t state, uint32_t& value) override;
    GpuResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    GpuResult GetSamplerState(uint32_t sampler, uint32_t state, uint32_t& value) override;
    GpuResult SetViewport(const GpuViewport& viewport) override;
    GpuResult SetScissorRect(const GpuRect& rect) override;
    GpuResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    GpuResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    GpuResult SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
    // The create calls: their checks, then the device's Make calls.
    GpuResult CreateVertexDeclaration(const VertexElement* elements, GpuVertexDeclaration** out) override;
    GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                            uint32_t pool, GpuTexture** out) override;
    GpuResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                GpuTexture** out) override;
    GpuResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSampleType,
                                 uint32_t multiSampleQuality, bool lockable, GpuSurface** out) override;
    GpuResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSampleType,
                                        uint32_t multiSampleQuality, bool discard, GpuSurface** out) override;
    GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t pool, GpuBuffer** out) override;
    GpuResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                GpuBuffer** out) override;
    GpuResult CreateQuery(uint32_t type, GpuQuery** out) override;
    // Checks the pair; a device without programs has nothing more to do.
    GpuResult PrepareShaderPair(GpuShader* vertex, GpuShader* pixel) override;
    uint32_t GetLinkedProgramCount() const override { return 0; }
    bool SetRehearsal(bool) override { return false; }
    uint32_t GetDrawStateCount() const override { return 0; }
    // Logged as "UpdateTexture #a #b" and each level-0 region copied, "l,t,r,b".
    GpuResult UpdateTexture(GpuTexture* source, GpuTexture* destination) override;

    static constexpr uint32_t MaxTextureSize = 8192;

protected:
    // What a format is to be used for, as the create calls ask.
    enum class FormatUse { Texture, CubeTexture, RenderTarget, DepthStencil };
    // mutex: the lock every call of the device holds; renderDefaults: what a render state
    // reads back as before it is set.
    GpuDeviceBase(std::recursive_mutex& mutex, uint32_t (*renderDefaults)(uint32_t));

    // The render state as set, else its default.
    uint32_t CurrentRenderState(uint32_t state) const { return BoundRenderState(state, m_renderDefaults); }
    // The checks of the draws: the indices or vertices the draw reads, 0 for a draw that is
    // InvalidCall (outside a scene, no primitives, indices or stream 0 too short).
    uint64_t CheckIndexedDraw(uint32_t type, uint32_t startIndex, uint32_t primitiveCount) const;
    uint64_t CheckDraw(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) const;
    uint64_t CheckUserDraw(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) const;
    // After a DrawPrimitiveUP: stream 0 and the indices are unbound.
    void EndUserDraw();
    // StretchRect's checks: both surfaces given and apart, the destination a single-sampled
    // target, depth copied only to depth and outside a scene. from and to get their descs.
    bool CheckStretch(GpuSurface* source, GpuSurface* destination, GpuSurfaceDesc& from, GpuSurfaceDesc& to) const;
    // Both shaders given, the first a vertex shader and the second a pixel shader.
    static bool ShaderPairUsable(const GpuShader* vertex, const GpuShader* pixel);

    // What the create calls ask of the device: whether it holds a format for a use (usage:
    // the texture's) and a multisample type, and the objects once the checks passed (null,
    // and the call InvalidCall, when the device cannot make one now).
    virtual bool FormatUsable(FormatUse use, uint32_t format, uint32_t usage) const = 0;
    virtual bool MultisampleUsable(uint32_t format, uint32_t type) const = 0;
    virtual GpuVertexDeclaration* MakeDeclaration(std::vector<VertexElement> elements) = 0;
    virtual GpuTexture* MakeTexture(GpuResourceType type, uint32_t width, uint32_t height, uint32_t levels,
                                    uint32_t usage, uint32_t format, uint32_t pool) = 0;
    // A plain render target or depth-stencil surface.
    virtual GpuSurface* MakeSurface(const GpuSurfaceDesc& desc) = 0;
    virtual GpuBuffer* MakeBuffer(GpuResourceType type, uint32_t length, uint32_t usage, uint32_t format,
                                  uint32_t pool) = 0;
    virtual GpuQuery* MakeQuery() = 0;

    // Called, under the lock, at EndScene once the scene is closed.
    virtual void SceneEnded() { }
    // Called when a render state takes a new value.
    virtual void RenderStateChanged(uint32_t state) { (void)state; }
    // With m_logCalls on, every call is given to LogCall as text, objects as Describe says.
    virtual void LogCall(std::string call) { (void)call; }
    virtual std::string Describe(const GpuResource* resource) const;
    virtual std::string Describe(const GpuShader* shader) const;
    virtual std::string Describe(const GpuVertexDeclaration* declaration) const;

    std::recursive_mutex& m_callMutex;
    bool m_logCalls = false;
    // Declarations may hold elements of type UNUSED.
    bool m_unusedElementsAllowed = false;

private:
    uint32_t (*m_renderDefaults)(uint32_t);
};

// The elements of a declaration up to its end marker; false when there is none within
// kMaxVertexElements or an element's type is past the last one (unusedAllowed: past or at
// GPU_DECLTYPE_UNUSED).
bool GpuReadDeclaration(const VertexElement* elements, bool unusedAllowed, std::vector<VertexElement>& out);
// A format as a call log shows it: its number, or its four characters for a FOURCC format.
std::string DescribeGpuFormat(uint32_t format);

} // namespace platform
