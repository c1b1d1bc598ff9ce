/*
 * Runs the static GraphicsDevice layer against a headless GPU system that logs calls as text, so
 * the tests can check both the layer's answers and the calls it makes to the system. The fixture
 * attaches a new system before a test and detaches it before releasing it. A test that needs a
 * device runs Init, after which the adapter, the mode list and the back-buffer format can be read,
 * and then CreateOrReset, which makes the device or resets the one there is. Modes, formats and
 * sample types are configured before those calls, since the layer's choices depend on them. Call
 * logs are cleared right before the step under test, so that set-up traffic doesn't reach the
 * comparison.
 */
#include "render/GraphicsDevice.h"
#include "platform/gpu/headless/Gpu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GraphicsDeviceCalls = std::vector<std::string>;
using platform::DisplayMode;
using platform::GpuResult;

// The plain format, value 22 (0x16). The layer's own format words add the sRGB bit, which is why
// the tests expect 0x80000016 from the layer and this value from the device.
constexpr uint32_t X8R8G8B8 = platform::GPU_FORMAT_X8R8G8B8;

class GraphicsDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture holds its own reference for the whole test and gives it back in TearDown, so
        // m_system can still be queried after the layer has shut down.
        m_system = new platform::HeadlessGpuSystem();
        GraphicsDevice::ResetForTests(m_system);
    }

    void TearDown() override
    {
        // The layer has to let go first: the reset may still release the device and its objects,
        // and those belong to the system that the next line gives up.
        GraphicsDevice::ResetForTests();
        m_system->Release();
    }

    // Init must come before CreateOrReset, because the request is matched against the modes listed
    // by then. The defaults ask for a mode that the headless system offers without any SetModes.
    // Tests that go on to use the device wrap the call in ASSERT_TRUE, as Gpu() has nothing to
    // return otherwise.
    bool Start(uint32_t width = 1280, uint32_t height = 720, uint32_t rate = 60)
    {
        GraphicsDevice::Init();
        return GraphicsDevice::CreateOrReset(DisplayModeRequest{width, height, rate, 1});
    }

    // The system's calls from the first one starting with the prefix.
    GraphicsDeviceCalls CallsFrom(const std::string& prefix) const
    {
        GraphicsDeviceCalls calls;
        for (const std::string& call : m_system->GetCalls()) {
            // The prefix is tested just while nothing has been kept. Once one call matches, the
            // rest of the log follows whatever it starts with, so a comparison also catches
            // unexpected calls after the match.
            if (calls.empty() && call.compare(0, prefix.size(), prefix) != 0)
                continue;
            calls.push_back(call);
        }
        return calls;
    }

    // Filters the whole log instead of cutting it at the first match, so calls in between drop out
    // and their relative order stays. A call shorter than the prefix simply doesn't match.
    GraphicsDeviceCalls CallsStartingWith(const std::string& prefix) const
    {
        GraphicsDeviceCalls calls;
        for (const std::string& call : m_system->GetCalls())
            if (call.compare(0, prefix.size(), prefix) == 0)
                calls.push_back(call);
        return calls;
    }

    // Dereferences the system's current device without a check, so a CreateOrReset must have
    // succeeded before this is used.
    platform::HeadlessGpuDevice& Gpu() { return *m_system->GetDevice(); }

    platform::HeadlessGpuSystem* m_system = nullptr;
};

TEST_F(GraphicsDeviceTest, ModesComeInX8R8G8B8ElseA8R8G8B8AtMost64)
{
    struct Case
    {
        const char* name;
        std::vector<DisplayMode> modes;
        int32_t listed;
        // The sRGB bit on top of the format: 0x80000016 is X8R8G8B8 (22), 0x80000015 is A8R8G8B8
        // (21). With no modes at all the X8R8G8B8 word is still expected.
        uint32_t formatWord;
        uint32_t lastWidth;
    };
    // Seventy modes with widths 640 to 709. If the list is cut to its first 64, the last one left
    // has width 640 + 63 = 703, which also shows that the cut takes modes off the end.
    std::vector<DisplayMode> many;
    for (uint32_t i = 0; i < 70; ++i)
        many.push_back({640 + i, 480, 60, X8R8G8B8});
    const Case cases[] = {
        {"both formats: X8R8G8B8 only",
         {{640, 480, 60, X8R8G8B8}, {800, 600, 60, platform::GPU_FORMAT_A8R8G8B8}, {1024, 768, 75, X8R8G8B8}},
         2,
         0x80000016,
         1024},
        {"no X8R8G8B8 modes",
         {{800, 600, 60, platform::GPU_FORMAT_A8R8G8B8}, {1024, 768, 60, platform::GPU_FORMAT_A8R8G8B8}},
         2,
         0x80000015,
         1024},
        {"none", {}, 0, 0x80000016, 0},
        {"cut to 64", many, 64, 0x80000016, 703},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_system->SetModes(c.modes);
        // The modes are in place before the layer is reset and initialised again, so nothing
        // listed for the previous case can be mistaken for this one's result.
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        // Starting at -1 makes the empty case meaningful: the layer has to write the 0 itself.
        int32_t count = -1;
        const DisplayMode* modes = GraphicsDevice::GetDisplayModes(count);
        EXPECT_EQ(count, c.listed);
        EXPECT_EQ(GraphicsDevice::GetBackBufferFormat(), c.formatWord);
        if (c.listed > 0) {
            ASSERT_NE(modes, nullptr);
            // Looking at the last entry proves which modes were kept, not just how many. In the
            // mixed case it is 1024 wide, so the A8R8G8B8 mode in the middle was skipped.
            EXPECT_EQ(modes[c.listed - 1].width, c.lastWidth);
        }
    }
}

TEST_F(GraphicsDeviceTest, TheAdapterIsTheOneOnTheWindowsMonitor)
{
    // The position in this list is the adapter index: monitor 7 belongs to adapter 1. No window
    // exists here, so the monitor is set for kNoWindow.
    m_system->SetAdapterMonitors({5, 7, 9});
    m_system->SetWindowMonitor(platform::kNoWindow, 7);
    GraphicsDevice::Init();
    EXPECT_EQ(GraphicsDevice::GetAdapterIndex(), 1u);

    m_system->SetWindowMonitor(platform::kNoWindow, 3);
    // A second Init without a reset chooses the adapter afresh. Monitor 3 is on no adapter, so the
    // index has to fall back to 0 instead of staying at 1.
    GraphicsDevice::Init();
    EXPECT_EQ(GraphicsDevice::GetAdapterIndex(), 0u) << "no adapter drives the window's monitor";
}

TEST_F(GraphicsDeviceTest, TheRequestMustMatchAListedModeExactly)
{
    m_system->SetModes({{1280, 720, 60, X8R8G8B8}, {1280, 720, 75, X8R8G8B8}, {1920, 1080, 60, X8R8G8B8}});
    GraphicsDevice::Init();
    struct Case
    {
        DisplayModeRequest request;
        bool made;
        uint32_t rate;
    };
    // The order matters. The third case makes the device at 75 Hz, so the last one shows that "any
    // rate" goes by list order, giving 60, and doesn't keep the current rate.
    const Case cases[] = {
        {{1280, 720, 50, 1}, false, 0}, // the size is listed, not at that rate
        {{1366, 768, 60, 1}, false, 0},
        {{1280, 720, 75, 1}, true, 75},
        {{1280, 720, static_cast<uint32_t>(-1), 1}, true, 60}, // any rate: the first of that size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.m_refreshRate);
        // With an empty log at the start, a refused request can be shown to have made no GPU call
        // whatsoever.
        m_system->ClearCalls();
        EXPECT_EQ(GraphicsDevice::CreateOrReset(c.request), c.made);
        if (!c.made) {
            EXPECT_TRUE(m_system->GetCalls().empty()) << "nothing changes";
            continue;
        }
        ASSERT_NE(GraphicsDevice::GetCurrentDisplayMode(), nullptr);
        EXPECT_EQ(GraphicsDevice::GetCurrentDisplayMode()->refreshRate, c.rate);
        // The device must receive the rate of the mode that was found. Passing on the request's -1
        // would fail here.
        EXPECT_EQ(Gpu().GetPresentParameters().refreshRate, c.rate);
    }
}

TEST_F(GraphicsDeviceTest, CreationMakesAFullScreenDeviceAndOpensTheFirstScene)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(CallsStartingWith("CreateDevice"), (GraphicsDeviceCalls{"CreateDevice 1280x720 60 fullscreen"}));
    const platform::PresentParameters& parameters = Gpu().GetPresentParameters();
    EXPECT_EQ(parameters.backBufferFormat, X8R8G8B8) << "without the sRGB bit";
    EXPECT_EQ(parameters.backBufferCount, 0u);
    EXPECT_EQ(parameters.swapEffect, platform::GPU_SWAPEFFECT_DISCARD);
    EXPECT_FALSE(parameters.windowed);
    EXPECT_FALSE(parameters.enableAutoDepthStencil);
    EXPECT_EQ(Gpu().GetCreateFlags(), 0x44u);
    EXPECT_TRUE(Gpu().IsInScene());
    EXPECT_TRUE(GraphicsDevice::IsReady());
    EXPECT_TRUE(GraphicsDevice::IsFullscreen());
    EXPECT_EQ(GraphicsDevice::GetBackBufferWidth(), 1280u);
    EXPECT_TRUE(GraphicsDevice::IsHighResolution());
    EXPECT_FLOAT_EQ(GraphicsDevice::GetAspectRatio(), 1280.0f / 720.0f);
    // The back buffer is wrapped as a render target with a surface and no texture: it can be bound
    // for drawing but offers nothing to sample.
    EXPECT_EQ(GraphicsDevice::GetBackBufferTarget().m_surface, Gpu().GetBackBuffer());
    EXPECT_EQ(GraphicsDevice::GetBackBufferTarget().m_texture, nullptr);

    // Binding the back buffer turns sRGB writes on and sends its size.
    GraphicsDevice::SetRenderTarget(0, &GraphicsDevice::GetBackBufferTarget());
    EXPECT_EQ(Gpu().GetRenderState(platform::GPU_RS_SRGBWRITEENABLE), 1u);
    // Four floats: width, height and their reciprocals, here 1280, 720, 0.00078125 and about
    // 0.00139. The pixel constant checked below carries the height in its second component as
    // well.
    const float* size = Gpu().GetVertexConstant(208);
    EXPECT_EQ((std::vector<float>{size[0], size[1], size[2], size[3]}),
              (std::vector<float>{1280.0f, 720.0f, 1.0f / 1280.0f, 1.0f / 720.0f}));
    EXPECT_EQ(Gpu().GetPixelConstant(19)[1], 720.0f);

    // Shut down explicitly, while the system is still held, so that its live counts can show that
    // the device and its shaders were given back.
    GraphicsDevice::Shutdown();
    EXPECT_EQ(m_system->GetLiveDeviceCount(), 0);
    EXPECT_EQ(m_system->GetLiveShaderCount(), 0);
    EXPECT_EQ(GraphicsDevice::GetDevice(), nullptr);
}

TEST_F(GraphicsDeviceTest, DepthAndNullFormatsAreTheFirstTheAdapterAccepts)
{
    using platform::GPU_FORMAT_DF24;
    using platform::GPU_FORMAT_INTZ;
    using platform::GPU_FORMAT_L8;
    using platform::GPU_FORMAT_NULL;
    using platform::GPU_FORMAT_R5G6B5;
    using platform::GPU_FORMAT_RAWZ;
    using platform::GPU_FORMAT_RESZ;
    struct Case
    {
        const char* name;
        std::vector<uint32_t> supported;
        std::vector<uint32_t> unsupported;
        uint32_t depth;
        uint32_t nullFormat;
        bool resolve;
        // First component of the depth decode constant. RAWZ is the one format here that expects
        // something other than 1; having no depth texture at all gives 1 too.
        float decode0;
    };
    // Together the cases fix the order of preference: INTZ, then DF24, then RAWZ for depth, and
    // NULL, then L8, then R5G6B5 for the null target. The first and last cases also show that the
    // headless system starts without DF24, RAWZ and RESZ, since their supported lists are empty.
    const Case cases[] = {
        {"default caps", {}, {}, GPU_FORMAT_INTZ, GPU_FORMAT_NULL, false, 1.0f},
        {"all of them",
         {GPU_FORMAT_DF24, GPU_FORMAT_RAWZ, GPU_FORMAT_RESZ},
         {},
         GPU_FORMAT_INTZ,
         GPU_FORMAT_NULL,
         true,
         1.0f},
        {"no INTZ",
         {GPU_FORMAT_DF24, GPU_FORMAT_RAWZ},
         {GPU_FORMAT_INTZ},
         GPU_FORMAT_DF24,
         GPU_FORMAT_NULL,
         false,
         1.0f},
        {"RAWZ only",
         {GPU_FORMAT_RAWZ},
         {GPU_FORMAT_INTZ, GPU_FORMAT_NULL},
         GPU_FORMAT_RAWZ,
         GPU_FORMAT_L8,
         false,
         0.0038909914f},
        {"none", {}, {GPU_FORMAT_INTZ, GPU_FORMAT_NULL, GPU_FORMAT_L8}, 0, GPU_FORMAT_R5G6B5, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A system of its own for each case, because format support set for one case would
        // otherwise carry over to the next.
        platform::HeadlessGpuSystem* system = new platform::HeadlessGpuSystem();
        for (uint32_t format : c.supported)
            system->SetFormatSupported(format, true);
        for (uint32_t format : c.unsupported)
            system->SetFormatSupported(format, false);
        GraphicsDevice::ResetForTests(system);
        GraphicsDevice::Init();
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{1280, 720, 60, 1}));
        EXPECT_EQ(GraphicsDevice::GetDepthTextureFormat(), c.depth);
        EXPECT_EQ(GraphicsDevice::HasDepthTexture(), c.depth != 0);
        EXPECT_EQ(GraphicsDevice::GetNullTargetFormat(), c.nullFormat);
        EXPECT_EQ(GraphicsDevice::HasDepthResolve(), c.resolve);
        EXPECT_FLOAT_EQ(GraphicsDevice::GetDepthDecodeConstant()[0], c.decode0);
        // The two shaders belong to the depth resolve, so they exist just where RESZ is supported.
        EXPECT_EQ(system->GetLiveShaderCount(), c.resolve ? 2 : 0);
        // Picks the case "all of them" by its first letter. Another case whose name starts with
        // 'a' would enter this branch too and be held to the same list.
        if (c.name[0] == 'a') {
            // Asked in the Part's order: the depth resolve, INTZ (found first), then the "NULL" target.
            std::vector<std::string> checks;
            // 17 is the length of "CheckDeviceFormat", so the arguments behind it don't matter to
            // the match.
            for (const std::string& call : system->GetCalls())
                if (call.compare(0, 17, "CheckDeviceFormat") == 0)
                    checks.push_back(call);
            // The leading 22 is X8R8G8B8 without the sRGB bit. DF24 and RAWZ are supported in this
            // case, yet no question about them may appear.
            EXPECT_EQ(checks,
                      (GraphicsDeviceCalls{"CheckDeviceFormat 22 1 1 RESZ", "CheckDeviceFormat 22 2 3 INTZ",
                                           "CheckDeviceFormat 22 1 1 NULL"}));
        }
        // Attaching the fixture's system again makes the layer drop this one, along with the
        // device on it. The shader count is read before Release, while this system can still be
        // asked.
        GraphicsDevice::ResetForTests(m_system);
        EXPECT_EQ(system->GetLiveShaderCount(), 0) << "the depth-resolve objects go with the device";
        system->Release();
    }
}

TEST_F(GraphicsDeviceTest, PresentFailsOnlyForALostOrNotReadyDevice)
{
    ASSERT_TRUE(Start());
    // Drops the calls made by Start, among them the BeginScene of the first scene, which would
    // otherwise mix with the one from Present.
    m_system->ClearCalls();
    EXPECT_TRUE(GraphicsDevice::Present());
    // The comparison runs to the end of the log, so BeginScene must be the last call. As no
    // SetTexture shows up in it, the 16 unbinding calls counted next came before EndScene.
    EXPECT_EQ(CallsFrom("EndScene"), (GraphicsDeviceCalls{"EndScene", "Present", "BeginScene"}));
    EXPECT_EQ(CallsStartingWith("SetTexture").size(), 16u) << "every stage unbound first";
    EXPECT_EQ(Gpu().GetPresentCount(), 1u);

    // Another failure counts as success and opens the next scene.
    Gpu().QueuePresentResult(GpuResult::DriverInternalError);
    EXPECT_TRUE(GraphicsDevice::Present());
    EXPECT_TRUE(Gpu().IsInScene());
    EXPECT_TRUE(GraphicsDevice::IsReady());

    Gpu().MakeLost();
    EXPECT_FALSE(GraphicsDevice::Present());
    EXPECT_FALSE(GraphicsDevice::IsReady());
    EXPECT_FALSE(Gpu().IsInScene()) << "no scene is opened on a lost device";

    // Recovery goes through a reset once the device allows it.
    EXPECT_FALSE(GraphicsDevice::CreateOrReset(DisplayModeRequest{1280, 720, 60, 1}));
    Gpu().MakeResettable();
    m_system->ClearCalls();
    ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{1280, 720, 60, 1}));
    // Even at an unchanged size the device is reset, which brings back both readiness and an open
    // scene.
    EXPECT_EQ(CallsStartingWith("Reset"), (GraphicsDeviceCalls{"Reset 1280x720 60 fullscreen"}));
    EXPECT_TRUE(GraphicsDevice::IsReady());
    EXPECT_TRUE(Gpu().IsInScene());

    // Marked not ready (on activation), the next Present fails though the device works.
    GraphicsDevice::MarkNotReady();
    EXPECT_FALSE(GraphicsDevice::Present());
    // The scene opened by the reset has been ended and no new one begun, the same outcome as on a
    // lost device.
    EXPECT_FALSE(Gpu().IsInScene());
}

TEST_F(GraphicsDeviceTest, AResetReleasesTheLayersOwnReferencesFirst)
{
    // Set before Start, because the resolve objects are made along with the device.
    m_system->SetFormatSupported(platform::GPU_FORMAT_RESZ, true);
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_system->GetLiveShaderCount(), 2);
    // Another size: the back-buffer reference and the resolve objects are given back, so the
    // reset is allowed, and made again afterwards.
    ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{1920, 1080, 60, 1}));
    EXPECT_EQ(GraphicsDevice::GetBackBufferHeight(), 1080u);
    EXPECT_EQ(m_system->GetLiveShaderCount(), 2);
    platform::GpuSurfaceDesc desc;
    // Asks the surface itself for its size, so a back buffer kept from before the reset would show
    // up as 1280 wide.
    Gpu().GetBackBuffer()->GetDesc(desc);
    EXPECT_EQ(desc.width, 1920u);

    // A DEFAULT resource still held makes the reset fail, and the device is not ready.
    platform::GpuBuffer* dynamic = nullptr;
    ASSERT_EQ(GraphicsDevice::CreateVertexBuffer(64, platform::GPU_USAGE_DYNAMIC, &dynamic), GpuResult::Ok);
    EXPECT_FALSE(GraphicsDevice::CreateOrReset(DisplayModeRequest{1280, 720, 60, 1}));
    EXPECT_FALSE(GraphicsDevice::IsReady());
    // Releasing the buffer is all that recovery takes: the same request then succeeds, with no new
    // Init.
    dynamic->Release();
    EXPECT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{1280, 720, 60, 1}));
}

TEST_F(GraphicsDeviceTest, MsaaModesAreTheTypesTheAdapterAccepts)
{
    m_system->SetMultisampleTypes({0, 2, 4, 16});
    ASSERT_TRUE(Start());
    // The array has the layer's full capacity, and count says how much of it was filled. Just that
    // part is compared, since the unused zeros would look like the genuine type 0.
    uint32_t list[GraphicsDevice::MsaaModeCapacity] = {};
    uint32_t count = 0;
    // The format goes in as one of the layer's format words, with the sRGB bit set, and the
    // adapter's types must still be found. The returned number and the count have to agree.
    EXPECT_EQ(GraphicsDevice::GetMsaaModes(GraphicsDevice::SrgbFormatBit | platform::GPU_FORMAT_A8R8G8B8, list, count),
              4u);
    EXPECT_EQ((std::vector<uint32_t>(list, list + count)), (std::vector<uint32_t>{0, 2, 4, 16}));
}

TEST_F(GraphicsDeviceTest, FlushGpuWaitsForTheEventQuery)
{
    ASSERT_TRUE(Start());
    // The query reports itself unfinished three times, so FlushGpu has to go on polling. The polls
    // aren't logged; the log holds just the creation and the release of the query.
    m_system->SetQueryPendingPolls(3);
    m_system->ClearCalls();
    GraphicsDevice::FlushGpu();
    EXPECT_EQ(m_system->GetCalls(), (GraphicsDeviceCalls{"CreateQuery 8", "ReleaseQuery"}));
    EXPECT_EQ(m_system->GetLiveQueryCount(), 0);
}

TEST_F(GraphicsDeviceTest, WithoutAGraphicsSystemNothingIsMade)
{
    GraphicsDevice::ResetForTests(nullptr);
    // Init makes the headless system of the process; without one nothing would be listed.
    int32_t count = -1;
    // Init is left out on purpose, as it would supply a system. The count begins at -1 to show
    // that 0 is written along with the null result.
    EXPECT_EQ(GraphicsDevice::GetDisplayModes(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(GraphicsDevice::CreateOrReset(DisplayModeRequest{640, 480, 60, 1}));
    EXPECT_FALSE(GraphicsDevice::Present());
    // A non-null marker that is not dereferenced. It shows that a failed CreateTexture clears the
    // caller's pointer instead of leaving it as it was.
    platform::GpuTexture* texture = reinterpret_cast<platform::GpuTexture*>(1);
    EXPECT_EQ(GraphicsDevice::CreateTexture(4, 4, 1, 0, platform::GPU_FORMAT_A8R8G8B8, &texture),
              GpuResult::InvalidCall);
    EXPECT_EQ(texture, nullptr);
    // Nothing is expected of these three calls except that they return although there is no
    // device.
    GraphicsDevice::SetTexture(0, nullptr);
    GraphicsDevice::DrawIndexed(platform::GPU_PT_TRIANGLELIST, 0, 0, 3, 0, 3);
    GraphicsDevice::FlushGpu();
}

} // namespace
