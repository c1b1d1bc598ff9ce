#pragma once

#include <cstdint>

// The overlay's three bitmap fonts: 0 "DebugFont", 1 "UI_Font_S", 2 "UI_Font". Glyph c sits in
// column c mod 16 and row c / 16 of its texture; its cell starts at (origin x + column x pitch x,
// origin y + row x pitch y) and is cell width x cell height pixels. Every font is fixed-width:
// text advances by the cell width. The UI fonts (1 and 2) are drawn larger on a back buffer taller
// than 720 lines, in proportion to its height, from a larger rasterisation of their cells; the
// debug font keeps its cells everywhere.
struct OverlayFont
{
    const char* m_name;
    int32_t m_textureWidth, m_textureHeight;
    int32_t m_cellWidth, m_cellHeight;
    int32_t m_pitchX, m_pitchY;
    int32_t m_originX, m_originY;
};

struct FontTable
{
    static constexpr int32_t FontCount = 3;
    static constexpr int32_t DebugFont = 0;
    static constexpr int32_t SmallFont = 1;
    static constexpr int32_t LargeFont = 2;

    static constexpr OverlayFont Fonts[FontCount] = {
        {"DebugFont", 256, 256, 8, 12, 16, 12, 4, 3},
        {"UI_Font_S", 256, 256, 8, 12, 16, 12, 4, 2},
        {"UI_Font", 368, 368, 16, 18, 23, 18, 4, 4},
    };

    // A font index outside 0..2 gives font 0.
    static constexpr const OverlayFont& Get(int32_t font) { return Fonts[font >= 0 && font < FontCount ? font : 0]; }
    static constexpr int32_t CharacterWidth(int32_t font) { return Get(font).m_cellWidth; }
    static constexpr int32_t Height(int32_t font) { return Get(font).m_cellHeight; }

    // The UI fonts rasterised at one and a half times their cells (a 1080-line back buffer's
    // size), packed with a texel between cells (the debug font has none): what a larger cell
    // samples.
    static constexpr OverlayFont DetailFonts[FontCount] = {
        {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"UI_Font_S_Detail", 208, 304, 12, 18, 13, 19, 0, 0},
        {"UI_Font_Detail", 400, 448, 24, 27, 25, 28, 0, 0},
    };
    static constexpr const OverlayFont& GetDetail(int32_t font)
    {
        return DetailFonts[font >= 0 && font < FontCount ? font : 0];
    }

    // The back buffer height the fonts' cells are drawn at their own size; a shorter one keeps
    // them (smaller cells would not read).
    static constexpr uint32_t LayoutHeight = 720;
    // How much larger than its cells a font is drawn on a back buffer of that height: 1 for the
    // debug font and up to 720 lines, else the height over 720.
    static constexpr float TextScale(int32_t font, uint32_t backBufferHeight)
    {
        return (font == SmallFont || font == LargeFont) && backBufferHeight > LayoutHeight
            ? static_cast<float>(backBufferHeight) / static_cast<float>(LayoutHeight)
            : 1.0f;
    }
    // A font's advance and line height in pixels on a back buffer of that height.
    static constexpr int32_t CharacterWidthAt(int32_t font, uint32_t backBufferHeight)
    {
        return static_cast<int32_t>(static_cast<float>(CharacterWidth(font)) * TextScale(font, backBufferHeight) +
                                    0.5f);
    }
    static constexpr int32_t HeightAt(int32_t font, uint32_t backBufferHeight)
    {
        return static_cast<int32_t>(static_cast<float>(Height(font)) * TextScale(font, backBufferHeight) + 0.5f);
    }
};
