/*
 * Lays out, measures and draws UI text, and avoids a new layout where a changed text allows it.
 * Setting a text copies it and marks the layout dirty; Layout, called from the item's Update, Draw
 * and size queries, then rebuilds the lines through TextLayout. After that KeepShape records where
 * the characters that steer a layout stand, and TakeSameShape writes a later text with the same
 * length and marks straight into the old places. Anything that moves pieces must therefore set
 * m_dirty, which blocks this shortcut.
 */
#include "ui/UITextItem.h"

#include "core/HeapScope.h"
#include "core/MathUtil.h"
#include "render/FontTable.h"
#include "render/GraphicsDevice.h"
#include "render/RenderCommands.h"
#include "ui/TextLayout.h"
#include "ui/UILocalize.h"
#include "ui/WideText.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

// True when some "$(" has a ')' after it: "$(a)" and "$()" count, "$(a" does not. The terminator
// stops the tests before p[1] or p + 2 can pass the end.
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

VisualText::VisualText()
{
    m_color = ColorRGBA{};
}

namespace {

// Copies size characters into the text, opening the UI heap only when the buffer must grow.
template <typename Char> void CopyText(std::vector<Char>& to, const Char* text, size_t size)
{
    // Sizes include the terminator. An equal size is overwritten in place, without allocating.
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

// A text of the kept shape goes into the existing layout, an equal text changes nothing, and any
// other is copied and marked dirty. A refused shape can leave the buffer part old and part new,
// which may even equal the new text; returning early is still right then, because the refusal has
// set m_dirty.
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

// The vectors keep their capacity, so the next text needs no allocation if it fits. m_dirty ends
// false because having no text and having no lines already agree.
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

// Needs no new layout, as the colour is read only when drawing.
void VisualText::SetColor(int32_t r, int32_t g, int32_t b, int32_t a)
{
    m_color = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

// LayOut lowers m_largeFont when the large font does not fit the area, so this can answer small
// even after SetLargeFont(true).
int32_t VisualText::GetFont() const
{
    return m_largeFont ? FontTable::LargeFont : FontTable::SmallFont;
}

uint32_t VisualText::CurrentTextHeight()
{
    return GraphicsDevice::GetBackBufferHeight();
}

// Old entries stay in m_lines and only the count hides them. m_refill must go too, since
// TakeSameShape writes through those entries.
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

// Letters and digits lie above '-' and leave at the first test; the two wide codes named there go
// on to IsIcon. With spaces false, spaces and hyphens have no kind, so they may move without
// changing the shape.
template <typename Char> uint16_t ShapeKind(Char c, bool spaces)
{
    const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    if (code > '-' && !(sizeof(Char) == 2 && (code == 141 || code == 157)))
        return 0;
    // No kept mark has this kind, so TakeSameShape stops at the end of a shorter text instead of
    // reading past it.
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

// Records the marks of the text just laid out. In a wrapped area "HP 100" leaves one mark, kind 3
// at index 2, so "MP 250" can take its places and "HP1 00" cannot.
template <typename Char> void VisualText::KeepShape(const std::vector<Char>& text)
{
    const auto length = static_cast<int32_t>(text.size()) - 1;
    m_refill = false;
    // Positions are stored in 16 bits, so longer texts, like empty ones, get a full layout each
    // time they change.
    if (length <= 0 || length > 0xFFFF)
        return;
    m_shapeSpaces = AreaInUse() && m_wordWrap;
    m_shapeCount = 0;
    for (int32_t i = 0; i < length; ++i)
        if (const uint16_t kind = ShapeKind(text[static_cast<size_t>(i)], m_shapeSpaces)) {
            // A seventeenth mark gives up with m_refill still false, which sends the next
            // different text through a full layout.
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

// Call only when CanTakeShape holds for this character width. Cells are fixed in size, so equal
// length and marks give equal places, and only characters need writing; the terminators in both
// buffers stay as they are.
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
                // Testing next against marks first keeps the index inside the recorded marks when
                // the new text has more of them.
                if ((Plain && kind == DollarKind) || next == marks || m_shape[next].m_at != i ||
                    m_shape[next].m_kind != kind)
                    return false;
                ++next;
            }
        }
        // A longer text fails on text[n]; one that lacks a final mark fails on next.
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
            // With m_source 5, m_length 4 and CutLast, characters 5 to 8 are copied and the last
            // is then overwritten, which shows 5 to 7 and a '-'.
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

// After a refusal the kept text may be partly replaced, so SetText has to follow with the same
// text.
bool VisualText::TakePlainText(const char* text)
{
    return text != nullptr && CanTakeShape(false) && TakeSameShape<true>(text, m_narrowText, m_narrowPieces);
}

namespace {

template <typename Char>
void LayOut(VisualText& v, const std::vector<Char>& text, std::vector<Char>& pieces, bool areaInUse, bool wrap,
            bool& largeFont, float areaHeight, bool uppercase, float& lineHeight)
{
    // Runs at most twice, since only the large font can cause a repeat. largeFont refers to the
    // item's own flag, so a drop to the small font also holds for later texts.
    for (;;) {
        v.FreeLines();
        TextLayout<Char> layout(v, text, pieces);
        const bool fits = layout.Break(areaInUse && wrap);
        if (areaInUse) {
            if (!wrap)
                layout.Truncate();
            // Counts the lines that fit entirely: an area height of 100 and a large cell of 20
            // give 100 / 24, so 4, and a fifth line forces the small font.
            const int32_t whole = static_cast<int32_t>(
                areaHeight / static_cast<float>(v.CellHeight(FontTable::LargeFont) + VisualText::LineGap));
            if (largeFont && (!fits || whole < v.GetLineCount())) {
                largeFont = false;
                continue;
            }
        }
        // Alignment waits until the font is settled, as a repeat throws the lines away.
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
    // Must be set before anything is measured, because CellWidth and CellHeight scale with it.
    m_textHeight = CurrentTextHeight();
    float lineHeight = static_cast<float>(CellHeight(GetFont()) + LineGap);
    if (m_hasText) {
        // Every piece's characters plus its terminator.
        const size_t reserve = (m_wide ? m_wideText.size() : m_narrowText.size()) + MaxLines * MaxPieces;
        if (m_wide) {
            // MaxLines * MaxPieces is 512, so ten characters and their terminator ask for 523.
            // FreeLines keeps the capacity, so a buffer that was once large enough is not grown
            // again.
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
    // Has to follow the layout: KeepShape reads the finished lines, and FreeLines has cleared
    // m_refill.
    if (m_hasText) {
        if (m_wide)
            KeepShape(m_wideText);
        else
            KeepShape(m_narrowText);
    }
    m_dirty = false;
}

// Without an area the box lies around the origin: a centred width of 101 gives left -50 and right
// 51, split so that no pixel is lost to rounding. In an area 200 wide it gives 49 and 150. A text
// at least as wide as the area starts at 0.
VisualText::Bounds VisualText::GetTextBounds() const
{
    int32_t c = 0;
    for (int32_t l = 0; l < m_lineCount; ++l)
        c = std::max(c, TextLayout<char>::LineWidth(m_lines[l]));
    const int32_t total = m_lineCount * (CellHeight(GetFont()) + LineGap);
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
    // One narrow piece in the text's own font inside the band, the usual HUD text: the same
    // commands as DrawLines writes, in one go (the cell's height asked only with a band).
    const int32_t font = GetFont();
    const Piece& piece = m_lines[0].m_pieces[0];
    if (m_lineCount == 1 && m_lines[0].m_pieceCount == 1 && !m_wide && piece.m_font == font) {
        const int32_t top = y + piece.m_y;
        // With y 100, a band of 40 and a cell of 16, a piece at m_y 20 ends at 136, within the
        // limit of 140, and is drawn here. At m_y 30 it ends at 146 and falls through to
        // DrawLines, which leaves it out.
        if (!(bandHeight > 0.0f) ||
            (static_cast<float>(top) >= static_cast<float>(y) &&
             static_cast<float>(top + CellHeight(font)) <= static_cast<float>(y) + bandHeight)) {
            RenderCommands::DrawTextInColorAndFont(m_color.r, m_color.g, m_color.b, m_color.a, font, x + piece.m_x, top,
                                                   GetNarrow(piece), static_cast<size_t>(piece.m_length),
                                                   FontTable::DebugFont);
            if (!IsWhite())
                RenderCommands::SetColor(255, 255, 255, 255);
            return;
        }
    }
    if (m_lineCount != 0)
        DrawLines(x, y, bandHeight);
}

void VisualText::DrawLines(int32_t x, int32_t y, float bandHeight) const
{
    const bool banded = bandHeight > 0.0f;
    const auto bandTop = static_cast<float>(y);
    const float bandBottom = bandTop + bandHeight;
    const int32_t font = GetFont();
    const int32_t fontHeight = CellHeight(font);
    RenderCommands::SetColor(m_color.r, m_color.g, m_color.b, m_color.a);
    RenderCommands::SetFont(font);
    for (int32_t l = 0; l < m_lineCount; ++l) {
        const Line& line = m_lines[l];
        for (uint32_t p = 0; p < line.m_pieceCount; ++p) {
            const Piece& piece = line.m_pieces[p];
            // Slack for a large piece in a small text: cells of 24 and 16 give 4, so the piece may
            // stick out of the band by 4 at the top and at the bottom.
            const int32_t m = piece.m_font != font && piece.m_font == FontTable::LargeFont
                ? (CellHeight(FontTable::LargeFont) - fontHeight) / 2
                : 0;
            const int32_t top = y + piece.m_y;
            if (banded && static_cast<float>(top + m) < bandTop)
                continue;
            // A piece that is too low ends only its own line, while one that is too high is merely
            // skipped; the following lines are still tested.
            if (banded && static_cast<float>(top + CellHeight(piece.m_font) - m) > bandBottom)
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
    if (!IsWhite())
        RenderCommands::SetColor(255, 255, 255, 255);
}

UITextItem::UITextItem(int32_t id) : UIComponent(id)
{
    // The item draws its text itself.
    m_frame.AttachOwnerDrawnFrame(m_text.GetFrame());
}

// With the frame size at 0, Draw passes no band, so pieces are not dropped for their height until
// a size is set again.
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
        expanded = UILocalize::Instance().LocalizeString(text);
    if (expanded != nullptr) {
        // An expanded text is wide even though the source was narrow. SetText must copy it before
        // FreeString gives it back.
        m_text.SetText(expanded);
        UILocalize::Instance().FreeString(expanded);
    } else {
        m_text.SetText(text);
    }
    SetContent(&m_text);
    SetVisible(true);
}

// Both FreeString calls must come after SetText has made its copy. A caller that passes a string
// handed out by UILocalize must not read it afterwards.
void UITextItem::SetupUITextItem(const char16_t* text)
{
    UILocalize& localize = UILocalize::Instance();
    char16_t* expanded = text != nullptr && UITextItemHasToken(text) ? localize.LocalizeString(text) : nullptr;
    m_text.SetText(expanded != nullptr ? expanded : text);
    localize.FreeString(expanded);
    // The item shows its own copy: a handed-out string it was given is freed here, as its owner.
    localize.FreeString(text);
    SetContent(&m_text);
    SetVisible(true);
}

// Laying out here usually leaves Draw nothing to rebuild; Draw still checks, in case the text or
// the back buffer's height changed in between.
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
    // The band needs both a width and a height on the frame; otherwise 0 switches it off.
    const float band = m_frame.GetWidth() > 0.0f && m_frame.GetHeight() > 0.0f ? m_frame.GetHeight() : 0.0f;
    m_text.Draw(TruncateToInt32(at.x), TruncateToInt32(at.y), band);
}

// Lays out first, as the two size queries below do, so the answer includes changes made since the
// last update.
int32_t UITextItem::GetNumLines()
{
    m_text.Layout();
    return m_text.GetLineCount();
}

// With a text area in use this is the area's width, not that of the longest line.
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
