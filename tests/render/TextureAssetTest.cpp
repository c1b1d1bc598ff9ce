/*
 * Loads texture assets built in memory and checks which kind of device texture comes out and with
 * which pixels. The writer splits a description into a CPU header and GPU pixels, the fixture
 * loads them, and the headless texture gives its stored bytes back for comparison. Sizes, level
 * counts and pixel data have to agree, otherwise the load creates nothing and the handle finds no
 * texture.
 */
#include "render/TextureAsset.h"

#include "GraphicsAssetFixture.h"

namespace {

using TextureAssetWriter = GraphicsAssetWriter;

// The step of 7 is odd, so the values repeat only after 256 bytes and a shifted copy of a level or
// face shows up.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

class TextureAssetTest : public GraphicsAssetFixture { };

TEST_F(TextureAssetTest, KindAndHeightChooseACubeOrA2DTexture)
{
    struct Case
    {
        uint16_t width, height, kind, levels;
        size_t pixelBytes;
        platform::GpuResourceType type;
        std::string call;
    };
    // Kind 6 makes a cube only together with height 0; with height 4 it gives a 2D texture. The
    // last row's levels are 8x4, 4x2 and 2x1, at 4 bytes a pixel 128, 32 and 8 bytes.
    const Case cases[] = {
        // A cube's edge is the width; its six faces of two levels (8x8, 4x4) at 4 bytes a pixel.
        {8, 0, 6, 2, 6 * (256 + 64), platform::GpuResourceType::CubeTexture,
         "CreateCubeTexture 8 levels 2 usage 0 format 21 pool 1"},
        {8, 4, 6, 1, 128, platform::GpuResourceType::Texture, "CreateTexture 8x4 levels 1 usage 0 format 21 pool 1"},
        {8, 4, 0, 3, 128 + 32 + 8, platform::GpuResourceType::Texture,
         "CreateTexture 8x4 levels 3 usage 0 format 21 pool 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Without this the first recorded call, compared below, would still be that of an earlier
        // case.
        m_system->ClearCalls();
        TextureAssetWriter::Texture texture;
        texture.m_width = c.width;
        texture.m_height = c.height;
        texture.m_kind = c.kind;
        texture.m_levels = c.levels;
        texture.m_pixels = Pattern(c.pixelBytes);
        const TextureAssetWriter::Bytes bytes = TextureAssetWriter::Write(texture);
        const AssetHandle handle = Load(bytes);

        const TextureAsset* asset = TextureAsset::Find(handle);
        ASSERT_NE(asset, nullptr);
        ASSERT_NE(asset->GetTexture(), nullptr);
        EXPECT_EQ(asset->GetTexture()->GetType(), c.type);
        ASSERT_FALSE(Calls().empty());
        EXPECT_EQ(Calls()[0], c.call);
        const auto* stored = static_cast<const platform::HeadlessTexture*>(asset->GetTexture());
        EXPECT_EQ(stored->GetBytes(), texture.m_pixels) << "every level and face copied from the GPU data";
        EXPECT_EQ(CpuBytesOf(handle), bytes.m_cpu) << "the run-time word stays as read";
        UnloadAsset(handle);
        EXPECT_EQ(TextureAsset::Find(handle), nullptr);
    }
    EXPECT_EQ(m_system->GetLiveTextureCount(), 0);
}

TEST_F(TextureAssetTest, DamagedAssetsLoadEmptyAndMakeNothing)
{
    TextureAssetWriter::Texture good;
    good.m_width = 4;
    good.m_height = 4;
    good.m_pixels = Pattern(64);

    TextureAssetWriter::Bytes shortHeader = TextureAssetWriter::Write(good);
    shortHeader.m_cpu.resize(27);
    TextureAssetWriter::Bytes shortPixels = TextureAssetWriter::Write(good);
    // 4x4 pixels at 4 bytes need 64 bytes, so this is one short.
    shortPixels.m_gpu.resize(63);
    TextureAssetWriter::Texture badFormat = good;
    badFormat.m_format = 0x12345;
    TextureAssetWriter::Texture missingLevel = good;
    // A second level of 2x2 would need 16 more bytes than the 64 present.
    missingLevel.m_levels = 2;

    for (const TextureAssetWriter::Bytes& bytes :
         {shortHeader, shortPixels, TextureAssetWriter::Write(badFormat), TextureAssetWriter::Write(missingLevel)}) {
        const AssetHandle handle = Load(bytes);
        EXPECT_EQ(TextureAsset::Find(handle), nullptr);
    }
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(m_system->GetLiveTextureCount(), 0);
}

TEST_F(TextureAssetTest, AFullChainIsAskedForWithLevelsZero)
{
    TextureAssetWriter::Texture texture;
    texture.m_width = 4;
    texture.m_height = 2;
    texture.m_levels = 0;
    // The full chain is 4x2, 2x1 and 1x1, with the height held at 1: 32 + 8 + 4 bytes in three
    // levels.
    texture.m_pixels = Pattern(32 + 8 + 4);
    const AssetHandle handle = Load(TextureAssetWriter::Write(texture));
    const TextureAsset* asset = TextureAsset::Find(handle);
    ASSERT_NE(asset, nullptr);
    ASSERT_NE(asset->GetTexture(), nullptr);
    EXPECT_EQ(asset->GetTexture()->GetLevelCount(), 3u);
    EXPECT_EQ(static_cast<const platform::HeadlessTexture*>(asset->GetTexture())->GetBytes(), texture.m_pixels);
}

} // namespace
