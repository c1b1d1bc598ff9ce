#include "ui/UITextItem.h"

#include "core/HeapScope.h"
#include "render/FontTable.h"
#include "render/RenderCommands.h"
#include "ui/UILocalize.h"
#include "ui/WideText.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

// The control codes that stand for button icons of the large font (141 and 157 in wide text).
template <typename Char> bool IsIcon(Char c)
{
    const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    return (code >= 1 && code <= 8) || (code >= 11 && code <= 15) || code == 18 || code == 29 ||
        (sizeof(Char) == 2 && (code == 141 || code == 157));
}

bool IsSpace(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Latin-1 letters to upper case.
template <typename Char> Char Upper(Char c)
{
    const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7))
        return static_cast<Char>(code - 0x20);
    return c;
}

template <typename Char> bool UITextItemHasToken(const Char* text)
{
    for (const Char* p = text; *p != 0; ++p)
        if (p[0] == '$' && p[1] == '(')
            for (const Char* q = p + 2; *q != 0; ++q)
                if (*q == ')')
                    return true;
    return false;
}

} // namespace

// One layout of a VisualText over narrow or wide characters.
template <typename Char> class TextLayout {
public:
    TextLayout(VisualText& v, const std::vector<Char>& text, std::vector<Char>& pieces)
        : m_v(v), m_text(text), m_pieces(pieces), m_n(static_cast<int32_t>(text.empty() ? 0 : text.size() - 1))
    { }

    // The pieces of the text with the item's current font; false when word wrap met a word that
    // does not fit with the large font.
    bool Break(bool wrap)
    {
        m_font = m_v.GetFont();
        m_cw = FontTable::CharacterWidth(m_font);
        m_ch = FontTable::Height(m_font);
        m_icw = FontTable::CharacterWidth(FontTable::LargeFont);
        m_ich = FontTable::Height(FontTable::LargeFont);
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
            if (c == '\n' || c == 0) {
                Emit(start, i, x, icon ? IconY() : m_lineY, width, icon ? FontTable::LargeFont : m_font, false);
                EndLine();
                if (i >= m_n)
                    break;
                start = i = i + 1;
                x = width = 0;
                icon = false;
                if (start >= m_n)
                    break;
                continue;
            }
            const bool isIcon = small && IsIcon(c);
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
            if (wrap && areaWidth < static_cast<float>(x + width + advance) && !(i == start && LineIsEmpty())) {
                int32_t j = i - 1;
                while (j >= start && !IsSpace(Code(j)) && Code(j) != '-')
                    --j;
                int32_t next = 0;
                if (j >= start) {
                    const int32_t end = IsSpace(Code(j)) ? j : j + 1;
                    Emit(start, end, x, m_lineY, (end - start) * m_cw, m_font, false);
                    next = j + 1;
                } else if (m_font == FontTable::LargeFont) {
                    return false;
                } else if (LineIsEmpty()) {
                    Emit(start, i, x, m_lineY, (i - start) * m_cw, m_font, true);
                    next = i;
                } else {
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
        const bool area = m_v.AreaInUse();
        for (int32_t l = 0; l < m_v.m_lineCount; ++l) {
            VisualText::Line& line = m_v.m_lines[l];
            const int32_t total = LineWidth(line);
            if (m_v.m_hAlign == HAlignCentre) {
                const int32_t shift = area ? static_cast<int32_t>(m_v.m_areaWidth * 0.5f) - total / 2 : -(total / 2);
                for (uint32_t p = 0; p < line.m_pieceCount; ++p)
                    line.m_pieces[p].m_x += shift;
            } else if (m_v.m_hAlign == HAlignRight) {
                int32_t right = area ? static_cast<int32_t>(m_v.m_areaWidth) : 0;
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
            const auto height = static_cast<int32_t>(m_v.m_areaHeight);
            if (m_v.m_vAlign == VAlignCentre)
                shift = (n % 2 != 0 ? height / 2 - h / 2 : height / 2 + 2) - (h + VisualText::LineGap) * (n / 2);
            else if (m_v.m_vAlign == VAlignBottom)
                shift = height - (n - 1) * (h + VisualText::LineGap) - h;
        } else if (m_v.m_vAlign == VAlignCentre) {
            shift = -((h + (h + VisualText::LineGap) * (n - 1)) / 2);
        } else if (m_v.m_vAlign == VAlignBottom) {
            shift = -(h + (n - 1) * (h + VisualText::LineGap));
        }
        for (int32_t l = 0; l < n; ++l)
            for (uint32_t p = 0; p < m_v.m_lines[l].m_pieceCount; ++p)
                m_v.m_lines[l].m_pieces[p].m_y += shift;
    }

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

    static int32_t LineWidth(const VisualText::Line& line)
    {
        int32_t total = 0;
        for (uint32_t p = 0; p < line.m_pieceCount; ++p)
            total += line.m_pieces[p].m_width;
        return total;
    }

    int32_t LineHeight() const { return m_ch + VisualText::LineGap; }

private:
    // A text without newlines and icon runs that fits the width it wraps in is one piece: the
    // walk would end with the same.
    bool IsOneLine(bool wrap, float areaWidth, bool small) const
    {
        if (m_n <= 0 || (wrap && areaWidth < static_cast<float>(m_n * m_cw)))
            return false;
        const Char* text = m_text.data();
        for (int32_t i = 0; i < m_n; ++i)
            if (text[i] == '\n' || (small && IsIcon(text[i])))
                return false;
        return true;
    }

    uint32_t Code(int32_t i) const { return static_cast<std::make_unsigned_t<Char>>(m_text[static_cast<size_t>(i)]); }
    int32_t IconY() const { return m_lineY - (m_ich - m_ch) / 2; }
    bool LineIsEmpty() const { return m_line < 0 || m_v.m_lines[m_line].m_pieceCount == 0; }

    // Adds the characters [start, end) as a piece of the open line (opening one); nothing past
    // the line and piece limits.
    void Emit(int32_t start, int32_t end, int32_t x, int32_t y, int32_t width, int32_t font, bool hyphenLast)
    {
        if (m_line < 0) {
            if (m_v.m_lineCount >= VisualText::MaxLines) {
                m_full = true;
                return;
            }
            m_line = m_v.m_lineCount++;
            m_v.m_lines[m_line].m_pieceCount = 0;
        }
        VisualText::Line& line = m_v.m_lines[m_line];
        if (line.m_pieceCount >= static_cast<uint32_t>(VisualText::MaxPieces))
            return;
        VisualText::Piece& piece = line.m_pieces[line.m_pieceCount++];
        piece.m_x = x;
        piece.m_y = y;
        piece.m_width = width;
        piece.m_font = font;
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
            for (int32_t k = 0; k < end - start; ++k)
                out[k] = in[k] > 255 ? Char('?') : in[k];
        }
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
        uint32_t kept = 0;
        for (uint32_t p = 0; p < line.m_pieceCount; ++p) {
            VisualText::Piece piece = line.m_pieces[p];
            const int32_t cw = FontTable::CharacterWidth(piece.m_font);
            const auto x0 = static_cast<float>(piece.m_x);
            const auto x1 = static_cast<float>(piece.m_x + piece.m_width);
            if (x1 <= left)
                continue;
            if (x0 >= right)
                break;
            if (x0 < left) {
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
            if (static_cast<float>(piece.m_x + piece.m_width) > right) {
                const int32_t fit =
                    std::min(static_cast<int32_t>((right - static_cast<float>(piece.m_x)) / static_cast<float>(cw)),
                             piece.m_length);
                if (fit > 1) {
                    piece.m_length = fit;
                    piece.m_cuts |= VisualText::CutLast;
                    piece.m_width = fit * cw;
                    m_pieces[static_cast<size_t>(piece.m_start + fit - 1)] = Char('-');
                    m_pieces[static_cast<size_t>(piece.m_start + fit)] = Char(0);
                    line.m_pieces[kept++] = piece;
                }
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
    int32_t m_cw = 0, m_ch = 0, m_icw = 0, m_ich = 0;
    int32_t m_line = -1;
    int32_t m_lineY = 0;
    bool m_full = false;
};

VisualText::VisualText()
{
    m_color = ColorRGBA{};
}

namespace {

// Copies size characters into the text, opening the UI heap only when the buffer must grow.
template <typename Char> void CopyText(std::vector<Char>& to, const Char* text, size_t size)
{
    if (to.size() == size) {
        std::copy(text, text + size, to.begin());
        return;
    }
    if (to.capacity() < size) {
        HeapScope scope("UI", "VisualText");
        to.reserve(size);
    }
    to.assign(text, text + size);
}

} // namespace

void VisualText::SetText(const char* text)
{
    if (text != nullptr && CanTakeShape(false) && TakeSameShape<false>(text, m_narrowText, m_narrowPieces))
        return;
    const size_t size = text != nullptr ? std::strlen(text) + 1 : 0;
    // The same text again keeps the layout.
    if (m_hasText && !m_wide && text != nullptr && m_narrowText.size() == size &&
        std::memcmp(m_narrowText.data(), text, size) == 0)
        return;
    m_wideText.clear();
    if (text == nullptr)
        m_narrowText.clear();
    m_hasText = text != nullptr;
    m_wide = false;
    if (text != nullptr)
        CopyText(m_narrowText, text, size);
    m_dirty = true;
}

void VisualText::SetText(const char16_t* text)
{
    if (text != nullptr && CanTakeShape(true) && TakeSameShape<false>(text, m_wideText, m_widePieces))
        return;
    const size_t size = text != nullptr ? static_cast<size_t>(wide_text::Length(text)) + 1 : 0;
    if (m_hasText && m_wide && text != nullptr && m_wideText.size() == size &&
        std::memcmp(m_wideText.data(), text, size * sizeof(char16_t)) == 0)
        return;
    m_narrowText.clear();
    if (text == nullptr)
        m_wideText.clear();
    m_hasText = text != nullptr;
    m_wide = true;
    if (text != nullptr)
        CopyText(m_wideText, text, size);
    m_dirty = true;
}

void VisualText::Clear()
{
    HeapScope scope("UI", "VisualText");
    m_wideText.clear();
    m_narrowText.clear();
    m_hasText = false;
    m_measuredWidth = m_measuredHeight = 0.0f;
    m_areaWidth = m_areaHeight = 0.0f;
    m_hAlign = HAlignLeft;
    m_vAlign = VAlignTop;
    m_uppercase = m_largeFont = m_wordWrap = m_wide = false;
    m_dirty = m_refill = false;
    m_color = ColorRGBA{};
    FreeLines();
}

void VisualText::SetAlignment(int32_t horizontal, int32_t vertical)
{
    m_hAlign = horizontal == 1 || horizontal == 2 ? horizontal : 0;
    m_vAlign = vertical == 1 || vertical == 2 ? vertical : 0;
    m_dirty = true;
    m_refill = false;
}

void VisualText::SetColor(int32_t r, int32_t g, int32_t b, int32_t a)
{
    m_color = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

int32_t VisualText::GetFont() const
{
    return m_largeFont ? FontTable::LargeFont : FontTable::SmallFont;
}

void VisualText::FreeLines()
{
    m_lineCount = 0;
    m_refill = false;
    m_narrowPieces.clear();
    m_widePieces.clear();
}

namespace {

// What a character means to the places of a layout: 0 nothing (its cell only), else a newline,
// an icon, (when the text wraps) a space or a hyphen, the terminator of a shorter text, or a
// '$' (which may open a token).
constexpr uint16_t DollarKind = 6;

template <typename Char> uint16_t ShapeKind(Char c, bool spaces)
{
    const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    if (code > '-' && !(sizeof(Char) == 2 && (code == 141 || code == 157)))
        return 0;
    if (code == 0)
        return 5;
    if (code == '$')
        return DollarKind;
    if (code == '\n')
        return 1;
    if (IsIcon(c))
        return 2;
    if (spaces && IsSpace(code))
        return 3;
    if (spaces && code == '-')
        return 4;
    return 0;
}

} // namespace

template <typename Char> void VisualText::KeepShape(const std::vector<Char>& text)
{
    const auto length = static_cast<int32_t>(text.size()) - 1;
    m_refill = false;
    if (length <= 0 || length > 0xFFFF)
        return;
    m_shapeSpaces = AreaInUse() && m_wordWrap;
    m_shapeCount = 0;
    for (int32_t i = 0; i < length; ++i)
        if (const uint16_t kind = ShapeKind(text[static_cast<size_t>(i)], m_shapeSpaces)) {
            if (m_shapeCount == MaxShapeMarks)
                return;
            m_shape[m_shapeCount++] = {static_cast<uint16_t>(i), kind};
        }
    const Piece& first = m_lines[0].m_pieces[0];
    m_oneRun = m_lineCount == 1 && m_lines[0].m_pieceCount == 1 && first.m_source == 0 && first.m_start == 0 &&
        first.m_length == length && first.m_cuts == 0;
    m_refill = true;
    m_refillLength = length;
}

template <bool Plain, typename Char>
bool VisualText::TakeSameShape(const Char* text, std::vector<Char>& kept, std::vector<Char>& pieces)
{
    // How the walk and the upper-casing write a character (wide ones above 255 as '?').
    const bool uppercase = m_uppercase;
    const auto shown = [uppercase](Char c) {
        const Char drawn = sizeof(Char) == 2 && static_cast<uint32_t>(c) > 255 ? Char('?') : c;
        return uppercase ? Upper(drawn) : drawn;
    };
    // The text is copied (and a one-run layout's piece written) as its marks are checked; a
    // refused one leaves the layout dirty, so that the text, whole or part copied, is laid out
    // anew.
    // (Locals: the character stores could otherwise touch the fields, which would be read again.)
    Char* copy = kept.data();
    Char* run = m_oneRun ? pieces.data() : nullptr;
    const int32_t n = m_refillLength;
    const int32_t marks = m_shapeCount;
    const bool spaces = m_shapeSpaces;
    // One loop for each way of writing the run, so that no character asks which.
    const auto walk = [this, text, copy, n, marks, spaces](auto write) {
        int32_t next = 0;
        for (int32_t i = 0; i < n; ++i) {
            const Char c = text[i];
            copy[i] = c;
            write(i, c);
            if (const uint16_t kind = ShapeKind(c, spaces)) {
                if ((Plain && kind == DollarKind) || next == marks || m_shape[next].m_at != i ||
                    m_shape[next].m_kind != kind)
                    return false;
                ++next;
            }
        }
        return text[n] == 0 && next == marks;
    };
    bool same = false;
    if (run == nullptr)
        same = walk([](int32_t, Char) {});
    else if (!uppercase && sizeof(Char) == 1)
        same = walk([run](int32_t i, Char c) { run[i] = c; });
    else
        same = walk([run, &shown](int32_t i, Char c) { run[i] = shown(c); });
    if (!same) {
        m_dirty = true;
        return false;
    }
    if (run != nullptr)
        return true;
    // Each piece's characters, with the cuts' '-' again.
    Char* out = pieces.data();
    for (int32_t l = 0; l < m_lineCount; ++l)
        for (uint32_t p = 0; p < m_lines[l].m_pieceCount; ++p) {
            const Piece& piece = m_lines[l].m_pieces[p];
            const Char* from = text + piece.m_source;
            Char* to = out + piece.m_start;
            const int32_t length = piece.m_length;
            for (int32_t k = 0; k < length; ++k)
                to[k] = shown(from[k]);
            if ((piece.m_cuts & CutFirst) != 0)
                to[0] = Char('-');
            if ((piece.m_cuts & CutLast) != 0)
                to[length - 1] = Char('-');
        }
    return true;
}

bool VisualText::TakePlainText(const char* text)
{
    return text != nullptr && CanTakeShape(false) && TakeSameShape<true>(text, m_narrowText, m_narrowPieces);
}

namespace {

template <typename Char>
void LayOut(VisualText& v, const std::vector<Char>& text, std::vector<Char>& pieces, bool areaInUse, bool wrap,
            bool& largeFont, float areaHeight, bool uppercase, float& lineHeight)
{
    for (;;) {
        v.FreeLines();
        TextLayout<Char> layout(v, text, pieces);
        const bool fits = layout.Break(areaInUse && wrap);
        if (areaInUse) {
            if (!wrap)
                layout.Truncate();
            const int32_t whole = static_cast<int32_t>(
                areaHeight / static_cast<float>(FontTable::Height(FontTable::LargeFont) + VisualText::LineGap));
            if (largeFont && (!fits || whole < v.GetLineCount())) {
                largeFont = false;
                continue;
            }
        }
        layout.Align();
        if (uppercase)
            layout.Uppercase();
        lineHeight = static_cast<float>(layout.LineHeight());
        return;
    }
}

} // namespace

void VisualText::Relayout()
{
    FreeLines();
    float lineHeight = static_cast<float>(FontTable::Height(GetFont()) + LineGap);
    if (m_hasText) {
        // Every piece's characters plus its terminator.
        const size_t reserve = (m_wide ? m_wideText.size() : m_narrowText.size()) + MaxLines * MaxPieces;
        if (m_wide) {
            if (m_widePieces.capacity() < reserve) {
                HeapScope scope("UI", "VisualText");
                m_widePieces.reserve(reserve);
            }
            LayOut(*this, m_wideText, m_widePieces, AreaInUse(), m_wordWrap, m_largeFont, m_areaHeight, m_uppercase,
                   lineHeight);
        } else {
            if (m_narrowPieces.capacity() < reserve) {
                HeapScope scope("UI", "VisualText");
                m_narrowPieces.reserve(reserve);
            }
            LayOut(*this, m_narrowText, m_narrowPieces, AreaInUse(), m_wordWrap, m_largeFont, m_areaHeight, m_uppercase,
                   lineHeight);
        }
    }
    m_measuredHeight = static_cast<float>(m_lineCount) * lineHeight;
    if (AreaInUse()) {
        m_measuredWidth = m_areaWidth;
    } else {
        int32_t widest = 0;
        for (int32_t l = 0; l < m_lineCount; ++l)
            widest = std::max(widest, TextLayout<char>::LineWidth(m_lines[l]));
        m_measuredWidth = static_cast<float>(widest);
    }
    if (m_hasText) {
        if (m_wide)
            KeepShape(m_wideText);
        else
            KeepShape(m_narrowText);
    }
    m_dirty = false;
}

VisualText::Bounds VisualText::GetTextBounds() const
{
    int32_t c = 0;
    for (int32_t l = 0; l < m_lineCount; ++l)
        c = std::max(c, TextLayout<char>::LineWidth(m_lines[l]));
    const int32_t total = m_lineCount * (FontTable::Height(GetFont()) + LineGap);
    int32_t left = 0, right = c, top = 0, bottom = total;
    const bool area = AreaInUse();
    const auto areaWidth = static_cast<int32_t>(m_areaWidth);
    const auto areaHeight = static_cast<int32_t>(m_areaHeight);
    if (m_hAlign == HAlignCentre) {
        if (!area) {
            left = -(c / 2);
            right = c - c / 2;
        } else if (areaWidth > c) {
            left = (areaWidth - c) / 2;
            right = c + left;
        }
    } else if (m_hAlign == HAlignRight) {
        if (!area) {
            left = -c;
            right = 0;
        } else if (areaWidth > c) {
            left = areaWidth - c;
            right = areaWidth;
        }
    }
    if (m_vAlign == VAlignCentre) {
        if (!area) {
            top = -(total / 2);
            bottom = total - total / 2;
        } else if (areaHeight > total) {
            top = (areaHeight - total) / 2;
            bottom = total + top;
        }
    } else if (m_vAlign == VAlignBottom) {
        if (!area) {
            top = -total;
            bottom = 0;
        } else if (areaHeight > total) {
            top = areaHeight - total;
            bottom = areaHeight;
        }
    }
    return {static_cast<int16_t>(top), static_cast<int16_t>(bottom), static_cast<int16_t>(left),
            static_cast<int16_t>(right)};
}

void VisualText::Draw(int32_t x, int32_t y, float bandHeight) const
{
    if (m_lineCount == 0)
        return;
    const bool banded = bandHeight > 0.0f;
    const auto bandTop = static_cast<float>(y);
    const float bandBottom = bandTop + bandHeight;
    const int32_t font = GetFont();
    const int32_t fontHeight = FontTable::Height(font);
    const bool white = m_color.r == 255 && m_color.g == 255 && m_color.b == 255 && m_color.a == 255;
    // One narrow piece in the text's own font inside the band, the usual HUD text: the same
    // commands as below, written in one go.
    if (m_lineCount == 1 && m_lines[0].m_pieceCount == 1 && !m_wide && m_lines[0].m_pieces[0].m_font == font) {
        const Piece& piece = m_lines[0].m_pieces[0];
        const int32_t top = y + piece.m_y;
        if (!banded || (static_cast<float>(top) >= bandTop && static_cast<float>(top + fontHeight) <= bandBottom)) {
            RenderCommands::DrawTextInColorAndFont(m_color.r, m_color.g, m_color.b, m_color.a, font, x + piece.m_x, top,
                                                   GetNarrow(piece), static_cast<size_t>(piece.m_length),
                                                   FontTable::DebugFont);
            if (!white)
                RenderCommands::SetColor(255, 255, 255, 255);
            return;
        }
    }
    RenderCommands::SetColor(m_color.r, m_color.g, m_color.b, m_color.a);
    RenderCommands::SetFont(font);
    for (int32_t l = 0; l < m_lineCount; ++l) {
        const Line& line = m_lines[l];
        for (uint32_t p = 0; p < line.m_pieceCount; ++p) {
            const Piece& piece = line.m_pieces[p];
            const int32_t m = piece.m_font != font && piece.m_font == FontTable::LargeFont
                ? (FontTable::Height(FontTable::LargeFont) - fontHeight) / 2
                : 0;
            const int32_t top = y + piece.m_y;
            if (banded && static_cast<float>(top + m) < bandTop)
                continue;
            if (banded && static_cast<float>(top + FontTable::Height(piece.m_font) - m) > bandBottom)
                break;
            if (piece.m_font != font)
                RenderCommands::SetFont(piece.m_font);
            if (m_wide)
                RenderCommands::DrawTextWide(x + piece.m_x, y + piece.m_y, GetWide(piece));
            else
                RenderCommands::DrawText(x + piece.m_x, y + piece.m_y, GetNarrow(piece));
            if (piece.m_font != font)
                RenderCommands::SetFont(font);
        }
    }
    RenderCommands::SetFont(FontTable::DebugFont);
    // The colour set above may already be the white to leave behind.
    if (!white)
        RenderCommands::SetColor(255, 255, 255, 255);
}

UITextItem::UITextItem(int32_t id) : UIComponent(id)
{
    m_frame.AttachFrame(m_text.GetFrame());
}

void UITextItem::Clear()
{
    m_frame.SetColor(0, 0, 0, 0);
    m_frame.SetSize(0.0f, 0.0f);
    m_text.Clear();
}

void UITextItem::SetupUITextItem(const char* text)
{
    // A text without '$' holds no token: most texts skip the localisation, and most of those
    // the layout.
    if (m_text.TakePlainText(text)) {
        SetContent(&m_text);
        SetVisible(true);
        return;
    }
    char16_t* expanded = nullptr;
    if (text != nullptr && std::strchr(text, '$') != nullptr)
        expanded = GetLocalizationTable().LocalizeString(text);
    if (expanded != nullptr) {
        m_text.SetText(expanded);
        GetLocalizationTable().FreeString(expanded);
    } else {
        m_text.SetText(text);
    }
    SetContent(&m_text);
    SetVisible(true);
}

void UITextItem::SetupUITextItem(const char16_t* text)
{
    UILocalize& localize = GetLocalizationTable();
    char16_t* expanded = text != nullptr && UITextItemHasToken(text) ? localize.LocalizeString(text) : nullptr;
    m_text.SetText(expanded != nullptr ? expanded : text);
    localize.FreeString(expanded);
    // The item shows its own copy: a handed-out string it was given is freed here, as its owner.
    localize.FreeString(text);
    SetContent(&m_text);
    SetVisible(true);
}

void UITextItem::Update(float dt)
{
    (void)dt;
    m_text.Layout();
}

void UITextItem::Draw()
{
    if (!IsVisible())
        return;
    m_text.Layout();
    if (m_text.GetLineCount() == 0)
        return;
    const Vector at = m_frame.GetWorldTranslation();
    const float band = m_frame.GetWidth() > 0.0f && m_frame.GetHeight() > 0.0f ? m_frame.GetHeight() : 0.0f;
    m_text.Draw(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), band);
}

int32_t UITextItem::GetNumLines()
{
    m_text.Layout();
    return m_text.GetLineCount();
}

float UITextItem::GetTextWidth()
{
    m_text.Layout();
    return m_text.GetMeasuredWidth();
}

float UITextItem::GetTextHeight()
{
    m_text.Layout();
    return m_text.GetMeasuredHeight();
}
