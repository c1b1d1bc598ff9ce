#pragma once

#include "support/GraphicsAssetWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// The overlay's bitmap fonts as "Texture" assets: glyph c in column c mod 16 and row c / 16,
// each cell at (origin x + column x pitch x, origin y + row x pitch y). The glyphs are drawn
// from a built-in 5 x 7 table (capitals, digits and punctuation; lower-case letters show as
// capitals), scaled to fit the cell, as opaque white on transparent texels. The textures are DXT1
// (exact for two colours, half a byte a texel), so the three fit in the engine database's
// small arena.
class FontTextureWriter {
public:
    struct Layout
    {
        const char* m_name;
        int32_t m_textureWidth;
        int32_t m_textureHeight;
        int32_t m_cellWidth;
        int32_t m_cellHeight;
        int32_t m_pitchX;
        int32_t m_pitchY;
        int32_t m_originX;
        int32_t m_originY;
    };

    static constexpr int32_t FontCount = 3;

    // 0 "DebugFont", 1 "UI_Font_S", 2 "UI_Font".
    static const Layout& GetLayout(int32_t font);
    // The lit texels of a font, row by row over its whole texture.
    static std::vector<bool> Bitmap(int32_t font);
    // The texture of a font, one DXT1 level; all its texture dimensions are multiples of 4.
    static GraphicsAssetWriter::Texture Write(int32_t font);
    // Whether the 5 x 7 glyph of the character has the pixel (column 0..4, row 0..6) set.
    static bool GlyphPixel(uint8_t character, int32_t column, int32_t row);
    // Adds the three textures to a sector under their names.
    static void AddAll(DatabaseFileWriter& database, int32_t sector);
};
