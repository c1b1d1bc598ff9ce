/*
 * Turns a coverage image into a single DXT5 level of white texels, and reads an alpha value back
 * out of such a level. Callers start from a blank image, place glyph texels by the index a cell
 * lookup gives, then have the image encoded block by block, 4 by 4 texels in 16 bytes. The encoder
 * and the reader must agree on end points, level order and index bits.
 */
#include "support/FontTextureWriter.h"

#include <cstdlib>
#include <cstring>

std::vector<uint8_t> FontTextureWriter::Blank(const OverlayFont& layout)
{
    return std::vector<uint8_t>(static_cast<size_t>(layout.m_textureWidth) * layout.m_textureHeight, 0);
}

int32_t FontTextureWriter::CellTexel(const OverlayFont& layout, int32_t code, int32_t x, int32_t y)
{
    if (code < 0 || code > 255 || x < 0 || y < 0 || x >= layout.m_cellWidth || y >= layout.m_cellHeight)
        return -1;
    // The cells form a grid of 16 columns: code 65 is in column 1, row 4.
    const int32_t px = layout.m_originX + (code % 16) * layout.m_pitchX + x;
    const int32_t py = layout.m_originY + (code / 16) * layout.m_pitchY + y;
    // A cell may run past the texture's edge, and those texels are refused as well.
    if (px >= layout.m_textureWidth || py >= layout.m_textureHeight)
        return -1;
    return py * layout.m_textureWidth + px;
}

GraphicsAssetWriter::Texture FontTextureWriter::Write(const OverlayFont& layout, const std::vector<uint8_t>& coverage)
{
    GraphicsAssetWriter::Texture texture;
    texture.m_width = static_cast<uint16_t>(layout.m_textureWidth);
    texture.m_height = static_cast<uint16_t>(layout.m_textureHeight);
    texture.m_format = platform::GPU_FORMAT_DXT5;
    auto at = [&](int32_t x, int32_t y) -> uint8_t {
        const size_t texel = static_cast<size_t>(y) * layout.m_textureWidth + x;
        return texel < coverage.size() ? coverage[texel] : 0;
    };
    for (int32_t by = 0; by < layout.m_textureHeight; by += 4) {
        for (int32_t bx = 0; bx < layout.m_textureWidth; bx += 4) {
            // Alpha: the block's extremes as the two end points (eight levels between them when
            // they differ), each texel the nearest level; colour: white throughout.
            uint8_t low = 255;
            uint8_t high = 0;
            for (int32_t i = 0; i < 16; ++i) {
                const uint8_t a = at(bx + i % 4, by + i / 4);
                low = a < low ? a : low;
                high = a > high ? a : high;
            }
            // With 255 and 0 the levels are 255, 0, 218, 182 and so on: the end points take
            // indexes 0 and 1, and the steps between them follow.
            int32_t levels[8] = {high, low};
            for (int32_t k = 1; k <= 6; ++k)
                levels[k + 1] = ((7 - k) * high + k * low) / 7;
            uint64_t indices = 0;
            // A flat block keeps index 0 throughout, which decodes to its one value.
            if (high != low) {
                for (int32_t i = 0; i < 16; ++i) {
                    const int32_t a = at(bx + i % 4, by + i / 4);
                    int32_t best = 0;
                    for (int32_t k = 1; k < 8; ++k)
                        if (std::abs(levels[k] - a) < std::abs(levels[best] - a))
                            best = k;
                    indices |= static_cast<uint64_t>(best) << (3 * i);
                }
            }
            // The larger end point goes first, which selects the eight-level mode when they
            // differ. The colour indexes stay 0.
            uint8_t block[16] = {high, low};
            for (int32_t k = 0; k < 6; ++k)
                block[2 + k] = static_cast<uint8_t>(indices >> (8 * k));
            const uint16_t white = 0xFFFF;
            std::memcpy(block + 8, &white, 2);
            std::memcpy(block + 10, &white, 2);
            texture.m_pixels.insert(texture.m_pixels.end(), block, block + 16);
        }
    }
    return texture;
}

uint8_t FontTextureWriter::AlphaAt(const GraphicsAssetWriter::Texture& texture, int32_t x, int32_t y)
{
    // Texel (5, 6) of a texture 16 wide is in block 1 * 4 + 1 = 5, as its texel 9, whose index
    // starts at bit 27.
    const size_t blockIndex = static_cast<size_t>(y / 4) * (texture.m_width / 4) + static_cast<size_t>(x / 4);
    if ((blockIndex + 1) * 16 > texture.m_pixels.size())
        return 0;
    const uint8_t* block = texture.m_pixels.data() + blockIndex * 16;
    const int32_t a0 = block[0];
    const int32_t a1 = block[1];
    uint64_t indices = 0;
    for (int32_t k = 0; k < 6; ++k)
        indices |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
    const auto index = static_cast<int32_t>(indices >> (3 * ((y % 4) * 4 + x % 4)) & 7u);
    if (index < 2)
        return static_cast<uint8_t>(index == 0 ? a0 : a1);
    // The order of the end points picks the mode: when a0 is not above a1, indexes 6 and 7 mean 0
    // and 255, and four levels lie between the end points.
    if (a0 > a1)
        return static_cast<uint8_t>(((8 - index) * a0 + (index - 1) * a1) / 7);
    if (index >= 6)
        return index == 6 ? 0 : 255;
    return static_cast<uint8_t>(((6 - index) * a0 + (index - 1) * a1) / 5);
}

void FontTextureWriter::Add(DatabaseFileWriter& database, int32_t sector, const OverlayFont& layout,
                            const std::vector<uint8_t>& coverage)
{
    GraphicsAssetWriter::Add(database, sector, layout.m_name, GraphicsAssetWriter::Write(Write(layout, coverage)));
}
