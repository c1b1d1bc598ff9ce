#pragma once

#include "core/AssetReference.h"
#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The header of an "SParams" asset (a material). After it: the sampler entries, then from
// the next 16-byte boundary the vertex constants, then right after them the pixel
// constants (16-byte registers).
struct MaterialAssetHeader
{
    uint32_t m_shaderKey; // key of the "Shader" asset
    uint8_t m_vertexConstantCount;
    uint8_t m_pixelConstantCount;
    uint8_t m_samplerCount;
    uint8_t m_castShadow; // not 0 = meshes drawn with it cast shadows
    uint32_t m_alphaTest; // the blend mode: 0 opaque, 1 alpha-tested (alpha test on), 2 blended, 3 distortion
    uint32_t m_vertexConstants; // reserved for run time; left as read
    uint32_t m_pixelConstants; // reserved for run time; left as read
    uint32_t m_samplers; // reserved for run time; left as read
};
static_assert(sizeof(MaterialAssetHeader) == 24);
static_assert(offsetof(MaterialAssetHeader, m_samplerCount) == 6 && offsetof(MaterialAssetHeader, m_alphaTest) == 8 &&
              offsetof(MaterialAssetHeader, m_samplers) == 20);

struct MaterialSamplerEntry
{
    uint32_t m_stage;
    uint32_t m_addressU;
    uint32_t m_addressV;
    uint32_t m_textureKey; // key of a "Texture" asset
};
static_assert(sizeof(MaterialSamplerEntry) == 16);

// The run-time side of a loaded "SParams" asset: its shader and textures resolved to
// handles, with its constants.
class MaterialAsset {
public:
    static constexpr uint32_t ConstantRegister = 200;
    static constexpr uint32_t RegisterBytes = 16;
    static constexpr uint32_t BlendOpaque = 0;
    static constexpr uint32_t BlendAlphaTested = 1;
    static constexpr uint32_t BlendBlended = 2;
    static constexpr uint32_t BlendDistortion = 3;

    struct Sampler
    {
        uint32_t m_stage = 0;
        uint32_t m_addressU = 0;
        uint32_t m_addressV = 0;
        AssetHandle m_texture = nullptr; // null when the texture is not loaded
    };

    // Resolves the shader and texture keys. An asset whose samplers or constants run past
    // its data loads empty.
    static void Load(const AssetData& data);
    // Forgets the asset's record; a material holds no device objects.
    static void Unload(const AssetData& data);
    // The record of a loaded material; null when the handle is none.
    static const MaterialAsset* Find(AssetHandle material);

    // Binds the material: the shader's first vertex and pixel permutations, the vertex
    // constants from register 200 and, when the renderer wants pixel state or the material
    // tests alpha (alpha test turned on first), the pixel constants from register 200 and
    // each sampler's texture and address modes. Nothing for a material that is not loaded.
    static void Apply(AssetHandle material);
    // Every loaded material.
    static std::vector<AssetHandle> Loaded();

    AssetHandle GetShader() const { return m_shader; }
    bool GetAlphaTest() const { return m_alphaTest; }
    uint32_t GetBlendMode() const { return m_blendMode; }
    bool GetCastShadow() const { return m_castShadow; }
    const std::vector<Sampler>& GetSamplers() const { return m_samplers; }
    uint32_t GetVertexConstantCount() const { return static_cast<uint32_t>(m_vertexConstants.size() / 4); }
    uint32_t GetPixelConstantCount() const { return static_cast<uint32_t>(m_pixelConstants.size() / 4); }

private:
    AssetHandle m_shader = nullptr;
    bool m_alphaTest = false;
    uint32_t m_blendMode = BlendOpaque;
    bool m_castShadow = false;
    std::vector<Sampler> m_samplers;
    std::vector<float> m_vertexConstants;
    std::vector<float> m_pixelConstants;
};
