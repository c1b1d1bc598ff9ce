/*
 * Carries effect vertices from the frame's dynamic buffer to the draw call. An effect locks space,
 * writes its vertices in world space, unlocks, and later hands the same offset to DrawDynamic.
 * Shaders and texture are the caller's to bind before that draw.
 */
#include "render/EffectVertices.h"

#include "platform/gpu/System.h"
#include "platform/gpu/Types.h"
#include "render/EffectList.h"
#include "render/GraphicsDevice.h"
#include "render/MeshAsset.h"
#include "render/Renderer.h"
#include "render/TextureAsset.h"

namespace effect_drawing {

const Matrix& CameraMatrix()
{
    const Renderer& renderer = Renderer::Instance();
    const View* view = renderer.GetCurrentView();
    return view != nullptr ? view->GetCameraMatrix() : renderer.GetMainView().GetCameraMatrix();
}

int32_t LockVertices(uint32_t bytes, void** memory)
{
    return Renderer::Instance().AllocateDynamicVertices(bytes, memory);
}

void UnlockVertices()
{
    if (platform::GpuBuffer* buffer = Renderer::Instance().GetDynamicVertexBuffer())
        buffer->Unlock();
}

float LookDistanceSquared(const Vector& point, const Matrix& camera)
{
    // Depth along the look axis, not straight distance: from the origin looking along +x, the
    // point (3, 4, 0) gives 9, not 25. Squaring drops the sign, so a point as far behind gives the
    // same.
    const float along = Vector::Dot(Vector::Subtract(point, camera.GetTranslation()), camera.GetLook());
    return along * along;
}

void DrawDynamic(int32_t declaration, int32_t offset, uint32_t stride, uint32_t primitiveType, uint32_t primitives)
{
    MeshAsset::SetWorldViewProjectionConstants(Matrix::Identity);
    GraphicsDevice::SetVertexDeclaration(
        EffectList::Instance().GetDeclaration(static_cast<EffectList::Declaration>(declaration)));
    // The byte offset already selects this effect's vertices, so the draw starts at vertex 0.
    GraphicsDevice::SetStreamSource(0, Renderer::Instance().GetDynamicVertexBuffer(), static_cast<uint32_t>(offset),
                                    stride);
    GraphicsDevice::DrawPrimitive(primitiveType, 0, primitives);
}

bool BindTexture(AssetHandle texture, bool wrap)
{
    const TextureAsset* asset = TextureAsset::Find(texture);
    if (asset == nullptr)
        return false;
    GraphicsDevice::SetTexture(0, asset->GetTexture());
    if (!wrap)
        return true;
    GraphicsDevice::SetSamplerState(0, platform::GPU_SAMP_ADDRESSU, platform::GPU_TADDRESS_WRAP);
    GraphicsDevice::SetSamplerState(0, platform::GPU_SAMP_ADDRESSV, platform::GPU_TADDRESS_WRAP);
    return true;
}

} // namespace effect_drawing
