#include "render/RendererFixture.h"

#include "engine/entity/StaticConfig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class RendererSettingsTest : public RendererFixture { };

// Each option the device is made from, set out of what the device offers (modes 640 x 480,
// 1280 x 720 and 1920 x 1080 at 60 Hz; multisample types 0, 2, 4 and 8) from 1280 x 720 at
// 60 Hz: it comes back as the nearest the device can honour (the nearest size by width and
// height together), or off, and the device is made.
TEST_F(RendererSettingsTest, EachOptionTheDeviceCannotHonourFallsBackToTheNearestItCan)
{
    struct Case
    {
        const char* field;
        int32_t value;
        int32_t expected;
    };
    const Case cases[] = {
        {"AntiAliasing", 1, 2},           {"AntiAliasing", 3, 2},
        {"AntiAliasing", 5, 4},           {"AntiAliasing", 16, 8},
        {"AntiAliasing", 17, 8},          {"AntiAliasing", 32, 8},
        {"AntiAliasing", -1, 0},          {"AntiAliasing", INT32_MIN, 0},
        {"AntiAliasing", 1 << 30, 8},     {"AntiAliasing", 4, 4},
        {"AntiAliasing", 0, 0},           {"ScreenWidth", 1281, 1280},
        {"ScreenWidth", 0, 640},          {"ScreenWidth", -1, 640},
        {"ScreenWidth", 1 << 30, 1920},   {"ScreenHeight", 721, 720},
        {"ScreenHeight", -1, 720},        {"ScreenHeight", INT32_MAX, 720},
        {"RefreshRate", 75, 60},          {"RefreshRate", 1 << 30, 60},
        {"RefreshRate", -1, -1},          {"RefreshRate", 0, 0},
        {"AnisotropicFiltering", 0, 1},   {"AnisotropicFiltering", -3, 1},
        {"AnisotropicFiltering", 17, 16}, {"AnisotropicFiltering", INT32_MAX, 16},
        {"AnisotropicFiltering", 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        EngineSettings::ScreenWidth().GetValue()->SetInt(1280);
        EngineSettings::ScreenHeight().GetValue()->SetInt(720);
        EngineSettings::RefreshRate().GetValue()->SetInt(60);
        StaticConfig::AntiAliasing().GetValue()->SetInt(0);
        StaticConfig::AnisotropicFiltering().GetValue()->SetInt(1);
        const RegistryHandle* option = StaticConfig::Find(StaticConfig::OptionsKey, c.field);
        ASSERT_NE(option, nullptr);
        option->GetValue()->SetInt(c.value);

        EXPECT_EQ(Renderer::Instance().FitDisplaySettings(), c.value != c.expected);
        EXPECT_EQ(option->GetInt(), c.expected);
        EXPECT_TRUE(Renderer::Instance().InitDevice());
        EXPECT_FALSE(Renderer::Instance().FitDisplaySettings()) << "what was fitted is honoured";
        Renderer::Instance().ReleaseDeviceResources();
    }
}

} // namespace
