/*
 * Turns the raw bytes of a material asset into a record the renderer can bind, and binds it.
 * Records sit in one table keyed by the address of the asset's CPU data, which is also the handle
 * that lookups take. Load checks the whole layout before it reads past the header, then copies the
 * constants and resolves keys to handles, so a record keeps no pointer into its own asset's bytes.
 * Apply looks up the shader and textures by handle on each call and leaves out the pixel side when
 * the pass does not need it.
 */
#include "render/MaterialAsset.h"

#include "engine/database/AssetDatabase.h"
#include "platform/gpu/Types.h"
#include "render/GraphicsAssets.h"
#include "render/GraphicsDevice.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/TextureAsset.h"

namespace {

GraphicsAssetTable<MaterialAsset>& Table()
{
    // Built at the first call, so the table does not depend on the order in which globals are
    // initialised.
    static GraphicsAssetTable<MaterialAsset> table;
    return table;
}

constexpr uint64_t SamplersOffset = sizeof(MaterialAssetHeader);

void CopyRegisters(const uint8_t* data, uint64_t offset, uint32_t count, std::vector<float>& out)
{
    // Four floats make one register, so 3 registers give 12 floats. With no registers the copy is
    // skipped, as an empty vector may have no storage to point at.
    out.resize(static_cast<size_t>(count) * 4);
    if (count != 0)
        std::memcpy(out.data(), data + offset, static_cast<size_t>(count) * MaterialAsset::RegisterBytes);
}

} // namespace

void MaterialAsset::Load(const AssetData& data)
{
    // The old record goes first, so that a load that fails below leaves nothing stale at this
    // address.
    Table().Remove(data.m_cpu);
    MaterialAssetHeader header;
    if (!GraphicsAssets::ReadRecord(data.m_cpu, data.m_cpuSize, 0, header)) {
        AssetDatabase::ReportLoadFailure("it is shorter than a material header");
        return;
    }
    // With 3 samplers the entries end at 24 + 3 * 16 = 72, so the vertex constants start at 80; 2
    // vertex registers then put the pixel constants at 112.
    const uint64_t vertexOffset =
        GraphicsAssets::AlignUp(SamplersOffset + uint64_t{header.m_samplerCount} * sizeof(MaterialSamplerEntry), 16);
    const uint64_t pixelOffset = vertexOffset + uint64_t{header.m_vertexConstantCount} * RegisterBytes;
    // The pixel constants come last, so this one check of their end also covers the samplers and
    // vertex constants. The reads and copies below rely on it and test nothing further.
    if (!GraphicsAssets::Fits(0, pixelOffset + uint64_t{header.m_pixelConstantCount} * RegisterBytes, data.m_cpuSize)) {
        AssetDatabase::ReportLoadFailure("its samplers and constants run past its data");
        return;
    }

    auto record = std::make_unique<MaterialAsset>();
    record->m_alphaTest = header.m_alphaTest == BlendAlphaTested;
    record->m_blendMode = header.m_alphaTest;
    record->m_castShadow = header.m_castShadow != 0;
    for (uint32_t i = 0; i < header.m_samplerCount; ++i) {
        MaterialSamplerEntry entry;
        GraphicsAssets::ReadRecord(data.m_cpu, data.m_cpuSize, SamplersOffset + i * sizeof(entry), entry);
        Sampler sampler;
        sampler.m_stage = entry.m_stage;
        sampler.m_addressU = entry.m_addressU;
        sampler.m_addressV = entry.m_addressV;
        // Keys are resolved once, here. A texture or shader that loads after the material is not
        // picked up until the material is loaded again.
        sampler.m_texture = GraphicsAssets::FindByKey(entry.m_textureKey);
        record->m_samplers.push_back(sampler);
    }
    record->m_shader = GraphicsAssets::FindByKey(header.m_shaderKey);
    CopyRegisters(data.m_cpu, vertexOffset, header.m_vertexConstantCount, record->m_vertexConstants);
    CopyRegisters(data.m_cpu, pixelOffset, header.m_pixelConstantCount, record->m_pixelConstants);
    Table().Add(data.m_cpu, std::move(record));
}

void MaterialAsset::Unload(const AssetData& data)
{
    Table().Remove(data.m_cpu);
}

std::vector<AssetHandle> MaterialAsset::Loaded()
{
    return Table().Handles();
}

const MaterialAsset* MaterialAsset::Find(AssetHandle material)
{
    return material ? Table().Find(material) : nullptr;
}

void MaterialAsset::Apply(AssetHandle material)
{
    const MaterialAsset* record = Find(material);
    if (record == nullptr)
        return;

    // A shader that is not loaded binds no shaders rather than stale ones.
    const Shader* shader = Shader::Find(record->m_shader);
    GraphicsDevice::SetVertexShader(shader ? shader->GetVertexPermutation(0) : nullptr);
    GraphicsDevice::SetPixelShader(shader ? shader->GetPixelPermutation(0) : nullptr);

    // An alpha-tested material needs its textures and pixel constants outside the colour pass too,
    // because the alpha test works on the alpha that the pixel shader puts out.
    const bool pixelState = record->m_alphaTest || Renderer::Instance().IsColorPass();
    if (record->m_alphaTest)
        GraphicsDevice::SetRenderState(platform::GPU_RS_ALPHATESTENABLE, 1);

    if (!record->m_vertexConstants.empty())
        Shader::SetVertexConstants(ConstantRegister, record->m_vertexConstants.data(),
                                   record->GetVertexConstantCount());
    if (!pixelState)
        return;
    Shader::SetPixelConstants(ConstantRegister, record->m_pixelConstants.data(), record->GetPixelConstantCount());
    for (const Sampler& sampler : record->m_samplers) {
        const TextureAsset* texture = TextureAsset::Find(sampler.m_texture);
        GraphicsDevice::SetTexture(sampler.m_stage, texture ? texture->GetTexture() : nullptr);
        GraphicsDevice::SetSamplerState(sampler.m_stage, platform::GPU_SAMP_ADDRESSU, sampler.m_addressU);
        GraphicsDevice::SetSamplerState(sampler.m_stage, platform::GPU_SAMP_ADDRESSV, sampler.m_addressV);
    }
}
