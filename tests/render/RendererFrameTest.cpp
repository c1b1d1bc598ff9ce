/*
 * Drives the renderer through whole frames over a headless device and checks what reached it:
 * which instances drew, in what order, into which surface and with which render states. Test
 * instances append to a shared draw log, the device system keeps a text log of its calls, and a
 * counting overlay tells replayed frames from dropped ones. Frame() empties the draw log when it
 * starts but leaves the call log alone, so tests clear that themselves before the frames they
 * examine, while present and overlay counts run on. Where the render thread was started, Frame()
 * kicks it and waits; otherwise the frame is rendered on the test's own thread.
 */
#include "RendererFixture.h"

#include "engine/entity/EntityChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

namespace {

using RendererFrameCalls = std::vector<std::string>;
using RendererFramePipeline = PostProcessingPipeline;

// Counts what the renderer asks of the overlay.
class CountingOverlay : public RenderOverlay {
public:
    // A frame that gets as far as Present adds a replay, even if that Present fails; a frame that
    // draws nothing because the device is lost or the renderer inactive adds a discard.
    void Replay() override { ++m_replays; }
    void Discard() override { ++m_discards; }
    int m_replays = 0;
    int m_discards = 0;
};

// Adds the renderer's device resources, the post-processing pipeline and an overlay to the base
// fixture, which stops at a bare device and a viewport. The overlay and the sun are members handed
// out by address, so TearDown has to take both back before the base resets the renderer and the
// scene.
class RendererFrameTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // Needs the device that the base SetUp has just made. A failed assertion returns from
        // SetUp here, before the pipeline and the overlay are set.
        ASSERT_TRUE(Renderer::Instance().InitDevice());
        PostProcessingPipeline::Instance().Init();
        Renderer::Instance().SetOverlay(&m_overlay);
    }

    void TearDown() override
    {
        Renderer::Instance().SetOverlay(nullptr);
        // Set only once AddSun has run to its end, so tests without a sun do not remove a light
        // that was never added.
        if (m_sunAdded) {
            SceneManager::Instance().SetLevelTimeOfDayLight(nullptr);
            SceneManager::Instance().RemoveLight(&m_sun);
        }
        RendererFixture::TearDown();
    }

    // A sun at an angle, the level's time-of-day light, with four cascades to 150 units.
    void AddSun(float fadeDistance = 5.0f)
    {
        LevelShadowSettings settings;
        const float distances[4] = {10.0f, 25.0f, 60.0f, 150.0f};
        for (int k = 0; k < 4; ++k) {
            // Each distance is where a cascade ends: the slices are 0 to 10, 10 to 25, 25 to 60
            // and 60 to 150. The biases rise with them, from 0.001 to 0.004.
            settings.m_cascadeDistances[k] = distances[k];
            settings.m_cascadeBiases[k] = 0.001f * static_cast<float>(k + 1);
        }
        settings.m_shadowFadeDistance = fadeDistance;
        Renderer::Instance().SetLevelShadowSettings(&settings);
        m_sun.m_activation = Light::ActivationExterior;
        m_sun.m_shaderVectors[0] = Vector::Normalize(Vector(0.2f, 0.9f, -0.3f, 0.0f));
        // The id comes before the two calls below, as the light is registered with it and then
        // named by it as the level's time-of-day light.
        DynamicEntityID::MakeDynamic(m_sun.m_entityId);
        // A failure here leaves AddSun but not the test that called it, and m_sunAdded stays
        // false.
        ASSERT_TRUE(SceneManager::Instance().AddLight(&m_sun));
        SceneManager::Instance().SetLevelTimeOfDayLight(&m_sun.m_entityId);
        m_sunAdded = true;
    }

    // The logged calls that start with the prefix, in the order they were made. The match is on
    // plain text, so "SetTexture 8 " needs its trailing space to keep out a stage such as 80. A
    // call shorter than the prefix simply does not match.
    std::vector<std::string> CallsOf(const std::string& prefix) const
    {
        std::vector<std::string> calls;
        for (const std::string& call : m_system->GetCalls())
            if (call.compare(0, prefix.size(), prefix) == 0)
                calls.push_back(call);
        return calls;
    }

    CountingOverlay m_overlay;
    TestLight m_sun;
    bool m_sunAdded = false;
};

TEST_F(RendererFrameTest, AFrameDrawsItsSortedListsAndFourShadowTilesOnTheRenderThread)
{
    AddSun();
    // Opaque casters on the view axis, one in each cascade's slice.
    const std::pair<const char*, float> opaque[] = {{"Far", 50.0f}, {"Near", 8.0f}, {"Deep", 100.0f}, {"Mid", 20.0f}};
    // Added out of depth order, so that the order expected below has to come from the renderer's
    // sort. With slices ending at 10, 25, 60 and 150, Near at 8, Mid at 20, Far at 50 and Deep at
    // 100 fall into one each.
    for (const auto& [name, z] : opaque)
        AddInstance(name, Vector(0, 0, z, 1), Renderer::ListOpaque).m_castsShadow = true;
    AddInstance("Glass1", Vector(0, 0, 30, 1), Renderer::ListBlended);
    AddInstance("Glass2", Vector(0, 0, 70, 1), Renderer::ListBlended);
    AddInstance("Ghost", Vector(0, 0, 40, 1), Renderer::ListFading);
    AddInstance("Heat", Vector(0, 0, 15, 1), Renderer::ListDistortion);
    AddInstance("Smoke", Vector(0, 0, 12, 1), Renderer::ListHalfResolution);
    // Behind the camera, so it must be missing from the draws even though it is registered like
    // the others.
    AddInstance("Hidden", Vector(0, 0, -40, 1), Renderer::ListOpaque);

    StartRenderThread();
    // Three frames run through the same thread, to show that kick and wait can be repeated. The
    // call log is cleared each time, so the call checks below see the third frame alone, as do the
    // draw records.
    for (int frame = 0; frame < 3; ++frame) {
        m_system->ClearCalls();
        Frame();
    }
    // Joins the thread before the logs it wrote are read.
    StopRenderThread();

    // Opaque items come nearest first (8, 20, 50, 100) and blended ones farthest first (70, then
    // 30). Ghost appears twice because a fading item is drawn in two steps.
    EXPECT_EQ(Names(false),
              (std::vector<std::string>{"Near", "Mid", "Far", "Deep", "Glass2", "Glass1", "Ghost", "Ghost", "Smoke",
                                        "Heat"}));
    EXPECT_EQ(Gpu().GetPresentCount(), 3u);
    EXPECT_EQ(m_overlay.m_replays, 3);

    // Shadows first: depth only into the 2048 x 2048 map, one 1024 x 1024 tile per cascade.
    std::set<std::pair<uint32_t, uint32_t>> tiles;
    // Sets, because a caster may be submitted to more than one cascade: the check is that the four
    // tiles and the four casters all turn up, not how often.
    std::set<std::string> casters;
    for (const DrawRecord& record : m_draws) {
        if (!record.m_shadow)
            continue;
        EXPECT_FALSE(record.m_colorPass);
        // A colour surface is bound during the shadow pass too, and the zero write mask is what
        // keeps that pass to depth only.
        EXPECT_EQ(record.m_colorWrite, 0u);
        EXPECT_EQ(record.m_target, TargetSurface(RendererFramePipeline::ShadowColor));
        EXPECT_EQ(record.m_depth, TargetSurface(RendererFramePipeline::ShadowMap));
        EXPECT_EQ(record.m_viewport.width, 1024u);
        EXPECT_EQ(record.m_viewport.height, 1024u);
        tiles.insert({record.m_viewport.x, record.m_viewport.y});
        casters.insert(record.m_name);
    }
    EXPECT_EQ(tiles, (std::set<std::pair<uint32_t, uint32_t>>{{0, 0}, {1024, 0}, {0, 1024}, {1024, 1024}}));
    EXPECT_EQ(casters, (std::set<std::string>{"Near", "Mid", "Far", "Deep"}));
    EXPECT_TRUE(m_draws.front().m_shadow) << "the shadow maps come before the scene";
    // The whole list is compared, so it fixes the order of the tiles, row by row, and also that
    // nothing else in the frame sets a viewport by this call.
    EXPECT_EQ(CallsOf("SetViewport"),
              (RendererFrameCalls{"SetViewport 0 0 1024 1024", "SetViewport 1024 0 1024 1024",
                                  "SetViewport 0 1024 1024 1024", "SetViewport 1024 1024 1024 1024"}));
    const float* fade = Gpu().GetPixelConstant(27);
    EXPECT_FLOAT_EQ(fade[0], 0.99902344f);
    // With a last split of 150 and a fade distance of 5, this is -1 / 5 and the next value is 150
    // / 5.
    EXPECT_FLOAT_EQ(fade[2], -0.2f);
    EXPECT_FLOAT_EQ(fade[3], 30.0f) << "the last split over the fade distance";
    // The text by which the call log names an object, so the texture bound can be compared as part
    // of a logged call.
    const std::string shadowMap = platform::DescribeGpuObject(
        PostProcessingPipeline::Instance().GetTarget(RendererFramePipeline::ShadowMap).m_texture);
    // Exactly two calls: a second bind in the frame, or a missing unbind, fails here.
    EXPECT_EQ(CallsOf("SetTexture 8 "), (RendererFrameCalls{"SetTexture 8 " + shadowMap, "SetTexture 8 null"}))
        << "bound for the scene, unbound by Present";

    // Each pass draws into its own target.
    for (const DrawRecord& record : m_draws) {
        if (record.m_shadow)
            continue;
        SCOPED_TRACE(record.m_name);
        if (record.m_name.rfind("Glass", 0) == 0 || record.m_name == "Ghost")
            EXPECT_EQ(record.m_target, TargetSurface(RendererFramePipeline::Translucent));
        else if (record.m_name == "Smoke")
            EXPECT_EQ(record.m_target, TargetSurface(RendererFramePipeline::HalfResolutionEffects));
        else if (record.m_name == "Heat")
            EXPECT_EQ(record.m_target, TargetSurface(RendererFramePipeline::Distortion));
        else
            EXPECT_EQ(record.m_target, TargetSurface(RendererFramePipeline::MainColor));
    }
    // A fading item writes depth only, then colour over it.
    std::vector<DrawRecord> ghost;
    // Copying keeps the draw order, so ghost[0] is the first of the two steps and ghost[1] the
    // second.
    std::copy_if(m_draws.begin(), m_draws.end(), std::back_inserter(ghost),
                 [](const DrawRecord& r) { return r.m_name == "Ghost"; });
    ASSERT_EQ(ghost.size(), 2u);
    // The bool widens to 0 or 1, which lets one comparison cover colour pass, depth write and
    // colour write, and print all three on failure.
    EXPECT_EQ((std::vector<uint32_t>{ghost[0].m_colorPass, ghost[0].m_zWrite, ghost[0].m_colorWrite}),
              (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_EQ((std::vector<uint32_t>{ghost[1].m_colorPass, ghost[1].m_zWrite, ghost[1].m_colorWrite}),
              (std::vector<uint32_t>{1, 0, 15}));
    const uint32_t passes = RendererFramePipeline::FlagTranslucentPass | RendererFramePipeline::FlagHalfResolutionPass |
        RendererFramePipeline::FlagDistortionPass;
    // Compared with the whole mask, so all three flags have to be set; other flags may be set as
    // well.
    EXPECT_EQ(PostProcessingPipeline::Instance().GetFlags() & passes, passes);
    EXPECT_FALSE(CallsOf("DrawPrimitive 4 0 1").empty()) << "post-processing drew its full-screen triangles";
}

// With no pass that needs the scene apart, the scene and its translucent items are drawn
// straight into the back buffer and nothing is composited; any such pass keeps the scene's own
// targets and the composite.
TEST_F(RendererFrameTest, TheSceneGoesStraightIntoTheBackBufferUnlessAPassNeedsItApart)
{
    // One frame's setup and whether its scene should go straight into the back buffer. The cases
    // run one after another on the same pipeline, so each has to set everything the case before
    // may have changed.
    struct Case
    {
        const char* name;
        int32_t extraList; // a third item's list, -1 for none
        uint32_t flags;
        uint8_t enabled;
        uint8_t occlusion;
        bool direct;
    };
    const Case cases[] = {
        {"an opaque and a blended item", -1, 0, 1, 0, true},
        {"a fading item", Renderer::ListFading, 0, 1, 0, true},
        {"the pipeline off", -1, 0, 0, 0, true},
        {"a half-resolution item", Renderer::ListHalfResolution, 0, 1, 0, false},
        {"a distortion item", Renderer::ListDistortion, 0, 1, 0, false},
        {"bloom", -1, RendererFramePipeline::FlagBloom, 1, 0, false},
        {"tone mapping", -1, RendererFramePipeline::FlagToneMapping, 1, 0, false},
        {"ambient occlusion", -1, 0, 1, 1, false},
    };
    AddInstance("Rock", Vector(0, 0, 20, 1), Renderer::ListOpaque);
    AddInstance("Glass", Vector(0, 0, 10, 1), Renderer::ListBlended);
    // List -1 makes its Submit add it to no list, so it stays registered but draws nothing until a
    // case gives it a list.
    TestInstance& extra = AddInstance("Extra", Vector(0, 0, 15, 1), -1);
    PostProcessingPipeline& pipeline = PostProcessingPipeline::Instance();
    const platform::GpuSurface* backBuffer = Gpu().GetBackBuffer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        extra.m_list = c.extraList;
        pipeline.GetSettings().m_enabled = c.enabled;
        pipeline.GetSettings().m_ambientOcclusion = c.occlusion;
        // Drops what the previous case turned on; without this, bloom would still be on in the
        // tone mapping case.
        pipeline.SetFlag(RendererFramePipeline::FlagBloom | RendererFramePipeline::FlagToneMapping, false);
        pipeline.SetFlag(c.flags, c.flags != 0);
        m_system->ClearCalls();
        Frame();
        // Rock and Glass give 2 draws. A third item makes 3, or 4 when it is fading, since it is
        // then drawn for depth and again for colour. No instance casts a shadow, so no shadow
        // draws are counted.
        ASSERT_EQ(m_draws.size(), c.extraList == Renderer::ListFading ? 4u : c.extraList < 0 ? 2u : 3u);
        for (const DrawRecord& record : m_draws) {
            SCOPED_TRACE(record.m_name);
            if (c.direct) {
                EXPECT_EQ(record.m_target, backBuffer);
            } else if (record.m_name == "Rock") {
                EXPECT_EQ(record.m_target, TargetSurface(RendererFramePipeline::MainColor));
            } else if (record.m_name == "Glass") {
                EXPECT_EQ(record.m_target, TargetSurface(RendererFramePipeline::Translucent));
            }
            // Even when colour goes to the back buffer, depth stays in the pipeline's own surface.
            // In the fading case this is checked for Rock and for both draws of the extra item
            // too.
            if (record.m_name == "Glass" || c.extraList == Renderer::ListFading) {
                EXPECT_EQ(record.m_depth, TargetSurface(RendererFramePipeline::SceneDepth));
            }
        }
        EXPECT_EQ((pipeline.GetFlags() & RendererFramePipeline::FlagSceneInBackBuffer) != 0, c.direct);
        // The composite is the frame's only full-screen triangle in the cases that keep the
        // scene apart without another pass after it.
        EXPECT_EQ(CallsOf("DrawPrimitive 4 0 1").empty(), c.direct);
        // The scene's clear is the back buffer's; no translucent image is cleared.
        if (c.direct) {
            EXPECT_EQ(CallsOf("Clear"), (RendererFrameCalls{"Clear 0 7 FF000000 1 0"}));
        }
    }
}

// One item in the interface list is enough to turn the frame into an interface frame: Rock is
// visible and registered, yet must not be drawn.
TEST_F(RendererFrameTest, AnInterfaceFrameClearsTheBackBufferAndDrawsOnlyTheInterface)
{
    AddInstance("Rock", Vector(0, 0, 20, 1), Renderer::ListOpaque);
    AddInstance("Menu", Vector(0, 0, 20, 1), Renderer::ListInterface).m_key = 5;
    // Farther away than Menu and added after it, but with the lower key (1 against 5), so its
    // coming first shows that this list is ordered by key and not by distance.
    AddInstance("Title", Vector(0, 0, 90, 1), Renderer::ListInterface).m_key = 1;
    StartRenderThread();
    m_system->ClearCalls();
    Frame();
    StopRenderThread();
    EXPECT_EQ(Names(false), (std::vector<std::string>{"Title", "Menu"})) << "in render order";
    for (const DrawRecord& record : m_draws)
        EXPECT_EQ(record.m_target, Gpu().GetBackBuffer());
    // A single clear for the whole frame; the scene's own clear must not appear beside it.
    EXPECT_EQ(CallsOf("Clear"), (RendererFrameCalls{"Clear 0 1 FF000000 1 0"}));
    EXPECT_TRUE(CallsOf("DrawPrimitive ").empty()) << "no post-processing";
    EXPECT_EQ(Gpu().GetPresentCount(), 1u);
}

TEST_F(RendererFrameTest, WithZPrePassTheOpaqueListIsDrawnDepthFirst)
{
    // Set before the frame is begun, so that this frame already draws with the pre-pass.
    EngineSettings::ZPrePass().GetValue()->SetBool(true);
    AddInstance("Rock", Vector(0, 0, 20, 1), Renderer::ListOpaque);
    Frame();
    ASSERT_EQ(m_draws.size(), 2u);
    // Rock is drawn twice with opposite states: first depth is written with colour off, then
    // colour with depth writes off, as the depth is already in place.
    EXPECT_EQ((std::vector<uint32_t>{m_draws[0].m_colorPass, m_draws[0].m_colorWrite, m_draws[0].m_zWrite}),
              (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ((std::vector<uint32_t>{m_draws[1].m_colorPass, m_draws[1].m_colorWrite, m_draws[1].m_zWrite}),
              (std::vector<uint32_t>{1, 15, 0}));
}

// A shadow fade distance of 0 (the level's default) sends 0, not an infinite value.
TEST_F(RendererFrameTest, AZeroShadowFadeDistanceReachesNoShaderAsAnInfiniteValue)
{
    // The values sent are divided by the fade distance: a distance of 5 gives -0.2 and 30, while 0
    // would divide by zero in both.
    AddSun(0.0f);
    AddInstance("Rock", Vector(0, 0, 20, 1), Renderer::ListOpaque).m_castsShadow = true;
    Frame();
    const float* fade = Gpu().GetPixelConstant(27);
    // Plain float equality, so a negative zero also passes, while an infinity or a NaN fails. The
    // first value is the same as with a fade distance of 5, as it does not depend on it.
    EXPECT_EQ((std::vector<float>{fade[0], fade[1], fade[2], fade[3]}),
              (std::vector<float>{0.99902344f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(RendererFrameTest, ALostDeviceRecoversOnTheFirstFrameItCanBeReset)
{
    AddInstance("Rock", Vector(0, 0, 20, 1), Renderer::ListOpaque);
    StartRenderThread();
    Frame();
    ASSERT_EQ(Gpu().GetPresentCount(), 1u);

    // The loss shows up during the next frame: it is drawn and replayed as usual, its Present
    // fails, and the device's resources are then released.
    Gpu().MakeLost();
    Frame();
    Renderer& renderer = Renderer::Instance();
    // Can be read while the thread is still running, because Frame() returns only after waiting
    // for the thread's frame.
    EXPECT_TRUE(renderer.IsDeviceLost());
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0) << "everything of the device was released";

    // Not resettable yet: each frame retries and draws nothing; the overlay is dropped.
    m_system->ClearCalls();
    Frame();
    Frame();
    // One attempt per frame, with the same mode each time.
    EXPECT_EQ(CallsOf("Reset"), (RendererFrameCalls{"Reset 1280x720 60 fullscreen", "Reset 1280x720 60 fullscreen"}));
    EXPECT_TRUE(m_draws.empty());
    EXPECT_EQ(m_overlay.m_discards, 2);
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0) << "a failed retry keeps nothing";

    // From here a reset can succeed. The next frame must reset the device, make its resources
    // again and draw Rock, all in one go, which brings the present count from 1 to 2.
    Gpu().MakeResettable();
    Frame();
    StopRenderThread();
    EXPECT_FALSE(renderer.IsDeviceLost());
    EXPECT_EQ(Names(false), (std::vector<std::string>{"Rock"}));
    EXPECT_EQ(Gpu().GetPresentCount(), 2u);
    // The first frame, the one whose Present failed and the recovered one make 3. The two frames
    // in between were discards.
    EXPECT_EQ(m_overlay.m_replays, 3) << "the frame whose Present failed was replayed first";
    // One release for the loss and one restore for the recovery: the two failed retries in between
    // add neither.
    EXPECT_EQ(m_services->CallsStartingWith("MoviePlayer::"),
              (RendererFrameCalls{"MoviePlayer::RestoreAll", "MoviePlayer::ReleaseAll", "MoviePlayer::RestoreAll"}));
}

TEST_F(RendererFrameTest, WhilePausedNothingIsDrawnAndTheOverlayIsDropped)
{
    AddInstance("Rock", Vector(0, 0, 20, 1), Renderer::ListOpaque);
    Renderer& renderer = Renderer::Instance();
    // The device itself is fine here, so unlike after a loss nothing has to be made again, and the
    // frame after SetInactive(false) is presented straight away.
    renderer.SetInactive(true);
    Frame();
    EXPECT_TRUE(m_draws.empty());
    EXPECT_EQ(Gpu().GetPresentCount(), 0u);
    EXPECT_EQ(m_overlay.m_discards, 1);
    renderer.SetInactive(false);
    Frame();
    EXPECT_EQ(Gpu().GetPresentCount(), 1u);
}

// The game object's channel, which declares the event the renderer sends.
class TestGameChannel : public ChannelDefinition {
public:
    TestGameChannel() : ChannelDefinition("TestGameChannel", EntityChannel::Instance())
    {
        // The name has to match the one subscribed to in the resolution test, or the handler is
        // not reached.
        m_channel->AddEvent("ScreenResolutionChanged");
    }
};

// A minimal game object to receive the renderer's event. It keeps a pointer to a channel
// definition it does not own, so the definition has to outlive it; the test declares the channel
// first for that reason.
class TestGame : public GameApplication {
public:
    explicit TestGame(const ChannelDefinition* channel) : m_definition(channel) { }
    // Goes straight to Entity's initialization, passing over whatever GameApplication would do in
    // its own.
    void Initialize(const EntityData& data) override { Entity::Initialize(data); }
    const ChannelDefinition* GetChannelDefinition() const override { return m_definition; }

private:
    const ChannelDefinition* m_definition;
};

// Static because the subscriber is a plain function and can carry no state of its own. The
// contents outlive a test, so the test clears them before use; ExitCodes works the same way.
std::vector<uint32_t>& ResolutionEvents()
{
    static std::vector<uint32_t> events;
    return events;
}

// Records 1 when the requested mode was applied and 0 when the renderer went back to the mode
// before.
void OnResolutionChanged(uint8_t applied)
{
    ResolutionEvents().push_back(applied);
}

std::vector<int>& ExitCodes()
{
    static std::vector<int> codes;
    return codes;
}

// Stands in for ending the process. It returns, so the renderer carries on after the call and the
// test can look at the state it left.
void RecordExit(int code)
{
    ExitCodes().push_back(code);
}

TEST_F(RendererFrameTest, AResolutionChangeIsAppliedOrFallsBackToTheModeBefore)
{
    TestGameChannel channel;
    TestGame game(&channel);
    EntityData data;
    DynamicEntityID::MakeDynamic(data.m_id);
    game.Initialize(data);
    ServiceSlots slots;
    // The renderer's event goes to the game in this slot, so it has to be filled before the first
    // change is requested.
    slots.Install(&ServiceTable::m_game, &game);
    game.GetChannel()->Subscribe("ScreenResolutionChanged", &OnResolutionChanged);
    ResolutionEvents().clear();
    ExitCodes().clear();
    // Installed before any change is requested, since the last step below would otherwise end the
    // test process. The base TearDown removes it.
    Renderer::SetExitFunctionForTests(&RecordExit);
    Renderer& renderer = Renderer::Instance();

    EngineSettings::ScreenWidth().GetValue()->SetInt(1920);
    EngineSettings::ScreenHeight().GetValue()->SetInt(1080);
    // Only marks the change as pending; it is carried out within the next Frame().
    renderer.RequestResolutionChange();
    Frame();
    EXPECT_EQ(ResolutionEvents(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(GraphicsDevice::GetBackBufferWidth(), 1920u);
    EXPECT_FALSE(renderer.IsResolutionChangePending());

    // No mode of that size: the mode before is restored, in the options too.
    EngineSettings::ScreenWidth().GetValue()->SetInt(1000);
    // 1000 x 1000 is not among the modes the fixture gave the device system, so this request has
    // to fail.
    EngineSettings::ScreenHeight().GetValue()->SetInt(1000);
    EngineSettings::RefreshRate().GetValue()->SetInt(75);
    renderer.RequestResolutionChange();
    Frame();
    EXPECT_EQ(ResolutionEvents(), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(GraphicsDevice::GetBackBufferWidth(), 1920u);
    // The failed request's 1000, 1000 and 75 are overwritten with the mode still in use, so the
    // options match the device again.
    EXPECT_EQ((std::vector<int32_t>{EngineSettings::ScreenWidth().GetInt(), EngineSettings::ScreenHeight().GetInt(),
                                    EngineSettings::RefreshRate().GetInt()}),
              (std::vector<int32_t>{1920, 1080, 60}));
    EXPECT_TRUE(ExitCodes().empty());
    Frame();
    // The frames that carried out the two changes were presented too, which with this one makes 3.
    EXPECT_EQ(Gpu().GetPresentCount(), 3u) << "the restored mode draws";

    // Neither can be made (a resource held elsewhere blocks the reset): the process ends.
    platform::GpuBuffer* held = nullptr;
    // 1280 x 720 is a mode the system has, so this buffer alone is what makes the change fail, and
    // the return to 1920 x 1080 with it.
    ASSERT_EQ(GraphicsDevice::CreateVertexBuffer(64, platform::GPU_USAGE_DYNAMIC, &held), platform::GpuResult::Ok);
    EngineSettings::ScreenWidth().GetValue()->SetInt(1280);
    EngineSettings::ScreenHeight().GetValue()->SetInt(720);
    renderer.RequestResolutionChange();
    Frame();
    EXPECT_EQ(ExitCodes(), (std::vector<int>{-1}));
    // Still the two events from before: when neither mode can be set, the exit code is the only
    // report.
    EXPECT_EQ(ResolutionEvents().size(), 2u);
    held->Release();
    // Takes the game out of the service table before it is uninitialized and goes out of scope.
    slots.Restore();
    game.Uninitialize();
}

// The engine drives the real renderer: the device is made at 640 x 480 at any rate when the
// picked mode fails, frames are drawn on the render thread, and shutdown releases it all.
TEST_F(RendererFrameTest, TheEngineRunsTheRendererFromStartUpToShutdown)
{
    // SetUp has already brought up a device and its resources. They are released first, while
    // their device still exists, and then the singletons are reset so that the engine starts from
    // nothing.
    Renderer::Instance().ReleaseDeviceResources();
    GraphicsDevice::ResetForTests(m_system);
    Renderer::ResetForTests();
    PostProcessingPipeline::ResetForTests();
    // Only the first creation fails, so 1280 x 720 is refused and the 640 x 480 attempt after it
    // succeeds.
    m_system->FailNextDeviceCreations(1);
    CameraLens lens;
    Engine::ResetForTests();
    EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
    ServiceSlots slots;
    // Filled after the resets and before Initialize, so that the engine starts and stops these
    // very instances.
    slots.Install(&ServiceTable::m_rendererService, &Renderer::Instance());
    slots.Install(&ServiceTable::m_postProcessingService, &PostProcessingPipeline::Instance());
    slots.Install(&ServiceTable::m_cameraLensService, &lens);
    // Drops the device creation done by SetUp, leaving only the engine's own attempts in the list
    // checked below.
    m_system->ClearCalls();
    ASSERT_TRUE(Engine::Instance().Initialize());
    EXPECT_EQ(CallsOf("CreateDevice"),
              (RendererFrameCalls{"CreateDevice 1280x720 60 fullscreen", "CreateDevice 640x480 60 fullscreen"}));
    EXPECT_EQ(GraphicsDevice::GetBackBufferWidth(), 640u);
    ASSERT_NE(PostProcessingPipeline::Instance().GetFullScreenBuffer(), nullptr);

    Engine::Instance().Frame();
    Engine::Instance().Frame();
    EXPECT_EQ(Gpu().GetPresentCount(), 2u);
    EXPECT_EQ(Renderer::Instance().GetFrameCounter(), 2u);

    Engine::Instance().Shutdown();
    // Asked of the system, because the device should be gone by now. Checked before the fixture's
    // TearDown, which releases resources itself and would hide anything the engine's shutdown left
    // behind.
    EXPECT_EQ(m_system->GetLiveDeviceCount(), 0);
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0);
    EXPECT_EQ(m_system->GetLiveBufferCount(), 0);
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
    Engine::ResetForTests();
    slots.Restore();
}

} // namespace
