/*
 * Creates a device texture from a texture asset's header and pixels, and keeps it in a table keyed
 * by the CPU data address. Load works out how many bytes the described texture needs and compares
 * that with the GPU data before it asks the device for anything. Unload removes the record and
 * releases its texture.
 */
#include "render/TextureAsset.h"

#include "engine/database/AssetDatabase.h"
#include "platform/gpu/System.h"
#include "render/GraphicsAssets.h"
#include "render/GraphicsDevice.h"

namespace {

GraphicsAssetTable<TextureAsset>& TextureAssetTable()
{
    static GraphicsAssetTable<TextureAsset> table;
    return table;
}

} // namespace

void TextureAsset::Load(const AssetData& data)
{
    // A record left at this address by a sector that went without its unload.
    Unload(data);
    TextureAssetData header;
    if (!GraphicsAssets::ReadRecord(data.m_cpu, data.m_cpuSize, 0, header)) {
        AssetDatabase::ReportLoadFailure("it is shorter than a texture header");
        return;
    }
    // Both conditions must hold: a cube kind with a nonzero height is loaded as a flat texture of
    // that height.
    const bool cube = header.m_kind == CubeKind && header.m_height == 0;
    const uint32_t width = header.m_width;
    const uint32_t height = cube ? header.m_width : header.m_height;
    // Levels 0 asks the device for the full chain, and the data holds all of it.
    const uint32_t levels = header.m_levels != 0 ? header.m_levels : platform::GpuFullMipCount(width, height);
    // The size is computed from the format without its sRGB bit, while creation below gets the
    // format with it. A cube counts six faces of width x width.
    const uint64_t needed =
        platform::GpuTextureDataSize(header.m_format & ~0x80000000u, width, height, levels, cube ? 6 : 1);
    if (needed == 0) {
        AssetDatabase::ReportLoadFailure("its format or size is not one a texture can have");
        return;
    }
    if (needed > data.m_gpuSize || data.m_gpu == nullptr) {
        AssetDatabase::ReportLoadFailure("its pixels run past its data");
        return;
    }

    auto record = std::make_unique<TextureAsset>();
    if (cube)
        GraphicsDevice::CreateCubeTexture(header.m_width, header.m_levels, 0, header.m_format, &record->m_texture);
    else
        GraphicsDevice::CreateTexture(header.m_width, header.m_height, header.m_levels, 0, header.m_format,
                                      &record->m_texture);
    if (record->m_texture != nullptr)
        GraphicsDevice::UploadTextureData(record->m_texture, data.m_gpu, data.m_gpuSize);
    // The record is added even when the device refused the texture, so Find can return a record
    // whose texture is null.
    TextureAssetTable().Add(data.m_cpu, std::move(record));
}

void TextureAsset::Unload(const AssetData& data)
{
    std::unique_ptr<TextureAsset> record = TextureAssetTable().Remove(data.m_cpu);
    if (record && record->m_texture)
        record->m_texture->Release();
}

std::vector<platform::GpuTexture*> TextureAsset::LoadedTextures()
{
    std::vector<platform::GpuTexture*> textures;
    // No reference is added for the caller, so these pointers hold only while their assets stay
    // loaded.
    TextureAssetTable().ForEach([&textures](const TextureAsset& asset) {
        if (asset.m_texture != nullptr)
            textures.push_back(asset.m_texture);
    });
    return textures;
}

const TextureAsset* TextureAsset::Find(AssetHandle texture)
{
    return texture ? TextureAssetTable().Find(texture) : nullptr;
}
