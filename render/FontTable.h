#pragma once

#include <cstdint>

// The overlay's three bitmap fonts: 0 "DebugFont", 1 "UI_Font_S", 2 "UI_Font". Glyph c sits in
// column c mod 16 and row c / 16 of its texture; its cell starts at (origin x + column x pitch x,
// origin y + row x pitch y) and is cell width x cell height pixels. Every font is fixed-width:
// text advances by the cell width.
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
};
