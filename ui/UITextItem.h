#pragma once

#include "render/FontTable.h"
#include "ui/UIComponent.h"

#include <cstdint>
#include <vector>

// EGuiTextHAlign / EGuiTextVAlign.
enum EGuiTextHAlign : int32_t { HAlignLeft = 0, HAlignCentre = 1, HAlignRight = 2 };
enum EGuiTextVAlign : int32_t { VAlignTop = 0, VAlignCentre = 1, VAlignBottom = 2 };

// The layout of a text item: lines of pieces measured with the fixed cells of the overlay
// fonts 1 (small) and 2 (large), aligned in an optional text area, word-wrapped or truncated,
// and drawn with the overlay commands. The text it shows is its own copy; the pieces' texts
// live in one buffer a re-layout reuses.
class VisualText {
public:
    static constexpr int32_t MaxLines = 32;
    static constexpr int32_t MaxPieces = 16;
    // Line height = font height + LineGap.
    static constexpr int32_t LineGap = 4;

    // Lines and pieces are written by the layout before they are read (only those within the
    // counts are), so they start unwritten: an item costs no pages until it lays out.
    struct Piece
    {
        int32_t m_x;
        int32_t m_y;
        int32_t m_width;
        int32_t m_font;
        // The piece's characters in the item's piece buffer: offset and count (terminated).
        int32_t m_start;
        int32_t m_length;
        // Where the characters come from in the text, and which ends a cut turned into '-'.
        int32_t m_source;
        uint8_t m_cuts;
    };
    static constexpr uint8_t CutFirst = 0x01;
    static constexpr uint8_t CutLast = 0x02;
    struct Line
    {
        uint32_t m_pieceCount;
        Piece m_pieces[MaxPieces];
    };
    struct Bounds
    {
        int16_t m_top = 0, m_bottom = 0, m_left = 0, m_right = 0;
    };

    VisualText();

    // Copies the text (null: no text); the wide form marks the text wide.
    void SetText(const char* text);
    void SetText(const char16_t* text);
    void Clear();
    // SetText for a narrow text that holds no '$' and has the shape of the current layout
    // (which it keeps); false, for any other text, and SetText is still to be called.
    bool TakePlainText(const char* text);

    void SetWordWrap(bool wrap) { m_wordWrap = wrap, m_dirty = true, m_refill = false; }
    void SetUppercase(bool upper) { m_uppercase = upper, m_dirty = true, m_refill = false; }
    void SetLargeFont(bool large) { m_largeFont = large, m_dirty = true, m_refill = false; }
    void SetTextArea(float width, float height)
    {
        m_areaWidth = width, m_areaHeight = height, m_dirty = true, m_refill = false;
    }
    // 1 and 2 are kept; any other value stores 0.
    void SetAlignment(int32_t horizontal, int32_t vertical);
    void SetColor(int32_t r, int32_t g, int32_t b, int32_t a);
    const ColorRGBA& GetColor() const { return m_color; }
    void MarkDirty() { m_dirty = true, m_refill = false; }

    // Lays out when dirty or laid out for a back buffer of another height.
    void Layout()
    {
        if (m_dirty || m_textHeight != CurrentTextHeight())
            Relayout();
    }
    int32_t GetLineCount() const { return m_lineCount; }
    const Line& GetLine(int32_t i) const { return m_lines[i]; }
    float GetMeasuredWidth() const { return m_measuredWidth; }
    float GetMeasuredHeight() const { return m_measuredHeight; }
    // The piece's characters (narrow or wide as the text).
    const char* GetNarrow(const Piece& piece) const { return m_narrowPieces.data() + piece.m_start; }
    const char16_t* GetWide(const Piece& piece) const { return m_widePieces.data() + piece.m_start; }
    bool IsWide() const { return m_wide; }
    bool HasText() const { return m_hasText; }
    bool IsLargeFont() const { return m_largeFont; }
    int32_t GetFont() const;
    // A font's advance and line height in the layout's pixels (scaled with the back buffer's
    // height it was laid out for).
    int32_t CellWidth(int32_t font) const { return FontTable::CharacterWidthAt(font, m_textHeight); }
    int32_t CellHeight(int32_t font) const { return FontTable::HeightAt(font, m_textHeight); }
    int32_t GetHorizontalAlignment() const { return m_hAlign; }
    int32_t GetVerticalAlignment() const { return m_vAlign; }
    // The box of the laid-out text (after a layout).
    Bounds GetTextBounds() const;
    // Draws at the world position (x, y); a positive band height keeps pieces inside y..y+band.
    void Draw(int32_t x, int32_t y, float bandHeight) const;
    UIFrame* GetFrame() { return &m_frame; }

    void FreeLines();

private:
    template <typename Char> friend class TextLayout;

    bool AreaInUse() const { return m_areaWidth > 0.0f && m_areaHeight > 0.0f; }
    bool IsWhite() const { return m_color.r == 255 && m_color.g == 255 && m_color.b == 255 && m_color.a == 255; }
    // Draw for any layout: each piece, with the band's limits and the fonts' changes.
    void DrawLines(int32_t x, int32_t y, float bandHeight) const;
    void Relayout();
    // A text laid out as it stands whose layout a text of the same shape may take.
    bool CanTakeShape(bool wide) const
    {
        return m_refill && !m_dirty && m_hasText && m_wide == wide && m_textHeight == CurrentTextHeight();
    }
    // The back buffer's height, which the fonts' cells scale with.
    static uint32_t CurrentTextHeight();
    // Takes the characters of a text of the layout's shape into the text and its pieces, the
    // places staying; false, nothing changed, for any other text.
    // Plain: a '$' refuses the text as well.
    template <bool Plain, typename Char>
    bool TakeSameShape(const Char* text, std::vector<Char>& kept, std::vector<Char>& pieces);
    template <typename Char> void KeepShape(const std::vector<Char>& text);

    // The places of a layout hang only on the text's length and where its newlines, icons and
    // (when it wraps) spaces and hyphens are: a new text of the same length, kind and marks
    // keeps the places and takes only its characters (SetText, before any other change).
    static constexpr int32_t MaxShapeMarks = 16;
    struct ShapeMark
    {
        uint16_t m_at;
        uint16_t m_kind;
    };

    UIFrame m_frame;
    std::vector<char16_t> m_wideText;
    std::vector<char16_t> m_widePieces;
    float m_measuredWidth = 0.0f;
    float m_measuredHeight = 0.0f;
    float m_areaWidth = 0.0f;
    float m_areaHeight = 0.0f;
    int32_t m_hAlign = HAlignLeft;
    int32_t m_vAlign = VAlignTop;
    bool m_wordWrap = false;
    // From here on what a frame's set-up and draw read, together and next to the first line.
    bool m_uppercase = false;
    bool m_largeFont = false;
    bool m_wide = false;
    bool m_hasText = false;
    bool m_dirty = false;
    bool m_refill = false;
    bool m_shapeSpaces = false;
    // The layout is one piece of the whole text, uncut.
    bool m_oneRun = false;
    ColorRGBA m_color;
    int32_t m_lineCount = 0;
    int32_t m_refillLength = 0;
    int32_t m_shapeCount = 0;
    // The back buffer's height of the last layout.
    uint32_t m_textHeight = 0;
    std::vector<char> m_narrowText;
    std::vector<char> m_narrowPieces;
    // Before the lines, whose 16 KB would put the marks far from every other field a set-up reads.
    ShapeMark m_shape[MaxShapeMarks] = {};
    Line m_lines[MaxLines];
};

// The UI component that shows text. Texts with "$(id)" tokens are expanded through
// UILocalize; the item keeps a copy of what it shows and gives the expansion back at once.
class UITextItem : public UIComponent {
public:
    explicit UITextItem(int32_t id = -1);

    void Clear() override;
    void Update(float dt) override;
    void Draw() override;

    void SetupUITextItem(const char* text);
    void SetupUITextItem(const char16_t* text);
    void SetWordWrap(bool wrap) { m_text.SetWordWrap(wrap); }
    void SetUppercase(bool upper) { m_text.SetUppercase(upper); }
    void SetLargeFont(bool large) { m_text.SetLargeFont(large); }
    void SetTextArea(float width, float height) { m_text.SetTextArea(width, height); }
    void SetAlignment(int32_t horizontal, int32_t vertical) { m_text.SetAlignment(horizontal, vertical); }
    void SetColor(int32_t r, int32_t g, int32_t b, int32_t a = 255) { m_text.SetColor(r, g, b, a); }
    const ColorRGBA& GetColor() const { return m_text.GetColor(); }
    int32_t GetNumLines();
    float GetTextWidth();
    float GetTextHeight();

    VisualText& GetVisualText() { return m_text; }

private:
    VisualText m_text;
};
