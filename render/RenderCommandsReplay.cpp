/*
 * Turns the words of the overlay buffer into immediate draws with the "DebugGraphics" shader.
 * Replay sets the device states and two matrices, then a Replayer takes opcodes from a
 * CommandReader one at a time, reads the operands that follow and draws from small vertex arrays
 * on the stack. Commands have no length field, so an operand list must be consumed in full even
 * when nothing is drawn, and the first failed read ends the replay. The colour lives in the shared
 * RenderCommandBuffer state, while the current font lives in the Replayer and starts again at 0.
 * Rehearse issues empty draws under the same states as Replay.
 */
#include "core/PackColor.h"
#include "engine/app/Engine.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/services/AudioServices.h"
#include "engine/services/EngineContext.h"
#include "render/FontTable.h"
#include "render/GraphicsAssets.h"
#include "render/GraphicsDevice.h"
#include "render/PostProcessingPipeline.h"
#include "render/RenderCommandBuffer.h"
#include "render/RenderCommands.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/TextureAsset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using RenderCommandBuffer::SideKind;

// The overlay's vertex: position, packed A8R8G8B8 colour, texture coordinates.
struct OverlayVertex
{
    // Back-buffer pixels for the screen techniques, with z at 0, and world units for the world
    // technique; the matrix that the shader applies makes the difference.
    float x, y, z;
    uint32_t color;
    float u, v;
};
// 12 bytes of position, 4 of colour and 8 of texture coordinates. The size is passed as the stride
// of each draw, so padding or a new member would shift what the vertex declaration reads.
static_assert(sizeof(OverlayVertex) == 24);

constexpr uint32_t Stride = sizeof(OverlayVertex);
// Sizes the stack arrays of Sphere and Cone. A segment count read from the buffer must be clamped
// to it before it is used as an index.
constexpr int32_t MaxSegments = 32;
// Characters per draw call: 32 characters of 6 vertices make 192 vertices, or 4608 bytes of stack.
constexpr int32_t TextBatch = 32;
constexpr float MaxConeAngle = 1.5707964f;
constexpr float RenderCommandsReplayPi = 3.14159265358979f;

// Indices handed to the shader's technique getters, so they must agree with the order of
// techniques in the shader asset; 3 is not used here.
enum Technique : uint32_t {
    ScreenUntextured = 0,
    ScreenTextured = 1,
    WorldUntextured = 2,
    MovieFrame = 4,
};

// Reads a command's words from the window, never past the cursor; once a read would pass
// it, the rest of the buffer is not replayed.
class CommandReader {
public:
    // The end is a copy of the write cursor, so bytes added to the window later are not read by
    // this reader. The window is borrowed, not owned.
    CommandReader(const uint8_t* window, uint32_t end) : m_window(window), m_end(end) { }

    // Rounds up as Word does, because text can leave the position between words. With the position
    // and the end both at 13 the next word would start at 16, so this is a normal end and not a
    // failed read.
    bool AtEnd() const { return m_failed || ((m_position + 3u) & ~3u) >= m_end; }
    bool Failed() const { return m_failed; }
    uint32_t Position() const { return m_position; }

    // Aligns first, then reads. A failed read returns 0 and leaves the failed flag set, so a
    // caller can read a whole operand list and test Failed once, before using the values.
    uint32_t Word()
    {
        m_position = (m_position + 3u) & ~3u;
        // The end is tested against 4 first because the unsigned subtraction would wrap. With the
        // end at 10, a read from position 5 moves to 8, which is past 6, and fails.
        if (m_failed || m_end < 4 || m_position > m_end - 4) {
            m_failed = true;
            return 0;
        }
        uint32_t value;
        std::memcpy(&value, m_window + m_position, 4);
        m_position += 4;
        return value;
    }
    // Keeps the bits of the word, so negative coordinates and sizes come through.
    int32_t Int() { return static_cast<int32_t>(Word()); }
    float Float()
    {
        const uint32_t bits = Word();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // Separate statements fix the order x, y, z, w; as arguments of one call the four reads could
    // run in any order.
    Vector Vec()
    {
        Vector v;
        v.x = Float();
        v.y = Float();
        v.z = Float();
        v.w = Float();
        return v;
    }
    // Sixteen floats row by row, with the translation in the last row as BoxCorners and Axes use
    // it.
    Matrix Mat()
    {
        Matrix m;
        for (auto& row : m.m)
            for (float& value : row)
                value = Float();
        return m;
    }

    // A zero-terminated string of Char at the read position: its characters and count.
    template <typename Char> const uint8_t* String(uint32_t& count)
    {
        count = 0;
        // The position is not aligned here: text starts right after the word before it. The
        // pointer goes into the window itself, so the characters must be drawn before the buffer
        // is emptied.
        const uint8_t* start = m_window + m_position;
        for (;;) {
            // Text with no terminator before the cursor counts as a failed read, and the caller
            // then drops the command.
            if (m_failed || m_position + sizeof(Char) > m_end) {
                m_failed = true;
                return start;
            }
            Char c;
            std::memcpy(&c, m_window + m_position, sizeof(Char));
            // Ends just past the terminator. "ab" at 12 leaves the position at 15, and the next
            // Word moves it to 16.
            m_position += sizeof(Char);
            if (c == Char(0))
                return start;
            ++count;
        }
    }

    // Moves to an offset inside the commands; false past the cursor.
    bool Skip(uint64_t to)
    {
        // The offset is 64 bits wide so that a start plus a huge count from the buffer cannot wrap
        // round to a small offset and pass this test.
        if (to > m_end) {
            m_failed = true;
            return false;
        }
        m_position = static_cast<uint32_t>(to);
        return true;
    }
    // Makes no range check, so the caller must first have shown with Skip that the block lies
    // before the cursor. The constness is dropped because callbacks take a plain void pointer.
    uint8_t* Address(uint32_t offset) const { return const_cast<uint8_t*>(m_window) + offset; }

private:
    const uint8_t* m_window;
    uint32_t m_end;
    uint32_t m_position = 0;
    // Once set it stays set, and each later Word returns 0.
    bool m_failed = false;
};

// Executes the commands of one replay. It keeps a reference to the shader, which must outlive it,
// and sets shaders before each of its own draws, since the previous command may have used another
// technique.
class Replayer {
public:
    // Looks up the font textures once per replay instead of once per text command. A texture that
    // is not found is stored as null, and Text then falls back or draws nothing.
    Replayer(const Shader& shader, const Matrix& viewProjection, float width, float height)
        : m_shader(shader), m_viewProjection(viewProjection), m_width(width), m_height(height)
    {
        for (int32_t i = 0; i < RenderCommands::FontCount; ++i) {
            const TextureAsset* texture = TextureAsset::Find(
                AssetDatabase::Instance().FindAsset(FontTable::Fonts[i].m_name, AssetTypeTable::TypeTexture));
            m_fontTextures[i] = texture ? texture->GetTexture() : nullptr;
            const char* detailName = FontTable::DetailFonts[i].m_name;
            // A font without a detail version has a null name here.
            const TextureAsset* detail = detailName
                ? TextureAsset::Find(AssetDatabase::Instance().FindAsset(detailName, AssetTypeTable::TypeTexture))
                : nullptr;
            m_detailTextures[i] = detail ? detail->GetTexture() : nullptr;
        }
    }

    void Run(CommandReader& reader)
    {
        while (!reader.AtEnd()) {
            const uint32_t opcode = reader.Word();
            // A failed read gives opcode 0, which is SetColor, so the failure has to be tested
            // before the value is handled.
            if (reader.Failed() || !Handle(static_cast<RenderCommandOpcode>(opcode), reader))
                return;
        }
    }

private:
    // Refers to the shared state, not to a copy, so a SetColor command changes what later commands
    // and other users of that state see.
    Vector& Color() { return RenderCommandBuffer::Get().m_color; }
    uint32_t PackedColor() { return PackColorARGB(Color()); }

    void UseTechnique(uint32_t technique)
    {
        GraphicsDevice::SetVertexShader(m_shader.GetTechniqueVertexShader(technique));
        GraphicsDevice::SetPixelShader(m_shader.GetTechniquePixelShader(technique));
    }

    // Drops w: the vertex holds three coordinates.
    static OverlayVertex At(const Vector& p, uint32_t color) { return {p.x, p.y, p.z, color, 0.0f, 0.0f}; }
    static OverlayVertex At2D(float x, float y, uint32_t color, float u = 0.0f, float v = 0.0f)
    {
        return {x, y, 0.0f, color, u, v};
    }

    // The six vertices of a screen quad; a negative width or height swaps the sides and
    // their texture coordinates.
    static void Quad(OverlayVertex* out, float x, float y, float width, float height, uint32_t color, float u0 = 0.0f,
                     float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f)
    {
        float left = x, right = x + width, top = y, bottom = y + height;
        // With x 100 and width -20 the sides start as left 100 and right 80 and become left 80 and
        // right 100, with u running from 1 to 0. The image is mirrored while the winding of both
        // triangles stays the same.
        if (width < 0.0f) {
            std::swap(left, right);
            std::swap(u0, u1);
        }
        if (height < 0.0f) {
            std::swap(top, bottom);
            std::swap(v0, v1);
        }
        out[0] = At2D(left, bottom, color, u0, v1);
        out[1] = At2D(left, top, color, u0, v0);
        out[2] = At2D(right, top, color, u1, v0);
        out[3] = At2D(right, bottom, color, u1, v1);
        out[4] = At2D(left, bottom, color, u0, v1);
        out[5] = At2D(right, top, color, u1, v0);
    }

    // A font's glyphs at the back buffer's text scale: larger than the cells, from the font's
    // detail rasterisation filtered (the cells' own texture scaled, without one).
    template <typename Char> void Text(float x, float y, const uint8_t* chars, uint32_t count)
    {
        const auto backBufferHeight = static_cast<uint32_t>(m_height);
        const bool scaled = FontTable::TextScale(m_font, backBufferHeight) != 1.0f;
        // Detail glyphs are used only when the text is scaled; at a scale of exactly 1 the cell
        // texture already has one texel per pixel.
        const bool detail = scaled && m_detailTextures[m_font] != nullptr;
        const OverlayFont& font = detail ? FontTable::GetDetail(m_font) : FontTable::Fonts[m_font];
        platform::GpuTexture* texture = detail ? m_detailTextures[m_font] : m_fontTextures[m_font];
        // Returns before touching the device, so text without a texture or without characters
        // leaves shaders and samplers as they were.
        if (!texture || count == 0)
            return;
        UseTechnique(ScreenTextured);
        GraphicsDevice::SetTexture(0, texture);
        // Unscaled glyphs are sampled by point to stay sharp, and scaled ones are filtered because
        // texels no longer match pixels.
        const uint32_t filter = scaled ? platform::GPU_TEXF_LINEAR : platform::GPU_TEXF_POINT;
        GraphicsDevice::SetSamplerState(0, platform::GPU_SAMP_MAGFILTER, filter);
        GraphicsDevice::SetSamplerState(0, platform::GPU_SAMP_MINFILTER, filter);
        const float tw = static_cast<float>(font.m_textureWidth);
        const float th = static_cast<float>(font.m_textureHeight);
        // The size of a cell as a fraction of the texture. The size on screen is taken separately
        // below, since scaled text is larger than its cell.
        const float du = static_cast<float>(font.m_cellWidth) / tw;
        const float dv = static_cast<float>(font.m_cellHeight) / th;
        const auto width = static_cast<float>(FontTable::CharacterWidthAt(m_font, backBufferHeight));
        const auto height = static_cast<float>(FontTable::HeightAt(m_font, backBufferHeight));
        const uint32_t color = PackedColor();
        OverlayVertex vertices[TextBatch * 6];
        uint32_t done = 0;
        while (done < count) {
            const uint32_t batch = std::min<uint32_t>(TextBatch, count - done);
            for (uint32_t i = 0; i < batch; ++i) {
                // Copied bytewise, because the characters are addressed as raw bytes of the window
                // whatever their width.
                Char c;
                std::memcpy(&c, chars + (done + i) * sizeof(Char), sizeof(Char));
                const uint32_t code = static_cast<uint32_t>(c);
                // The glyphs form a grid of 16 columns indexed by character code. Code 65 is
                // column 1, row 4, so its cell starts at the origin plus 1 horizontal pitch and 4
                // vertical pitches.
                const float u =
                    static_cast<float>(font.m_originX + static_cast<int32_t>(code % 16) * font.m_pitchX) / tw;
                const float v =
                    static_cast<float>(font.m_originY + static_cast<int32_t>(code / 16) * font.m_pitchY) / th;
                Quad(vertices + i * 6, x, y, width, height, color, u, v, u + du, v + dv);
                // The pen runs on across batches, with the same advance for each character. Line
                // breaks get no special treatment: they take a cell like other codes.
                x += width;
            }
            GraphicsDevice::DrawPrimitiveUP(platform::GPU_PT_TRIANGLELIST, batch * 2, vertices, Stride);
            done += batch;
        }
    }

    // Projects the anchor to a pixel and draws flat text there, so the glyphs do not shrink with
    // distance. It returns false only when the read fails; text that is not visible has still been
    // consumed, and the replay goes on.
    template <typename Char> bool Text3D(CommandReader& reader)
    {
        const Vector p = reader.Vec();
        uint32_t count = 0;
        const uint8_t* chars = reader.String<Char>(count);
        if (reader.Failed())
            return false;
        const auto& m = m_viewProjection.m;
        // A row vector times the matrix, so the sums run down the columns.
        float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + p.w * m[3][0];
        float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + p.w * m[3][1];
        float z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + p.w * m[3][2];
        const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + p.w * m[3][3];
        // The division is skipped for a w of zero, which would give infinities or NaN as pixel
        // positions.
        if (w != 0.0f) {
            x /= w;
            y /= w;
            z /= w;
        }
        // Beyond the far plane: the command is done without a draw.
        if (z > 1.0f)
            return true;
        // From [-1, 1] with y up to pixels with y down. On a 1280 by 720 back buffer, x 0.5 and y
        // 0 give pixel 960, 360. Truncating puts the text on whole pixels.
        Text<Char>(std::trunc((x + 1.0f) * 0.5f * m_width), std::trunc(m_height * (0.5f - y * 0.5f)), chars, count);
        return true;
    }

    // Draws one triangle strip per ring, from the pole at c.y - r up to the one at c.y + r.
    // Segments are clamped to the strip array; rings need no such limit because the array is
    // reused for each one.
    void Sphere(const Vector& c, float r, int32_t rings, int32_t segments)
    {
        segments = std::min(segments, MaxSegments);
        if (rings <= 0 || segments <= 0)
            return;
        UseTechnique(WorldUntextured);
        const uint32_t color = PackedColor();
        const float segmentStep = 2.0f * RenderCommandsReplayPi / static_cast<float>(segments);
        const float ringStep = RenderCommandsReplayPi / static_cast<float>(rings);
        OverlayVertex strip[(MaxSegments + 1) * 2];
        for (int32_t k = 0; k < rings; ++k) {
            // Computed from k rather than by adding up steps, so rounding errors do not grow from
            // ring to ring.
            const float t0 = static_cast<float>(k) * RenderCommandsReplayPi / static_cast<float>(rings);
            const float t1 = t0 + ringStep;
            for (int32_t j = 0; j < segments; ++j) {
                const float p = static_cast<float>(j) * segmentStep;
                strip[j * 2] = At({c.x + r * std::sin(t0) * std::cos(p), c.y - r * std::cos(t0),
                                   c.z + r * std::sin(t0) * std::sin(p), 1.0f},
                                  color);
                strip[j * 2 + 1] = At({c.x + r * std::sin(t1) * std::cos(p), c.y - r * std::cos(t1),
                                       c.z + r * std::sin(t1) * std::sin(p), 1.0f},
                                      color);
            }
            // Repeats the first pair to close the ring, which leaves no crack from rounding at a
            // full turn. With 8 segments this gives 18 vertices and 16 triangles.
            strip[segments * 2] = strip[0];
            strip[segments * 2 + 1] = strip[1];
            GraphicsDevice::DrawPrimitiveUP(platform::GPU_PT_TRIANGLESTRIP, static_cast<uint32_t>(segments) * 2, strip,
                                            Stride);
        }
    }

    // The rim of a cone and its base centre; false when there is nothing to draw.
    static bool ConeRim(const Vector& apex, const Vector& d, float length, float angle, int32_t& segments, Vector* rim,
                        Vector& base)
    {
        angle = std::min(angle, MaxConeAngle);
        // The count is passed by reference: callers must loop over the clamped value, which is
        // also how many rim points are filled in.
        segments = std::min(segments, MaxSegments);
        if (segments <= 0)
            return false;
        // The angle lies between the axis and the side, not across the whole cone: 45 degrees and
        // a length of 10 give a radius of 10.
        const float radius = std::tan(angle) * length;
        base = {apex.x + d.x * length, apex.y + d.y * length, apex.z + d.z * length, 1.0f};
        // Picks a helper axis well away from d, because the cross product of parallel vectors is
        // zero and the rim would collapse to a point. For d = (0, 1, 0) the square of y is 1, so
        // the X axis is taken.
        const Vector aux = d.y * d.y < 0.5f ? Vector(0.0f, 1.0f, 0.0f, 0.0f) : Vector(1.0f, 0.0f, 0.0f, 0.0f);
        const auto cross = [](const Vector& a, const Vector& b) {
            return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
        };
        const Vector e2 = cross(d, aux);
        const Vector e1 = cross(e2, d);
        for (int32_t j = 0; j < segments; ++j) {
            const float p = static_cast<float>(j) * 2.0f * RenderCommandsReplayPi / static_cast<float>(segments);
            const float cs = std::cos(p), sn = std::sin(p);
            rim[j] = {base.x + radius * (e2.x * cs + e1.x * sn), base.y + radius * (e2.y * cs + e1.y * sn),
                      base.z + radius * (e2.z * cs + e1.z * sn), 1.0f};
        }
        return true;
    }

    // Serves both cone commands, whose operands are the same. False means a failed read; a cone
    // with no segments returns true because its words are consumed and the next command can
    // follow.
    bool Cone(CommandReader& reader, bool solid)
    {
        const Vector apex = reader.Vec();
        const Vector d = reader.Vec();
        const float length = reader.Float();
        const float angle = reader.Float();
        int32_t segments = reader.Int();
        if (reader.Failed())
            return false;
        Vector rim[MaxSegments];
        Vector base;
        if (!ConeRim(apex, d, length, angle, segments, rim, base))
            return true;
        UseTechnique(WorldUntextured);
        const uint32_t color = PackedColor();
        if (!solid) {
            // Four vertices per segment, a side line and a rim edge, plus one more line: at most
            // 130.
            OverlayVertex lines[(MaxSegments * 2 + 1) * 2];
            uint32_t n = 0;
            for (int32_t j = 0; j < segments; ++j) {
                lines[n++] = At(apex, color);
                lines[n++] = At(rim[j], color);
                lines[n++] = At(rim[j], color);
                // The modulo joins the last rim point to the first.
                lines[n++] = At(rim[(j + 1) % segments], color);
            }
            // Draws the first side line a second time. With 8 segments the list holds 34 vertices,
            // or 17 lines.
            lines[n++] = lines[0];
            lines[n++] = lines[1];
            GraphicsDevice::DrawPrimitiveUP(platform::GPU_PT_LINELIST, n / 2, lines, Stride);
            return true;
        }
        OverlayVertex fan[MaxSegments + 2];
        fan[0] = At(apex, color);
        for (int32_t j = 0; j < segments; ++j)
            fan[j + 1] = At(rim[j], color);
        // A fan does not close by itself, so the first rim point is repeated at the end.
        fan[segments + 1] = At(rim[0], color);
        GraphicsDevice::DrawPrimitiveUP(platform::GPU_PT_TRIANGLEFAN, static_cast<uint32_t>(segments), fan, Stride);
        // The same array now serves the base. The rim is walked backwards so that the base faces
        // away from the apex; with 4 segments the order is 0, 3, 2, 1, 0.
        fan[0] = At(base, color);
        for (int32_t j = 0; j <= segments; ++j)
            fan[j + 1] = At(rim[(segments - j) % segments], color);
        GraphicsDevice::DrawPrimitiveUP(platform::GPU_PT_TRIANGLEFAN, static_cast<uint32_t>(segments), fan, Stride);
        return true;
    }

    // The box's eight corners placed by its matrix.
    static void BoxCorners(CommandReader& reader, Vector* corners)
    {
        // Reads the centre, half extents and matrix in the order they were written. A failed read
        // yields zeros here, so the caller must test Failed before using the corners.
        Aabb box;
        box.m_centre = reader.Vec();
        box.m_halfExtents = reader.Vec();
        const Matrix m = reader.Mat();
        for (int i = 0; i < 8; ++i) {
            const Vector c = Aabb::GetCorner(box, i);
            // Takes w as 1 and adds the translation row, so the w of the centre in the buffer has
            // no effect.
            corners[i] = {c.x * m.m[0][0] + c.y * m.m[1][0] + c.z * m.m[2][0] + m.m[3][0],
                          c.x * m.m[0][1] + c.y * m.m[1][1] + c.z * m.m[2][1] + m.m[3][1],
                          c.x * m.m[0][2] + c.y * m.m[1][2] + c.z * m.m[2][2] + m.m[3][2], 1.0f};
        }
    }

    bool Handle(RenderCommandOpcode opcode, CommandReader& reader);

    const Shader& m_shader;
    Matrix m_viewProjection;
    float m_width;
    float m_height;
    // Used unchecked as an index into the font tables, so SetFont stores only values in range. It
    // starts at 0 in each replay, whatever font the previous frame ended with.
    int32_t m_font = 0;
    platform::GpuTexture* m_fontTextures[RenderCommands::FontCount] = {};
    platform::GpuTexture* m_detailTextures[RenderCommands::FontCount] = {};
};

// Handles one command whose opcode has been read. On true the reader stands after the operands and
// the replay can go on; on false it must stop. A case that cannot draw, for lack of a texture for
// instance, still has to read all its operands, or the next opcode would be taken from the middle
// of this command.
bool Replayer::Handle(RenderCommandOpcode opcode, CommandReader& reader)
{
    switch (opcode) {
    case RenderCommandOpcode::SetColor: {
        const uint32_t packed = reader.Word();
        // Alpha is in the top byte, then red, green and blue. 0xFF00FFFF gives red 0, green 1,
        // blue 1 and alpha 1, which is opaque cyan.
        Color() = Vector(static_cast<float>((packed >> 16) & 0xFF) / 255.0f,
                         static_cast<float>((packed >> 8) & 0xFF) / 255.0f, static_cast<float>(packed & 0xFF) / 255.0f,
                         static_cast<float>(packed >> 24) / 255.0f);
        break;
    }
    case RenderCommandOpcode::SetRenderState: {
        const uint32_t state = reader.Word();
        const uint32_t value = reader.Word();
        // Operands cut short read as 0, which must not reach the device as a state or value. A
        // state that is set stays in force for the commands after it.
        if (!reader.Failed())
            GraphicsDevice::SetRenderState(state, value);
        break;
    }
    case RenderCommandOpcode::SetScissorRect: {
        platform::GpuRect rect;
        rect.left = reader.Int();
        rect.top = reader.Int();
        rect.right = reader.Int();
        rect.bottom = reader.Int();
        // A negative width or height resets the scissor to the whole back buffer: x 10 with width
        // -1 is stored as right 9, left of 10. A width of 0 passes this test and gives an empty
        // rectangle.
        if (rect.right < rect.left || rect.bottom < rect.top)
            rect = {0, 0, static_cast<int32_t>(m_width), static_cast<int32_t>(m_height)};
        if (!reader.Failed())
            GraphicsDevice::SetScissorRect(rect);
        break;
    }
    case RenderCommandOpcode::SetFont: {
        const int32_t index = reader.Int();
        // An index out of range leaves the current font selected.
        if (index >= 0 && index < RenderCommands::FontCount)
            m_font = index;
        break;
    }
    case RenderCommandOpcode::Line2D:
    case RenderCommandOpcode::Triangle2D: {
        const bool line = opcode == RenderCommandOpcode::Line2D;
        const uint32_t color = PackedColor();
        OverlayVertex vertices[3];
        for (int i = 0; i < (line ? 2 : 3); ++i) {
            // x is read in its own statement because the order in which call arguments are
            // evaluated is not fixed, and x and y could swap.
            const float x = static_cast<float>(reader.Int());
            vertices[i] = At2D(x, static_cast<float>(reader.Int()), color);
        }
        if (reader.Failed())
            return false;
        UseTechnique(ScreenUntextured);
        GraphicsDevice::DrawPrimitiveUP(line ? platform::GPU_PT_LINELIST : platform::GPU_PT_TRIANGLELIST, 1, vertices,
                                        Stride);
        break;
    }
    case RenderCommandOpcode::FillRect:
    case RenderCommandOpcode::TexturedRect:
    case RenderCommandOpcode::MovieRect: {
        // Textured and movie rectangles carry a side-table index before the coordinates; a plain
        // fill has none. The entry stays null if the lookup for that kind finds nothing.
        const RenderCommandBuffer::SideEntry* entry = nullptr;
        if (opcode == RenderCommandOpcode::TexturedRect)
            entry = RenderCommandBuffer::FindSide(reader.Word(), SideKind::Texture);
        else if (opcode == RenderCommandOpcode::MovieRect)
            entry = RenderCommandBuffer::FindSide(reader.Word(), SideKind::Movie);
        const float x = static_cast<float>(reader.Int());
        const float y = static_cast<float>(reader.Int());
        const float width = static_cast<float>(reader.Int());
        const float height = static_cast<float>(reader.Int());
        // A textured rectangle has one more word after its size. It is read and ignored, to leave
        // the reader at the next opcode.
        if (opcode == RenderCommandOpcode::TexturedRect)
            reader.Word();
        if (reader.Failed())
            return false;
        uint32_t technique = ScreenUntextured;
        if (opcode == RenderCommandOpcode::TexturedRect) {
            // The operands are already consumed, so only this rectangle is left out and the replay
            // continues.
            if (!entry)
                break;
            GraphicsDevice::SetTexture(0, entry->m_texture);
            technique = ScreenTextured;
        } else if (opcode == RenderCommandOpcode::MovieRect) {
            // The rectangle is skipped if there is no player, no entry or no frame decoded.
            MoviePlayerService* movies = MoviePlayerService::Instance();
            if (!entry || !movies || !movies->DecodeFrame(entry->m_movie))
                break;
            technique = MovieFrame;
        }
        OverlayVertex vertices[6];
        Quad(vertices, x, y, width, height, PackedColor());
        UseTechnique(technique);
        GraphicsDevice::DrawPrimitiveUP(platform::GPU_PT_TRIANGLELIST, 2, vertices, Stride);
        break;
    }
    case RenderCommandOpcode::Text:
    case RenderCommandOpcode::TextWide: {
        const float x = static_cast<float>(reader.Int());
        const float y = static_cast<float>(reader.Int());
        uint32_t count = 0;
        const bool wide = opcode == RenderCommandOpcode::TextWide;
        // Narrow text is read as unsigned bytes, so codes above 127 stay in 128 to 255 when Text
        // turns them into a grid cell.
        const uint8_t* chars = wide ? reader.String<char16_t>(count) : reader.String<uint8_t>(count);
        if (reader.Failed())
            return false;
        if (wide)
            Text<char16_t>(x, y, chars, count);
        else
            Text<uint8_t>(x, y, chars, count);
        break;
    }
    case RenderCommandOpcode::Text3D:
        return Text3D<uint8_t>(reader);
    case RenderCommandOpcode::TextWide3D:
        return Text3D<char16_t>(reader);
    case RenderCommandOpcode::Line3D: {
        const uint32_t color = PackedColor();
        // The elements of a braced list are evaluated from left to right, so the start point is
        // read before the end point.
        OverlayVertex vertices[2] = {At(reader.Vec(), color), At(reader.Vec(), color)};
        if (reader.Failed())
            return false;
        UseTechnique(WorldUntextured);
        GraphicsDevice::DrawPrimitiveUP(platform::GPU_PT_LINELIST, 1, vertices, Stride);
        break;
    }
    case RenderCommandOpcode::Axes: {
        const Matrix m = reader.Mat();
        const float length = reader.Float();
        if (reader.Failed())
            return false;
        // Opaque red, green and blue for the X, Y and Z axes; the current colour is not used.
        constexpr uint32_t AxisColors[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
        const Vector origin(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
        OverlayVertex vertices[6];
        for (int k = 0; k < 3; ++k) {
            vertices[k * 2] = At(origin, AxisColors[k]);
            // Row k of the matrix is the axis direction and is not normalised, so a scale in the
            // matrix lengthens the line: a row of (2, 0, 0) with length 5 reaches 10 units from
            // the origin.
            vertices[k * 2 + 1] =
                At({origin.x + m.m[k][0] * length, origin.y + m.m[k][1] * length, origin.z + m.m[k][2] * length, 1.0f},
                   AxisColors[k]);
        }
        UseTechnique(WorldUntextured);
        GraphicsDevice::DrawPrimitiveUP(platform::GPU_PT_LINELIST, 3, vertices, Stride);
        break;
    }
    case RenderCommandOpcode::WireBox:
    case RenderCommandOpcode::SolidBox: {
        Vector corners[8];
        BoxCorners(reader, corners);
        if (reader.Failed())
            return false;
        const uint32_t color = PackedColor();
        UseTechnique(WorldUntextured);
        if (opcode == RenderCommandOpcode::WireBox) {
            // Twelve pairs of corners, one per edge. The two numbers of a pair differ in a single
            // bit, which matches a corner numbering with one bit per axis; a change to that
            // numbering in Aabb::GetCorner would break this table and the strip below.
            constexpr int Edges[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 2, 6, 6, 4, 4, 0, 1, 3, 3, 7, 7, 5, 5, 1};
            OverlayVertex vertices[24];
            for (int i = 0; i < 24; ++i)
                vertices[i] = At(corners[Edges[i]], color);
            GraphicsDevice::DrawPrimitiveUP(platform::GPU_PT_LINELIST, 12, vertices, Stride);
        } else {
            // All six faces in one strip. Repeated corners such as 2, 2 and 7, 7, 1, 1 make
            // triangles without area that carry the strip from one face to the next: of the 18
            // triangles, 12 are visible ones, two per face.
            constexpr int Strip[20] = {0, 2, 4, 6, 5, 7, 1, 3, 0, 2, 2, 3, 6, 7, 7, 1, 1, 0, 5, 4};
            OverlayVertex vertices[20];
            for (int i = 0; i < 20; ++i)
                vertices[i] = At(corners[Strip[i]], color);
            GraphicsDevice::DrawPrimitiveUP(platform::GPU_PT_TRIANGLESTRIP, 18, vertices, Stride);
        }
        break;
    }
    case RenderCommandOpcode::WireSphere:
    case RenderCommandOpcode::Sphere: {
        const Vector centre = reader.Vec();
        const float radius = reader.Float();
        const int32_t rings = reader.Int();
        const int32_t segments = reader.Int();
        if (reader.Failed())
            return false;
        const bool wire = opcode == RenderCommandOpcode::WireSphere;
        // The fill mode is device state, so it has to be set back afterwards or later rectangles
        // and text would be drawn as outlines. Sphere returns here even when it draws nothing, so
        // the reset still runs.
        if (wire)
            GraphicsDevice::SetRenderState(platform::GPU_RS_FILLMODE, platform::GPU_FILL_WIREFRAME);
        Sphere(centre, radius, rings, segments);
        if (wire)
            GraphicsDevice::SetRenderState(platform::GPU_RS_FILLMODE, platform::GPU_FILL_SOLID);
        break;
    }
    case RenderCommandOpcode::WireCone:
        return Cone(reader, false);
    case RenderCommandOpcode::SolidCone:
        return Cone(reader, true);
    case RenderCommandOpcode::Callback: {
        const RenderCommandBuffer::SideEntry* entry = RenderCommandBuffer::FindSide(reader.Word(), SideKind::Callback);
        const uint32_t count = reader.Word();
        if (reader.Failed())
            return false;
        // The data block starts at the next multiple of 16, and the count covers the padding as
        // well as the data. With data starting at 20 the block is at 32, so a count below 12 is
        // rejected.
        const uint32_t dataStart = reader.Position();
        const uint32_t block = (dataStart + 15u) & ~15u;
        // Skip comes first: once it has passed, the sum lies within the cursor and the 32-bit
        // addition on the right cannot wrap.
        if (!reader.Skip(static_cast<uint64_t>(dataStart) + count) || block > dataStart + count)
            return false;
        // The reader is already past the data, so a missing callback costs nothing but its own
        // call.
        if (entry && entry->m_callback)
            entry->m_callback(reader.Address(block));
        break;
    }
    default:
        // The length of an unknown command is unknown: nothing after it can be read.
        return false;
    }
    // Catches the cases above that leave the switch without testing the reader themselves.
    return !reader.Failed();
}

// Shared by Replay and Rehearse, so that rehearsed draws run under the states of the real ones. A
// state added for the overlay belongs here and not in one of the callers.
void SetReplayStates()
{
    using namespace platform;
    GraphicsDevice::SetVertexDeclaration(Engine::Instance().GetOverlayVertexDeclaration());
    GraphicsDevice::SetRenderState(GPU_RS_ALPHATESTENABLE, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
    GraphicsDevice::SetRenderState(GPU_RS_BLENDOP, GPU_BLENDOP_ADD);
    // The source is added in full and the frame is scaled by 1 - alpha: source 0.5 with alpha 0.5
    // over 0.4 gives 0.5 + 0.2 = 0.7.
    GraphicsDevice::SetRenderState(GPU_RS_SRCBLEND, GPU_BLEND_ONE);
    GraphicsDevice::SetRenderState(GPU_RS_DESTBLEND, GPU_BLEND_INVSRCALPHA);
    // No depth test or write: later commands cover earlier ones, and shapes in the world show
    // through the scene.
    GraphicsDevice::SetRenderState(GPU_RS_ZENABLE, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 0);
    GraphicsDevice::SetRenderState(GPU_RS_STENCILENABLE, 1);
    GraphicsDevice::SetRenderState(GPU_RS_STENCILMASK, 255);
    GraphicsDevice::SetRenderState(GPU_RS_STENCILWRITEMASK, 255);
    GraphicsDevice::SetRenderState(GPU_RS_STENCILPASS, GPU_STENCILOP_REPLACE);
    GraphicsDevice::SetRenderState(GPU_RS_STENCILFUNC, GPU_CMP_ALWAYS);
    // Clears the stencil alone, to 0; the colour and depth arguments have no effect without their
    // flags. The stencil test is then switched off for the overlay's draws.
    GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_STENCIL, 0, 1.0f, 0);
    GraphicsDevice::SetRenderState(GPU_RS_STENCILENABLE, 0);
    // Without this the rectangles of SetScissorRect commands would have no effect.
    GraphicsDevice::SetRenderState(GPU_RS_SCISSORTESTENABLE, 1);
    // The overlay's textures are sampled by point unless a command says otherwise, whatever
    // the passes before it left on the stage.
    GraphicsDevice::SetSamplerState(0, GPU_SAMP_MINFILTER, GPU_TEXF_POINT);
    GraphicsDevice::SetSamplerState(0, GPU_SAMP_MAGFILTER, GPU_TEXF_POINT);
    GraphicsDevice::SetSamplerState(0, GPU_SAMP_MIPFILTER, GPU_TEXF_POINT);
}

// The matrices here work on row vectors. Transposed, each group of four floats sent to a constant
// register is one column, so each output coordinate is a dot product with one register.
Matrix RenderCommandsReplayTransposed(const Matrix& m)
{
    Matrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = m.m[c][r];
    return t;
}

} // namespace

void RenderCommands::Rehearse()
{
    using namespace platform;
    const Shader* shader =
        Shader::Find(AssetDatabase::Instance().FindAsset("DebugGraphics", AssetTypeTable::TypeShader));
    // Leaves before any device state is changed.
    if (!shader)
        return;
    // Binds the back buffer and the scene depth so that the draws run against real targets.
    GraphicsDevice::SetRenderTarget(0, &GraphicsDevice::GetBackBufferTarget());
    GraphicsDevice::SetDepthStencil(&PostProcessingPipeline::Instance().GetTarget(PostProcessingPipeline::SceneDepth));
    SetReplayStates();
    // All three vertices are the same point, so the primitives have no area or length.
    const OverlayVertex vertices[3] = {};
    const auto draw = [&](uint32_t technique, uint32_t type) {
        GraphicsDevice::SetVertexShader(shader->GetTechniqueVertexShader(technique));
        GraphicsDevice::SetPixelShader(shader->GetTechniquePixelShader(technique));
        GraphicsDevice::DrawPrimitiveUP(type, 1, vertices, Stride);
    };
    for (const uint32_t technique : {ScreenUntextured, WorldUntextured}) {
        draw(technique, GPU_PT_TRIANGLELIST);
        draw(technique, GPU_PT_LINELIST);
    }
    // Both filters are needed because Text picks point or linear by the text scale.
    for (const uint32_t filter : {GPU_TEXF_POINT, GPU_TEXF_LINEAR}) {
        GraphicsDevice::SetSamplerState(0, GPU_SAMP_MAGFILTER, filter);
        GraphicsDevice::SetSamplerState(0, GPU_SAMP_MINFILTER, filter);
        for (GpuTexture* texture : TextureAsset::LoadedTextures()) {
            GraphicsDevice::SetTexture(0, texture);
            draw(ScreenTextured, GPU_PT_TRIANGLELIST);
        }
    }
    // Takes the last texture off the stage, so the device is not left with one of the loaded
    // textures bound.
    GraphicsDevice::SetTexture(0, nullptr);
}

void RenderCommands::Replay()
{
    const float width = static_cast<float>(GraphicsDevice::GetBackBufferWidth());
    const float height = static_cast<float>(GraphicsDevice::GetBackBufferHeight());
    const Matrix viewProjection = Renderer::Instance().GetMainView().GetViewProjection();

    SetReplayStates();
    const Matrix viewProjectionT = RenderCommandsReplayTransposed(viewProjection);
    // Registers 4 to 7 hold the world transform and 0 to 3 the pixel transform set below. Both are
    // loaded once, ahead of the commands.
    GraphicsDevice::SetVertexShaderConstantF(4, &viewProjectionT.m[0][0], 4);
    Matrix screen = Matrix::Identity;
    // Guards the divisions against a back buffer without size.
    if (width > 0.0f && height > 0.0f) {
        screen.m[0][0] = 2.0f / width;
        screen.m[1][1] = -2.0f / height;
    }
    // Together with the scales this maps pixels to clip space: at 1280 by 720, pixel 0, 0 goes to
    // -1, 1 and pixel 1280, 720 goes to 1, -1.
    screen.m[3][0] = -1.0f;
    screen.m[3][1] = 1.0f;
    const Matrix screenT = RenderCommandsReplayTransposed(screen);
    GraphicsDevice::SetVertexShaderConstantF(0, &screenT.m[0][0], 4);

    // Without the shader nothing can be drawn; the commands are dropped all the same, since
    // the textures, movies and callbacks they name are only held until the frame ends.
    const Shader* shader =
        Shader::Find(AssetDatabase::Instance().FindAsset("DebugGraphics", AssetTypeTable::TypeShader));
    if (shader) {
        RenderCommandBuffer::State& s = RenderCommandBuffer::Get();
        // The cursor is taken by value, so commands that a callback writes during the replay are
        // not drawn; they go when the buffer is emptied below.
        CommandReader reader(s.m_window, s.m_cursor);
        Replayer(*shader, viewProjection, width, height).Run(reader);
    }
    RenderCommandBuffer::Empty();
}
