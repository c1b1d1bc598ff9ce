/*
 * Records drawing calls as compact commands in one fixed byte window. Each command is an opcode
 * word followed by its arguments, starting on a 4-byte boundary. Textures, movies and callbacks go
 * into a side table, and a command refers to them by index. CommandWriter checks the room first
 * and moves the cursor only on Commit, so a command that does not fit is dropped whole, though
 * text is cut short instead. Everything shares the single State, and the functions here take no
 * lock. Discard empties the window and the side table together, which keeps indices and entries in
 * step.
 */
#include "render/RenderCommands.h"

#include "engine/scene/RenderInstance.h"
#include "render/RenderCommandBuffer.h"
#include "render/Renderer.h"

#include <cstring>
#include <initializer_list>

namespace RenderCommandBuffer {

State& Get()
{
    static State state;
    return state;
}

// The index is checked before the entry is read, and the kind must match too, so a texture's index
// can never be taken for a movie's.
const SideEntry* FindSide(uint32_t index, SideKind kind)
{
    const State& s = Get();
    return index < s.m_sideCount && s.m_side[index].m_kind == kind ? &s.m_side[index] : nullptr;
}

// The window's bytes are left as they are, because a cursor of 0 already puts them out of use.
// Only the entries in use need clearing; those beyond the count are still blank.
void Empty()
{
    State& s = Get();
    s.m_cursor = 0;
    for (uint32_t i = 0; i < s.m_sideCount; ++i)
        s.m_side[i] = SideEntry();
    s.m_sideCount = 0;
    s.m_color = Vector(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace RenderCommandBuffer

namespace {

using RenderCommandBuffer::SideKind;

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
constexpr uint32_t AlignUp4(uint32_t offset)
{
    return (offset + 3u) & ~3u;
}

// One command being written: its words go in only when all of them fit, so a command
// that does not fit leaves the cursor where it was.
class CommandWriter {
public:
    // argumentWords must cover all the words the caller goes on to write, as no later write checks
    // the room. stringReserve is the size of the terminating zero alone. For a text at cursor 10
    // the command starts at 12 and needs 12 + 4 * 3 + 1 = 25 bytes of window.
    CommandWriter(RenderCommandOpcode opcode, uint32_t argumentWords, uint32_t stringReserve = 0)
    {
        RenderCommandBuffer::State& s = RenderCommandBuffer::Get();
        m_position = AlignUp4(s.m_cursor);
        // Summed in 64 bits so that a large count cannot wrap round and appear to fit.
        const uint64_t end = static_cast<uint64_t>(m_position) + 4ull * (1 + argumentWords) + stringReserve;
        m_fits = end <= RenderCommands::WindowSize;
        // The opcode is written at once, but without a Commit it lies beyond the cursor and the
        // next command overwrites it.
        if (m_fits)
            Word(static_cast<uint32_t>(opcode));
    }

    bool Fits() const { return m_fits; }

    // Call only when Fits is true. The bytes are copied with memcpy because the window is a plain
    // byte array.
    void Word(uint32_t value)
    {
        std::memcpy(RenderCommandBuffer::Get().m_window + m_position, &value, 4);
        m_position += 4;
    }
    void Int(int32_t value) { Word(static_cast<uint32_t>(value)); }
    // Stores the float's bit pattern unchanged; nothing is converted to an integer.
    void Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Word(bits);
    }
    void Vec(const Vector& v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
        Float(v.w);
    }
    void Mat(const Matrix& m)
    {
        for (const auto& row : m.m)
            for (float value : row)
                Float(value);
    }

    // Copies the string up to its terminating zero, cut at the end of the window where
    // the last character becomes the zero.
    template <typename Char> void String(const Char* text)
    {
        uint8_t* window = RenderCommandBuffer::Get().m_window;
        // The last position where a character still fits. The space reserved by the constructor
        // guarantees that writing starts no later than here, so there is always room for the zero.
        // A null text becomes an empty string.
        const uint32_t last = RenderCommands::WindowSize - sizeof(Char);
        for (const Char* c = text;; ++c) {
            const Char value = (m_position >= last || text == nullptr) ? Char(0) : *c;
            std::memcpy(window + m_position, &value, sizeof(Char));
            m_position += sizeof(Char);
            if (value == Char(0))
                break;
        }
    }

    // Moves the buffer's cursor past what was written.
    void Commit() { RenderCommandBuffer::Get().m_cursor = m_position; }

private:
    uint32_t m_position = 0;
    bool m_fits = false;
};

// Copies size bytes; a HUD text's few (up to 32) in two overlapping moves of a fixed width,
// which need no call into the library.
void CopyShort(uint8_t* to, const char* from, size_t size)
{
    // Copies one word from the front and one from the back, which overlap when the size is below
    // two words: 13 bytes go as bytes 0 to 7 and 5 to 12. The size must be at least one word, or
    // the second copy would start before the text.
    const auto two = [to, from, size](auto word) {
        std::memcpy(&word, from, sizeof(word));
        std::memcpy(to, &word, sizeof(word));
        std::memcpy(&word, from + size - sizeof(word), sizeof(word));
        std::memcpy(to + size - sizeof(word), &word, sizeof(word));
    };
    // Sizes below 8 fall through to memcpy, since even one 8-byte move would read past their end.
    if (size >= 8 && size <= 16) {
        two(uint64_t{});
    } else if (size > 16 && size <= 32) {
        struct Block
        {
            uint64_t m_words[2];
        };
        two(Block{});
    } else {
        std::memcpy(to, from, size);
    }
}

// Returns the new entry's index, or -1 when the table is full. Entries are not shared: adding the
// same texture twice uses two of them, and they are freed only by Empty.
int32_t AddSide(const RenderCommandBuffer::SideEntry& entry)
{
    RenderCommandBuffer::State& s = RenderCommandBuffer::Get();
    if (s.m_sideCount >= RenderCommands::SideTableCapacity)
        return -1;
    s.m_side[s.m_sideCount] = entry;
    return static_cast<int32_t>(s.m_sideCount++);
}

void WriteInts(RenderCommandOpcode opcode, std::initializer_list<int32_t> values)
{
    // The word count comes from the list itself, so the space checked and the words written cannot
    // differ.
    CommandWriter writer(opcode, static_cast<uint32_t>(values.size()));
    if (!writer.Fits())
        return;
    for (int32_t value : values)
        writer.Int(value);
    writer.Commit();
}

// A rectangle command carrying a side-table entry; the entry is only taken when the words
// fit.
void WriteSideRect(RenderCommandOpcode opcode, const RenderCommandBuffer::SideEntry& entry, int32_t x, int32_t y,
                   int32_t width, int32_t height, uint32_t trailingWords)
{
    // Five words for the side index and the rectangle, plus the trailing ones.
    CommandWriter writer(opcode, 5 + trailingWords);
    if (!writer.Fits())
        return;
    // Taken after the check for room, so a full window does not use up table entries. If the table
    // is full instead, returning without Commit drops the command.
    const int32_t index = AddSide(entry);
    if (index < 0)
        return;
    writer.Word(static_cast<uint32_t>(index));
    writer.Int(x);
    writer.Int(y);
    writer.Int(width);
    writer.Int(height);
    // The trailing words are part of the command's fixed length and are written as 0; a textured
    // rectangle has one, a movie rectangle none.
    for (uint32_t i = 0; i < trailingWords; ++i)
        writer.Word(0);
    writer.Commit();
}

void WriteSphere(RenderCommandOpcode opcode, const Vector& centre, float radius, int32_t rings, int32_t segments)
{
    // Seven words: four for the centre, one for the radius and two for the divisions.
    CommandWriter writer(opcode, 7);
    if (!writer.Fits())
        return;
    writer.Vec(centre);
    writer.Float(radius);
    writer.Int(rings);
    writer.Int(segments);
    writer.Commit();
}

} // namespace

void RenderCommands::SetColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    CommandWriter writer(RenderCommandOpcode::SetColor, 1);
    if (!writer.Fits())
        return;
    // Packs alpha, red, green and blue from the top byte down, so opaque cyan is 0xFF00FFFF. Only
    // the low 8 bits of each channel count: 256 becomes 0 and is not held at 255.
    writer.Word(((alpha & 0xFFu) << 24) | ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu));
    writer.Commit();
}

void RenderCommands::SetRenderState(uint32_t state, uint32_t value)
{
    WriteInts(RenderCommandOpcode::SetRenderState, {static_cast<int32_t>(state), static_cast<int32_t>(value)});
}

void RenderCommands::SetScissorRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Stored as two corners, unlike the other rectangles, which keep width and height: 10, 20,
    // 100, 50 is recorded as 10, 20, 110, 70.
    WriteInts(RenderCommandOpcode::SetScissorRect, {x, y, x + width, y + height});
}

void RenderCommands::SetFont(int32_t index)
{
    WriteInts(RenderCommandOpcode::SetFont, {index});
}

void RenderCommands::DrawLine2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    WriteInts(RenderCommandOpcode::Line2D, {x0, y0, x1, y1});
}

void RenderCommands::DrawTriangle2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    WriteInts(RenderCommandOpcode::Triangle2D, {x0, y0, x1, y1, x2, y2});
}

void RenderCommands::FillRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    WriteInts(RenderCommandOpcode::FillRect, {x, y, width, height});
}

void RenderCommands::DrawTexturedRect(platform::GpuTexture* texture, int32_t x, int32_t y, int32_t width,
                                      int32_t height)
{
    RenderCommandBuffer::SideEntry entry;
    entry.m_kind = SideKind::Texture;
    entry.m_texture = texture;
    WriteSideRect(RenderCommandOpcode::TexturedRect, entry, x, y, width, height, 1);
}

void RenderCommands::DrawMovieRect(void* movie, int32_t x, int32_t y, int32_t width, int32_t height)
{
    RenderCommandBuffer::SideEntry entry;
    entry.m_kind = SideKind::Movie;
    entry.m_movie = movie;
    WriteSideRect(RenderCommandOpcode::MovieRect, entry, x, y, width, height, 0);
}

// Only the coordinates and the closing zero have to fit. A text too long for the rest of the
// window is cut short, which then leaves the window full.
void RenderCommands::DrawText(int32_t x, int32_t y, const char* text)
{
    CommandWriter writer(RenderCommandOpcode::Text, 2, 1);
    if (!writer.Fits())
        return;
    writer.Int(x);
    writer.Int(y);
    writer.String(text);
    writer.Commit();
}

// Records the same four commands as SetColor, SetFont, DrawText and SetFont, but with one check
// for room and one cursor update. length must be the text's exact length without its zero, because
// the copy takes length + 1 bytes and does not look for the end.
void RenderCommands::DrawTextInColorAndFont(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, int32_t font,
                                            int32_t x, int32_t y, const char* text, size_t length, int32_t fontAfter)
{
    RenderCommandBuffer::State& s = RenderCommandBuffer::Get();
    const uint32_t start = AlignUp4(s.m_cursor);
    const size_t size = text != nullptr ? length + 1 : 0;
    // SetColor and SetFont two words each, the text's three and its characters, then SetFont.
    const uint64_t textEnd = static_cast<uint64_t>(start) + 4u * 7u + size;
    // The final SetFont starts on the next 4-byte boundary after the text. From start 0, a text of
    // 5 characters ends at 28 + 6 = 34, SetFont goes at 36 and the whole ends at 44.
    const uint64_t end = ((textEnd + 3u) & ~uint64_t{3}) + 4u * 2u;
    // The separate calls each check for themselves, so near the end of the window as much as
    // possible is still recorded, and a null text becomes an empty one.
    if (text == nullptr || end > WindowSize) {
        SetColor(red, green, blue, alpha);
        SetFont(font);
        DrawText(x, y, text);
        SetFont(fontAfter);
        return;
    }
    // Word by word: a block built on the stack and copied whole would wait for its own stores.
    uint8_t* at = s.m_window + start;
    const auto put = [&at](uint32_t word) {
        std::memcpy(at, &word, 4);
        at += 4;
    };
    put(static_cast<uint32_t>(RenderCommandOpcode::SetColor));
    put(((alpha & 0xFFu) << 24) | ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu));
    put(static_cast<uint32_t>(RenderCommandOpcode::SetFont));
    put(static_cast<uint32_t>(font));
    put(static_cast<uint32_t>(RenderCommandOpcode::Text));
    put(static_cast<uint32_t>(x));
    put(static_cast<uint32_t>(y));
    CopyShort(at, text, size);
    // Steps over up to three padding bytes after the text, which keep whatever they held before.
    at = s.m_window + end - 8;
    put(static_cast<uint32_t>(RenderCommandOpcode::SetFont));
    put(static_cast<uint32_t>(fontAfter));
    s.m_cursor = static_cast<uint32_t>(end);
}

void RenderCommands::DrawTextWide(int32_t x, int32_t y, const char16_t* text)
{
    // Reserves two bytes, the size of a char16_t zero.
    CommandWriter writer(RenderCommandOpcode::TextWide, 2, 2);
    if (!writer.Fits())
        return;
    writer.Int(x);
    writer.Int(y);
    writer.String(text);
    writer.Commit();
}

void RenderCommands::DrawText3D(const Vector& position, const char* text)
{
    CommandWriter writer(RenderCommandOpcode::Text3D, 4, 1);
    if (!writer.Fits())
        return;
    writer.Vec(position);
    writer.String(text);
    writer.Commit();
}

void RenderCommands::DrawLine3D(const Vector& start, const Vector& end)
{
    CommandWriter writer(RenderCommandOpcode::Line3D, 8);
    if (!writer.Fits())
        return;
    writer.Vec(start);
    writer.Vec(end);
    writer.Commit();
}

void RenderCommands::DrawAxes(const Matrix& matrix, float length)
{
    // Sixteen words for the matrix and one for the length.
    CommandWriter writer(RenderCommandOpcode::Axes, 17);
    if (!writer.Fits())
        return;
    writer.Mat(matrix);
    writer.Float(length);
    writer.Commit();
}

void RenderCommands::DrawWireBox(const Vector& centre, const Vector& halfExtents, const Matrix& matrix)
{
    // Two vectors of four words and a matrix of sixteen.
    CommandWriter writer(RenderCommandOpcode::WireBox, 24);
    if (!writer.Fits())
        return;
    writer.Vec(centre);
    writer.Vec(halfExtents);
    writer.Mat(matrix);
    writer.Commit();
}

void RenderCommands::DrawWireSphere(const Vector& centre, float radius)
{
    // Uses 16 rings where the solid sphere below uses 15; both have 15 segments.
    WriteSphere(RenderCommandOpcode::WireSphere, centre, radius, 16, 15);
}

void RenderCommands::DrawSphere(const Vector& centre, float radius)
{
    WriteSphere(RenderCommandOpcode::Sphere, centre, radius, 15, 15);
}

void RenderCommands::Discard()
{
    RenderCommandBuffer::Empty();
}

// Adapts the static Replay and Discard to the virtual RenderOverlay interface. The object is a
// function-local static, so the reference stays good until the program ends and the caller must
// not delete it.
RenderOverlay& RenderCommands::GetOverlay()
{
    struct Overlay : RenderOverlay
    {
        void Replay() override { RenderCommands::Replay(); }
        void Discard() override { RenderCommands::Discard(); }
    };
    static Overlay overlay;
    return overlay;
}

// Gives direct access to the bytes. Code that writes here itself must keep within WindowSize and
// then move the cursor with SetCursor, or the next command overwrites its work.
uint8_t* RenderCommands::GetWindow()
{
    return RenderCommandBuffer::Get().m_window;
}

uint32_t RenderCommands::GetCursor()
{
    return RenderCommandBuffer::Get().m_cursor;
}

void RenderCommands::SetCursor(uint32_t offset)
{
    // An offset beyond the window is held at WindowSize, which counts as full: later commands find
    // no room until the buffer is emptied or the cursor moved back.
    RenderCommandBuffer::Get().m_cursor = offset < WindowSize ? offset : WindowSize;
}

// Registers the texture without recording a command, for callers that write their own words and
// need the index. They must check for -1 before using it.
int32_t RenderCommands::AddTexture(platform::GpuTexture* texture)
{
    RenderCommandBuffer::SideEntry entry;
    entry.m_kind = SideKind::Texture;
    entry.m_texture = texture;
    return AddSide(entry);
}

int32_t RenderCommands::AddMovie(void* movie)
{
    RenderCommandBuffer::SideEntry entry;
    entry.m_kind = SideKind::Movie;
    entry.m_movie = movie;
    return AddSide(entry);
}

int32_t RenderCommands::AddCallback(RenderCommandCallback callback)
{
    RenderCommandBuffer::SideEntry entry;
    entry.m_kind = SideKind::Callback;
    entry.m_callback = callback;
    return AddSide(entry);
}

// Returns a reference into the shared state, so the value seen through it can change later.
// SetColor does not alter it, as it only records a command; Empty sets it back to white.
const Vector& RenderCommands::GetCurrentColor()
{
    return RenderCommandBuffer::Get().m_color;
}

void RenderCommands::ResetForTests()
{
    RenderCommandBuffer::Empty();
}

void DrawEntityBounds(const Aabb& bounds, const Matrix& world)
{
    // Opaque cyan. The previous colour is not put back, so anything recorded afterwards should set
    // its own.
    RenderCommands::SetColor(0, 255, 255, 255);
    RenderCommands::DrawWireBox(bounds.m_centre, bounds.m_halfExtents, world);
}

void DrawEntityBounds(const RenderInstance& instance)
{
    DrawEntityBounds(instance.GetBounds(), instance.GetWorldMatrix());
}
