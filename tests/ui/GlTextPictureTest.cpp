/*
 * Lays out a table of text items, draws them through the recorded render commands into a hidden
 * OpenGL window and inspects the pixels read back. The fixture brings up window, device, engine
 * state and the "Engine" sector in that order and takes them down in reverse dependency order. The
 * test then compares two views of the same text: the piece rectangles the layout reports and the
 * ink found in the frame. Drawing has to be replayed before the pixels are read, and all
 * rectangles have to be marked before stray ink is counted.
 */
#include "core/MemoryArena.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineAssetTypes.h"
#include "engine/database/AssetDatabase.h"
#include "platform/gpu/gl/Gpu.h"
#include "platform/os/Files.h"
#include "platform/os/VirtualMemory.h"
#include "render/FontTable.h"
#include "render/GraphicsDevice.h"
#include "render/RenderAssetTypes.h"
#include "render/RenderCommands.h"
#include "render/Renderer.h"
#include "support/BuildPaths.h"
#include "support/GlTestSupport.h"
#include "ui/UILocalize.h"
#include "ui/UITextItem.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Text items drawn through the overlay on the OpenGL device with the fonts of the default data
// folder. Every laid-out piece must leave ink in its cells and nothing may be drawn outside
// them; with VR_TEXT_PICTURE set the frame is written there as a binary PPM, which
// tests/ui/picture/text-picture.sh compares with the stored reference.
namespace {

constexpr uint32_t Width = 640;
constexpr uint32_t Height = 480;
constexpr int32_t ArenaSize = 1 << 20;
// A channel above this is ink.
constexpr uint32_t InkLevel = 48;

// One row of the table. Either narrow or wide is set, the other being null; hAlign is 0 for left,
// 1 for centre and 2 for right. The colour needs a channel above InkLevel, or the item would count
// as blank.
struct Scene
{
    const char* narrow;
    const char16_t* wide;
    float x, y;
    bool large;
    int32_t hAlign;
    float areaWidth, areaHeight;
    bool wrap;
    ColorRGBA color;
};

// A row's index becomes its item's id. The end of the test refers to rows 6 (word wrap) and 7 (cut
// line) by number, so new rows belong at the end.
const Scene Scenes[] = {
    {"UI_Font_S: the quick brown fox jumps over the lazy dog", nullptr, 16, 16, false, 0, 0, 0, false, {}},
    {"UI_Font: lower case jumps 0123", nullptr, 16, 40, true, 0, 0, 0, false, {255, 220, 64, 255}},
    {nullptr,
     u"Accents: \u00e0\u00e9\u00ee\u00f5\u00fc \u00c7\u00d1\u00df \u00e6\u00f8",
     16,
     72,
     true,
     0,
     0,
     0,
     false,
     {}},
    {"Left", nullptr, 16, 110, true, 0, 300, 30, false, {120, 220, 255, 255}},
    {"Centre", nullptr, 16, 150, true, 1, 300, 30, false, {120, 220, 255, 255}},
    {"Right", nullptr, 16, 190, true, 2, 300, 30, false, {120, 220, 255, 255}},
    {"Word wrap keeps whole words on lines of this narrow area", nullptr, 360, 110, false, 0, 200, 120, true, {}},
    {"A line too long for its area is cut", nullptr, 16, 240, true, 0, 260, 30, false, {255, 140, 140, 255}},
    {"Press \x01 to fire, \x02 to boost", nullptr, 16, 290, false, 0, 0, 0, false, {}},
};

// The back buffer's pixels, the top row first.
class GlTextPictureTest : public ::testing::Test {
protected:
    // A failed assertion leaves this method at once, but googletest still calls TearDown, which
    // therefore checks how far the set-up came.
    void SetUp() override
    {
        VR_START_GL_DISPLAY();
        m_window = SDL_CreateWindow("GlTextPictureTest", 0, 0, Width, Height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        EngineAssetTypes::Register();
        RenderAssetTypes::Register();
        m_system = new WindowGlSystem(m_window, Width, Height);
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{Width, Height, 60, 1}));
        Renderer::ResetForTests();
        Engine::ResetForTests();
        RenderCommands::ResetForTests();
        // Only the address is handed over, so TearDown clears it before the fixture and its table
        // go away.
        SetLocalizationTableForTests(&m_localize);

        platform::Files::SetRoot(VR_DEFAULT_DATA);
        AssetDatabase::ResetForTests();
        m_arenaBuffer = platform::AllocateVirtualMemory(ArenaSize);
        m_arenaOverflow = platform::ReserveVirtualMemory(ArenaSize);
        m_arena.Init(m_arenaBuffer, ArenaSize, m_arenaOverflow, ArenaSize);
        ASSERT_TRUE(AssetDatabase::Instance().LoadSector("Engine", &m_arena, true))
            << "the engine database of " << VR_DEFAULT_DATA;
        // Set only once the sector is in, so that TearDown does not unload one that never loaded.
        m_loaded = true;
        ASSERT_TRUE(Engine::Instance().CreateOverlayVertexDeclaration(GraphicsDevice::GetDevice()));
    }

    // Goes from user to provider: recorded commands are dropped before the sector they may draw
    // from, the sector is unloaded before its arena memory is released, and the device is reset
    // before its system and window go.
    void TearDown() override
    {
        SetLocalizationTableForTests(nullptr);
        m_localize.Clear();
        RenderCommands::ResetForTests();
        if (m_loaded)
            AssetDatabase::Instance().UnloadSector("Engine");
        if (m_arenaBuffer != nullptr) {
            AssetDatabase::ResetForTests();
            platform::ReleaseVirtualMemory(m_arenaBuffer, ArenaSize);
            platform::ReleaseVirtualMemory(m_arenaOverflow, ArenaSize);
            platform::Files::SetRoot(nullptr);
        }
        if (m_system) {
            Engine::ResetForTests();
            Renderer::ResetForTests();
            GraphicsDevice::ResetForTests();
            m_system->Release();
        }
        if (m_window)
            SDL_DestroyWindow(m_window);
    }

    std::vector<uint32_t> Pixels()
    {
        // The cast holds because SetUp created the device through WindowGlSystem.
        auto* device = static_cast<platform::GlGpuDevice*>(GraphicsDevice::GetDevice());
        return device->ReadPixels(GraphicsDevice::GetBackBufferTarget().m_surface);
    }

    // One bright channel is enough, so coloured text counts as well as white. Alpha is ignored:
    // the cleared background, 0xFF000000, is not ink.
    static bool Ink(uint32_t pixel)
    {
        return ((pixel >> 16) & 0xFF) > InkLevel || ((pixel >> 8) & 0xFF) > InkLevel || (pixel & 0xFF) > InkLevel;
    }

    static void WritePpm(const char* path, const std::vector<uint32_t>& pixels)
    {
        // Binary mode keeps the pixel bytes unchanged. After the P6 header each pixel is written
        // as red, green and blue, and the alpha byte is dropped.
        FILE* file = std::fopen(path, "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fprintf(file, "P6\n%u %u\n255\n", Width, Height);
        for (uint32_t pixel : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                          static_cast<unsigned char>(pixel >> 8), static_cast<unsigned char>(pixel)};
            std::fwrite(rgb, 1, 3, file);
        }
        std::fclose(file);
    }

    SDL_Window* m_window = nullptr;
    platform::GpuSystem* m_system = nullptr;
    UILocalize m_localize;
    MemoryArena m_arena;
    void* m_arenaBuffer = nullptr;
    void* m_arenaOverflow = nullptr;
    bool m_loaded = false;
};

// A piece's cells on the screen.
struct Box
{
    // Right and bottom are exclusive: a piece at x 16 that is 10 wide covers columns 16 to 25.
    int32_t left, top, right, bottom;
    std::string what;
};

TEST_F(GlTextPictureTest, TextItemsDrawInTheDefaultFonts)
{
    UIFrame root;
    root.SetVisible(true);
    // Held by pointer so that an item stays at one address while the vector grows, after its frame
    // has been attached to the root.
    std::vector<std::unique_ptr<UITextItem>> items;
    for (const Scene& scene : Scenes) {
        auto item = std::make_unique<UITextItem>();
        item->SetupUIComponent(static_cast<int32_t>(items.size()));
        item->SetLargeFont(scene.large);
        item->SetAlignment(scene.hAlign, 0);
        item->SetTextArea(scene.areaWidth, scene.areaHeight);
        item->SetWordWrap(scene.wrap);
        item->SetColor(scene.color.r, scene.color.g, scene.color.b, scene.color.a);
        item->SetPosition(scene.x, scene.y, 0.0f);
        if (scene.wide != nullptr)
            item->SetupUITextItem(scene.wide);
        else
            item->SetupUITextItem(scene.narrow);
        root.AttachFrame(item->GetFrame());
        items.push_back(std::move(item));
    }

    GraphicsDevice::SetRenderTarget(0, &GraphicsDevice::GetBackBufferTarget());
    GraphicsDevice::SetDepthStencil(nullptr);
    // Black in every channel, so whatever exceeds InkLevel later comes from the text.
    GraphicsDevice::Clear(0, nullptr, platform::GPU_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The draw pass records commands; the frame is complete only after the replay.
    root.DrawPass();
    RenderCommands::Replay();
    const std::vector<uint32_t> pixels = Pixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(Width) * Height);
    if (const char* path = std::getenv("VR_TEXT_PICTURE"))
        WritePpm(path, pixels);

    // The laid-out pieces: each must hold ink, and there must be none outside them.
    std::vector<Box> boxes;
    for (const auto& item : items) {
        const VisualText& text = item->GetVisualText();
        const Vector at = item->GetWorldPosition();
        ASSERT_GT(text.GetLineCount(), 0);
        for (int32_t l = 0; l < text.GetLineCount(); ++l)
            for (uint32_t p = 0; p < text.GetLine(l).m_pieceCount; ++p) {
                const VisualText::Piece& piece = text.GetLine(l).m_pieces[p];
                // Piece offsets count from the item's origin, so the world position is added to
                // get screen pixels.
                const int32_t left = static_cast<int32_t>(at.x) + piece.m_x;
                const int32_t top = static_cast<int32_t>(at.y) + piece.m_y;
                std::string what = "item " + std::to_string(item->GetId()) + " line " + std::to_string(l) + " piece " +
                    std::to_string(p);
                boxes.push_back({left, top, left + piece.m_width, top + FontTable::Height(piece.m_font), what});
            }
    }
    std::vector<bool> inside(pixels.size(), false);
    for (const Box& box : boxes) {
        int32_t ink = 0;
        for (int32_t y = box.top; y < box.bottom; ++y)
            for (int32_t x = box.left; x < box.right; ++x) {
                // Rows are stored one after another, so (16, 2) is pixel 2 * 640 + 16 = 1296. A
                // new scene has to keep its pieces on the screen, because these coordinates are
                // used as the index directly.
                const size_t at = static_cast<size_t>(y) * Width + static_cast<size_t>(x);
                inside[at] = true;
                ink += Ink(pixels[at]) ? 1 : 0;
            }
        // A glyph covers a good share of its cell; a blank or missing font leaves nothing.
        const int32_t cells = (box.right - box.left) * (box.bottom - box.top);
        // The bar is a twentieth of the area: a piece of 100 by 20 pixels needs more than 100
        // inked ones.
        EXPECT_GT(ink, cells / 20) << box.what << ": " << ink << " of " << cells << " pixels inked";
    }
    // This needs a pass of its own after all boxes are marked; counted per box, the ink of the
    // neighbouring items would appear as stray.
    int32_t stray = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        stray += !inside[i] && Ink(pixels[i]) ? 1 : 0;
    EXPECT_EQ(stray, 0) << "ink outside every piece";

    // The truncated line stays inside its area, the wrapped text takes several lines.
    const VisualText& cut = items[7]->GetVisualText();
    // The bounds count from the item's origin, so they are compared with the area's width of 260
    // and not with its right edge on the screen, 16 + 260 = 276.
    EXPECT_LE(cut.GetTextBounds().m_right, 260);
    EXPECT_GT(items[6]->GetNumLines(), 2);
}

} // namespace
