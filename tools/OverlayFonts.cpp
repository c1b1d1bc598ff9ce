/*
 * Draws the overlay fonts' coverage images with FreeType and adds them to a database. Each font
 * opens its own face, finds the largest pixel size that fits its cells, draws the characters, then
 * fills the button cells with shapes computed here. A font with a detail layout gets a second
 * image from the same face. A face that can't be opened ends the work with false, and fonts added
 * before it stay in the database.
 */
#include "OverlayFonts.h"

#include "support/DatabaseWriter.h"
#include "support/FontTextureWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The control codes that stand for pad buttons in UI text.
constexpr uint8_t IconCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 18, 29, 141, 157};

// Open must succeed before Render. Render picks the pixel size anew for the layout it is given, so
// one open face serves several layouts.
class Rasterizer {
public:
    ~Rasterizer()
    {
        // The face goes first, because closing the library also destroys the faces it still holds.
        // The null checks cover an Open that failed halfway.
        if (m_face != nullptr)
            FT_Done_Face(m_face);
        if (m_library != nullptr)
            FT_Done_FreeType(m_library);
    }

    bool Open(const char* path)
    {
        if (FT_Init_FreeType(&m_library) != 0 || FT_New_Face(m_library, path, 0, &m_face) != 0) {
            std::fprintf(stderr, "make_default_data: cannot read the font %s (package fonts-dejavu-core)\n", path);
            return false;
        }
        return true;
    }

    // The font's coverage image: the largest pixel size whose line (ascender to descender)
    // fits the cell height and whose advance fits the cell width, each glyph centred in its cell
    // on a common baseline.
    std::vector<uint8_t> Render(const OverlayFont& layout)
    {
        std::vector<uint8_t> coverage = FontTextureWriter::Blank(layout);
        int32_t size = layout.m_cellHeight;
        for (; size > 4; --size) {
            FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(size));
            const FT_Size_Metrics& metrics = m_face->size->metrics;
            // FreeType gives these in 64ths of a pixel, and the descender is negative, so
            // subtracting it adds its depth. Adding 63 rounds up: 700 + 180 = 880 becomes 943 / 64
            // = 14 pixels.
            const long line = (metrics.ascender - metrics.descender + 63) / 64;
            const long advance = (metrics.max_advance + 63) / 64;
            if (line <= layout.m_cellHeight && advance <= layout.m_cellWidth)
                break;
        }
        const FT_Size_Metrics& metrics = m_face->size->metrics;
        const long line = (metrics.ascender - metrics.descender + 63) / 64;
        // Spare rows are split above and below the line. A 12-pixel cell with a 10-pixel line and
        // an 8-pixel ascender puts the baseline at 1 + 8 = 9.
        const int32_t baseline = static_cast<int32_t>((layout.m_cellHeight - line) / 2 + (metrics.ascender + 63) / 64);
        for (int32_t code = 32; code < 256; ++code) {
            // Control codes have no glyph to draw; the icon codes all lie below 32 or in this gap,
            // so no button covers a character.
            if (code > 126 && code < 160)
                continue;
            // A character that fails to load keeps its blank cell, and the rest are still drawn.
            if (FT_Load_Char(m_face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
                continue;
            const FT_GlyphSlot glyph = m_face->glyph;
            const int32_t left =
                static_cast<int32_t>((layout.m_cellWidth - glyph->advance.x / 64) / 2) + glyph->bitmap_left;
            // bitmap_top counts upwards from the baseline while rows count downwards, hence the
            // subtraction.
            const int32_t top = baseline - glyph->bitmap_top;
            const FT_Bitmap& bitmap = glyph->bitmap;
            for (uint32_t row = 0; row < bitmap.rows; ++row) {
                for (uint32_t column = 0; column < bitmap.width; ++column) {
                    const int32_t texel = FontTextureWriter::CellTexel(
                        layout, code, left + static_cast<int32_t>(column), top + static_cast<int32_t>(row));
                    // A glyph may overhang its cell, so a negative texel is skipped. Source rows
                    // are stepped by pitch, which can be larger than the width.
                    if (texel >= 0)
                        coverage[static_cast<size_t>(texel)] =
                            bitmap.buffer[row * static_cast<uint32_t>(bitmap.pitch) + column];
                }
            }
        }
        for (uint8_t code : IconCodes)
            DrawButton(layout, code, coverage);
        return coverage;
    }

private:
    // A ring filling the cell's shorter side with a mark inside that tells the codes apart: a
    // dot for the lowest codes, then a bar whose angle steps with the code.
    static void DrawButton(const OverlayFont& layout, uint8_t code, std::vector<uint8_t>& coverage)
    {
        const float cx = layout.m_cellWidth * 0.5f;
        const float cy = layout.m_cellHeight * 0.5f;
        // The half pixel keeps the ring's edge inside the cell. An 8 x 12 cell gives outer 3.5
        // and, with the ring at least one pixel thick, inner 2.5.
        const float outer = std::min(layout.m_cellWidth, layout.m_cellHeight) * 0.5f - 0.5f;
        const float inner = outer - std::max(1.0f, outer * 0.25f);
        // Steps of 22.5 degrees cover half a turn, after which a bar looks the same again. Code 4
        // gives 90 degrees, an upright bar.
        const float angle = static_cast<float>(code % 8) * 3.14159265f / 8.0f;
        const float dx = std::cos(angle);
        const float dy = std::sin(angle);
        for (int32_t y = 0; y < layout.m_cellHeight; ++y) {
            for (int32_t x = 0; x < layout.m_cellWidth; ++x) {
                float sum = 0.0f;
                // 4 x 4 samples a pixel for smooth edges.
                for (int32_t s = 0; s < 16; ++s) {
                    const float px = x + (s % 4 + 0.5f) / 4.0f - cx;
                    const float py = y + (s / 4 + 0.5f) / 4.0f - cy;
                    const float r = std::sqrt(px * px + py * py);
                    const bool ring = r <= outer && r >= inner;
                    // As dx, dy has length one, the cross product is the sample's distance from
                    // the bar's centre line.
                    const bool mark = code < 4 ? r <= inner * 0.4f
                                               : r <= inner * 0.7f && std::fabs(px * dy - py * dx) <= inner * 0.2f;
                    sum += ring || mark ? 1.0f : 0.0f;
                }
                // The share of samples hit becomes the coverage: 4 of 16 gives 63.75, rounded to
                // 64.
                const int32_t texel = FontTextureWriter::CellTexel(layout, code, x, y);
                if (texel >= 0)
                    coverage[static_cast<size_t>(texel)] = static_cast<uint8_t>(sum / 16.0f * 255.0f + 0.5f);
            }
        }
    }

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

} // namespace

bool AddOverlayFonts(DatabaseWriter& database, int32_t sector, const char* regularFace, const char* boldFace)
{
    for (int32_t font = 0; font < FontTable::FontCount; ++font) {
        Rasterizer rasterizer;
        if (!rasterizer.Open(font == FontTable::LargeFont ? boldFace : regularFace))
            return false;
        FontTextureWriter::Add(database, sector, font, rasterizer.Render(FontTable::Get(font)));
        // The UI fonts' detail rasterisation, for back buffers that draw them larger.
        const OverlayFont& detail = FontTable::GetDetail(font);
        if (detail.m_name != nullptr)
            FontTextureWriter::Add(database, sector, detail, rasterizer.Render(detail));
    }
    return true;
}
