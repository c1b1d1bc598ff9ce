/*
 * Sends one mesh and its per-draw constants to the graphics device. Lighting goes in two steps:
 * the lights of a block are first copied into a plain value, and that value is later written to
 * the pixel-shader registers, so the lights may change in between. Transforms go to the vertex
 * shader as transposed matrices. Drawing changes nothing in the mesh; its buffers stay until they
 * are released explicitly.
 */
#include "render/MeshAsset.h"

#include "core/Matrix.h"
#include "engine/scene/RenderInstance.h"
#include "engine/scene/SceneLights.h"
#include "platform/gpu/System.h"
#include "render/GraphicsDevice.h"
#include "render/Renderer.h"

namespace {

constexpr uint32_t LightVectorsRegister = 16;

// Puts each matrix column into one register, so that a shader can form each component of a
// transformed row vector with a single dot product.
Matrix Transposed(const Matrix& m)
{
    Matrix t;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            t.m[row][column] = m.m[column][row];
    return t;
}

} // namespace

void MeshAsset::Draw() const
{
    GraphicsDevice::SetVertexDeclaration(m_declaration);
    for (size_t i = 0; i < m_streams.size(); ++i)
        GraphicsDevice::SetStreamSource(static_cast<uint32_t>(i), m_streams[i].m_buffer, 0, m_streams[i].m_stride);
    GraphicsDevice::SetIndices(m_indexBuffer);
    GraphicsDevice::DrawIndexed(DrawPrimitiveType, 0, 0, m_vertexCount, 0, m_indexCount);
}

LightConstants LightConstants::Of(const LightingBlock* block)
{
    LightConstants out;
    if (block == nullptr)
        return out;
    // Slot 0 takes the time-of-day light; the remaining slots start as null and stay so unless the
    // ring fills them.
    const Light* lights[SlotCount] = {block->m_timeOfDayLight};
    // A count above the capacity is cut down to it, which keeps the loop inside the ring array.
    // The loop writes slot i + 1, so the capacity must not exceed SlotCount - 1, which is 3.
    const int32_t ring =
        block->m_ringCount < LightingBlock::RingCapacity ? block->m_ringCount : LightingBlock::RingCapacity;
    for (int32_t i = 0; i < ring; ++i)
        lights[i + 1] = block->m_ringLights[i];
    for (uint32_t i = 0; i < SlotCount; ++i) {
        if (lights[i] == nullptr)
            continue;
        out.m_flags[i] = 1;
        for (uint32_t r = 0; r < RegistersPerSlot; ++r)
            out.m_lights[i][r] = lights[i]->m_shaderVectors[r];
    }
    out.m_colors[0] = block->m_ambientColor;
    // The alpha goes in after the whole colour is copied; the other way round the copy would
    // overwrite it.
    out.m_colors[0].w = block->m_alpha;
    out.m_colors[1] = block->m_color;
    return out;
}

void MeshAsset::SetShaderConstants(const LightingBlock* block)
{
    SetShaderConstants(LightConstants::Of(block));
}

void MeshAsset::SetShaderConstants(const LightConstants& constants)
{
    // Slot 2 fills registers 8 to 11 and slot 3 fills 12 to 15, just below the colours at 16. A
    // slot without a light leaves old values in its registers, and its zero flag is what marks
    // them as unused.
    for (uint32_t i = 0; i < LightConstants::SlotCount; ++i)
        if (constants.m_flags[i] != 0)
            GraphicsDevice::SetPixelShaderConstantF(LightConstants::RegistersPerSlot * i, &constants.m_lights[i][0].x,
                                                    LightConstants::RegistersPerSlot);
    GraphicsDevice::SetPixelShaderConstantB(0, constants.m_flags, LightConstants::SlotCount);
    GraphicsDevice::SetPixelShaderConstantF(LightVectorsRegister, &constants.m_colors[0].x, 2);
}

void MeshAsset::SetWorldViewProjectionConstants(const Matrix& world)
{
    Matrix viewProjection = Matrix::Identity;
    Renderer::Instance().GetViewProjection(viewProjection);
    Matrix worldViewProjection;
    Matrix::Multiply(worldViewProjection, world, viewProjection);
    const Matrix registers[2] = {Transposed(world), Transposed(worldViewProjection)};
    GraphicsDevice::SetVertexShaderConstantF(0, &registers[0].m[0][0], 4);
    GraphicsDevice::SetVertexShaderConstantF(4, &registers[1].m[0][0], 4);
}

// The class has no destructor that does this, so the owner must call it before dropping a mesh.
// Buffer pointers are cleared, so a second call does not release a buffer twice.
void MeshAsset::ReleaseDeviceObjects()
{
    for (Stream& stream : m_streams) {
        if (stream.m_buffer)
            stream.m_buffer->Release();
        stream.m_buffer = nullptr;
    }
    if (m_indexBuffer)
        m_indexBuffer->Release();
    m_indexBuffer = nullptr;
    // The device that made the declaration owns it and releases it at its Shutdown at the
    // latest; one it no longer holds is not released again.
    GraphicsDevice::ReleaseVertexDeclaration(m_declaration);
    m_declaration = nullptr;
}
