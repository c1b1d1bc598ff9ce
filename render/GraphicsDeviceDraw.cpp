/*
 * Passes draw, binding and state calls to the current GPU device and resolves render targets into
 * textures or surfaces. The device pointer and a stack of saved states live in the shared
 * DeviceState(), and calls do nothing while no device exists. Temporary state changes go through
 * Push, which stores the old value, and PopStates, which puts values back newest first. Binding a
 * texture or render target also sets the matching sRGB state from the tag written when the
 * resource was created. Resolves enter through ResolveTarget, whose checks the two resolve helpers
 * rely on.
 */
#include "render/GraphicsDevice.h"
#include "render/GraphicsDeviceState.h"

namespace {

// Marks a stack entry as a render state, since real sampler stages are not negative; Push and
// PopStates must agree on it.
constexpr int32_t RenderStateStage = -1;

platform::GpuDevice* Device()
{
    return DeviceState().m_device;
}

// Saves the current value before setting the new one. When the stack is full or no device exists
// it returns false and leaves the state as it was, so a caller should pop only what was really
// pushed.
bool Push(int32_t stage, uint32_t state, uint32_t value)
{
    GraphicsDeviceState& s = DeviceState();
    if (!s.m_device || s.m_stateDepth >= GraphicsDevice::StateStackSize)
        return false;
    uint32_t current = 0;
    if (stage == RenderStateStage) {
        s.m_device->GetRenderState(state, current);
        s.m_device->SetRenderState(state, value);
    } else {
        s.m_device->GetSamplerState(static_cast<uint32_t>(stage), state, current);
        s.m_device->SetSamplerState(static_cast<uint32_t>(stage), state, value);
    }
    s.m_stateStack[s.m_stateDepth++] = GraphicsDeviceState::SavedState{stage, state, current};
    return true;
}

// Uses the device without a check because ResolveTarget has already made sure that it and the
// destination surface exist.
void ResolveColorTarget(uint32_t index, const platform::GpuRect* sourceRect, const RenderTarget& destination,
                        const int32_t* point)
{
    platform::GpuDevice* device = Device();
    platform::GpuSurface* source = nullptr;
    if (device->GetRenderTarget(index, &source) != platform::GpuResult::Ok || !source)
        return;
    platform::GpuSurfaceDesc desc;
    source->GetDesc(desc);
    platform::GpuRect rect;
    const platform::GpuRect* destinationRect = nullptr;
    // A point places the copy at an offset with the size of the whole source surface: point {16,
    // 8} and a 640x480 source give the rectangle 16, 8, 656, 488. Without a point the device gets
    // a null rectangle.
    if (point) {
        rect = platform::GpuRect{point[0], point[1], point[0] + static_cast<int32_t>(desc.width),
                                 point[1] + static_cast<int32_t>(desc.height)};
        destinationRect = &rect;
    }
    // A plain surface that is already the destination needs no copy; a multisampled one goes
    // through StretchRect to be resolved.
    if (desc.multiSampleType != 0 || source != destination.m_surface)
        device->StretchRect(source, sourceRect, destination.m_surface, destinationRect, platform::GPU_TEXF_LINEAR);
    // GetRenderTarget handed out a reference, which must be given back once the copy is done.
    source->Release();
}

void ResolveDepthTarget(const platform::GpuRect* sourceRect, const RenderTarget& destination, const int32_t* point)
{
    GraphicsDeviceState& s = DeviceState();
    platform::GpuDevice* device = s.m_device;
    platform::GpuSurface* source = nullptr;
    if (device->GetDepthStencilSurface(&source) != platform::GpuResult::Ok || !source)
        return;
    platform::GpuSurfaceDesc desc;
    source->GetDesc(desc);
    platform::GpuRect rect;
    const platform::GpuRect* destinationRect = nullptr;
    if (point) {
        rect = platform::GpuRect{point[0], point[1], point[0] + static_cast<int32_t>(desc.width),
                                 point[1] + static_cast<int32_t>(desc.height)};
        destinationRect = &rect;
    }
    const bool multisampled = desc.multiSampleType != 0;
    // With depth resolve available, a multisampled depth buffer is resolved by drawing a single
    // point while the destination texture is bound to stage 0. Depth test, depth writes and colour
    // writes are off, so the point itself changes no pixels. This path uses neither the source
    // rectangle nor the point argument.
    if (multisampled && s.m_depthResolve) {
        GraphicsDevice::PushRenderState(platform::GPU_RS_ZENABLE, 0);
        GraphicsDevice::PushRenderState(platform::GPU_RS_ZWRITEENABLE, 0);
        GraphicsDevice::PushRenderState(platform::GPU_RS_COLORWRITEENABLE, 0);
        GraphicsDevice::SetTargetTexture(0, &destination);
        device->SetVertexDeclaration(s.m_resolveDeclaration);
        device->SetVertexShader(s.m_resolveVertexShader);
        device->SetPixelShader(s.m_resolvePixelShader);
        const float position[2] = {0.0f, 0.0f};
        device->DrawPrimitiveUP(platform::GPU_PT_POINTLIST, 1, position, sizeof(position));
        // Matches the three pushes above, which need three free stack entries. The stage 0
        // texture, the declaration and the shaders stay bound, so the next draw must set its own.
        GraphicsDevice::PopStates(3);
    } else if (multisampled || source != destination.m_surface) {
        // The depth copy has to run outside a scene, so the open scene is closed and reopened
        // around it; callers must therefore be inside a scene.
        device->EndScene();
        device->StretchRect(source, sourceRect, destination.m_surface, destinationRect, platform::GPU_TEXF_POINT);
        device->BeginScene();
    }
    source->Release();
}

} // namespace

// Turns a vertex or index count into a primitive count, dropping leftovers: 7 makes 2 triangles in
// a list but 5 in a strip or fan. The n > 2 test keeps the unsigned subtraction from wrapping, and
// an unknown type gives 0, which makes Draw and DrawIndexed skip the call.
uint32_t GraphicsDevice::PrimitiveCount(uint32_t type, uint32_t n)
{
    switch (type) {
    case platform::GPU_PT_POINTLIST:
        return n;
    case platform::GPU_PT_LINELIST:
        return n / 2;
    case platform::GPU_PT_TRIANGLELIST:
        return n / 3;
    case platform::GPU_PT_TRIANGLESTRIP:
    case platform::GPU_PT_TRIANGLEFAN:
        return n > 2 ? n - 2 : 0;
    default:
        return 0;
    }
}

// Sets the value directly, without saving the old one; use PushRenderState for a change that must
// be undone later.
void GraphicsDevice::SetRenderState(uint32_t state, uint32_t value)
{
    if (platform::GpuDevice* device = Device())
        device->SetRenderState(state, value);
}

void GraphicsDevice::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (platform::GpuDevice* device = Device())
        device->SetSamplerState(stage, state, value);
}

void GraphicsDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (platform::GpuDevice* device = Device())
        device->SetVertexShaderConstantF(start, data, count);
}

void GraphicsDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (platform::GpuDevice* device = Device())
        device->SetPixelShaderConstantF(start, data, count);
}

void GraphicsDevice::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count)
{
    if (platform::GpuDevice* device = Device())
        device->SetPixelShaderConstantB(start, data, count);
}

void GraphicsDevice::SetIndices(platform::GpuBuffer* buffer)
{
    if (platform::GpuDevice* device = Device())
        device->SetIndices(buffer);
}

void GraphicsDevice::SetStreamSource(uint32_t stream, platform::GpuBuffer* buffer, uint32_t offset, uint32_t stride)
{
    if (platform::GpuDevice* device = Device())
        device->SetStreamSource(stream, buffer, offset, stride);
}

void GraphicsDevice::SetVertexDeclaration(platform::GpuVertexDeclaration* declaration)
{
    if (platform::GpuDevice* device = Device())
        device->SetVertexDeclaration(declaration);
}

void GraphicsDevice::SetVertexShader(platform::GpuShader* shader)
{
    if (platform::GpuDevice* device = Device())
        device->SetVertexShader(shader);
}

void GraphicsDevice::SetPixelShader(platform::GpuShader* shader)
{
    if (platform::GpuDevice* device = Device())
        device->SetPixelShader(shader);
}

void GraphicsDevice::SetScissorRect(const platform::GpuRect& rect)
{
    if (platform::GpuDevice* device = Device())
        device->SetScissorRect(rect);
}

// Takes a finished primitive count, unlike Draw, which works it out from a vertex count.
void GraphicsDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* data, uint32_t stride)
{
    if (platform::GpuDevice* device = Device())
        device->DrawPrimitiveUP(type, primitiveCount, data, stride);
}

void GraphicsDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount)
{
    if (platform::GpuDevice* device = Device())
        device->DrawPrimitive(type, startVertex, primitiveCount);
}

void GraphicsDevice::SetTexture(uint32_t stage, platform::GpuTexture* texture)
{
    platform::GpuDevice* device = Device();
    if (!device)
        return;
    // Unbinding leaves the stage's sRGB sampler state alone; the next texture bound there sets it
    // again.
    if (!texture) {
        device->SetTexture(stage, nullptr);
        return;
    }
    const uint32_t srgb = ReadSrgbTag(texture);
    device->SetTexture(stage, texture);
    // Sampling follows the texture's own tag, so this overwrites any sRGB sampler value set
    // earlier for the stage.
    device->SetSamplerState(stage, platform::GPU_SAMP_SRGBTEXTURE, srgb);
}

void GraphicsDevice::SetTargetTexture(uint32_t stage, const RenderTarget* target)
{
    SetTexture(stage, target ? target->m_texture : nullptr);
}

void GraphicsDevice::UnbindTexture(uint32_t stage)
{
    SetTexture(stage, nullptr);
}

// A null target, or one without a surface, leaves the current binding in place rather than
// clearing it.
void GraphicsDevice::SetRenderTarget(uint32_t index, const RenderTarget* target)
{
    platform::GpuDevice* device = Device();
    if (!device || !target || !target->m_surface)
        return;
    device->SetRenderTarget(index, target->m_surface);
    platform::GpuSurfaceDesc desc;
    target->m_surface->GetDesc(desc);
    // This state belongs to the device and not to the target index, so when several targets are
    // bound the last call decides it.
    device->SetRenderState(platform::GPU_RS_SRGBWRITEENABLE, ReadSrgbTag(target->m_surface));
    const float width = static_cast<float>(desc.width);
    const float height = static_cast<float>(desc.height);
    // Shaders read width, height and their reciprocals from one register: 1280x720 gives 1280,
    // 720, 0.00078125 and about 0.00139. A zero dimension yields 0 instead of a division by zero.
    const float size[4] = {width, height, width != 0.0f ? 1.0f / width : 0.0f, height != 0.0f ? 1.0f / height : 0.0f};
    device->SetVertexShaderConstantF(TargetSizeVertexRegister, size, 1);
    device->SetPixelShaderConstantF(TargetSizePixelRegister, size, 1);
}

// Unlike SetRenderTarget, a null target is passed on as a null surface, which unbinds depth.
void GraphicsDevice::SetDepthStencil(const RenderTarget* target)
{
    if (platform::GpuDevice* device = Device())
        device->SetDepthStencilSurface(target ? target->m_surface : nullptr);
}

void GraphicsDevice::SetViewport(const platform::GpuViewport& viewport)
{
    platform::GpuDevice* device = Device();
    if (!device)
        return;
    device->SetViewport(viewport);
    // The scissor follows the viewport: x 100, y 50, width 200, height 100 gives 100, 50, 300,
    // 150. A narrower scissor must therefore be set after this call.
    device->SetScissorRect(platform::GpuRect{static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                                             static_cast<int32_t>(viewport.x + viewport.width),
                                             static_cast<int32_t>(viewport.y + viewport.height)});
}

void GraphicsDevice::DrawIndexed(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t indexCount)
{
    platform::GpuDevice* device = Device();
    const uint32_t primitives = PrimitiveCount(type, indexCount);
    if (device && primitives != 0)
        device->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitives);
}

void GraphicsDevice::Draw(uint32_t type, uint32_t startVertex, uint32_t vertexCount)
{
    platform::GpuDevice* device = Device();
    const uint32_t primitives = PrimitiveCount(type, vertexCount);
    if (device && primitives != 0)
        device->DrawPrimitive(type, startVertex, primitives);
}

void GraphicsDevice::EnableMultisample()
{
    SetRenderState(platform::GPU_RS_MULTISAMPLEANTIALIAS, 1);
}

bool GraphicsDevice::PushRenderState(uint32_t state, uint32_t value)
{
    return Push(RenderStateStage, state, value);
}

bool GraphicsDevice::PushSamplerState(uint32_t stage, uint32_t state, uint32_t value)
{
    return Push(static_cast<int32_t>(stage), state, value);
}

void GraphicsDevice::PopStates(int32_t n)
{
    GraphicsDeviceState& s = DeviceState();
    // Undoing newest first matters when one state was pushed twice: the older entry, holding the
    // original value, is written last. Asking for more entries than are held stops at the empty
    // stack, and without a device entries are still dropped.
    for (; n > 0 && s.m_stateDepth > 0; --n) {
        const GraphicsDeviceState::SavedState& saved = s.m_stateStack[--s.m_stateDepth];
        if (!s.m_device)
            continue;
        if (saved.m_stage == RenderStateStage)
            s.m_device->SetRenderState(saved.m_state, saved.m_value);
        else
            s.m_device->SetSamplerState(static_cast<uint32_t>(saved.m_stage), saved.m_state, saved.m_value);
    }
}

// Reading this before a group of pushes lets a caller pop exactly the difference afterwards.
int32_t GraphicsDevice::GetStateStackDepth()
{
    return DeviceState().m_stateDepth;
}

void GraphicsDevice::ResolveTarget(uint32_t kind, const platform::GpuRect* sourceRect, const RenderTarget* destination,
                                   const int32_t* destinationPoint)
{
    if (!Device() || !destination || !destination->m_surface)
        return;
    // Only the low four bits choose the source, so 0x12 is read as 2. ResolveDepth is tested
    // first, then 0 to 3 name a colour target; other values do nothing.
    const uint32_t source = kind & 0xF;
    if (source == ResolveDepth)
        ResolveDepthTarget(sourceRect, *destination, destinationPoint);
    else if (source < 4)
        ResolveColorTarget(source, sourceRect, *destination, destinationPoint);
}

void GraphicsDevice::ResolveTargets(const RenderTarget* colorDestination, const RenderTarget* depthDestination)
{
    // Multisampling stays off after the resolves, until EnableMultisample turns it on again.
    SetRenderState(platform::GPU_RS_MULTISAMPLEANTIALIAS, 0);
    ResolveTarget(0, nullptr, colorDestination, nullptr);
    if (depthDestination)
        ResolveTarget(ResolveDepth, nullptr, depthDestination, nullptr);
}
