#include "render/MeshAsset.h"

#include "core/Matrix.h"
#include "engine/scene/RenderInstance.h"
#include "engine/scene/SceneLights.h"
#include "platform/GpuSystem.h"
#include "render/GraphicsDevice.h"
#include "render/Renderer.h"

namespace {

constexpr uint32_t LightFlagCount = 4;
constexpr uint32_t LightRegisters = 4;
constexpr uint32_t LightVectorsRegister = 16;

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

void MeshAsset::SetShaderConstants(const LightingBlock* block)
{
    int32_t flags[LightFlagCount] = {};
    Vector vectors[2] = {Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(1.0f, 1.0f, 1.0f, 1.0f)};
    if (block != nullptr) {
        // The time-of-day light first, then the ring's lights.
        const Light* lights[LightFlagCount] = {block->m_timeOfDayLight};
        const int32_t ring =
            block->m_ringCount < LightingBlock::RingCapacity ? block->m_ringCount : LightingBlock::RingCapacity;
        for (int32_t i = 0; i < ring; ++i)
            lights[i + 1] = block->m_ringLights[i];
        for (uint32_t i = 0; i < LightFlagCount; ++i) {
            if (lights[i] == nullptr)
                continue;
            flags[i] = 1;
            GraphicsDevice::SetPixelShaderConstantF(LightRegisters * i, &lights[i]->m_shaderVectors[0].x,
                                                    LightRegisters);
        }
        vectors[0] = block->m_ambientColor;
        vectors[0].w = block->m_alpha;
        vectors[1] = block->m_color;
    }
    GraphicsDevice::SetPixelShaderConstantB(0, flags, LightFlagCount);
    GraphicsDevice::SetPixelShaderConstantF(LightVectorsRegister, &vectors[0].x, 2);
}

void MeshAsset::SetWorldViewProjectionConstants(const Matrix& world)
{
    Matrix viewProjection = Matrix::Identity;
    Renderer::Get().GetViewProjection(viewProjection);
    Matrix worldViewProjection;
    Matrix::Multiply(worldViewProjection, world, viewProjection);
    const Matrix registers[2] = {Transposed(world), Transposed(worldViewProjection)};
    GraphicsDevice::SetVertexShaderConstantF(0, &registers[0].m[0][0], 4);
    GraphicsDevice::SetVertexShaderConstantF(4, &registers[1].m[0][0], 4);
}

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
