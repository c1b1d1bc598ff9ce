#pragma once

#include "engine/database/AssetTypeTable.h"

#include <cstdint>

struct FontKerningPair
{
    int16_t m_second;
    int16_t m_advance;
};

struct FontKerningData
{
    int16_t m_width;
    int16_t m_before;
    int16_t m_after;
    int16_t m_height;
    int16_t m_pairCount;
    FontKerningPair* m_pairs;
};

struct FontGlyphCell
{
    uint32_t m_code;
    float m_left;
    float m_right;
    float m_top;
    float m_bottom;
    FontKerningData m_kerning;
};

// The run-time object of a "Font" document asset: glyph cells by character code.
struct FontAsset
{
    static constexpr uint32_t CellCount = 256;

    int16_t m_spacing;
    float m_tallestCellHeight;
    int32_t m_unicode;
    FontGlyphCell* m_cells[CellCount];

    // Reads the document; a damaged asset stays empty. Cells with a code of 256 or more are
    // skipped.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);

    // The asset's font, or null.
    static const FontAsset* Get(const void* asset);
};
