#include "render/MeshAsset.h"

#include "core/Matrix.h"
#include "engine/scene/LightSet.h"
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

void MeshAsset::SetShaderConstants(const LightSet* lights)
{
    int32_t flags[LightFlagCount] = {};
    Vector vectors[2] = {Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(1.0f, 1.0f, 1.0f, 1.0f)};
    if (lights != nullptr) {
        if (lights->m_main != nullptr) {
            flags[0] = 1;
            GraphicsDevice::SetPixelShaderConstantF(0, &lights->m_main->m_registers[0].x, LightRegisters);
        }
        // The flags cover the main light and three further ones.
        const int32_t further =
            lights->m_furtherCount < FurtherLightCapacity ? lights->m_furtherCount : FurtherLightCapacity;
        for (int32_t i = 1; i <= further; ++i) {
            const LightShaderRecord* light = lights->m_further ? lights->m_further[i - 1] : nullptr;
            if (light == nullptr)
                continue;
            flags[i] = 1;
            GraphicsDevice::SetPixelShaderConstantF(LightRegisters * i, &light->m_registers[0].x, LightRegisters);
        }
        vectors[0] = lights->m_first;
        vectors[1] = lights->m_second;
        vectors[1].w = lights->m_secondW;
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
