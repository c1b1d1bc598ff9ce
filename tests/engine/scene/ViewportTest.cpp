/*
 * Checks the scene's list of named viewports and how a viewport gets its size, either from a rect
 * of its own or from the 960 by 540 back buffer.
 */
#include "support/SceneTestFixture.h"

#include "engine/scene/Viewport.h"

namespace {

class ViewportTest : public SceneTest { };

TEST_F(ViewportTest, AtMostFiveViewportsUnderDistinctCaseSensitiveNames)
{
    SceneManager& scene = SceneManager::Instance();
    Viewport* main = scene.CreateViewport("MainViewport");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(scene.CreateViewport("MainViewport"), nullptr);
    EXPECT_EQ(scene.FindViewport("mainviewport"), nullptr);
    EXPECT_EQ(scene.FindViewport("MainViewport"), main);
    // With "MainViewport" these make five. The refused duplicate above took no place, or "Five"
    // would fail.
    for (const char* name : {"Two", "Three", "Four", "Five"})
        EXPECT_NE(scene.CreateViewport(name), nullptr) << name;
    EXPECT_EQ(scene.CreateViewport("Six"), nullptr);
    EXPECT_EQ(scene.GetViewportCount(), 5);
    EXPECT_EQ(scene.GetFirstViewport(), main);
}

TEST_F(ViewportTest, SizesFromItsRectOrTheWholeBackBuffer)
{
    Viewport fresh;
    ViewportRect rect;
    fresh.GetRect(rect);
    EXPECT_EQ(rect.bottom, Viewport::UnsizedEdge);
    EXPECT_EQ(fresh.GetClearColor(), Viewport::DefaultClearColor);
    EXPECT_TRUE(fresh.CoversWholeTarget());

    Viewport* whole = SceneManager::Instance().CreateViewport("Whole");
    whole->GetRect(rect);
    EXPECT_EQ(rect.right, 960);
    EXPECT_EQ(rect.bottom, 540);
    EXPECT_FLOAT_EQ(whole->GetView().GetAspectRatio(), 960.0f / 540.0f);

    Viewport sized;
    // The second value is the bottom edge and the fourth the right one, which gives 960 / 540.
    const ViewportRect given{0, 540, 0, 960};
    sized.Initialize(&given, "Sized");
    EXPECT_FALSE(sized.CoversWholeTarget());
    EXPECT_FLOAT_EQ(sized.GetView().GetAspectRatio(), 960.0f / 540.0f);
    const ViewportRect other{0, 100, 0, 100};
    sized.SetRect(&other);
    EXPECT_FLOAT_EQ(sized.GetView().GetAspectRatio(), 960.0f / 540.0f) << "SetRect leaves the aspect ratio";
    // Passing null switches to the whole target but leaves the stored rect alone, so the bottom
    // edge still reads 100.
    sized.SetRect(nullptr);
    EXPECT_TRUE(sized.CoversWholeTarget());
    sized.GetRect(rect);
    EXPECT_EQ(rect.bottom, 100);

    const std::string longName(80, 'v');
    sized.Initialize(nullptr, longName.c_str());
    // A name is cut to 63 characters instead of being refused.
    EXPECT_EQ(std::string(sized.GetName()), longName.substr(0, 63));
}

} // namespace
