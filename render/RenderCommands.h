#pragma once

#include "core/Aabb.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "render/FontTable.h"

class RenderInstance;
class RenderOverlay;

#include <cstddef>
#include <cstdint>

namespace platform {
class GpuTexture;
}

// The commands of the overlay buffer; the words after each opcode are those the writer of
// the same name lays down.
enum class RenderCommandOpcode : uint32_t {
    SetColor = 0,
    SetRenderState = 1,
    SetScissorRect = 2,
    SetFont = 3,
    Line2D = 4,
    Triangle2D = 5,
    FillRect = 6,
    TexturedRect = 7,
    MovieRect = 8,
    Text = 9,
    TextWide = 10,
    Text3D = 11,
    TextWide3D = 12,
    Line3D = 13,
    Axes = 14,
    WireBox = 15,
    WireSphere = 16,
    WireCone = 17,
    SolidBox = 18,
    Sphere = 19,
    SolidCone = 20,
    Callback = 21,
};

// The function of a Callback command; it gets the address of the command's data block.
using RenderCommandCallback = void (*)(void* data);

// The overlay command buffer: one static window of 4-byte words that main-thread code
// fills with drawing commands during the frame and the replay draws over the finished
// frame and empties. A command that does not fit whole is dropped without a report; text
// that reaches the end of the window is cut there. Textures, movies and callbacks are
// carried as indices into a side table emptied with the window; what they point to must
// live until the end of the frame.
class RenderCommands {
public:
    RenderCommands() = delete;

    static constexpr uint32_t WindowSize = 0x20000;
    // Entries of the side table of textures, movies and callbacks.
    static constexpr uint32_t SideTableCapacity = 4096;
    static constexpr int32_t FontCount = FontTable::FontCount;

    // Only the low 8 bits of each component are used.
    static void SetColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
    static void SetRenderState(uint32_t state, uint32_t value);
    // Written as left x, top y, right x + width, bottom y + height.
    static void SetScissorRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // 0 "DebugFont", 1 "UI_Font_S", 2 "UI_Font".
    static void SetFont(int32_t index);
    // Back-buffer pixels, origin top left.
    static void DrawLine2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    static void DrawTriangle2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    static void FillRect(int32_t x, int32_t y, int32_t width, int32_t height);
    static void DrawTexturedRect(platform::GpuTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
    // An open movie of the movie player.
    static void DrawMovieRect(void* movie, int32_t x, int32_t y, int32_t width, int32_t height);
    // (x, y) is the top-left corner of the first character cell.
    static void DrawText(int32_t x, int32_t y, const char* text);
    static void DrawTextWide(int32_t x, int32_t y, const char16_t* text);
    // SetColor, SetFont(font), DrawText and SetFont(fontAfter): the same four commands, written
    // in one reservation when all of them fit (a text item's usual draw), else one by one.
    // length is the text's, which its caller knows (ignored for a null text).
    static void DrawTextInColorAndFont(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, int32_t font,
                                       int32_t x, int32_t y, const char* text, size_t length, int32_t fontAfter);
    static void DrawText3D(const Vector& position, const char* text);
    static void DrawLine3D(const Vector& start, const Vector& end);
    static void DrawAxes(const Matrix& matrix, float length);
    // Centre and half extents in the box's own space; the matrix places it in the world.
    static void DrawWireBox(const Vector& centre, const Vector& halfExtents, const Matrix& matrix);
    static void DrawWireSphere(const Vector& centre, float radius);
    static void DrawSphere(const Vector& centre, float radius);

    // Draws every command over the frame with the "DebugGraphics" shader and empties the
    // buffer. Main thread only, after the render thread's frame.
    static void Replay();
    // Draws, with the device rehearsing (no pixel written), each state the replay draws
    // with: shapes and lines, and textured rectangles and text with every loaded texture by
    // point and filtered. Main thread only, as the replay.
    static void Rehearse();
    // Empties the buffer without drawing (a skipped frame).
    static void Discard();
    // Replay and Discard as the renderer's end-of-frame overlay.
    static RenderOverlay& GetOverlay();

    // For code that writes commands in place: the window, the offset where the next byte
    // goes (moved past what it wrote), and side-table entries (the index to write, or -1
    // when the table is full).
    static uint8_t* GetWindow();
    static uint32_t GetCursor();
    static void SetCursor(uint32_t offset);
    static int32_t AddTexture(platform::GpuTexture* texture);
    static int32_t AddMovie(void* movie);
    static int32_t AddCallback(RenderCommandCallback callback);

    // The replay's colour (red, green, blue, alpha in [0, 1]).
    static const Vector& GetCurrentColor();

    // Tests only: an empty buffer and side table, white as the colour.
    static void ResetForTests();
};

// Sets the colour to opaque cyan and writes a WireBox of the bounds placed by the matrix.
void DrawEntityBounds(const Aabb& bounds, const Matrix& world);
// The same with the instance's bounds and world matrix.
void DrawEntityBounds(const RenderInstance& instance);
