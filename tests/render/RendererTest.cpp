/*
 * These tests drive the renderer singleton against a recorded fake graphics system and check its
 * lists, safe rectangle, device setup, dynamic vertices, main view and shadow cascades. Tests that
 * need a device call InitDevice first, then BeginFrame to select a frame's buffer and derive the
 * main view, and the cascade test adds GatherVisible before it reads the cascades. Buffer
 * behaviour is judged from the text of the recorded calls, so those tests clear the record just
 * before the part they measure. The frame timer test stands apart and runs on a fake clock.
 */
#include "RendererFixture.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

using RendererCalls = std::vector<std::string>;

// Gives the raw bit pattern of a float, the form in which the lists hold their distance keys. For
// floats that are not negative, these patterns order as unsigned integers just as the values do,
// so an integer sort gives distance order.
uint32_t RendererBits(float value)
{
    uint32_t bits = 0;
    // Copying the bytes keeps the conversion defined, where reading the float through an integer
    // pointer would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class RendererTest : public RendererFixture { };

TEST_F(RendererTest, ListsStartWithTheirCapacitiesAndGrowByHalf)
{
    Renderer& renderer = Renderer::Instance();
    // Indexed by list number, so the order must follow the renderer's list constants. The grow
    // step is half the starting capacity, rounded up: 512 gives 256 and 8 gives 4.
    const int32_t capacities[Renderer::ListCount] = {512, 128, 8, 16, 16, 16, 512, 512, 512, 512};
    for (int32_t i = 0; i < Renderer::ListCount; ++i) {
        EXPECT_EQ(renderer.GetList(i).GetItems().GetCapacity(), capacities[i]) << i;
        EXPECT_EQ(renderer.GetList(i).GetItems().GetGrowStep(), (capacities[i] + 1) / 2) << i;
    }
    RenderList& fading = renderer.GetList(Renderer::ListFading);
    TestInstance& instance = AddInstance("A", Vector(0, 0, 5, 1), -1);
    for (int32_t i = 0; i < 20; ++i)
        fading.Add(&instance, static_cast<uint32_t>(i));
    EXPECT_EQ(fading.GetCount(), 20);
    // The step stays at half the first capacity and does not grow with the list: items 9, 13 and
    // 17 each add 4 places, taking 8 to 20.
    EXPECT_EQ(fading.GetItems().GetCapacity(), 8 + 4 + 4 + 4);
    EXPECT_EQ(fading.GetItem(19).m_key, 19u);
    fading.Reset();
    EXPECT_EQ(fading.GetCount(), 0);
    EXPECT_EQ(fading.GetItems().GetCapacity(), 20) << "the storage stays";
}

TEST_F(RendererTest, DistanceKeysSortAsTheDistancesAndBoundsGrowWithEachItem)
{
    TestInstance& a = AddInstance("A", Vector(10, 0, 0, 1), -1);
    TestInstance& b = AddInstance("B", Vector(-4, 2, 0, 1), -1);
    TestInstance& c = AddInstance("C", Vector(0, 0, 30, 1), -1);
    RenderList list(4);
    EXPECT_EQ(list.GetBoundsMinimum().x, FLT_MAX);
    EXPECT_EQ(list.GetBoundsMaximum().w, -FLT_MAX);
    list.AddByDistance(&a, 100.0f);
    list.AddByDistance(&b, 0.25f);
    list.AddByDistance(&c, 900.0f);
    list.AddByDistance(&a, -3.0f);
    // Before any sort the items stand in the order they were added, so item 3 is the one given -3.
    // Its key must be 0, because the sign bit of a negative float would make it the largest
    // unsigned key.
    EXPECT_EQ(list.GetItem(0).m_key, RendererBits(100.0f));
    EXPECT_EQ(list.GetItem(3).m_key, 0u) << "a negative distance counts as 0";

    list.Sort(RenderList::Order::Ascending);
    EXPECT_EQ((std::vector<uint32_t>{list.GetItem(0).m_key, list.GetItem(1).m_key, list.GetItem(2).m_key,
                                     list.GetItem(3).m_key}),
              (std::vector<uint32_t>{0, RendererBits(0.25f), RendererBits(100.0f), RendererBits(900.0f)}));
    list.Sort(RenderList::Order::Descending);
    // The item at 900 comes first, and the clamped key 0 moves to the end.
    EXPECT_EQ(list.GetItem(0).m_object, &c);
    EXPECT_EQ(list.GetItem(3).m_key, 0u);

    const Vector& minimum = list.GetBoundsMinimum();
    const Vector& maximum = list.GetBoundsMaximum();
    // The bounds reach 1 unit beyond each position: x runs from -4 - 1 = -5 to 10 + 1 = 11, and z
    // from 0 - 1 = -1 to 30 + 1 = 31. Sorting leaves them as they were.
    EXPECT_EQ((std::vector<float>{minimum.x, minimum.y, minimum.z}), (std::vector<float>{-5, -1, -1}));
    EXPECT_EQ((std::vector<float>{maximum.x, maximum.y, maximum.z}), (std::vector<float>{11, 3, 31}));
}

TEST_F(RendererTest, TheSafeRectangleIsTheCentral95Percent)
{
    struct Case
    {
        uint32_t width, height;
        int16_t top, bottom, left, right;
    };
    // Each edge moves in by 2.5 percent of its dimension. For 1280 x 720 that is 32 and 18, so
    // right is 1280 - 32 = 1248 and bottom is 720 - 18 = 702.
    const Case cases[] = {
        {1280, 720, 18, 702, 32, 1248},
        {640, 480, 12, 468, 16, 624},
        {1920, 1080, 27, 1053, 48, 1872},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{c.width, c.height, 60, 1}));
        // The rectangle is read from the current back buffer, so the device has to be made or
        // reset to the case's size first.
        const SafeRect rect = GetBackBufferSafeRect();
        EXPECT_EQ((std::vector<int16_t>{rect.m_top, rect.m_bottom, rect.m_left, rect.m_right}),
                  (std::vector<int16_t>{c.top, c.bottom, c.left, c.right}));
    }
}

TEST_F(RendererTest, InitDeviceMakesTheTargetsTheDynamicBuffersAndRestoresMovies)
{
    Renderer& renderer = Renderer::Instance();
    ASSERT_TRUE(renderer.InitDevice());
    EXPECT_TRUE(GraphicsDevice::IsFullscreen());
    EXPECT_EQ(GraphicsDevice::GetBackBufferWidth(), 1280u);
    EXPECT_EQ(m_services->CallsStartingWith("MoviePlayer::"), (RendererCalls{"MoviePlayer::RestoreAll"}));
    EXPECT_NE(TargetSurface(PostProcessingPipeline::SceneColor), nullptr);
    EXPECT_EQ(renderer.GetShadowFadeDistance(), 1.0f);
    EXPECT_EQ(renderer.GetFrameCounter(), 0u);
    EXPECT_EQ(renderer.GetCurrentView(), &renderer.GetMainView());
    std::vector<std::string> buffers;
    // The prefix is 18 characters long. Other creation calls are left out, so the comparison below
    // covers the count, size and flags of the vertex buffers alone.
    for (const std::string& call : m_system->GetCalls())
        if (call.compare(0, 18, "CreateVertexBuffer") == 0)
            buffers.push_back(call);
    EXPECT_EQ(
        buffers,
        (RendererCalls{"CreateVertexBuffer 1048576 usage 520 pool 0", "CreateVertexBuffer 1048576 usage 520 pool 0"}));

    // Everything of the device goes with ReleaseDeviceResources.
    renderer.ReleaseDeviceResources();
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0);
    EXPECT_EQ(m_services->CallsStartingWith("MoviePlayer::ReleaseAll").size(), 1u);
}

TEST_F(RendererTest, AFailedInitDeviceLeavesNothingOfItsOwn)
{
    Renderer& renderer = Renderer::Instance();
    // The width is set directly, without FitDisplaySettings, so InitDevice meets a size the
    // adapter does not offer and must refuse it.
    EngineSettings::ScreenWidth().GetValue()->SetInt(1000);
    EXPECT_FALSE(renderer.InitDevice()) << "no such mode";
    EXPECT_EQ(GraphicsDevice::GetDevice(), nullptr);

    EngineSettings::ScreenWidth().GetValue()->SetInt(1280);
    EngineSettings::AntiAliasing().GetValue()->SetInt(3);
    EXPECT_FALSE(renderer.InitDevice()) << "a multisample type the adapter does not list";
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0);
    // Success after two failures shows that a failed attempt does not block a later one. The
    // surface description then confirms that the sample count reached the main colour target.
    EngineSettings::AntiAliasing().GetValue()->SetInt(4);
    EXPECT_TRUE(renderer.InitDevice());
    platform::GpuSurfaceDesc desc;
    PostProcessingPipeline::Instance().GetTarget(PostProcessingPipeline::MainColor).m_surface->GetDesc(desc);
    EXPECT_EQ(desc.multiSampleType, 4u);
}

TEST_F(RendererTest, DynamicVerticesFillOneMegabytePerFrameFromTheFramesBuffer)
{
    Renderer& renderer = Renderer::Instance();
    ASSERT_TRUE(renderer.InitDevice());
    renderer.BeginFrame(m_viewport);
    platform::GpuBuffer* first = renderer.GetDynamicVertexBuffer();
    ASSERT_NE(first, nullptr);
    m_system->ClearCalls();

    void* out = nullptr;
    // The size is rounded up to a multiple of 16: 1048536 becomes 1048544, which leaves exactly 32
    // bytes for the next two requests.
    EXPECT_EQ(renderer.AllocateDynamicVertices(Renderer::DynamicBufferSize - 40, &out), 0);
    ASSERT_NE(out, nullptr);
    // A successful allocation leaves the buffer locked for writing, and the caller unlocks it
    // before asking again.
    first->Unlock();
    EXPECT_EQ(renderer.AllocateDynamicVertices(8, &out), static_cast<int32_t>(Renderer::DynamicBufferSize - 32))
        << "requests take multiples of 16";
    first->Unlock();
    EXPECT_EQ(renderer.AllocateDynamicVertices(16, &out), static_cast<int32_t>(Renderer::DynamicBufferSize - 16))
        << "a request that exactly fills the buffer";
    first->Unlock();
    EXPECT_EQ(renderer.GetDynamicBytesUsed(), Renderer::DynamicBufferSize);
    for (uint32_t size : {1u, 16u, 0u}) {
        // A pointer that is not null goes in, so the check below proves that a refused request
        // clears it and does not merely leave it alone.
        out = reinterpret_cast<void*>(1);
        EXPECT_EQ(renderer.AllocateDynamicVertices(size, &out), -1) << size;
        EXPECT_EQ(out, nullptr);
    }
    const std::string id = platform::DescribeGpuObject(first);
    EXPECT_EQ(m_system->GetCalls(),
              (RendererCalls{"Lock " + id + " 0 1048544 8192", "Lock " + id + " 1048544 16 4096",
                             "Lock " + id + " 1048560 16 4096"}))
        << "DISCARD first, then NOOVERWRITE, never past the buffer";

    // The next frame draws from the other buffer, from its start again.
    renderer.BeginFrame(m_viewport);
    // Two buffers take turns, so the frame after next returns to the first one.
    EXPECT_NE(renderer.GetDynamicVertexBuffer(), first);
    EXPECT_EQ(renderer.AllocateDynamicVertices(64, &out), 0);
    renderer.GetDynamicVertexBuffer()->Unlock();
    renderer.BeginFrame(m_viewport);
    EXPECT_EQ(renderer.GetDynamicVertexBuffer(), first);
}

TEST_F(RendererTest, EachDynamicBufferIsARingDiscardedOnlyWhenAFrameStartsItAgain)
{
    constexpr uint32_t Size = Renderer::DynamicBufferSize;
    Renderer& renderer = Renderer::Instance();
    ASSERT_TRUE(renderer.InitDevice());
    // Unlocks only after a success, since a refused request (-1) takes no lock.
    const auto allocate = [&](uint32_t n) {
        void* out = nullptr;
        const int32_t offset = renderer.AllocateDynamicVertices(n, &out);
        if (offset >= 0)
            renderer.GetDynamicVertexBuffer()->Unlock();
        return offset;
    };
    renderer.BeginFrame(m_viewport);
    platform::GpuBuffer* first = renderer.GetDynamicVertexBuffer();
    // 100 bytes take 112, so this buffer's next frame starts at offset 112.
    EXPECT_EQ(allocate(100), 0);
    renderer.BeginFrame(m_viewport);
    EXPECT_EQ(allocate(64), 0);
    const std::string id = platform::DescribeGpuObject(first);

    // The first buffer's next frame appends where its last one stopped; a request past the
    // end goes to the start, up to the frame's first byte, without discarding.
    renderer.BeginFrame(m_viewport);
    ASSERT_EQ(renderer.GetDynamicVertexBuffer(), first);
    m_system->ClearCalls();
    // Runs from 112 to 32 bytes before the end. The 64 bytes that follow do not fit there and wrap
    // to 0, and the next 48 end exactly at 112, where this frame began.
    EXPECT_EQ(allocate(Size - 112 - 32), 112);
    EXPECT_EQ(allocate(64), 0) << "32 bytes left at the end";
    EXPECT_EQ(allocate(48), 64);
    EXPECT_EQ(allocate(16), -1) << "the frame's own bytes follow";
    // Counts the bytes handed out: (Size - 144) + 64 + 48 = Size - 32. The 32 bytes skipped at the
    // end are not included.
    EXPECT_EQ(renderer.GetDynamicBytesUsed(), Size - 32);
    EXPECT_EQ(m_system->GetCalls(),
              (RendererCalls{"Lock " + id + " 112 1048432 4096", "Lock " + id + " 0 64 0", "Lock " + id + " 64 48 0"}))
        << "plain locks in front of the frame's first byte";

    // The frame after a wrap starts the buffer again; a frame whose first request does not
    // fit in the rest does too.
    renderer.BeginFrame(m_viewport);
    EXPECT_EQ(allocate(32), 64) << "the second buffer goes on after its 64 bytes";
    renderer.BeginFrame(m_viewport);
    m_system->ClearCalls();
    EXPECT_EQ(allocate(64), 0);
    // Rounded up to Size - 96 and placed at 64, this ends 32 bytes before the end, so the next 64
    // neither fit there nor have room at the front.
    EXPECT_EQ(allocate(Size - 100), 64);
    EXPECT_EQ(allocate(64), -1) << "a frame that began at the start has no room in front";
    EXPECT_EQ(m_system->GetCalls(), (RendererCalls{"Lock " + id + " 0 64 8192", "Lock " + id + " 64 1048480 4096"}));
    renderer.BeginFrame(m_viewport);
    // The second buffer stands at 64 + 32 = 96, which leaves Size - 96 bytes. Size - 64 is too
    // many, so the frame's first request discards and starts at 0.
    EXPECT_EQ(allocate(Size - 64), 0);
    EXPECT_EQ(m_system->GetCalls().back(),
              "Lock " + platform::DescribeGpuObject(renderer.GetDynamicVertexBuffer()) + " 0 1048512 8192");
}

TEST_F(RendererTest, TheMainViewIsTheCamerasFocusedViewAndKeepsAValidProjection)
{
    Renderer& renderer = Renderer::Instance();
    ASSERT_TRUE(renderer.InitDevice());
    View& camera = m_viewport->GetView();
    camera.SetFieldOfView(1.0f);
    renderer.BeginFrame(m_viewport);
    const float focused = renderer.GetMainView().GetFieldOfView();
    EXPECT_LT(focused, 1.0f);
    EXPECT_FLOAT_EQ(renderer.GetMainView().GetAspectRatio(), 1280.0f / 720.0f);
    EXPECT_EQ(camera.GetFieldOfView(), 1.0f) << "the camera's own view is left alone";
    // A copy, not a reference, because the later frames may write to the main view and the
    // comparison needs the earlier values.
    const Matrix projection = renderer.GetMainView().GetProjection();

    // Frames without a camera focus the same field of view again.
    for (int i = 0; i < 200; ++i)
        renderer.BeginFrame(nullptr);
    // Focusing must start from the unfocused angle each time. If it were applied to its own
    // result, the angle would drift further with every one of the 200 frames.
    EXPECT_EQ(renderer.GetMainView().GetFieldOfView(), focused);

    // A camera without a field of view (an absent "FOV"): the last valid projection stays.
    camera.SetFieldOfView(0.0f);
    renderer.BeginFrame(m_viewport);
    const Matrix& kept = renderer.GetMainView().GetProjection();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(kept.m[r][c], projection.m[r][c]) << r << " " << c;
}

TEST(FrameTimerTest, TicksMeasureTheClockAndRestartClearsTheStatistics)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    FrameTimer timer;
    timer.Restart();
    // The starting extremes let the first tick replace both. FLT_MIN is the smallest positive
    // normal float, not the most negative one, which is enough as elapsed times here are positive.
    EXPECT_EQ(timer.GetMinimum(), FLT_MAX);
    EXPECT_EQ(timer.GetMaximum(), FLT_MIN);
    clock.AdvanceMs(20);
    EXPECT_NEAR(timer.Tick(), 0.02f, 1e-6f);
    clock.AdvanceMs(50);
    // A tick measures from the previous tick, not from Restart, so this is 0.05 while the total
    // reaches 0.07.
    EXPECT_NEAR(timer.Tick(), 0.05f, 1e-6f);
    EXPECT_NEAR(timer.GetTotal(), 0.07f, 1e-6f);
    EXPECT_NEAR(timer.GetMinimum(), 0.02f, 1e-6f);
    EXPECT_NEAR(timer.GetMaximum(), 0.05f, 1e-6f);
    EXPECT_EQ(timer.GetCount(), 2);
    timer.Restart();
    EXPECT_EQ(timer.GetCount(), 0);
    EXPECT_EQ(timer.GetTotal(), 0.0f);
}

// Each cascade is an orthographic box, seen from the light, around its slice of the main
// view between two split distances; it reaches 5000 units towards the light.
TEST_F(RendererTest, CascadesHoldTheirSlicesOfTheMainView)
{
    Renderer& renderer = Renderer::Instance();
    ASSERT_TRUE(renderer.InitDevice());
    LevelShadowSettings settings;
    // Five edges bound four slices: cascade k covers splits[k] to splits[k + 1], so cascade 1
    // covers 10 to 25. The settings hold only the far edges, as the first slice starts at 0.
    const float splits[5] = {0.0f, 10.0f, 25.0f, 60.0f, 150.0f};
    for (int k = 0; k < 4; ++k)
        settings.m_cascadeDistances[k] = splits[k + 1];
    settings.m_shadowFadeDistance = 5.0f;
    renderer.SetLevelShadowSettings(&settings);

    View& camera = m_viewport->GetView();
    camera.SetFieldOfView(1.0f);
    camera.SetNear(0.5f);
    // Turning and moving the camera keeps the slices off the world axes and the origin, where a
    // wrong transform could pass unnoticed.
    Matrix placement = Matrix::MakeRotationY(0.4f);
    placement.SetTranslationFromVector(Vector(5.0f, 2.0f, -3.0f, 1.0f));
    camera.SetCameraMatrix(placement);

    TestLight sun;
    sun.m_activation = Light::ActivationExterior;
    DynamicEntityID::MakeDynamic(sun.m_entityId);
    ASSERT_TRUE(SceneManager::Instance().AddLight(&sun));
    // The light is named by its entity id, so it needs a valid id and a place in the scene before
    // GatherVisible can choose it as the shadow light.
    SceneManager::Instance().SetLevelTimeOfDayLight(&sun.m_entityId);

    // A light at an angle, and one straight overhead (its look is parallel to the up axis).
    for (const Vector& light : {Vector::Normalize(Vector(0.3f, 0.8f, -0.4f, 0.0f)), Vector(0.0f, 1.0f, 0.0f, 0.0f)}) {
        SCOPED_TRACE(light.x);
        // This vector points towards the light. The cascade looks the opposite way, which is why
        // the dot product below is -1.
        sun.m_shaderVectors[0] = light;
        renderer.BeginFrame(m_viewport);
        renderer.GatherVisible();
        ASSERT_EQ(renderer.GetShadowLight(), &sun);
        EXPECT_EQ(sun.m_updates > 0, true);
        const View& main = renderer.GetMainView();
        for (int32_t k = 0; k < Renderer::CascadeCount; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(renderer.GetCascadeSplit(k + 1), splits[k + 1]);
            const View& cascade = renderer.GetCascadeView(k);
            EXPECT_TRUE(cascade.IsOrthographic());
            EXPECT_EQ(cascade.GetNear(), 0.0f);
            EXPECT_EQ(cascade.GetFieldOfView(), cascade.GetAspectRatio()) << "a square";
            EXPECT_GT(cascade.GetFar(), 5000.0f);
            EXPECT_NEAR(Vector::Dot(cascade.GetDirection(), light), -1.0f, 1e-4f);

            // The corners of the slice lie inside the cascade.
            Vector planes[View::PlaneCount];
            // The side planes of the slice are those of the main view. Only near and far are
            // replaced, on a copy that leaves the view itself unchanged.
            for (int i = 0; i < View::PlaneCount; ++i)
                planes[i] = main.GetFrustumPlanes()[i];
            const Vector n = planes[View::Near];
            const Vector nearPoint = Vector::Sum(main.GetPosition(), Vector::Scale(main.GetDirection(), splits[k]));
            const Vector farPoint = Vector::Sum(main.GetPosition(), Vector::Scale(main.GetDirection(), splits[k + 1]));
            // A point is inside when the plane equation gives 0 or more. With the camera at the
            // origin and n = (0, 0, 1), slice 10 to 25 has near (0, 0, 1, -10) and far (0, 0, -1,
            // 25), so z = 15 gives 5 and 10.
            planes[View::Near] = Vector(n.x, n.y, n.z, -Vector::Dot(n, nearPoint));
            planes[View::Far] = Vector(-n.x, -n.y, -n.z, Vector::Dot(n, farPoint));
            Vector corners[View::CornerCount];
            View::GetFrustumCorners(planes, corners);
            const Vector* box = cascade.GetFrustumPlanes();
            // Each corner is tested against each plane of the cascade's box, with 0.01 units
            // allowed for float rounding.
            for (const Vector& corner : corners)
                for (int i = 0; i < View::PlaneCount; ++i)
                    EXPECT_GE(box[i].x * corner.x + box[i].y * corner.y + box[i].z * corner.z + box[i].w, -1e-2f)
                        << "plane " << i;
        }
    }
    // The light is a local object while the scene manager outlives the test, so both references to
    // it must go before the function returns.
    SceneManager::Instance().SetLevelTimeOfDayLight(nullptr);
    SceneManager::Instance().RemoveLight(&sun);
}

} // namespace
