/*
 * Checks the overlay's command buffer from both ends: the bytes its writers lay down and the draws
 * a replay makes of them. Writers append an opcode and its words to one static window and move a
 * cursor. Pointers such as callbacks do not go into the window but into a side table, which the
 * commands index. Replay walks the window, draws on the headless device and empties both. Since
 * window, cursor and table are shared by the process, each fixture resets them before and after a
 * test. The later cases load font textures and compare glyph quads with the font layouts.
 */
#include "render/RenderCommands.h"

#include "render/Shader.h"
#include "render/TextureAsset.h"

#include "GraphicsAssetFixture.h"
#include "support/FontTextureWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using RenderCommandsWriter = GraphicsAssetWriter;
using Op = RenderCommandOpcode;

// The offset is in bytes from the start of the window. It is not checked against the cursor, so a
// word that was never written reads as whatever was there.
uint32_t RenderCommandsWordAt(uint32_t offset)
{
    uint32_t value;
    // Copied bytewise, which works at any offset and avoids reading a byte array through an
    // integer pointer.
    std::memcpy(&value, RenderCommands::GetWindow() + offset, 4);
    return value;
}

// The writers work without a device or assets, so this fixture does no more than reset the shared
// buffer.
class RenderCommandsWriterTest : public ::testing::Test {
protected:
    void SetUp() override { RenderCommands::ResetForTests(); }
    void TearDown() override { RenderCommands::ResetForTests(); }
};

TEST_F(RenderCommandsWriterTest, WritersLayTheirWordsDown)
{
    // The colour packs as alpha, red, green, blue from the top byte down: red 0 with the others at
    // 255 gives 0xFF00FFFF.
    RenderCommands::SetColor(0, 255, 255, 255);
    // Position and size are stored as edges: right is 10 + 0 = 10 and bottom is 20 + 5 = 25.
    RenderCommands::SetScissorRect(10, 20, 0, 5);
    // Components are cut to their low byte, not clamped: 0x1FF becomes 0xFF and an alpha of 0x100
    // becomes 0.
    RenderCommands::SetColor(0x1FF, 0, 0, 0x100);
    // Two words, five words and two words make 9 words, or 36 bytes.
    EXPECT_EQ(RenderCommands::GetCursor(), 36u);
    const uint32_t expected[] = {0, 0xFF00FFFF, 2, 10, 20, 10, 25, 0, 0x00FF0000};
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(RenderCommandsWordAt(i * 4), expected[i]) << "word " << i;
}

TEST_F(RenderCommandsWriterTest, TextEndsUnalignedAndTheNextCommandAligns)
{
    RenderCommands::SetFont(1);
    RenderCommands::DrawText(3, 4, "ab");
    RenderCommands::SetFont(2);
    // The first command fills bytes 0 to 7. The text command has its opcode at 8 and its
    // coordinates at 12 and 16, so the characters start at 20.
    EXPECT_EQ(RenderCommandsWordAt(8), static_cast<uint32_t>(Op::Text));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(RenderCommands::GetWindow() + 20)), "ab");
    EXPECT_EQ(RenderCommandsWordAt(24), static_cast<uint32_t>(Op::SetFont))
        << "the string ends at 23, the next opcode at 24";
    // The last command starts at 24 and takes an opcode and one word: 24 + 8 = 32.
    EXPECT_EQ(RenderCommands::GetCursor(), 32u);
}

TEST_F(RenderCommandsWriterTest, ACommandThatDoesNotFitIsDroppedWhole)
{
    // The Line3D's first vector would start at 0x1fff4.
    RenderCommands::SetCursor(0x1fff0);
    // An opcode and two 16-byte vectors need 36 bytes, but 16 are left before the window ends at
    // 0x20000.
    RenderCommands::DrawLine3D(Vector(1, 2, 3, 1), Vector(4, 5, 6, 1));
    // The cursor does not move for a dropped command, so a replay cannot meet half of one.
    EXPECT_EQ(RenderCommands::GetCursor(), 0x1fff0u);
    // A shorter command may still use the space the dropped one left: 8 bytes bring the cursor to
    // 0x1fff8.
    RenderCommands::SetFont(2);
    EXPECT_EQ(RenderCommands::GetCursor(), 0x1fff8u);
    EXPECT_EQ(RenderCommandsWordAt(0x1fff0), static_cast<uint32_t>(Op::SetFont));

    // A texture command that does not fit takes no side-table entry.
    RenderCommands::DrawTexturedRect(nullptr, 0, 0, 1, 1);
    // Textures and callbacks share one side table. Index 0 shows that the dropped texture command,
    // which had 8 bytes left, put nothing there.
    EXPECT_EQ(RenderCommands::AddCallback(nullptr), 0);
}

TEST_F(RenderCommandsWriterTest, TextAtTheEndOfTheWindowIsCutAndFillsIt)
{
    const std::string text(200, 'x');
    RenderCommands::SetCursor(0x1ff80);
    // 128 bytes are left and the opcode and coordinates take 12. Of the remaining 116 bytes, 115
    // hold characters and the last holds the terminator, so 85 of the 200 are cut.
    RenderCommands::DrawText(0, 0, text.c_str());
    EXPECT_EQ(RenderCommands::GetCursor(), RenderCommands::WindowSize);
    EXPECT_EQ(RenderCommands::GetWindow()[0x1fffe], 'x');
    // Even a cut string keeps its terminator inside the window, so a reader looking for the end
    // stops there.
    EXPECT_EQ(RenderCommands::GetWindow()[0x1ffff], 0);
    RenderCommands::SetFont(0);
    EXPECT_EQ(RenderCommands::GetCursor(), RenderCommands::WindowSize) << "a full window drops everything";

    RenderCommands::ResetForTests();
    RenderCommands::SetCursor(0x1fff0);
    // The text with its terminator would take 10 bytes, and the 16 bytes left must also hold the
    // opcode and coordinates, so the string is cut.
    RenderCommands::DrawTextWide(0, 0, u"wide");
    EXPECT_EQ(RenderCommands::GetCursor(), RenderCommands::WindowSize);
    char16_t last;
    // Wide text ends with a whole 16-bit zero, which therefore sits in the last two bytes, not
    // just the last one.
    std::memcpy(&last, RenderCommands::GetWindow() + 0x1fffe, 2);
    EXPECT_EQ(last, u'\0');
}

// The one-reservation text run leaves the window and the cursor as its four commands would,
// wherever it starts and whether or not it fits.
TEST_F(RenderCommandsWriterTest, TheTextRunWritesWhatItsFourCommandsWrite)
{
    struct Case
    {
        // May be unaligned, as a preceding string leaves it.
        uint32_t cursor;
        std::string text;
        // Tells a null pointer apart from an empty string, which a std::string alone cannot
        // express.
        bool null;
    };
    // The starts near the end break the run at different commands. From 0x1ffdc, colour and font
    // take 16 bytes and the text 12 + 2. The closing font command would then align to 0x1fffc,
    // where 4 bytes remain for its 8. From 0x1ffd0 the whole run fits, and from 0x1fffc not even
    // the first command does.
    const Case cases[] = {
        {0, "Score 12", false},
        {3, "ab", false},
        // Either side of each width the characters are moved in.
        {0, "abcdef", false},
        {1, "abcdefg", false},
        {0, "abcdefghijklmno", false},
        {2, "abcdefghijklmnop", false},
        {0, "abcdefghijklmnopqrstuvwxyz01234", false},
        {0, "abcdefghijklmnopqrstuvwxyz012345", false},
        {0, "", false},
        {0x1ffd0, "x", false},
        {0x1ffdc, "y", false},
        {0x1ffe3, "late", false},
        {0x1ff80, std::string(200, 'x'), false},
        {0x1fffc, "z", false},
        {16, "", true},
    };
    for (const Case& c : cases) {
        const char* text = c.null ? nullptr : c.text.c_str();
        // The same stale bytes under both, so that a byte one of them leaves out shows.
        RenderCommands::ResetForTests();
        std::memset(RenderCommands::GetWindow(), 0xAB, RenderCommands::WindowSize);
        RenderCommands::SetCursor(c.cursor);
        RenderCommands::SetColor(1, 2, 3, 4);
        RenderCommands::SetFont(2);
        RenderCommands::DrawText(-5, 7, text);
        RenderCommands::SetFont(0);
        const uint32_t cursor = RenderCommands::GetCursor();
        // Copied out because the second run overwrites the window. The length is given, since the
        // bytes contain zeros that would otherwise end the string.
        const std::string separate(reinterpret_cast<const char*>(RenderCommands::GetWindow()), cursor);

        RenderCommands::ResetForTests();
        std::memset(RenderCommands::GetWindow(), 0xAB, RenderCommands::WindowSize);
        RenderCommands::SetCursor(c.cursor);
        // The length is passed beside the pointer and is 0 for null text. The final 0 is the font
        // to go back to, in place of the fourth command above.
        RenderCommands::DrawTextInColorAndFont(1, 2, 3, 4, 2, -5, 7, text, c.null ? 0 : c.text.size(), 0);
        // Compared before the bytes, because the comparison below covers the window up to this
        // cursor and no further.
        EXPECT_EQ(RenderCommands::GetCursor(), cursor) << c.cursor;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(RenderCommands::GetWindow()), cursor), separate)
            << c.cursor;
    }
}

// A replay over a headless device with the "DebugGraphics" shader (one pair per technique
// row) and the "DebugFont" texture loaded from a database.
class RenderCommandsReplayTest : public GraphicsAssetFixture {
protected:
    // The base fixture goes first, then the buffer is emptied of anything an earlier test left in
    // it.
    void SetUp() override
    {
        GraphicsAssetFixture::SetUp();
        RenderCommands::ResetForTests();
    }
    // The buffer is emptied before the base fixture goes, so no recorded command outlives the
    // assets it refers to.
    void TearDown() override
    {
        RenderCommands::ResetForTests();
        GraphicsAssetFixture::TearDown();
    }

    // A coverage image with every glyph cell of the font covered.
    static std::vector<uint8_t> FullCells(int32_t font)
    {
        // Starts from an image without coverage and fills the cells alone. The gaps stay at 0,
        // which is what lets a test notice a quad that reaches past its cell.
        std::vector<uint8_t> coverage = FontTextureWriter::Blank(font);
        const OverlayFont& layout = FontTextureWriter::GetLayout(font);
        for (int32_t code = 0; code < 256; ++code)
            for (int32_t y = 0; y < layout.m_cellHeight; ++y)
                for (int32_t x = 0; x < layout.m_cellWidth; ++x)
                    coverage[static_cast<size_t>(FontTextureWriter::CellTexel(font, code, x, y))] = 255;
        return coverage;
    }

    // Without fullFonts the debug font is a blank 256 x 256 texture, enough for cases that look at
    // coordinates. With it, the fonts of the table are written with covered cells instead.
    void LoadAssets(bool withShader, bool fullFonts = false)
    {
        RenderCommandsWriter::Shader shader;
        for (uint8_t i = 0; i < 5; ++i) {
            // Each technique gets its own bytecode, 16 bytes of its index, while the table entries
            // count from 1.
            shader.m_vertex.push_back(std::vector<uint8_t>(16, i));
            shader.m_pixel.push_back(std::vector<uint8_t>(16, i));
            shader.m_vertexTable.push_back(i + 1u);
            shader.m_pixelTable.push_back(i + 1u);
        }
        shader.m_dimensionA = 5;
        RenderCommandsWriter::Texture font;
        font.m_width = 256;
        font.m_height = 256;
        font.m_pixels.assign(256 * 256 * 4, 0);
        DatabaseWriter db;
        const int32_t sector = db.AddSector();
        if (fullFonts)
            for (int32_t f = 0; f < FontTextureWriter::FontCount; ++f)
                FontTextureWriter::Add(db, sector, f, FullCells(f));
        else
            RenderCommandsWriter::Add(db, sector, "DebugFont", RenderCommandsWriter::Write(font));
        if (withShader)
            RenderCommandsWriter::Add(db, sector, "DebugGraphics", RenderCommandsWriter::Write(shader));
        ASSERT_TRUE(LoadDatabase(db, "Debug"));
        // The lookup has to wait until the database is loaded. Without the shader the member stays
        // null.
        if (withShader)
            m_shader =
                Shader::Find(AssetDatabase::Instance().FindAsset("DebugGraphics", RenderCommandsWriter::TypeShader));
    }

    // Returns a copy, so a test can keep the draws while the device goes on recording.
    std::vector<platform::HeadlessDraw> Draws() { return Gpu().GetDraws(); }

    // Vertices are 24 bytes apart. The tests read x at offset 0, y at 4, a packed colour at 12, u
    // at 16 and v at 20.
    static float FloatAt(const platform::HeadlessDraw& draw, uint32_t vertex, uint32_t offset)
    {
        float value;
        // The index is not checked, so the caller has to know that the draw has that many
        // vertices.
        std::memcpy(&value, draw.vertices.data() + vertex * 24 + offset, 4);
        return value;
    }

    // Lets a test identify the technique of a draw by comparing shader pointers.
    const Shader* m_shader = nullptr;
};

// One plain and one textured command are recorded, so both the window and the side table have
// something to lose.
TEST_F(RenderCommandsReplayTest, WithoutTheShaderNothingIsDrawnAndTheBufferIsEmptied)
{
    LoadAssets(false);
    RenderCommands::FillRect(0, 0, 4, 4);
    RenderCommands::DrawTexturedRect(nullptr, 0, 0, 4, 4);
    RenderCommands::Replay();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(RenderCommands::GetCursor(), 0u) << "no command outlives the pointers it names";
    EXPECT_EQ(RenderCommands::AddCallback(nullptr), 0) << "the side table is empty too";
}

// Replaying nothing still sets the states, which the overlay cannot inherit from whatever drew
// before it.
TEST_F(RenderCommandsReplayTest, AnEmptyBufferSetsOnlyStatesStencilAndProjections)
{
    LoadAssets(true);
    // Whatever the scene's passes left on the first stage, the overlay samples by point.
    for (uint32_t state : {platform::GPU_SAMP_MINFILTER, platform::GPU_SAMP_MAGFILTER, platform::GPU_SAMP_MIPFILTER})
        GraphicsDevice::SetSamplerState(0, state, platform::GPU_TEXF_LINEAR);
    RenderCommands::Replay();
    for (uint32_t state : {platform::GPU_SAMP_MINFILTER, platform::GPU_SAMP_MAGFILTER, platform::GPU_SAMP_MIPFILTER})
        EXPECT_EQ(Gpu().GetSamplerState(0, state), static_cast<uint32_t>(platform::GPU_TEXF_POINT)) << state;
    EXPECT_TRUE(Draws().empty());
    const float* screen = Gpu().GetVertexConstant(0);
    // Maps overlay x from 0 to 640 onto -1 to 1: x = 640 gives 640 * 2 / 640 - 1 = 1.
    EXPECT_FLOAT_EQ(screen[0], 2.0f / 640.0f);
    EXPECT_FLOAT_EQ(screen[3], -1.0f) << "transposed: the translation is the fourth column";
    // The scale is negative because overlay y grows downwards while clip space y grows upwards.
    EXPECT_FLOAT_EQ(Gpu().GetVertexConstant(1)[1], -2.0f / 480.0f);
    EXPECT_EQ(Gpu().GetRenderState(platform::GPU_RS_SCISSORTESTENABLE), 1u);
    EXPECT_EQ(Gpu().GetRenderState(platform::GPU_RS_STENCILENABLE), 0u);
    // The stencil is cleared even though stencil testing is off at the end and no command was
    // replayed.
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Clear 0 4 00000000 1 0"), Calls().end());
}

TEST_F(RenderCommandsReplayTest, PrimitiveCountsAndTechniquesPerCommand)
{
    LoadAssets(true);
    const Matrix identity = Matrix::Identity;
    RenderCommands::DrawLine2D(0, 0, 5, 5);
    RenderCommands::DrawSphere(Vector(0, 0, 0, 1), 1.0f);
    RenderCommands::DrawWireBox(Vector(0, 0, 0, 1), Vector(1, 1, 1, 0), identity);
    RenderCommands::DrawAxes(identity, 2.0f);
    RenderCommands::Replay();
    const auto draws = Draws();
    // One draw for the line, one for each of the sphere's 15 rings, one for the box and one for
    // the axes make 18.
    ASSERT_EQ(draws.size(), 1u + 15u + 1u + 1u);
    EXPECT_EQ(draws[0].type, platform::GPU_PT_LINELIST);
    EXPECT_EQ(draws[0].vertexShader, m_shader->GetTechniqueVertexShader(0));
    for (uint32_t k = 1; k <= 15; ++k) {
        EXPECT_EQ(draws[k].type, platform::GPU_PT_TRIANGLESTRIP);
        EXPECT_EQ(draws[k].primitiveCount, 30u) << "15 segments make 30 triangles a ring";
        EXPECT_EQ(draws[k].vertexShader, m_shader->GetTechniqueVertexShader(2));
    }
    // A box has 12 edges and each is one line.
    EXPECT_EQ(draws[16].primitiveCount, 12u);
    EXPECT_EQ(draws[17].primitiveCount, 3u);
    uint32_t red;
    // Offset 12 of the first vertex holds the packed colour. The first axis is opaque red.
    std::memcpy(&red, draws[17].vertices.data() + 12, 4);
    EXPECT_EQ(red, 0xFFFF0000u) << "axes keep their own colours";
    // Vertex 1 is the far end of the first axis, at the length of 2 passed to DrawAxes.
    EXPECT_FLOAT_EQ(FloatAt(draws[17], 1, 0), 2.0f);
}

TEST_F(RenderCommandsReplayTest, QuadsSwapNegativeSidesAndGlyphsSampleTheirCell)
{
    LoadAssets(true);
    // From x = 10 a width of -4 reaches back to 6, so the sides swap and the quad runs from 6 to
    // 10.
    RenderCommands::FillRect(10, 0, -4, 2);
    RenderCommands::DrawText(0, 0, "A");
    // The right edge is 10 - 5 = 5, left of the left edge at 10.
    RenderCommands::SetScissorRect(10, 0, -5, 5);
    RenderCommands::Replay();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FLOAT_EQ(FloatAt(draws[0], 0, 0), 6.0f) << "the left side of a negative width";
    EXPECT_FLOAT_EQ(FloatAt(draws[0], 2, 0), 10.0f);
    EXPECT_FLOAT_EQ(FloatAt(draws[0], 0, 16), 1.0f) << "and its u coordinate swap";
    // Vertex 1 is the top-left corner of the glyph's cell at (20, 51).
    EXPECT_FLOAT_EQ(FloatAt(draws[1], 1, 16), 20.0f / 256.0f);
    EXPECT_FLOAT_EQ(FloatAt(draws[1], 1, 20), 51.0f / 256.0f);
    // The cell is 8 texels wide, so its right edge is at 20 + 8 = 28.
    EXPECT_FLOAT_EQ(FloatAt(draws[1], 2, 16), 28.0f / 256.0f);
    EXPECT_EQ(Gpu().GetScissorRect().right, 640) << "right < left restores the back buffer";
}

TEST_F(RenderCommandsReplayTest, AFullWindowDrawsEveryCommandThatFitted)
{
    LoadAssets(true);
    uint32_t written = 0;
    // A rectangle takes an opcode and four words, 20 bytes. The window of 131072 bytes holds 6553
    // of them and has 12 bytes to spare.
    while (RenderCommands::GetCursor() + 20 <= RenderCommands::WindowSize) {
        RenderCommands::FillRect(0, 0, 1, 1);
        ++written;
    }
    // This one no longer fits and is dropped, so it is not counted and must not appear among the
    // draws.
    RenderCommands::FillRect(0, 0, 1, 1);
    RenderCommands::Replay();
    EXPECT_EQ(Draws().size(), written);
}

// A global, because the callback is a plain function pointer and a lambda that converts to one
// cannot capture.
int s_callbackValue = 0;

TEST_F(RenderCommandsReplayTest, CallbacksGetTheirAlignedDataBlock)
{
    LoadAssets(true);
    // Takes the first 8 bytes, so the callback command starts at offset 8 and its data block does
    // not follow the count word directly.
    RenderCommands::SetFont(0);
    const int32_t index =
        RenderCommands::AddCallback([](void* data) { std::memcpy(&s_callbackValue, data, sizeof(int)); });
    uint8_t* window = RenderCommands::GetWindow();
    // The count is measured from the end of its own word: 20 + 16 = 36, made up of 12 bytes of
    // padding and 4 of data.
    const uint32_t words[] = {static_cast<uint32_t>(Op::Callback), static_cast<uint32_t>(index), 16};
    std::memcpy(window + 8, words, sizeof(words));
    const int value = 77;
    // The count word ends at 20; the block starts at the next 16-byte boundary, 32.
    std::memcpy(window + 32, &value, 4);
    // The next command is written at 36, exactly where the count leads the replay. A wrong step
    // would miss the line or read it from the middle.
    RenderCommands::SetCursor(36);
    RenderCommands::DrawLine2D(0, 0, 1, 1);
    RenderCommands::Replay();
    EXPECT_EQ(s_callbackValue, 77);
    EXPECT_EQ(Draws().size(), 1u) << "the read position moves past the count";
}

} // namespace

// Every cell of a font covered: what a glyph's quad samples is its whole cell and nothing of
// the gaps beside it, in each of the three fonts of the font table.
TEST_F(RenderCommandsReplayTest, GlyphQuadsSampleTheirCellsOfTheFontTable)
{
    LoadAssets(true, true);
    // The last text is a character above 127, which a signed char would turn into a negative cell
    // number. The space is there because it is drawn as a quad like the others.
    const char* const texts[] = {"A", "g", "~", " ", "\xe9"};
    for (int32_t font = 0; font < FontTextureWriter::FontCount; ++font) {
        RenderCommands::SetFont(font);
        for (const char* text : texts)
            RenderCommands::DrawText(0, 0, text);
    }
    RenderCommands::Replay();
    const auto draws = Draws();
    // One draw for each text, in the order recorded, so font * 5 + t finds the draw of a text
    // below.
    ASSERT_EQ(draws.size(), static_cast<size_t>(FontTextureWriter::FontCount) * std::size(texts));
    for (int32_t font = 0; font < FontTextureWriter::FontCount; ++font) {
        const OverlayFont& layout = FontTextureWriter::GetLayout(font);
        // Builds the texture again with the same writer and coverage, because the test needs its
        // texels and not just the coordinates.
        const RenderCommandsWriter::Texture texture = FontTextureWriter::Write(font, FullCells(font));
        ASSERT_EQ(texture.m_format, platform::GPU_FORMAT_DXT5);
        // DXT5 stores a 4 x 4 block in 16 bytes, one byte a texel, so the size in bytes equals
        // width times height.
        ASSERT_EQ(texture.m_pixels.size(), static_cast<size_t>(layout.m_textureWidth) * layout.m_textureHeight);
        for (size_t t = 0; t < std::size(texts); ++t) {
            const platform::HeadlessDraw& draw = draws[static_cast<size_t>(font) * std::size(texts) + t];
            // Vertex 1 is the quad's top-left corner, vertex 3 its bottom-right one.
            const int32_t left = static_cast<int32_t>(FloatAt(draw, 1, 16) * layout.m_textureWidth + 0.5f);
            // Coordinates are scaled back to texels, and adding 0.5 before the cut rounds to the
            // nearest one, which hides small float errors.
            const int32_t top = static_cast<int32_t>(FloatAt(draw, 1, 20) * layout.m_textureHeight + 0.5f);
            const int32_t right = static_cast<int32_t>(FloatAt(draw, 3, 16) * layout.m_textureWidth + 0.5f);
            const int32_t bottom = static_cast<int32_t>(FloatAt(draw, 3, 20) * layout.m_textureHeight + 0.5f);
            ASSERT_EQ(right - left, layout.m_cellWidth) << layout.m_name;
            ASSERT_EQ(bottom - top, layout.m_cellHeight) << layout.m_name;
            // Through uint8_t the last text is 0xe9 = 233, which is column 233 % 16 = 9 and row
            // 233 / 16 = 14.
            const int32_t code = static_cast<uint8_t>(texts[t][0]);
            EXPECT_EQ(left, layout.m_originX + code % 16 * layout.m_pitchX) << layout.m_name;
            EXPECT_EQ(top, layout.m_originY + code / 16 * layout.m_pitchY) << layout.m_name;
            int32_t covered = 0;
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = left; x < right; ++x)
                    covered += FontTextureWriter::AlphaAt(texture, x, y) == 255 ? 1 : 0;
            // Every texel of the quad is covered, so the quad lies on its cell exactly and takes
            // in none of the gap.
            EXPECT_EQ(covered, layout.m_cellWidth * layout.m_cellHeight) << layout.m_name << " '" << texts[t] << "'";
            // The texel left of the quad and the first one past its right edge belong to the gaps,
            // so their alpha is 0.
            EXPECT_EQ(FontTextureWriter::AlphaAt(texture, left - 1, top), 0) << layout.m_name;
            EXPECT_EQ(FontTextureWriter::AlphaAt(texture, right, top), 0) << layout.m_name;
        }
    }
}

// The UI fonts grow with a back buffer taller than 720 lines, from their detail cells; a shorter
// one and the debug font keep the cells. Each row: the back buffer, the font, whether the
// glyphs come from the detail texture, and the glyph's size on screen.
TEST_F(RenderCommandsReplayTest, UiGlyphsScaleWithTheBackBufferHeightFromTheirDetailCells)
{
    struct Case
    {
        uint32_t width, height;
        int32_t font;
        bool detail;
        float glyphWidth, glyphHeight;
    };
    // Above 720 lines the UI glyph grows by height / 720. At 1080 that is 1.5, so 8 x 12 becomes
    // 12 x 18 and 16 x 18 becomes 24 x 27. At 900 it is 1.25, giving 10 x 15.
    const Case cases[] = {
        {640, 480, FontTable::SmallFont, false, 8, 12},   {1280, 720, FontTable::SmallFont, false, 8, 12},
        {1280, 720, FontTable::LargeFont, false, 16, 18}, {1920, 1080, FontTable::SmallFont, true, 12, 18},
        {1920, 1080, FontTable::LargeFont, true, 24, 27}, {1920, 1080, FontTable::DebugFont, false, 8, 12},
        {1600, 900, FontTable::SmallFont, true, 10, 15},
    };
    LoadAssets(true, true);
    // The detail textures go into a second database beside the base fonts, so both sets are there
    // to choose from.
    DatabaseWriter db;
    const int32_t sector = db.AddSector();
    for (int32_t font = FontTable::SmallFont; font <= FontTable::LargeFont; ++font) {
        const OverlayFont& detail = FontTable::GetDetail(font);
        // Blank coverage is enough, since this case checks which cell is sampled and not what is
        // in it.
        std::vector<uint8_t> coverage = FontTextureWriter::Blank(detail);
        FontTextureWriter::Add(db, sector, detail, coverage);
    }
    ASSERT_TRUE(LoadDatabase(db, "Detail"));
    for (const Case& c : cases) {
        // Each row sets its own back buffer size before anything is recorded, so the replay scales
        // for that size.
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{c.width, c.height, 60, 1}));
        Gpu().ClearDraws();
        RenderCommands::SetFont(c.font);
        RenderCommands::DrawText(100, 50, "Ab");
        RenderCommands::Replay();
        const auto draws = Draws();
        // A string is one draw however many glyphs it has. Each glyph takes six vertices, so
        // corners 1 and 3 of the second glyph are vertices 7 and 9.
        ASSERT_EQ(draws.size(), 1u) << c.height;
        // Texture coordinates have to be read against the texture the glyph came from, so the
        // layout follows the row's detail switch.
        const OverlayFont& layout = c.detail ? FontTable::GetDetail(c.font) : FontTable::Get(c.font);
        const std::string what = std::string(layout.m_name) + " at " + std::to_string(c.height);
        // The second glyph's quad: vertex 1 its top-left corner, vertex 3 its bottom-right one.
        const platform::HeadlessDraw& draw = draws[0];
        // The second glyph starts one scaled glyph width after the first: at 1080 lines the small
        // font puts it at 100 + 12 = 112.
        EXPECT_FLOAT_EQ(FloatAt(draw, 7, 0), 100.0f + c.glyphWidth) << what;
        EXPECT_FLOAT_EQ(FloatAt(draw, 9, 0) - FloatAt(draw, 7, 0), c.glyphWidth) << what;
        EXPECT_FLOAT_EQ(FloatAt(draw, 9, 4) - FloatAt(draw, 7, 4), c.glyphHeight) << what;
        const int32_t left = static_cast<int32_t>(FloatAt(draw, 7, 16) * layout.m_textureWidth + 0.5f);
        const int32_t right = static_cast<int32_t>(FloatAt(draw, 9, 16) * layout.m_textureWidth + 0.5f);
        const int32_t top = static_cast<int32_t>(FloatAt(draw, 7, 20) * layout.m_textureHeight + 0.5f);
        // 'b' is 98, so its cell is in column 98 % 16 = 2 and row 98 / 16 = 6.
        EXPECT_EQ(left, layout.m_originX + 'b' % 16 * layout.m_pitchX) << what;
        // The sampled width is the cell's own size in texels, whatever the size on screen.
        EXPECT_EQ(right - left, layout.m_cellWidth) << what;
        EXPECT_EQ(top, layout.m_originY + 'b' / 16 * layout.m_pitchY) << what;
    }
}
