#pragma once

#include "render/FontTable.h"
#include "support/GraphicsAssetWriter.h"

#include <cstdint>
#include <vector>

// The overlay's bitmap fonts as "Texture" assets laid out by the font table: a coverage image
// of the texture's size (one byte a texel, 0 clear to 255 covered) becomes one DXT5 level of
// white texels whose alpha is the coverage. The data tool fills the cells from a TrueType font;
// tests make their own coverage.
class FontTextureWriter {
public:
    static constexpr int32_t FontCount = FontTable::FontCount;

    static const OverlayFont& GetLayout(int32_t font) { return FontTable::Get(font); }
    // A clear coverage image of the font's texture size.
    static std::vector<uint8_t> Blank(const OverlayFont& layout);
    static std::vector<uint8_t> Blank(int32_t font) { return Blank(GetLayout(font)); }
    // The texel (x, y) of a character's cell in a coverage image, or -1 outside the cell.
    static int32_t CellTexel(const OverlayFont& layout, int32_t code, int32_t x, int32_t y);
    static int32_t CellTexel(int32_t font, int32_t code, int32_t x, int32_t y)
    {
        return CellTexel(GetLayout(font), code, x, y);
    }
    // One DXT5 level; the texture dimensions are multiples of 4.
    static GraphicsAssetWriter::Texture Write(const OverlayFont& layout, const std::vector<uint8_t>& coverage);
    static GraphicsAssetWriter::Texture Write(int32_t font, const std::vector<uint8_t>& coverage)
    {
        return Write(GetLayout(font), coverage);
    }
    // The alpha of a texel of a DXT5 texture.
    static uint8_t AlphaAt(const GraphicsAssetWriter::Texture& texture, int32_t x, int32_t y);
    // Adds a font's texture to a sector under its name (a layout's: the font table's or its
    // detail table's).
    static void Add(DatabaseFileWriter& database, int32_t sector, const OverlayFont& layout,
                    const std::vector<uint8_t>& coverage);
    static void Add(DatabaseFileWriter& database, int32_t sector, int32_t font, const std::vector<uint8_t>& coverage)
    {
        Add(database, sector, GetLayout(font), coverage);
    }
};
