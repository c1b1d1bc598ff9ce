#pragma once

#include "core/AssetReference.h"
#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
class GpuTexture;
}

// The CPU data of a "Texture" asset. The GPU data holds the pixels of every level (and
// face) in the layout GraphicsDevice::UploadTextureData copies.
struct TextureAssetData
{
    uint32_t m_texture; // reserved for the run-time texture; left as read
    uint8_t m_unused[12];
    uint16_t m_width; // the edge of a cube map
    uint16_t m_height; // 0 for a cube map
    uint16_t m_kind; // CubeKind for a cube map
    uint16_t m_levels;
    uint32_t m_format; // surface format; the high bit asks for sRGB reads
};
static_assert(sizeof(TextureAssetData) == 28);
static_assert(offsetof(TextureAssetData, m_width) == 16 && offsetof(TextureAssetData, m_kind) == 20 &&
              offsetof(TextureAssetData, m_format) == 24);

// The run-time side of a loaded "Texture" asset: its device texture.
class TextureAsset {
public:
    static constexpr uint16_t CubeKind = 6;

    // Creates the texture (a cube when the kind is CubeKind and the height 0) and copies
    // the GPU data into it. An asset too short for its header or its pixels loads empty.
    static void Load(const AssetData& data);
    // Releases the texture.
    static void Unload(const AssetData& data);
    // The record of a loaded texture asset; null when the handle is none.
    static const TextureAsset* Find(AssetHandle texture);
    // The device textures of every loaded texture asset (those the device refused left out).
    static std::vector<platform::GpuTexture*> LoadedTextures();

    // Null when the device refused it.
    platform::GpuTexture* GetTexture() const { return m_texture; }

private:
    platform::GpuTexture* m_texture = nullptr;
};
