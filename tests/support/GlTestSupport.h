#pragma once

#include "platform/gpu/gl/Gpu.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A vertex with every input any shader of the data reads, its declaration and one triangle
// over the whole target: drawing it with a shader pair makes the device link that pair.
namespace gl_test {
using namespace platform;
struct AnyVertex
{
    float position[3];
    float normal[3];
    uint32_t color;
    float texcoord[3];
    float weights[3];
    uint8_t bones[4];
};
inline constexpr VertexElement AnyVertexElements[] = {{0, 0, GPU_DECLTYPE_FLOAT3, 0, GPU_DECLUSAGE_POSITION, 0},
                                                      {0, 12, GPU_DECLTYPE_FLOAT3, 0, GPU_DECLUSAGE_NORMAL, 0},
                                                      {0, 24, GPU_DECLTYPE_COLOR, 0, GPU_DECLUSAGE_COLOR, 0},
                                                      {0, 28, GPU_DECLTYPE_FLOAT3, 0, GPU_DECLUSAGE_TEXCOORD, 0},
                                                      {0, 40, GPU_DECLTYPE_FLOAT3, 0, GPU_DECLUSAGE_BLENDWEIGHT, 0},
                                                      {0, 52, GPU_DECLTYPE_UBYTE4, 0, GPU_DECLUSAGE_BLENDINDICES, 0},
                                                      GPU_DECL_END};
inline constexpr AnyVertex AnyVertexTriangle[3] = {
    {{-1, -1, 0.5f}, {0, 0, 1}, 0xFFFFFFFFu, {0, 0, 0}, {1, 0, 0}, {0, 0, 0, 0}},
    {{-1, 1, 0.5f}, {0, 0, 1}, 0xFFFFFFFFu, {0, 1, 0}, {1, 0, 0}, {0, 0, 0, 0}},
    {{1, -1, 0.5f}, {0, 0, 1}, 0xFFFFFFFFu, {1, 0, 0}, {1, 0, 0}, {0, 0, 0, 0}}};
} // namespace gl_test
using gl_test::AnyVertex;
using gl_test::AnyVertexElements;
using gl_test::AnyVertexTriangle;

// The display of the tests that draw with the OpenGL device. They run where a display is
// (CI runs them under Xvfb with VR_REQUIRE_GL=1, so that no display is a failure); with the
// dummy video driver they are skipped.
struct GlDisplay
{
    enum class State { Up, Skip, Fail };

    // Starts SDL video on a display once per process: video stays up once started, since
    // opening the display again and again after closing it fails now and then. why says
    // what is missing when the state is not Up.
    static State Start(std::string& why)
    {
        static bool s_up = false;
        if (s_up)
            return State::Up;
        const bool required = std::getenv("VR_REQUIRE_GL") != nullptr;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            why = std::string("no display: ") + SDL_GetError();
            return required ? State::Fail : State::Skip;
        }
        if (!platform::GlGpuWanted()) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            why = "no display driver";
            return required ? State::Fail : State::Skip;
        }
        s_up = true;
        return State::Up;
    }
};

// In a fixture's SetUp: skips or fails the test when no display is there.
#define VR_START_GL_DISPLAY()                                                                                          \
    do {                                                                                                               \
        std::string glDisplayWhy;                                                                                      \
        const GlDisplay::State glDisplayState = GlDisplay::Start(glDisplayWhy);                                        \
        ASSERT_NE(glDisplayState, GlDisplay::State::Fail) << glDisplayWhy;                                             \
        if (glDisplayState == GlDisplay::State::Skip)                                                                  \
            GTEST_SKIP() << glDisplayWhy;                                                                              \
    } while (false)

// The channels of two A8R8G8B8 words within tolerance steps of each other; alpha only when
// asked.
inline ::testing::AssertionResult NearArgb(uint32_t actual, uint32_t expected, int tolerance, bool withAlpha)
{
    for (int shift = 0; shift < (withAlpha ? 32 : 24); shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > tolerance || e - a > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "%08X, expected %08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// The GL system on one window whose one display mode is the window's size, so that the
// device layer makes its device on that window.
class WindowGlSystem : public platform::GpuSystem {
public:
    WindowGlSystem(SDL_Window* window, uint32_t width, uint32_t height)
        : m_window(SDL_GetWindowID(window)), m_width(width), m_height(height)
    { }

    uint32_t GetAdapterCount() override { return 1; }
    bool GetAdapterDisplayMode(uint32_t adapter, platform::DisplayMode& mode) override
    {
        return EnumAdapterModes(adapter, platform::GPU_FORMAT_X8R8G8B8, 0, mode);
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override
    {
        return adapter == 0 && format == platform::GPU_FORMAT_X8R8G8B8 ? 1 : 0;
    }
    bool EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, platform::DisplayMode& mode) override
    {
        if (index >= GetAdapterModeCount(adapter, format))
            return false;
        mode = platform::DisplayMode{m_width, m_height, 60, platform::GPU_FORMAT_X8R8G8B8};
        return true;
    }
    bool GetAdapterMonitorRect(uint32_t adapter, platform::MonitorRect& rect) override
    {
        return m_gl->GetAdapterMonitorRect(adapter, rect);
    }
    platform::MonitorHandle GetAdapterMonitor(uint32_t adapter) override { return m_gl->GetAdapterMonitor(adapter); }
    platform::MonitorHandle MonitorFromWindow(platform::WindowHandle window) override
    {
        return m_gl->MonitorFromWindow(window);
    }
    platform::GpuResult CheckDeviceFormat(uint32_t adapter, uint32_t adapterFormat, uint32_t usage,
                                          platform::GpuResourceType resourceType, uint32_t format) override
    {
        return m_gl->CheckDeviceFormat(adapter, adapterFormat, usage, resourceType, format);
    }
    platform::GpuResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t format, bool windowed,
                                                   uint32_t multiSampleType) override
    {
        return m_gl->CheckDeviceMultiSampleType(adapter, format, windowed, multiSampleType);
    }
    platform::GpuResult CreateDevice(uint32_t adapter, uint32_t flags, const platform::PresentParameters& parameters,
                                     platform::GpuDevice** out) override
    {
        platform::PresentParameters onWindow = parameters;
        onWindow.window = m_window;
        onWindow.windowed = true;
        return m_gl->CreateDevice(adapter, flags, onWindow, out);
    }
    void Release() override
    {
        m_gl->Release();
        delete this;
    }

private:
    ~WindowGlSystem() override = default;

    platform::GlGpuSystem* m_gl = new platform::GlGpuSystem();
    platform::WindowHandle m_window;
    uint32_t m_width, m_height;
};
