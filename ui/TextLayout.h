/*
 * Turns the text of a VisualText item into lines of positioned pieces, each with its own copy of
 * its characters. Break comes first: it sets the cell sizes, walks the text and has Emit append
 * pieces to the item's lines and characters to the shared buffer. Truncate then cuts lines that
 * are too wide, and Align moves the pieces; Truncate measures from a line start of 0, so it has to
 * run before Align. Uppercase changes just the copied characters. The item's line count and the
 * buffer are appended to, not cleared here, so the caller starts each layout with both empty.
 */
#pragma once

#include "core/MathUtil.h"
#include "render/FontTable.h"
#include "ui/UITextItem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// The character tests the layout and its item share.
namespace {

// The control codes that stand for button icons of the large font (141 and 157 in wide text).
template <typename Char> bool IsIcon(Char c)
{
    // Going through the unsigned type keeps a negative char small: byte 0xE9 becomes 233, not
    // 4294967273.
    const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    // Tab (9) and newline (10) fall in the gap between the ranges. In narrow text 141 and 157
    // remain ordinary characters.
    return (code >= 1 && code <= 8) || (code >= 11 && code <= 15) || code == 18 || code == 29 ||
        (sizeof(Char) == 2 && (code == 141 || code == 157));
}

inline bool IsSpace(uint32_t c)
{
    // Newline is missing because Break ends the line at it before it looks for a place to wrap.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Latin-1 letters to upper case.
template <typename Char> Char Upper(Char c)
{
    const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    // 0xF7 is the division sign, which 0x20 lower would become the multiplication sign. 0xFF stays
    // too, as its capital lies outside Latin-1.
    if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7))
        return static_cast<Char>(code - 0x20);
    return c;
}

} // namespace

// One layout of a VisualText over narrow or wide characters.
template <typename Char> class TextLayout {
public:
    // The vector includes the terminator, so m_n is one less than its size: "abc" has size 4 and
    // m_n 3. Text and buffer are held by reference and must outlive the layout.
    TextLayout(VisualText& v, const std::vector<Char>& text, std::vector<Char>& pieces)
        : m_v(v), m_text(text), m_pieces(pieces), m_n(static_cast<int32_t>(text.empty() ? 0 : text.size() - 1))
    { }

    // The pieces of the text with the item's current font; false when word wrap met a word that
    // does not fit with the large font.
    bool Break(bool wrap)
    {
        // After a false return the lines made so far stay in the item and m_lineY keeps its value,
        // so a second attempt with another font needs a cleared item and a new TextLayout.
        m_font = m_v.GetFont();
        m_cw = m_v.CellWidth(m_font);
        m_ch = m_v.CellHeight(m_font);
        m_icw = m_v.CellWidth(FontTable::LargeFont);
        m_ich = m_v.CellHeight(FontTable::LargeFont);
        // When the item's cell is as wide as the large font's, icon codes need no piece of their
        // own and run along with the text.
        const bool small = m_cw != m_icw;
        const auto areaWidth = m_v.m_areaWidth;
        int32_t start = 0;
        int32_t x = 0;
        int32_t width = 0;
        bool icon = false;
        int32_t i = 0;
        if (IsOneLine(wrap, areaWidth, small)) {
            Emit(0, m_n, 0, m_lineY, m_n * m_cw, m_font, false);
            EndLine();
            return true;
        }
        while (m_n > 0 && !m_full) {
            const Char c = i < m_n ? m_text[static_cast<size_t>(i)] : Char(0);
            // At i == m_n the character reads as 0, so the last line closes through the same path
            // as one ended by a newline. An empty line still gets a piece of length 0 and so
            // counts as a line.
            if (c == '\n' || c == 0) {
                Emit(start, i, x, icon ? IconY() : m_lineY, width, icon ? FontTable::LargeFont : m_font, false);
                EndLine();
                if (i >= m_n)
                    break;
                start = i = i + 1;
                x = width = 0;
                icon = false;
                // A newline at the very end opens no further line: "ab\n" gives one line.
                if (start >= m_n)
                    break;
                continue;
            }
            const bool isIcon = small && IsIcon(c);
            // A run of icon codes becomes one piece as wide as a single large cell: three codes in
            // a row give length 3 and width m_icw. The first other character closes the run and is
            // then handled as text.
            if (icon) {
                if (isIcon) {
                    ++i;
                    continue;
                }
                Emit(start, i, x, IconY(), m_icw, FontTable::LargeFont, false);
                x += m_icw;
                start = i;
                width = 0;
                icon = false;
            }
            const int32_t advance = isIcon ? m_icw : m_cw;
            // The first character of an empty line is accepted even when it is too wide. Otherwise
            // the cut below would continue at the same index and the loop would never advance.
            if (wrap && areaWidth < static_cast<float>(x + width + advance) && !(i == start && LineIsEmpty())) {
                // Looks back for the last break in the current run. With 10-pixel cells and an
                // area of 60, "ab cdefg" overflows at 'f' (60 + 10 > 60); the space at 2 is found,
                // "ab" is emitted and the next line starts at 'c'.
                int32_t j = i - 1;
                while (j >= start && !IsSpace(Code(j)) && Code(j) != '-')
                    --j;
                int32_t next = 0;
                if (j >= start) {
                    // A space is dropped at the break, while a '-' stays at the end of its line.
                    const int32_t end = IsSpace(Code(j)) ? j : j + 1;
                    Emit(start, end, x, m_lineY, (end - start) * m_cw, m_font, false);
                    next = j + 1;
                } else if (m_font == FontTable::LargeFont) {
                    return false;
                } else if (LineIsEmpty()) {
                    // The word alone is wider than the line, so it is cut before character i.
                    Emit(start, i, x, m_lineY, (i - start) * m_cw, m_font, true);
                    next = i;
                } else {
                    // Pieces before this word, such as an icon, already fill part of the line, so
                    // the whole word moves down and is measured again from x 0.
                    next = start;
                }
                EndLine();
                start = i = next;
                x = width = 0;
                if (start >= m_n)
                    break;
                continue;
            }
            if (isIcon) {
                // Text before the icon is closed as its own piece, because a piece has one font
                // and one y.
                if (i > start) {
                    Emit(start, i, x, m_lineY, width, m_font, false);
                    x += width;
                }
                start = i;
                width = m_icw;
                icon = true;
                ++i;
                continue;
            }
            width += m_cw;
            ++i;
        }
        return true;
    }

    // Cuts the lines wider than the area by their alignment.
    void Truncate()
    {
        // With a line of 100 and an area of 60, left alignment keeps 0 to 60, right keeps 40 to
        // 100 and centre keeps 20 to 80. The 1.0e30f values stand for an open side.
        const float area = m_v.m_areaWidth;
        for (int32_t l = 0; l < m_v.m_lineCount; ++l) {
            VisualText::Line& line = m_v.m_lines[l];
            const int32_t total = LineWidth(line);
            if (static_cast<float>(total) <= area)
                continue;
            if (m_v.m_hAlign == HAlignLeft) {
                KeepBetween(line, -1.0e30f, area);
            } else if (m_v.m_hAlign == HAlignRight) {
                KeepBetween(line, static_cast<float>(total) - area, 1.0e30f);
            } else {
                const float middle = static_cast<float>(total) * 0.5f;
                KeepBetween(line, middle - area * 0.5f, middle + area * 0.5f);
            }
        }
    }

    void Align()
    {
        // With an area, positions count from its top left corner; without one they count from the
        // item's origin, so centred and right-aligned text reaches to the left of it. A centred
        // line of 30 moves by 50 - 15 = 35 in an area of 100, and by -15 without one.
        const bool area = m_v.AreaInUse();
        for (int32_t l = 0; l < m_v.m_lineCount; ++l) {
            VisualText::Line& line = m_v.m_lines[l];
            const int32_t total = LineWidth(line);
            if (m_v.m_hAlign == HAlignCentre) {
                const int32_t shift = area ? TruncateToInt32(m_v.m_areaWidth * 0.5f) - total / 2 : -(total / 2);
                for (uint32_t p = 0; p < line.m_pieceCount; ++p)
                    line.m_pieces[p].m_x += shift;
            } else if (m_v.m_hAlign == HAlignRight) {
                int32_t right = area ? TruncateToInt32(m_v.m_areaWidth) : 0;
                // Places the pieces from the last to the first against the right edge: widths 20
                // and 10 in an area of 100 end up at 70 and 90.
                for (uint32_t p = line.m_pieceCount; p-- > 0;) {
                    right -= line.m_pieces[p].m_width;
                    line.m_pieces[p].m_x = right;
                }
            }
        }
        const int32_t n = m_v.m_lineCount;
        const int32_t h = m_ch;
        int32_t shift = 0;
        if (area) {
            // Centred with an odd line count, the middle line straddles the area's middle; with an
            // even count, line n / 2 starts 2 pixels below it. At the bottom, the last line's
            // lower edge meets the area's.
            const auto height = static_cast<int32_t>(m_v.m_areaHeight);
            if (m_v.m_vAlign == VAlignCentre)
                shift = (n % 2 != 0 ? height / 2 - h / 2 : height / 2 + 2) - (h + VisualText::LineGap) * (n / 2);
            else if (m_v.m_vAlign == VAlignBottom)
                shift = height - (n - 1) * (h + VisualText::LineGap) - h;
        } else if (m_v.m_vAlign == VAlignCentre) {
            // The block is n cells high with n - 1 gaps, as no gap follows the last line.
            shift = -((h + (h + VisualText::LineGap) * (n - 1)) / 2);
        } else if (m_v.m_vAlign == VAlignBottom) {
            shift = -(h + (n - 1) * (h + VisualText::LineGap));
        }
        for (int32_t l = 0; l < n; ++l)
            for (uint32_t p = 0; p < m_v.m_lines[l].m_pieceCount; ++p)
                m_v.m_lines[l].m_pieces[p].m_y += shift;
    }

    // Works on the copies in the buffer, so the source text keeps its case and can be laid out
    // again.
    void Uppercase()
    {
        for (int32_t l = 0; l < m_v.m_lineCount; ++l)
            for (uint32_t p = 0; p < m_v.m_lines[l].m_pieceCount; ++p) {
                const VisualText::Piece& piece = m_v.m_lines[l].m_pieces[p];
                for (int32_t k = 0; k < piece.m_length; ++k)
                    m_pieces[static_cast<size_t>(piece.m_start + k)] =
                        Upper(m_pieces[static_cast<size_t>(piece.m_start + k)]);
            }
    }

    // Adds up piece widths instead of counting characters, since a run of icon codes is one cell
    // wide whatever its length.
    static int32_t LineWidth(const VisualText::Line& line)
    {
        int32_t total = 0;
        for (uint32_t p = 0; p < line.m_pieceCount; ++p)
            total += line.m_pieces[p].m_width;
        return total;
    }

    // Meaningful after Break, which sets m_ch.
    int32_t LineHeight() const { return m_ch + VisualText::LineGap; }

private:
    // A text without newlines and icon runs that fits the width it wraps in is one piece: the
    // walk would end with the same.
    bool IsOneLine(bool wrap, float areaWidth, bool small) const
    {
        // m_n * m_cw is the true width just for text without icon pieces, which the loop below
        // makes sure of.
        if (m_n <= 0 || (wrap && areaWidth < static_cast<float>(m_n * m_cw)))
            return false;
        const Char* text = m_text.data();
        for (int32_t i = 0; i < m_n; ++i)
            if (text[i] == '\n' || (small && IsIcon(text[i])))
                return false;
        return true;
    }

    uint32_t Code(int32_t i) const { return static_cast<std::make_unsigned_t<Char>>(m_text[static_cast<size_t>(i)]); }
    // Centres the large cell on the text line: heights of 24 and 16 put the icon 4 pixels above
    // the line's top.
    int32_t IconY() const { return m_lineY - (m_ich - m_ch) / 2; }
    bool LineIsEmpty() const { return m_line < 0 || m_v.m_lines[m_line].m_pieceCount == 0; }

    // Adds the characters [start, end) as a piece of the open line (opening one); nothing past
    // the line and piece limits.
    void Emit(int32_t start, int32_t end, int32_t x, int32_t y, int32_t width, int32_t font, bool hyphenLast)
    {
        // A line is opened by its first piece, so EndLine needs no more than to forget the index.
        // At the line limit m_full stops Break's walk, and Break still returns true.
        if (m_line < 0) {
            if (m_v.m_lineCount >= VisualText::MaxLines) {
                m_full = true;
                return;
            }
            m_line = m_v.m_lineCount++;
            m_v.m_lines[m_line].m_pieceCount = 0;
        }
        VisualText::Line& line = m_v.m_lines[m_line];
        // Pieces past the limit are dropped, but the walk goes on and later lines are still
        // filled.
        if (line.m_pieceCount >= static_cast<uint32_t>(VisualText::MaxPieces))
            return;
        VisualText::Piece& piece = line.m_pieces[line.m_pieceCount++];
        piece.m_x = x;
        piece.m_y = y;
        piece.m_width = width;
        piece.m_font = font;
        // The piece stores an offset, not a pointer, into the shared buffer; m_source is the
        // matching index in the original text, which the '-' and '?' replacements leave intact.
        const size_t at = m_pieces.size();
        piece.m_start = static_cast<int32_t>(at);
        piece.m_length = end - start;
        piece.m_source = start;
        piece.m_cuts = hyphenLast && end > start ? VisualText::CutLast : 0;
        // Within the capacity the layout reserved: no allocation.
        m_pieces.resize(at + static_cast<size_t>(end - start) + 1);
        Char* out = m_pieces.data() + at;
        const Char* in = m_text.data() + start;
        if constexpr (sizeof(Char) == 1) {
            std::memcpy(out, in, static_cast<size_t>(end - start));
        } else {
            // Wide characters beyond Latin-1 become '?', so the copies hold codes up to 255 alone.
            for (int32_t k = 0; k < end - start; ++k)
                out[k] = in[k] > 255 ? Char('?') : in[k];
        }
        // The '-' takes the place of the last copied character, so length and width stay as they
        // were: "abc" is stored as "ab-".
        if (hyphenLast && end > start)
            out[end - start - 1] = Char('-');
        out[end - start] = Char(0);
    }

    void EndLine()
    {
        m_line = -1;
        m_lineY += m_ch + VisualText::LineGap;
    }

    // Keeps what lies between left and right (line coordinates): a piece across an edge keeps the
    // characters inside it behind (left) or before (right) a '-' when more than one fits, else it
    // goes, and so does everything beyond the edges; the kept pieces then move left so that the
    // first starts where the line did.
    void KeepBetween(VisualText::Line& line, float left, float right)
    {
        // Kept pieces are written back over the same array; kept never passes p, so no unread
        // piece is overwritten.
        uint32_t kept = 0;
        for (uint32_t p = 0; p < line.m_pieceCount; ++p) {
            VisualText::Piece piece = line.m_pieces[p];
            const int32_t cw = m_v.CellWidth(piece.m_font);
            const auto x0 = static_cast<float>(piece.m_x);
            const auto x1 = static_cast<float>(piece.m_x + piece.m_width);
            if (x1 <= left)
                continue;
            if (x0 >= right)
                break;
            if (x0 < left) {
                // With 10-pixel cells, a piece from 0 to 100 and left at 35, 65 pixels remain and
                // 6 characters fit: start moves by 4, width becomes 60 and x becomes 40, so the
                // right end stays in place. An icon cut by the edge has less than one cell left
                // and goes.
                const int32_t fit =
                    std::min(static_cast<int32_t>((x1 - left) / static_cast<float>(cw)), piece.m_length);
                if (fit <= 1)
                    continue;
                piece.m_start += piece.m_length - fit;
                piece.m_source += piece.m_length - fit;
                piece.m_length = fit;
                piece.m_cuts |= VisualText::CutFirst;
                piece.m_width = fit * cw;
                piece.m_x = piece.m_x + line.m_pieces[p].m_width - piece.m_width;
                m_pieces[static_cast<size_t>(piece.m_start)] = Char('-');
            }
            // A piece cut on the left may be cut here as well: in a centred line the piece's new x
            // and length are the ones measured.
            if (static_cast<float>(piece.m_x + piece.m_width) > right) {
                const int32_t fit = std::min(
                    TruncateToInt32((right - static_cast<float>(piece.m_x)) / static_cast<float>(cw)), piece.m_length);
                if (fit > 1) {
                    piece.m_length = fit;
                    piece.m_cuts |= VisualText::CutLast;
                    piece.m_width = fit * cw;
                    m_pieces[static_cast<size_t>(piece.m_start + fit - 1)] = Char('-');
                    m_pieces[static_cast<size_t>(piece.m_start + fit)] = Char(0);
                    line.m_pieces[kept++] = piece;
                }
                // Pieces run from left to right, so whatever follows lies beyond the edge too.
                break;
            }
            line.m_pieces[kept++] = piece;
        }
        line.m_pieceCount = kept;
        const int32_t shift = kept > 0 ? line.m_pieces[0].m_x : 0;
        for (uint32_t p = 0; p < kept; ++p)
            line.m_pieces[p].m_x -= shift;
    }

    VisualText& m_v;
    const std::vector<Char>& m_text;
    std::vector<Char>& m_pieces;
    int32_t m_n;
    int32_t m_font = 0;
    // Cell width and height of the current font, then of the large font; Break fills them in.
    int32_t m_cw = 0, m_ch = 0, m_icw = 0, m_ich = 0;
    // Index of the open line in the item, or -1 between lines.
    int32_t m_line = -1;
    int32_t m_lineY = 0;
    // Set once a piece finds no line left to open.
    bool m_full = false;
};
