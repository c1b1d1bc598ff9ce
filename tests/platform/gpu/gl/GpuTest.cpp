/*
 * Drives the GL device through a hidden 32 by 32 window and checks it by reading back pixels,
 * buffer bytes and counters. SetUp gives each test its own window, system and device, with a scene
 * begun and a plain shader pair and vertex layout bound, and TearDown releases them. The usual
 * path through a test is to clear, set states, put a colour in pc[0] or a texture in s0, draw a
 * strip and compare pixels. Device state lasts for the whole test, so cases in a table run in
 * order and some build on the ones before. The last two tests replace the plain shaders with those
 * of the default data.
 */
#include "platform/gpu/gl/Gpu.h"
#include "platform/gpu/gl/Resources.h"
#include "support/GlTestSupport.h"
#include "support/GlslShaderWriter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

// These run where a display is (see GlTestSupport.h).
namespace {

// Side in pixels of the window, the back buffer and the render targets drawn into. Pixel also uses
// it as the row length, so a surface of another width would be indexed wrongly there.
constexpr uint32_t Size = 32;

// Positions are already in clip space and pass through unchanged, so a test picks pixels directly:
// x = -1 is the left edge, y = 1 the top. Locations 0 and 8 have to be the ones the device gives
// to POSITION and TEXCOORD 0 of the declaration made in SetUp.
const char* const PositionShader = "layout(location = 0) in vec3 position;\n"
                                   "layout(location = 8) in vec2 texcoord;\n"
                                   "out vec2 uv;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    gl_Position = vec4(position, 1.0);\n"
                                   "    uv = texcoord;\n"
                                   "}\n";
// Colour from pc[0], or from s0 while pb[0] is set.
const char* const ColorShader = "uniform sampler2D s0;\n"
                                "in vec2 uv;\n"
                                "void main()\n"
                                "{\n"
                                "    oC0 = pb[0] ? texture(s0, uv) : pc[0];\n"
                                "}\n";

// Its 20 bytes are read by the GPU through the declaration made in SetUp: three floats at offset
// 0, two at offset 12. A change here needs the same change there.
struct Vertex
{
    float x, y, z, u, v;
};

// Clockwise on screen, as the device's default culling keeps.
const Vertex FullScreen[4] = {
    {-1, 1, 0.5f, 0, 0},
    {1, 1, 0.5f, 1, 0},
    {-1, -1, 0.5f, 0, 1},
    {1, -1, 0.5f, 1, 1},
};

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // Each channel has to be at most 255, or it spills into the channel above it. Argb(255, 0x33,
    // 0x66, 0x99) gives 0xFF336699.
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Channels within one step of each other.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected)
{
    return NearArgb(actual, expected, 1, true);
}

// Owns the device and the objects that the tests draw with. Since each test gets a fresh fixture,
// states left changed at the end of one test do not reach the next.
class GlGpuTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp and skips the test body, but GoogleTest still calls
    // TearDown, which is why the members start as null and are checked there.
    void SetUp() override
    {
        VR_START_GL_DISPLAY();
        m_window = SDL_CreateWindow("GlGpuTest", 0, 0, Size, Size, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        m_system = new GlGpuSystem();
        PresentParameters parameters;
        parameters.backBufferWidth = Size;
        parameters.backBufferHeight = Size;
        parameters.backBufferFormat = GPU_FORMAT_X8R8G8B8;
        parameters.window = SDL_GetWindowID(m_window);
        GpuDevice* device = nullptr;
        ASSERT_EQ(m_system->CreateDevice(0, 0, parameters, &device), GpuResult::Ok);
        // CreateDevice hands out the base interface. The cast is unchecked and relies on
        // GlGpuSystem making GlGpuDevice objects.
        m_device = static_cast<GlGpuDevice*>(device);

        // Matches Vertex: the texture coordinates start at byte 12, after three floats of 4 bytes.
        // GPU_DECL_END closes the list, which is passed without a length.
        const VertexElement elements[] = {{0, 0, GPU_DECLTYPE_FLOAT3, 0, GPU_DECLUSAGE_POSITION, 0},
                                          {0, 12, GPU_DECLTYPE_FLOAT2, 0, GPU_DECLUSAGE_TEXCOORD, 0},
                                          GPU_DECL_END};
        ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &m_declaration), GpuResult::Ok);
        ASSERT_EQ(m_device->CreateVertexShader(PositionShader, std::strlen(PositionShader), &m_vertexShader),
                  GpuResult::Ok);
        // The text uses pc, pb and oC0 without declaring them, so creating a pixel shader has to
        // supply these declarations for it to compile.
        ASSERT_EQ(m_device->CreatePixelShader(ColorShader, std::strlen(ColorShader), &m_pixelShader), GpuResult::Ok);
        m_device->SetVertexDeclaration(m_declaration);
        m_device->SetVertexShader(m_vertexShader);
        m_device->SetPixelShader(m_pixelShader);
        // The scene stays open for the test body. A test that presents has to call EndScene first.
        ASSERT_EQ(m_device->BeginScene(), GpuResult::Ok);
    }

    void TearDown() override
    {
        // Each pointer may be null when SetUp stopped early, so each is checked on its own.
        if (m_declaration)
            m_declaration->Release();
        if (m_vertexShader)
            m_vertexShader->Release();
        if (m_pixelShader)
            m_pixelShader->Release();
        // Teardown runs against the order of creation: the device goes before the system that made
        // it, and the window, whose ID the device was given, goes last.
        if (m_device)
            m_device->Release();
        if (m_system)
            m_system->Release();
        if (m_window)
            SDL_DestroyWindow(m_window);
    }

    void SetColor(uint32_t argb)
    {
        // The constant is in red, green, blue, alpha order, unlike the ARGB word. Argb(255, 0,
        // 255, 0) becomes {0, 1, 0, 1}.
        const float color[4] = {
            static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>((argb >> 24) & 0xFF) / 255.0f};
        // A failed ASSERT in a helper returns from the helper only. The test is marked as failed
        // but its body goes on unless the call is wrapped in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(m_device->SetPixelShaderConstantF(0, color, 1), GpuResult::Ok);
    }

    void DrawStrip(const Vertex* vertices, uint32_t count)
    {
        // A strip of n vertices makes n - 2 triangles: 4 give 2 and 3 give 1. The count is
        // unsigned, so it has to be at least 2 to keep the subtraction from wrapping.
        ASSERT_EQ(m_device->DrawPrimitiveUP(GPU_PT_TRIANGLESTRIP, count - 2, vertices, sizeof(Vertex)), GpuResult::Ok);
    }

    // Shaders from GLSL texts; each one that does not compile is a failure and a null.
    std::vector<GpuShader*> CreateShaders(bool pixel, const std::vector<std::vector<uint8_t>>& texts)
    {
        // The result keeps the order and length of the texts, with null where creation failed, so
        // the shader tables can index it. The caller releases the shaders.
        std::vector<GpuShader*> shaders(texts.size(), nullptr);
        for (size_t i = 0; i < texts.size(); ++i) {
            const uint32_t size = static_cast<uint32_t>(texts[i].size());
            const GpuResult result = pixel ? m_device->CreatePixelShader(texts[i].data(), size, &shaders[i])
                                           : m_device->CreateVertexShader(texts[i].data(), size, &shaders[i]);
            // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
            // returns a value; the remaining texts are also still tried.
            EXPECT_EQ(result, GpuResult::Ok) << (pixel ? "pixel" : "vertex") << " shader " << i;
        }
        return shaders;
    }

    // Draws from here on into a new A8R8G8B8 texture of the back buffer's size (its level 0
    // is surface), colour from s0.
    void DrawSampledIntoTexture(GpuTexture*& target, GpuSurface*& surface)
    {
        ASSERT_EQ(m_device->CreateTexture(Size, Size, 1, GPU_USAGE_RENDERTARGET, GPU_FORMAT_A8R8G8B8, GPU_POOL_DEFAULT,
                                          &target),
                  GpuResult::Ok);
        // The caller gets both the texture and its surface and has to release both, after setting
        // the back buffer as the render target again.
        ASSERT_EQ(target->GetSurfaceLevel(0, &surface), GpuResult::Ok);
        ASSERT_EQ(m_device->SetRenderTarget(0, surface), GpuResult::Ok);
        const int32_t sampled = 1;
        // Switches ColorShader from pc[0] to the texture. It stays so until pb[0] is set back to
        // 0.
        m_device->SetPixelShaderConstantB(0, &sampled, 1);
    }

    // The back buffer's pixel (x, y), y from the top.
    uint32_t Pixel(uint32_t x, uint32_t y, GpuSurface* surface = nullptr)
    {
        // Reads the whole surface for one pixel. A test that needs many pixels of one image calls
        // ReadPixels once itself.
        const std::vector<uint32_t> pixels = m_device->ReadPixels(surface ? surface : m_device->GetBackBuffer());
        // Alpha is forced to 255, so expected values given to this helper's results need alpha 255
        // too. Tests that check alpha read the words directly. A position outside the surface
        // makes at() throw.
        return pixels.at(static_cast<size_t>(y) * Size + x) | 0xFF000000u;
    }

    SDL_Window* m_window = nullptr;
    GlGpuSystem* m_system = nullptr;
    GlGpuDevice* m_device = nullptr;
    GpuVertexDeclaration* m_declaration = nullptr;
    GpuShader* m_vertexShader = nullptr;
    GpuShader* m_pixelShader = nullptr;
};

// Clears the whole target with no rectangle, then a 4 by 4 corner. Pixel (1, 1) has to take the
// second colour and (10, 10) keep the first; the three different channel values of the first would
// show swapped red and blue.
TEST_F(GlGpuTest, ClearTakesArgbAndKeepsToTheRectangles)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 0x33, 0x66, 0x99), 1.0f, 0), GpuResult::Ok);
    const GpuRect corner{0, 0, 4, 4};
    ASSERT_EQ(m_device->Clear(1, &corner, GPU_CLEAR_TARGET, Argb(255, 255, 0, 0), 1.0f, 0), GpuResult::Ok);
    EXPECT_TRUE(Near(Pixel(1, 1), Argb(255, 255, 0, 0)));
    EXPECT_TRUE(Near(Pixel(10, 10), Argb(255, 0x33, 0x66, 0x99)));
}

// The top of clip space is the top row, and the culling follows the on-screen winding.
TEST_F(GlGpuTest, OrientationAndCulling)
{
    // Covers the top left part of the upper half only: the long edge runs from the top right
    // corner to the middle of the left side. Pixel (2, 2) is inside it, and an image flipped top
    // to bottom would colour (2, 29) instead.
    const Vertex topClockwise[3] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0}, {-1, 0, 0.5f, 0, 0}};
    // The same three corners with the last two swapped, which reverses the winding and nothing
    // else.
    const Vertex topCounterClockwise[3] = {topClockwise[0], topClockwise[2], topClockwise[1]};
    struct Case
    {
        const char* name;
        const Vertex* triangle;
        uint32_t cull;
        bool drawn;
    };
    const Case cases[] = {
        {"clockwise, default culling", topClockwise, GPU_CULL_CCW, true},
        {"counter-clockwise, default culling", topCounterClockwise, GPU_CULL_CCW, false},
        {"counter-clockwise, no culling", topCounterClockwise, GPU_CULL_NONE, true},
        {"clockwise, clockwise culled", topClockwise, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from black, so a culled triangle shows as black and not as the green of
        // the case before.
        m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 0, 0, 0), 1.0f, 0);
        m_device->SetRenderState(GPU_RS_CULLMODE, c.cull);
        SetColor(Argb(255, 0, 255, 0));
        DrawStrip(c.triangle, 3);
        EXPECT_TRUE(Near(Pixel(2, 2), c.drawn ? Argb(255, 0, 255, 0) : Argb(255, 0, 0, 0)));
        // Holds for drawn and culled cases alike: the lower half is never covered, whichever way
        // the triangle is wound.
        EXPECT_TRUE(Near(Pixel(2, Size - 3), Argb(255, 0, 0, 0)));
    }
}

// Sets the states of each case, draws one colour over a known background, and checks both the
// blended pixel and that GetRenderState gives back what was set.
TEST_F(GlGpuTest, RenderStatesMapToGl)
{
    struct State
    {
        uint32_t state;
        uint32_t value;
    };
    struct Case
    {
        const char* name;
        std::vector<State> states;
        uint32_t color; // drawn over the cleared colour
        // Compared with alpha included. For the alpha blend, 128 / 255 is about 0.502, so red is
        // 254 * 0.502 = 127.5, blue 200 * 0.498 = 99.6, and alpha 128 * 0.502 + 255 * 0.498 = 191.
        uint32_t expected;
    };
    // Blue only, so what is left of the target is visible in the blue channel: adding 50 gives
    // 250, and writing red alone leaves the 200.
    const uint32_t background = Argb(255, 0, 0, 200);
    const Case cases[] = {
        {"opaque", {}, Argb(255, 200, 100, 0), Argb(255, 200, 100, 0)},
        {"alpha blend",
         {{GPU_RS_ALPHABLENDENABLE, 1}, {GPU_RS_SRCBLEND, 5}, {GPU_RS_DESTBLEND, GPU_BLEND_INVSRCALPHA}},
         Argb(128, 254, 0, 0),
         Argb(191, 128, 0, 99)},
        {"additive",
         {{GPU_RS_ALPHABLENDENABLE, 1}, {GPU_RS_SRCBLEND, 2}, {GPU_RS_DESTBLEND, 2}},
         Argb(255, 0, 50, 50),
         Argb(255, 0, 50, 250)},
        {"red written only", {{GPU_RS_COLORWRITEENABLE, 1}}, Argb(255, 200, 100, 0), Argb(255, 200, 0, 200)},
        {"alpha test fails",
         {{GPU_RS_ALPHATESTENABLE, 1}, {GPU_RS_ALPHAFUNC, GPU_CMP_GREATER}, {GPU_RS_ALPHAREF, 128}},
         Argb(64, 200, 100, 0),
         background},
        {"alpha test passes",
         {{GPU_RS_ALPHATESTENABLE, 1}, {GPU_RS_ALPHAFUNC, GPU_CMP_GREATER}, {GPU_RS_ALPHAREF, 32}},
         Argb(64, 200, 100, 0),
         Argb(64, 200, 100, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, background, 1.0f, 0);
        for (const State& state : c.states)
            m_device->SetRenderState(state.state, state.value);
        SetColor(c.color);
        DrawStrip(FullScreen, 4);
        // Read directly, because Pixel would replace the alpha, and the blended 191 and the 64
        // that passes the alpha test are part of what is checked.
        const uint32_t pixel = m_device->ReadPixels(m_device->GetBackBuffer()).at(5 * Size + 5);
        EXPECT_TRUE(Near(pixel, c.expected));
        for (const State& state : c.states) {
            uint32_t value = 0;
            m_device->GetRenderState(state.state, value);
            EXPECT_EQ(value, state.value);
        }
        // Puts back the switches that would change the next case's draw. Blend factors and the
        // alpha function and reference stay as they are, since they have no effect while their
        // switches are off.
        for (uint32_t state : {GPU_RS_ALPHABLENDENABLE, GPU_RS_ALPHATESTENABLE})
            m_device->SetRenderState(state, 0);
        m_device->SetRenderState(GPU_RS_COLORWRITEENABLE, 0xF);
    }
}

// Draws one grey texel with each combination of decoding on sampling and encoding on writing. It
// goes into a texture target and is read back as stored bytes.
TEST_F(GlGpuTest, SrgbReadsAndWritesFollowTheirStates)
{
    // One grey texel; 128 is 0.216 in linear light, linear 0.502 is 188 in sRGB.
    GpuTexture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &texture), GpuResult::Ok);
    GpuLockedRect rect;
    ASSERT_EQ(texture->LockRect(0, 0, rect), GpuResult::Ok);
    const uint32_t grey = Argb(255, 128, 128, 128);
    std::memcpy(rect.bits, &grey, 4);
    ASSERT_EQ(texture->UnlockRect(0, 0), GpuResult::Ok);
    GpuTexture* target = nullptr;
    GpuSurface* surface = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawSampledIntoTexture(target, surface));
    m_device->SetTexture(0, texture);

    struct Case
    {
        const char* name;
        uint32_t read;
        uint32_t write;
        uint32_t expected;
    };
    // Reading alone stores linear 0.216 as 0.216 * 255 = 55. Writing alone takes 128 / 255 = 0.502
    // as linear and stores 188. With both, the two conversions cancel and 128 comes back.
    const Case cases[] = {
        {"neither", 0, 0, grey},
        {"read", 1, 0, Argb(255, 55, 55, 55)},
        {"write", 0, 1, Argb(255, 188, 188, 188)},
        {"both", 1, 1, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_device->SetSamplerState(0, GPU_SAMP_SRGBTEXTURE, c.read);
        m_device->SetRenderState(GPU_RS_SRGBWRITEENABLE, c.write);
        m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 0, 0, 0), 1.0f, 0);
        DrawStrip(FullScreen, 4);
        EXPECT_TRUE(Near(Pixel(5, 5, surface), c.expected));
    }

    // Clears and copies store their bytes as they are, whatever the write state.
    m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, grey, 1.0f, 0);
    // The last case left the write state on, and this check depends on that: an encoded clear
    // would give 188 here instead of 128.
    EXPECT_TRUE(Near(Pixel(5, 5, surface), grey));
    ASSERT_EQ(m_device->StretchRect(surface, nullptr, m_device->GetBackBuffer(), nullptr, GPU_TEXF_POINT),
              GpuResult::Ok);
    EXPECT_TRUE(Near(Pixel(5, 5), grey));

    m_device->SetRenderState(GPU_RS_SRGBWRITEENABLE, 0);
    m_device->SetSamplerState(0, GPU_SAMP_SRGBTEXTURE, 0);
    // The target has to leave the device before its surface and texture are released.
    m_device->SetRenderTarget(0, m_device->GetBackBuffer());
    surface->Release();
    target->Release();
    texture->Release();
}

// First compares quads at two depths with a cleared depth of 0.5, then turns the depth test off
// and checks which pixels a scissor rectangle lets through.
TEST_F(GlGpuTest, DepthTestAndScissor)
{
    GpuSurface* depth = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilSurface(Size, Size, GPU_FORMAT_D24S8, 0, 0, false, &depth), GpuResult::Ok);
    m_device->SetDepthStencilSurface(depth);
    m_device->SetRenderState(GPU_RS_ZENABLE, 1);
    struct Case
    {
        const char* name;
        float z;
        bool drawn;
    };
    // The depth buffer is cleared to 0.5 before each quad, so 0.25 lies in front of it and is
    // drawn, while 0.75 lies behind and leaves the black.
    const Case cases[] = {{"nearer", 0.25f, true}, {"farther", 0.75f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_device->Clear(0, nullptr, GPU_CLEAR_TARGET | GPU_CLEAR_ZBUFFER, Argb(255, 0, 0, 0), 0.5f, 0);
        Vertex quad[4];
        std::copy(std::begin(FullScreen), std::end(FullScreen), quad);
        for (Vertex& vertex : quad)
            vertex.z = c.z;
        SetColor(Argb(255, 255, 255, 255));
        DrawStrip(quad, 4);
        EXPECT_TRUE(Near(Pixel(8, 8), c.drawn ? Argb(255, 255, 255, 255) : Argb(255, 0, 0, 0)));
    }
    // From here the depth must not matter, so that only the scissor decides what is drawn. The
    // colour constant is still white from the loop.
    m_device->SetRenderState(GPU_RS_ZENABLE, 0);

    // The scissor rectangle is in pixels from the top left.
    m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 0, 0, 0), 1.0f, 0);
    // Set after the clear, so the whole target is black first. The rectangle keeps columns 0 to 7
    // and rows 0 to 3.
    m_device->SetScissorRect(GpuRect{0, 0, 8, 4});
    m_device->SetRenderState(GPU_RS_SCISSORTESTENABLE, 1);
    DrawStrip(FullScreen, 4);
    // Row 2 is inside, row 6 is below and column 10 is to the right. A rectangle counted from the
    // bottom would leave (2, 2) black.
    EXPECT_TRUE(Near(Pixel(2, 2), Argb(255, 255, 255, 255)));
    EXPECT_TRUE(Near(Pixel(2, 6), Argb(255, 0, 0, 0)));
    EXPECT_TRUE(Near(Pixel(10, 2), Argb(255, 0, 0, 0)));
    // Detached first, so the device does not hold a depth surface that the test has released.
    m_device->SetDepthStencilSurface(nullptr);
    depth->Release();
}

// A texture's first row is its top, its words ARGB; a render target reads back as drawn.
TEST_F(GlGpuTest, TexturesAndTargets)
{
    GpuTexture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &texture), GpuResult::Ok);
    GpuLockedRect rect;
    ASSERT_EQ(texture->LockRect(0, 0, rect), GpuResult::Ok);
    // Four different colours in reading order, so a flip, a swap of sides or swapped channels each
    // show up in a corner.
    const uint32_t texels[4] = {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0), Argb(255, 0, 0, 255),
                                Argb(255, 255, 255, 0)};
    // Copies row by row, 8 bytes for two texels, because the pitch may be larger than the row
    // itself.
    for (int row = 0; row < 2; ++row)
        std::memcpy(static_cast<uint8_t*>(rect.bits) + row * rect.pitch, texels + row * 2, 8);
    // A level that is already locked can't be locked again. The first lock stays valid, as the
    // unlock after it shows.
    EXPECT_EQ(texture->LockRect(0, 0, rect), GpuResult::InvalidCall);
    ASSERT_EQ(texture->UnlockRect(0, 0), GpuResult::Ok);

    GpuTexture* target = nullptr;
    GpuSurface* surface = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawSampledIntoTexture(target, surface));
    m_device->SetTexture(0, texture);
    DrawStrip(FullScreen, 4);
    // One pixel in from each corner, in the order of the texels: top left, top right, bottom left,
    // bottom right.
    const uint32_t corners[4][2] = {{1, 1}, {Size - 2, 1}, {1, Size - 2}, {Size - 2, Size - 2}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(Pixel(corners[i][0], corners[i][1], surface), texels[i])) << "corner " << i;

    // Copied into the back buffer, scaled into its left half.
    GpuSurface* backBuffer = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &backBuffer), GpuResult::Ok);
    // The variable holds the current target, which is the texture's surface at this point.
    // GetRenderTarget adds a reference, so it needs its own Release.
    EXPECT_EQ(backBuffer, surface);
    backBuffer->Release();
    const GpuRect left{0, 0, Size / 2, Size};
    ASSERT_EQ(m_device->StretchRect(surface, nullptr, m_device->GetBackBuffer(), &left, GPU_TEXF_POINT), GpuResult::Ok);
    EXPECT_TRUE(Near(Pixel(1, 1), texels[0]));
    // The full 32 columns are squeezed into 16, so pixel (14, 30) comes from around column 28 of
    // the source, in the bottom right texel.
    EXPECT_TRUE(Near(Pixel(Size / 2 - 2, Size - 2), texels[3]));

    m_device->SetRenderTarget(0, m_device->GetBackBuffer());
    surface->Release();
    target->Release();
    texture->Release();
}

// What a draw samples from each texel of a small texture of each format. Three texels
// across keep the rows off four-byte boundaries.
TEST_F(GlGpuTest, TextureFormatsSampleTheirChannels)
{
    struct Case
    {
        const char* name;
        uint32_t format;
        // Only this many bytes of each texels entry are copied; the rest of the four are zero and
        // unused.
        uint32_t bytesPerTexel;
        uint8_t texels[6][4]; // bytes in memory, rows of three
        // One entry for each texel, in the order of texels. Alpha counts here: A8 gives black with
        // the stored alpha, while the luminance formats without alpha give 255. For L16, bytes
        // 0x00, 0x40 are the word 0x4000, a quarter of the range, hence 0x40.
        uint32_t expected[6]; // ARGB
    };
    const Case cases[] = {
        {"A8",
         GPU_FORMAT_A8,
         1,
         {{0x00}, {0x40}, {0x80}, {0xC0}, {0xFF}, {0x20}},
         {Argb(0, 0, 0, 0), Argb(0x40, 0, 0, 0), Argb(0x80, 0, 0, 0), Argb(0xC0, 0, 0, 0), Argb(0xFF, 0, 0, 0),
          Argb(0x20, 0, 0, 0)}},
        {"L8",
         GPU_FORMAT_L8,
         1,
         {{0x00}, {0x40}, {0x80}, {0xC0}, {0xFF}, {0x20}},
         {Argb(255, 0, 0, 0), Argb(255, 0x40, 0x40, 0x40), Argb(255, 0x80, 0x80, 0x80), Argb(255, 0xC0, 0xC0, 0xC0),
          Argb(255, 0xFF, 0xFF, 0xFF), Argb(255, 0x20, 0x20, 0x20)}},
        // Luminance in the low byte, alpha in the high one.
        {"A8L8",
         GPU_FORMAT_A8L8,
         2,
         {{0x00, 0xFF}, {0xFF, 0x00}, {0x40, 0x80}, {0x80, 0x40}, {0xFF, 0xFF}, {0x20, 0xC0}},
         {Argb(0xFF, 0, 0, 0), Argb(0, 0xFF, 0xFF, 0xFF), Argb(0x80, 0x40, 0x40, 0x40), Argb(0x40, 0x80, 0x80, 0x80),
          Argb(0xFF, 0xFF, 0xFF, 0xFF), Argb(0xC0, 0x20, 0x20, 0x20)}},
        {"L16",
         GPU_FORMAT_L16,
         2,
         {{0x00, 0x00}, {0xFF, 0xFF}, {0x00, 0x40}, {0x00, 0x80}, {0x00, 0xC0}, {0x00, 0x20}},
         {Argb(255, 0, 0, 0), Argb(255, 0xFF, 0xFF, 0xFF), Argb(255, 0x40, 0x40, 0x40), Argb(255, 0x80, 0x80, 0x80),
          Argb(255, 0xC0, 0xC0, 0xC0), Argb(255, 0x20, 0x20, 0x20)}},
        // B, G, R, X bytes: the fourth byte is no alpha.
        {"X8R8G8B8",
         GPU_FORMAT_X8R8G8B8,
         4,
         {{0xFF, 0, 0, 0}, {0, 0xFF, 0, 0x10}, {0, 0, 0xFF, 0x80}, {0x40, 0x80, 0xC0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}},
         {Argb(255, 0, 0, 0xFF), Argb(255, 0, 0xFF, 0), Argb(255, 0xFF, 0, 0), Argb(255, 0xC0, 0x80, 0x40),
          Argb(255, 0, 0, 0), Argb(255, 3, 2, 1)}},
    };

    GpuTexture* target = nullptr;
    GpuSurface* surface = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawSampledIntoTexture(target, surface));
    // Pixels inside each of the three by two texels.
    const uint32_t columns[3] = {5, Size / 2, Size - 5};
    // Each texel covers about 10.7 by 16 pixels, so columns 5, 16 and 27 and rows 8 and 24 fall
    // near the texel centres, away from the borders between them.
    const uint32_t rows[2] = {Size / 4, Size - Size / 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuTexture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(3, 2, 1, 0, c.format, GPU_POOL_MANAGED, &texture), GpuResult::Ok);
        GpuLockedRect rect;
        ASSERT_EQ(texture->LockRect(0, 0, rect), GpuResult::Ok);
        // Rows are packed without padding: 3 bytes for A8, 6 for A8L8. GL's default unpack
        // alignment of 4 would look for the second A8 row at byte 4 and not at byte 3, so the
        // upload has to allow for it.
        ASSERT_EQ(rect.pitch, 3 * c.bytesPerTexel);
        // Texel 4 is the second of the second row: for A8L8 its offset is 1 * 6 + 1 * 2 = 8.
        for (int texel = 0; texel < 6; ++texel)
            std::memcpy(static_cast<uint8_t*>(rect.bits) + (texel / 3) * rect.pitch + (texel % 3) * c.bytesPerTexel,
                        c.texels[texel], c.bytesPerTexel);
        ASSERT_EQ(texture->UnlockRect(0, 0), GpuResult::Ok);
        m_device->SetTexture(0, texture);
        // None of the expected words is near this value, so a draw that writes nothing fails on
        // each texel.
        m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(0x55, 0x55, 0x55, 0x55), 1.0f, 0);
        DrawStrip(FullScreen, 4);
        const std::vector<uint32_t> pixels = m_device->ReadPixels(surface);
        for (int texel = 0; texel < 6; ++texel)
            EXPECT_TRUE(
                Near(pixels.at(static_cast<size_t>(rows[texel / 3]) * Size + columns[texel % 3]), c.expected[texel]))
                << "texel " << texel;
        m_device->SetTexture(0, nullptr);
        texture->Release();
    }
    m_device->SetRenderTarget(0, m_device->GetBackBuffer());
    surface->Release();
    target->Release();
}

// What GL holds after each lock: DISCARD gives the buffer new storage (draws sent before
// keep the old bytes), NOOVERWRITE and plain locks write in place, READONLY sends nothing.
TEST_F(GlGpuTest, BufferLocks)
{
    GpuBuffer* buffer = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(16, GPU_USAGE_DYNAMIC | GPU_USAGE_WRITEONLY, GPU_POOL_DEFAULT, &buffer),
              GpuResult::Ok);
    // The GL type is needed for ReadBack, which shows the bytes GL holds rather than the memory
    // that Lock hands out.
    auto* glBuffer = static_cast<GlBuffer*>(buffer);
    struct Case
    {
        const char* name;
        uint32_t offset;
        uint32_t size;
        uint32_t flags;
        uint8_t value;
        std::vector<uint8_t> expected; // the first bytes GL holds; the rest are not checked
    };
    // The cases run on one buffer and each expects what the earlier ones left. Size 0 means from
    // the offset to the end: the tail case at offset 12 fills 4 bytes. The discard comes last and
    // checks only its own 4 bytes, as the rest of the new storage has no defined content.
    const Case cases[] = {
        {"whole, plain", 0, 0, 0, 0x11, std::vector<uint8_t>(16, 0x11)},
        {"middle, no overwrite",
         4,
         4,
         GPU_LOCK_NOOVERWRITE,
         0x22,
         {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}},
        {"tail, plain",
         12,
         0,
         0,
         0x33,
         {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x11, 0x11, 0x11, 0x11, 0x33, 0x33, 0x33, 0x33}},
        {"read only",
         0,
         16,
         GPU_LOCK_READONLY,
         0x44,
         {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x11, 0x11, 0x11, 0x11, 0x33, 0x33, 0x33, 0x33}},
        {"head, discard", 0, 4, GPU_LOCK_DISCARD, 0x55, {0x55, 0x55, 0x55, 0x55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(c.offset, c.size, &data, c.flags), GpuResult::Ok);
        void* again = nullptr;
        // A second lock fails while the first is held and must not disturb it: the write and the
        // unlock below still use the first.
        EXPECT_EQ(buffer->Lock(0, 4, &again, 0), GpuResult::InvalidCall);
        // Done for the read only case too: the 0x44 goes into the locked memory, and the check
        // below proves that it never reaches GL.
        std::memset(data, c.value, c.size == 0 ? 16 - c.offset : c.size);
        ASSERT_EQ(buffer->Unlock(), GpuResult::Ok);
        const std::vector<uint8_t> held = glBuffer->ReadBack(0, static_cast<uint32_t>(c.expected.size()));
        EXPECT_EQ(held, c.expected);
    }
    void* data = nullptr;
    // The loop left the buffer unlocked, so there is nothing to unlock.
    EXPECT_EQ(buffer->Unlock(), GpuResult::InvalidCall);
    // Both fall outside the 16 bytes: 12 + 8 ends at 20, and an offset of 17 starts past the end
    // even though size 0 asks for no fixed length.
    EXPECT_EQ(buffer->Lock(12, 8, &data, 0), GpuResult::InvalidCall);
    EXPECT_EQ(buffer->Lock(17, 0, &data, 0), GpuResult::InvalidCall);
    buffer->Release();
}

// A frame that draws from a dynamic buffer, rewrites it with DISCARD and draws again shows
// both draws, as does one that appends with NOOVERWRITE.
TEST_F(GlGpuTest, DrawsKeepWhatTheyReadAcrossLocks)
{
    // Two quads that each cover one half of the target, so each draw leaves its own half white.
    const Vertex left[4] = {{-1, 1, 0.5f, 0, 0}, {0, 1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, 0}, {0, -1, 0.5f, 0, 0}};
    const Vertex right[4] = {{0, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0}, {0, -1, 0.5f, 0, 0}, {1, -1, 0.5f, 0, 0}};
    for (uint32_t flags : {static_cast<uint32_t>(GPU_LOCK_DISCARD), static_cast<uint32_t>(GPU_LOCK_NOOVERWRITE)}) {
        SCOPED_TRACE(flags);
        GpuBuffer* buffer = nullptr;
        // Room for both quads, 160 bytes, so the NOOVERWRITE pass can append the second behind the
        // first.
        ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(left) * 2, GPU_USAGE_DYNAMIC, GPU_POOL_DEFAULT, &buffer),
                  GpuResult::Ok);
        m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 0, 0, 0), 1.0f, 0);
        m_device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        SetColor(Argb(255, 255, 255, 255));
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, sizeof(left), &data, GPU_LOCK_DISCARD), GpuResult::Ok);
        std::memcpy(data, left, sizeof(left));
        buffer->Unlock();
        ASSERT_EQ(m_device->DrawPrimitive(GPU_PT_TRIANGLESTRIP, 0, 2), GpuResult::Ok);
        // DISCARD writes over the start of the buffer; NOOVERWRITE must leave the bytes of the
        // first draw alone and goes to byte 80. The second draw then starts at vertex 80 / 20 = 4.
        const uint32_t offset = flags == GPU_LOCK_DISCARD ? 0 : sizeof(left);
        ASSERT_EQ(buffer->Lock(offset, sizeof(right), &data, flags), GpuResult::Ok);
        std::memcpy(data, right, sizeof(right));
        buffer->Unlock();
        ASSERT_EQ(m_device->DrawPrimitive(GPU_PT_TRIANGLESTRIP, offset / sizeof(Vertex), 2), GpuResult::Ok);
        // Read only after both draws, since a readback in between would make GL finish the first
        // draw before the buffer changes. A missing left half means the first draw saw the
        // rewritten bytes.
        EXPECT_TRUE(Near(Pixel(4, 16), Argb(255, 255, 255, 255)));
        EXPECT_TRUE(Near(Pixel(Size - 4, 16), Argb(255, 255, 255, 255)));
        m_device->SetStreamSource(0, nullptr, 0, 0);
        buffer->Release();
    }
}

// The quad is stored one vertex into the buffer and its indices count from 0, so it appears in the
// right place only when the base vertex is added to each index.
TEST_F(GlGpuTest, IndexedDrawsUseTheBaseVertex)
{
    GpuBuffer* vertices = nullptr;
    GpuBuffer* indices = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(FullScreen) + sizeof(Vertex), 0, GPU_POOL_MANAGED, &vertices),
              GpuResult::Ok);
    ASSERT_EQ(m_device->CreateIndexBuffer(12, 0, GPU_FORMAT_INDEX16, GPU_POOL_MANAGED, &indices), GpuResult::Ok);
    void* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &data, 0), GpuResult::Ok);
    // Vertex 0 is left unwritten on purpose of the layout: with a base of 1, indices 0 to 3 reach
    // vertices 1 to 4, which are the four corners.
    std::memcpy(static_cast<uint8_t*>(data) + sizeof(Vertex), FullScreen, sizeof(FullScreen));
    vertices->Unlock();
    // Two clockwise triangles, as the default culling keeps. Only the second uses corner 3, so the
    // bottom right pixel checked below depends on the whole list.
    const uint16_t list[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), GpuResult::Ok);
    std::memcpy(data, list, sizeof(list));
    indices->Unlock();
    m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 0, 0, 0), 1.0f, 0);
    m_device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
    m_device->SetIndices(indices);
    SetColor(Argb(255, 10, 20, 30));
    ASSERT_EQ(m_device->DrawIndexedPrimitive(GPU_PT_TRIANGLELIST, 1, 0, 4, 0, 2), GpuResult::Ok);
    EXPECT_TRUE(Near(Pixel(Size - 2, Size - 2), Argb(255, 10, 20, 30)));
    // Two triangles need 6 indices; starting at index 3 they would end at 9, past the 6 in the
    // buffer, so the draw is refused.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(GPU_PT_TRIANGLELIST, 1, 0, 4, 3, 2), GpuResult::InvalidCall);
    m_device->SetIndices(nullptr);
    m_device->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
    indices->Release();
}

// Covers the calls that have to fail in the wrong state: a shader that does not compile, a query
// read before it is issued, and a present inside a scene.
TEST_F(GlGpuTest, ShadersQueriesAndPresent)
{
    GpuShader* broken = nullptr;
    const char* text = "void main() { oC0 = undefinedThing; }";
    EXPECT_EQ(m_device->CreatePixelShader(text, std::strlen(text), &broken), GpuResult::InvalidCall);
    EXPECT_EQ(broken, nullptr);

    GpuQuery* query = nullptr;
    ASSERT_EQ(m_device->CreateQuery(GPU_QUERYTYPE_EVENT, &query), GpuResult::Ok);
    // Nothing has been issued yet, so there is no result to wait for, which differs from False,
    // the answer for one still pending.
    EXPECT_EQ(query->GetData(nullptr, 0, 0), GpuResult::InvalidCall);
    ASSERT_EQ(query->Issue(GPU_ISSUE_END), GpuResult::Ok);
    GpuResult result = GpuResult::False;
    // False means the GPU has not reached the event yet. The flush gets the waiting commands sent,
    // and the limit of 1000 tries keeps a query that never finishes from hanging the test.
    for (int i = 0; i < 1000 && result == GpuResult::False; ++i)
        result = query->GetData(nullptr, 0, GPU_GETDATA_FLUSH);
    EXPECT_EQ(result, GpuResult::Ok);
    query->Release();

    // SetUp began a scene, and presenting is refused until EndScene closes it.
    EXPECT_EQ(m_device->Present(), GpuResult::InvalidCall);
    ASSERT_EQ(m_device->EndScene(), GpuResult::Ok);
    EXPECT_EQ(m_device->Present(), GpuResult::Ok);
    EXPECT_EQ(m_device->TestCooperativeLevel(), GpuResult::Ok);
}

// Each combination of what the driver builds its draw code for counts once: a state, a
// texture's format or shape or a filter on a stage the program samples. Values (constants),
// a stage it does not sample and a combination drawn before count nothing. A rehearsed draw
// counts its combination and writes no pixel; a rehearsed clear or copy changes nothing.
TEST_F(GlGpuTest, DrawStatesCountOnceAndRehearsalsWriteNothing)
{
    // The textures are never filled, since this part of the test looks at counts and not at
    // pixels. The height is 2, so the width alone decides whether both sides are powers of two.
    auto texture = [this](uint32_t width, uint32_t format) {
        GpuTexture* made = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, 2, 1, 0, format, GPU_POOL_MANAGED, &made), GpuResult::Ok);
        return made;
    };
    GpuTexture* square = texture(2, GPU_FORMAT_A8R8G8B8);
    GpuTexture* wide = texture(3, GPU_FORMAT_A8R8G8B8);
    GpuTexture* other = texture(2, GPU_FORMAT_A4R4G4B4);
    GpuTexture* same = texture(2, GPU_FORMAT_A8R8G8B8);
    const int32_t sampled = 1;
    m_device->SetPixelShaderConstantB(0, &sampled, 1);
    m_device->SetTexture(0, square);
    m_device->SetSamplerState(0, GPU_SAMP_MINFILTER, GPU_TEXF_POINT);
    m_device->SetSamplerState(0, GPU_SAMP_MAGFILTER, GPU_TEXF_POINT);
    // Taken after the states are set and before the first draw: the count grows when a draw uses a
    // new combination, not when a state is set.
    const uint32_t start = m_device->GetDrawStateCount();
    DrawStrip(FullScreen, 4);
    EXPECT_EQ(m_device->GetDrawStateCount(), start + 1);

    struct Case
    {
        const char* name;
        // Applied on top of the changes of the earlier cases, so the order of the table matters.
        std::function<void()> change;
        // How much the one draw after the change may add to the count.
        uint32_t added;
    };
    const Case cases[] = {
        {"the same again", [] {}, 0},
        {"another constant", [this] { SetColor(Argb(255, 1, 2, 3)); }, 0},
        {"blending", [this] { m_device->SetRenderState(GPU_RS_ALPHABLENDENABLE, 1); }, 1},
        {"another blend factor", [this] { m_device->SetRenderState(GPU_RS_SRCBLEND, GPU_BLEND_ZERO); }, 1},
        {"colour writes", [this] { m_device->SetRenderState(GPU_RS_COLORWRITEENABLE, 7); }, 1},
        {"no culling", [this] { m_device->SetRenderState(GPU_RS_CULLMODE, GPU_CULL_NONE); }, 1},
        {"a texture of the same kind", [&] { m_device->SetTexture(0, same); }, 0},
        {"a side that is no power of two", [&] { m_device->SetTexture(0, wide); }, 1},
        {"another format", [&] { m_device->SetTexture(0, other); }, 1},
        {"filtering", [this] { m_device->SetSamplerState(0, GPU_SAMP_MAGFILTER, GPU_TEXF_LINEAR); }, 1},
        {"a stage the program does not sample", [&] { m_device->SetTexture(1, wide); }, 0},
        {"back to the first",
         [&] {
             // The stage 1 texture and the changed source blend factor are left as they are. The
             // draw still counts as the first combination, because the program does not sample
             // that stage and blending is off.
             m_device->SetTexture(0, square);
             m_device->SetSamplerState(0, GPU_SAMP_MAGFILTER, GPU_TEXF_POINT);
             m_device->SetRenderState(GPU_RS_ALPHABLENDENABLE, 0);
             m_device->SetRenderState(GPU_RS_COLORWRITEENABLE, 0xF);
             m_device->SetRenderState(GPU_RS_CULLMODE, GPU_CULL_CCW);
         },
         0},
        {"blending off, whatever its factors", [this] { m_device->SetRenderState(GPU_RS_SRCBLEND, GPU_BLEND_ONE); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = m_device->GetDrawStateCount();
        c.change();
        DrawStrip(FullScreen, 4);
        EXPECT_EQ(m_device->GetDrawStateCount(), before + c.added);
    }
    // Both stages are emptied before the textures are released, so the device keeps none of them
    // bound.
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    for (GpuTexture* made : {square, wide, other, same})
        made->Release();

    const int32_t plain = 0;
    // Back to the constant colour, so the pixels below show pc[0].
    m_device->SetPixelShaderConstantB(0, &plain, 1);
    m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 0, 0, 255), 1.0f, 0);
    ASSERT_TRUE(m_device->SetRehearsal(true));
    const uint32_t before = m_device->GetDrawStateCount();
    // Makes a combination that has not been drawn yet, so the count has to rise even though the
    // draw is only rehearsed.
    m_device->SetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
    SetColor(Argb(255, 255, 0, 0));
    DrawStrip(FullScreen, 4);
    EXPECT_EQ(m_device->GetDrawStateCount(), before + 1);
    // The target is still the blue of the clear made before the rehearsal; a real draw would have
    // turned it red.
    EXPECT_TRUE(Near(Pixel(5, 5), Argb(255, 0, 0, 255)));
    m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 0, 255, 0), 1.0f, 0);
    GpuSurface* copy = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(Size, Size, GPU_FORMAT_A8R8G8B8, 0, 0, false, &copy), GpuResult::Ok);
    ASSERT_EQ(m_device->StretchRect(copy, nullptr, m_device->GetBackBuffer(), nullptr, GPU_TEXF_POINT), GpuResult::Ok);
    // Neither the green clear nor the copy has reached the back buffer, though the copy reported
    // Ok.
    EXPECT_TRUE(Near(Pixel(5, 5), Argb(255, 0, 0, 255)));
    copy->Release();

    // Drawn for real, the rehearsed combination is no new one.
    ASSERT_TRUE(m_device->SetRehearsal(false));
    // Same states and colour as in the rehearsal. The count stays at before + 1, and this time the
    // red is written.
    DrawStrip(FullScreen, 4);
    EXPECT_EQ(m_device->GetDrawStateCount(), before + 1);
    EXPECT_TRUE(Near(Pixel(5, 5), Argb(255, 255, 0, 0)));
    m_device->SetRenderState(GPU_RS_ALPHABLENDENABLE, 0);
}

// A pair readied before its draws is linked then and never again: not by its draws, not by
// readying it twice. A pair that does not link is tried once.
TEST_F(GlGpuTest, ShaderPairsReadiedBeforeTheirDrawsAreLinkedOnce)
{
    // Null on either side is refused, and so are shaders in the wrong place: the vertex shader
    // comes first, the pixel shader second.
    EXPECT_EQ(m_device->PrepareShaderPair(nullptr, m_pixelShader), GpuResult::InvalidCall);
    EXPECT_EQ(m_device->PrepareShaderPair(m_vertexShader, nullptr), GpuResult::InvalidCall);
    EXPECT_EQ(m_device->PrepareShaderPair(m_pixelShader, m_vertexShader), GpuResult::InvalidCall);
    EXPECT_EQ(m_device->PrepareShaderPair(m_vertexShader, m_vertexShader), GpuResult::InvalidCall);

    GpuShader* pixel = nullptr;
    ASSERT_EQ(m_device->CreatePixelShader(ColorShader, std::strlen(ColorShader), &pixel), GpuResult::Ok);
    // Compiles, but what it calls is declared and never defined.
    const char* undefined = "vec4 undefinedColor();\nvoid main() { oC0 = undefinedColor(); }\n";
    GpuShader* unlinkable = nullptr;
    ASSERT_EQ(m_device->CreatePixelShader(undefined, std::strlen(undefined), &unlinkable), GpuResult::Ok);
    // Counted from here, since the refused calls above and the creation of shaders are not part of
    // what is measured.
    const uint32_t before = m_device->GetLinkedProgramCount();
    EXPECT_EQ(m_device->PrepareShaderPair(m_vertexShader, pixel), GpuResult::Ok);
    EXPECT_EQ(m_device->GetLinkedProgramCount(), before + 1);
    // Readying the pair again finds it linked, so it succeeds and the count stays.
    EXPECT_EQ(m_device->PrepareShaderPair(m_vertexShader, pixel), GpuResult::Ok);
    EXPECT_EQ(m_device->GetLinkedProgramCount(), before + 1);

    // Readying a pair leaves the bound pair drawing (linked at this first draw of it).
    SetColor(Argb(255, 0, 255, 0));
    DrawStrip(FullScreen, 4);
    EXPECT_TRUE(Near(Pixel(1, 1), Argb(255, 0, 255, 0)));
    const uint32_t drawn = m_device->GetLinkedProgramCount();
    // One link for the readied pair and one for the pair bound in SetUp. Their pixel shaders have
    // the same text but are separate objects, so they count as separate pairs.
    EXPECT_EQ(drawn, before + 2);
    m_device->SetPixelShader(pixel);
    SetColor(Argb(255, 255, 0, 0));
    DrawStrip(FullScreen, 4);
    EXPECT_TRUE(Near(Pixel(1, 1), Argb(255, 255, 0, 0)));
    // The readied pair draws its red without another link.
    EXPECT_EQ(m_device->GetLinkedProgramCount(), drawn);

    EXPECT_EQ(m_device->PrepareShaderPair(m_vertexShader, unlinkable), GpuResult::InvalidCall);
    EXPECT_EQ(m_device->PrepareShaderPair(m_vertexShader, unlinkable), GpuResult::InvalidCall);
    m_device->SetPixelShader(unlinkable);
    DrawStrip(FullScreen, 4);
    // Two failed preparations and one draw add a single attempt: a failed link is counted and
    // remembered, not tried again.
    EXPECT_EQ(m_device->GetLinkedProgramCount(), drawn + 1);

    // The fixture's shader is bound again before the two made here are released.
    m_device->SetPixelShader(m_pixelShader);
    pixel->Release();
    unlinkable->Release();
}

} // namespace

namespace {

// The overlay's shaders of the default data, as the replay drives them: pixels mapped by
// c0 to c3, packed vertex colours (display colours, brought back by the back buffer's sRGB
// writes, and blended in linear light), a texture multiplied in, premultiplied blending.
TEST_F(GlGpuTest, OverlayShadersOfTheDefaultData)
{
    const GraphicsAssetWriter::Shader shader = GlslShaderWriter::DebugGraphics();
    const std::vector<GpuShader*> vertexShaders = CreateShaders(false, shader.m_vertex);
    const std::vector<GpuShader*> pixelShaders = CreateShaders(true, shader.m_pixel);
    // A failed creation has been reported by CreateShaders already; stopping here keeps null
    // shaders out of the draws and the releases below.
    for (GpuShader* created : vertexShaders)
        ASSERT_NE(created, nullptr);
    for (GpuShader* created : pixelShaders)
        ASSERT_NE(created, nullptr);
    // 24 bytes, matching the declaration below: position at 0, packed colour at 12, texture
    // coordinates at 16.
    struct OverlayVertex
    {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    const VertexElement elements[] = {{0, 0, GPU_DECLTYPE_FLOAT3, 0, GPU_DECLUSAGE_POSITION, 0},
                                      {0, 12, GPU_DECLTYPE_COLOR, 0, GPU_DECLUSAGE_COLOR, 0},
                                      {0, 16, GPU_DECLTYPE_FLOAT2, 0, GPU_DECLUSAGE_TEXCOORD, 0},
                                      GPU_DECL_END};
    GpuVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), GpuResult::Ok);
    m_device->SetVertexDeclaration(declaration);
    // Pixels to clip space, transposed: x' = 2x / w - 1, y' = 1 - 2y / h.
    const float screen[16] = {2.0f / Size, 0, 0, -1, 0, -2.0f / Size, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    // Four constants, one row of the matrix in each, filling c0 to c3. Pixel 4 maps to 2 * 4 / 32
    // - 1 = -0.75 across and 1 - 2 * 4 / 32 = 0.75 up.
    m_device->SetVertexShaderConstantF(0, screen, 4);
    m_device->SetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
    // The source factor is one because the colour has been multiplied by its alpha before
    // blending; using source alpha here would apply it twice.
    m_device->SetRenderState(GPU_RS_SRCBLEND, GPU_BLEND_ONE);
    m_device->SetRenderState(GPU_RS_DESTBLEND, GPU_BLEND_INVSRCALPHA);
    m_device->SetRenderState(GPU_RS_SRGBWRITEENABLE, 1);

    GpuTexture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &texture), GpuResult::Ok);
    GpuLockedRect rect;
    ASSERT_EQ(texture->LockRect(0, 0, rect), GpuResult::Ok);
    // Cyan, with no red. The textured case loses its red through it, while the untextured cases
    // keep theirs with the same texture bound.
    const uint32_t texel = Argb(255, 0, 255, 255);
    std::memcpy(rect.bits, &texel, sizeof(texel));
    texture->UnlockRect(0, 0);
    m_device->SetTexture(0, texture);

    struct Case
    {
        const char* name;
        uint32_t technique;
        uint32_t color;
        uint32_t expected; // over opaque black
    };
    // The half transparent case shows where blending happens: 254 is about 0.991 in linear light,
    // times 128 / 255 gives 0.498, which is stored as 187. Blending the display values would give
    // about 127. The textured case is a product by channel: (255, 128, 0) times cyan leaves (0,
    // 128, 0).
    const Case cases[] = {
        {"screen, untextured", 0, Argb(255, 255, 128, 0), Argb(255, 255, 128, 0)},
        {"screen, half transparent", 0, Argb(128, 254, 0, 254), Argb(255, 187, 0, 187)},
        {"screen, textured", 1, Argb(255, 255, 128, 0), Argb(255, 0, 128, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_device->Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 0, 0, 0), 1.0f, 0);
        // The tables hold shader numbers that count from 1, hence the - 1 below. Techniques 0 and
        // 1 both have to name a pair, as 0 is not handled here.
        const uint32_t vertexNumber = shader.m_vertexTable[c.technique];
        const uint32_t pixelNumber = shader.m_pixelTable[c.technique];
        m_device->SetVertexShader(vertexShaders[vertexNumber - 1]);
        m_device->SetPixelShader(pixelShaders[pixelNumber - 1]);
        // A rectangle over pixels 4 to 12 across and down.
        const OverlayVertex quad[4] = {
            {4, 4, 0, c.color, 0, 0}, {12, 4, 0, c.color, 1, 0}, {4, 12, 0, c.color, 0, 1}, {12, 12, 0, c.color, 1, 1}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(GPU_PT_TRIANGLESTRIP, 2, quad, sizeof(OverlayVertex)), GpuResult::Ok);
        const std::vector<uint32_t> pixels = m_device->ReadPixels(m_device->GetBackBuffer());
        // Pixel (6, 6) is inside the rectangle, (2, 2) is above and left of it, and (6, 14) is
        // below it, so a wrong scale, offset or flip fails at least one.
        EXPECT_TRUE(Near(pixels.at(6 * Size + 6), c.expected));
        EXPECT_TRUE(Near(pixels.at(2 * Size + 2), Argb(255, 0, 0, 0)));
        EXPECT_TRUE(Near(pixels.at(14 * Size + 6), Argb(255, 0, 0, 0)));
    }
    // The fixture's shaders and declaration go back on the device before the ones made here are
    // released.
    m_device->SetRenderState(GPU_RS_SRGBWRITEENABLE, 0);
    m_device->SetVertexShader(m_vertexShader);
    m_device->SetPixelShader(m_pixelShader);
    m_device->SetVertexDeclaration(m_declaration);
    declaration->Release();
    texture->Release();
    for (GpuShader* created : vertexShaders)
        created->Release();
    for (GpuShader* created : pixelShaders)
        created->Release();
}

} // namespace

namespace {

// Every shader asset of the default data compiles, and every pair its tables name links and
// draws.
TEST_F(GlGpuTest, ShadersOfTheDefaultDataCompileAndLink)
{
    GpuVertexDeclaration* declaration = nullptr;
    // One declaration and one vertex type serve all the shaders, so the vertex data does not have
    // to change from pair to pair.
    ASSERT_EQ(m_device->CreateVertexDeclaration(AnyVertexElements, &declaration), GpuResult::Ok);
    m_device->SetVertexDeclaration(declaration);

    for (const GlslShaderWriter::Named& named : GlslShaderWriter::All()) {
        SCOPED_TRACE(named.m_name);
        const GraphicsAssetWriter::Shader& shader = named.m_shader;
        const std::vector<GpuShader*> vertexShaders = CreateShaders(false, shader.m_vertex);
        const std::vector<GpuShader*> pixelShaders = CreateShaders(true, shader.m_pixel);
        // The table is a grid with one cell for each pair of dimension values. The first factor is
        // widened to size_t so that the product is not computed in 32 bits.
        ASSERT_EQ(shader.m_vertexTable.size(), size_t{shader.m_dimensionA} * shader.m_dimensionB);
        ASSERT_EQ(shader.m_pixelTable.size(), shader.m_vertexTable.size());
        for (size_t cell = 0; cell < shader.m_vertexTable.size(); ++cell) {
            const uint32_t vertex = shader.m_vertexTable[cell];
            const uint32_t pixel = shader.m_pixelTable[cell];
            // A cell names either both shaders or neither; 0 means that the cell has no pair.
            ASSERT_EQ(vertex == 0, pixel == 0) << "cell " << cell;
            if (vertex == 0)
                continue;
            // Numbers count from 1, so one equal to the size is still valid. This has to hold
            // before the vectors are indexed with number - 1.
            ASSERT_LE(vertex, vertexShaders.size());
            ASSERT_LE(pixel, pixelShaders.size());
            // The compile failure has been reported by CreateShaders, so the cell is passed over
            // and the other pairs still get their turn.
            if (vertexShaders[vertex - 1] == nullptr || pixelShaders[pixel - 1] == nullptr)
                continue;
            m_device->SetVertexShader(vertexShaders[vertex - 1]);
            m_device->SetPixelShader(pixelShaders[pixel - 1]);
            EXPECT_EQ(m_device->DrawPrimitiveUP(GPU_PT_TRIANGLELIST, 1, AnyVertexTriangle, sizeof(AnyVertex)),
                      GpuResult::Ok)
                << "cell " << cell;
        }
        // Unbinds this asset's shaders before they are released, and leaves the fixture's pair in
        // place for the next asset.
        m_device->SetVertexShader(m_vertexShader);
        m_device->SetPixelShader(m_pixelShader);
        // Null entries are possible here, unlike in the overlay test, since a shader that failed
        // to compile does not stop this one.
        for (GpuShader* created : vertexShaders)
            if (created)
                created->Release();
        for (GpuShader* created : pixelShaders)
            if (created)
                created->Release();
    }
    m_device->SetVertexDeclaration(m_declaration);
    declaration->Release();
}

} // namespace
