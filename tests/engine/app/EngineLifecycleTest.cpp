/*
 * Follows the engine through start-up, frames and shutdown, mostly by comparing the calls recorded
 * by the fake services with fixed lists. The lists are compared whole, so an added, missing or
 * moved call fails a test. Tests of a single phase clear the record after Initialize, so that only
 * the calls of that phase remain. Others check the state behind the calls: heaps, the arena, the
 * render thread's counters, entity handles and network flags. The last group makes the device fail
 * and checks the retry and the error box.
 */
#include "support/EngineTestFixture.h"

#include "core/HeapScope.h"
#include "core/Memory.h"
#include "core/NamedHeapManager.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/services/SceneManagerService.h"
#include "platform/gpu/System.h"

#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using EngineLifecycleCalls = std::vector<std::string>;

// The order carries dependencies: the profile is read before InitDevice because it can decide the
// display mode, and the engine's sector is loaded only once the device exists. PostInitialize
// closes the list, and DeviceRetryTest uses it as the sign of a complete start-up.
const EngineLifecycleCalls StartupCalls = {
    "GameApplication::Setup",
    "PhysicsWorldManager::Initialize",
    "Renderer::InitGraphics",
    "ProfileWorker::RaiseBusyCount",
    "ProfileWorker::Join",
    "ReadProfileDataFile 2048",
    "ProfileWorker::LowerBusyCount",
    "Renderer::InitDevice",
    "SoundManager::Initialize",
    "SceneManager::Initialize",
    "SpawnPools::Create",
    "AssetDatabase::LoadSector Engine",
    "CameraLens::InitializeDefaults",
    "PostProcessingPipeline::Initialize",
    "Renderer::GetDevice",
    "CodeEffectManager::Initialize",
    "SceneManager::AddEntity",
    "SaveDataManager::Clear",
    "SaveDataManager::SetReady",
    "GameApplication::Initialize",
    "ScriptManager::Initialize",
    "VScript::InitializeSystem",
    "UILocalize::CreateTables",
    "UIManager::Setup",
    "ProgressionManager::Setup",
    "StatsManager::Setup",
    "AchievementManager::Start",
    "InputActionRegistry::Create",
    "InputManager::Initialize",
    "GameApplication::PostInitialize",
};

// ProcessCompletedRequests has to stay the last entry, because the fixed-step test replaces the
// back of this list with its own ending.
const EngineLifecycleCalls FrameCalls = {
    "Renderer::BeginFrame",
    "Renderer::GatherVisible",
    "InputManager::Update",
    "GameApplication::Tick",
    "SceneManager::Update",
    "ScoreRankingManager::Update",
    "NetworkObject::PumpPendingMessages",
    "SceneManager::PreTickPhysics",
    "SceneManager::PostTickPhysics",
    "CodeEffectManager::Update",
    "AchievementManager::Update",
    "SaveDataManager::Update",
    "ScriptManager::CollectGarbage",
    "Renderer::EndFrame",
    "GameApplication::EndFrame",
    "SceneManager::EndFrame",
    "CodeEffectManager::EndFrame",
    "AssetDatabase::ProcessCompletedRequests",
};

// The two Create entries belong here: each is recorded just before the Shutdown or DestroyAll of
// the same registry or pools. ShutdownGraphics comes last, after the device objects, the render
// targets and the engine's sector have been released.
const EngineLifecycleCalls ShutdownCalls = {
    "GameApplication::PreUninitialize",
    "InputManager::Shutdown",
    "InputActionRegistry::Create",
    "InputActionRegistry::Shutdown",
    "SceneManager::RemoveEntity",
    "SoundManager::Shutdown",
    "UIManager::Uninitialize",
    "UILocalize::Clear",
    "ProgressionManager::Uninitialize",
    "StatsManager::Uninitialize",
    "AchievementManager::Shutdown",
    "GameApplication::Uninitialize",
    "SaveDataManager::Clear",
    "SceneManager::Shutdown",
    "SpawnPools::Create",
    "SpawnPools::DestroyAll",
    "ScriptManager::Shutdown",
    "CodeEffectManager::Shutdown",
    "MoviePlayer::ShutdownAll",
    "PostProcessingPipeline::ReleaseDeviceObjects",
    "Renderer::ReleaseDynamicBuffers",
    "PostProcessingPipeline::ReleaseTargets",
    "MoviePlayer::ReleaseAll",
    "AssetDatabase::UnloadSector Engine",
    "PhysicsWorldManager::Shutdown",
    "EntityTypeRegistry::Shutdown",
    "Renderer::ShutdownGraphics",
};

// Stands for the sound manager's entity; the services never look inside it.
struct EngineLifecycleSoundEntityStandIn
{
    int unused = 0;
};

class EngineLifecycleTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_services.m_soundEntity = reinterpret_cast<Entity*>(&m_soundEntity);
        // Frames run uncapped on the real clock.
        EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
    }

    // Lives as long as the fixture, because the engine keeps its address in an entity handle until
    // shutdown.
    EngineLifecycleSoundEntityStandIn m_soundEntity;
};

TEST_F(EngineLifecycleTest, StartsUpInOrderAndPreparesMemoryAndThreads)
{
    ASSERT_TRUE(GetEngine().Initialize());
    EXPECT_EQ(m_services.GetCalls(), StartupCalls);

    NamedHeapManager& heaps = NamedHeapManager::Instance();
    // Looked up by name, since other code selects a heap by the same text, as HeapScope("Lua")
    // does below.
    for (const char* name : {"Engine", "Effects", "FMOD", "Havok", "Lua", "Overflow", "Network", "UI"})
        EXPECT_NE(heaps.FindHeap(name), nullptr) << name;

    MemoryArena& arena = GetEngine().GetEngineArena();
    ASSERT_NE(GetReservedAddressSpace(), nullptr);
    EXPECT_NE(arena.GetBuffer(), nullptr);
    EXPECT_EQ(arena.GetSize(), 128 * 1024);
    // When the 128 KB buffer is used up the arena goes on in the reserved address space, so its
    // overflow has to begin exactly at the start of that range.
    EXPECT_EQ(arena.GetOverflowBase(), GetReservedAddressSpace());
    EXPECT_EQ(arena.GetOverflowSize(), 640 * 1024);

    // The device accepts only a table that ends with the end marker.
    const platform::GpuVertexDeclaration* overlay = GetEngine().GetOverlayVertexDeclaration();
    ASSERT_NE(overlay, nullptr);
    const std::vector<platform::VertexElement>& elements = overlay->GetElements();
    // Stops the test here if the count is off, since the lines below index the elements. The end
    // marker is not among the three.
    ASSERT_EQ(elements.size(), 3u);
    // The offsets follow from the sizes before them: three floats take 12 bytes, so the colour
    // starts at 12, and its 4 bytes put the two texture floats at 16. A gap or overlap would make
    // the device read the wrong data for each vertex.
    EXPECT_EQ(elements[0].offset, 0);
    EXPECT_EQ(elements[0].type, platform::GPU_DECLTYPE_FLOAT3);
    EXPECT_EQ(elements[1].offset, 12);
    EXPECT_EQ(elements[1].type, platform::GPU_DECLTYPE_COLOR);
    EXPECT_EQ(elements[2].offset, 16);
    EXPECT_EQ(elements[2].type, platform::GPU_DECLTYPE_FLOAT2);

    // Goes from the ID to the handle to the entity, which shows that start-up tied the sound
    // entity to the ID it handed out.
    EXPECT_EQ(EntityHandle::Get(m_services.m_soundEntityID)->GetEntity(), m_services.m_soundEntity);
    EXPECT_TRUE(GameNetworkIdentity::Instance().m_socketStarted);
    EXPECT_TRUE(GetEngine().GetRenderThread().IsRunning());
    EXPECT_EQ(GetEngine().GetMainThreadId(), Thread::GetCurrentThreadId());
    EXPECT_TRUE(m_boxes.GetBoxes().empty());
}

// Records which heap is current at three chosen calls, then checks that start-up leaves the
// caller's heap as it found it.
TEST_F(EngineLifecycleTest, StartUpRunsUnderTheEngineHeapAndBuildsTheUITablesUnderUI)
{
    NamedHeapManager& heaps = NamedHeapManager::Instance();
    // The heaps must exist before the scope below can name one; normally start-up creates them.
    heaps.CreateGameHeaps();
    // A caller's own heap, so that the engine's scopes show.
    HeapScope callerScope("Lua");
    NamedHeap* outer = heaps.GetCurrentHeap();
    const int32_t depth = heaps.GetHeapStackDepth();
    std::vector<std::string> heapAtCall;
    // Runs inside every recorded service call, so it sees the heap that the service's own
    // allocations would come from.
    m_services.m_onCall = [&heapAtCall, &heaps](const std::string& call) {
        if (call == "GameApplication::Setup" || call == "UILocalize::CreateTables" ||
            call == "GameApplication::PostInitialize")
            heapAtCall.push_back(call + " " + heaps.GetCurrentHeap()->GetName());
    };

    ASSERT_TRUE(GetEngine().Initialize());
    EXPECT_EQ(heapAtCall,
              (std::vector<std::string>{"GameApplication::Setup Engine", "UILocalize::CreateTables UI",
                                        "GameApplication::PostInitialize Engine"}));
    EXPECT_EQ(heaps.GetCurrentHeap(), outer) << "every start-up scope was popped";
    // The depth is checked as well as the heap, because a scope left open on the same heap would
    // not change the current one.
    EXPECT_EQ(heaps.GetHeapStackDepth(), depth);
    // The callback refers to locals of this test, so it is removed before they go and before
    // TearDown can cause further calls.
    m_services.m_onCall = nullptr;
}

TEST_F(EngineLifecycleTest, ShutsDownInOrder)
{
    ASSERT_TRUE(GetEngine().Initialize());
    m_services.ClearCalls();

    GetEngine().Shutdown();
    EXPECT_EQ(m_services.GetCalls(), ShutdownCalls);
    EXPECT_EQ(GetEngine().GetOverlayVertexDeclaration(), nullptr) << "released before the device goes";
    EXPECT_FALSE(GetEngine().GetRenderThread().IsRunning());
    // The handle can still be looked up by its ID after shutdown, but it no longer points to the
    // entity, so a late lookup yields null and not a stale pointer.
    EXPECT_EQ(EntityHandle::Get(m_services.m_soundEntityID)->GetEntity(), nullptr);
    EXPECT_FALSE(GameNetworkIdentity::Instance().m_socketStarted);
    EXPECT_FALSE(GameNetworkIdentity::Instance().m_networkGame);
}

TEST_F(EngineLifecycleTest, FrameRunsItsStagesInOrder)
{
    ASSERT_TRUE(GetEngine().Initialize());
    m_services.ClearCalls();

    EXPECT_TRUE(GetEngine().Frame());
    EXPECT_EQ(m_services.GetCalls(), FrameCalls);
    EXPECT_EQ(GetEngine().GetFrameCounter(), 1u);
}

// With fixed steps a frame ends once its loads and save operations have: a run repeats.
TEST_F(EngineLifecycleTest, AFixedStepFrameEndsWithItsLoadsFinishedAndItsSavesSettled)
{
    ASSERT_TRUE(GetEngine().Initialize());
    // A step of one thirtieth of a second replaces measured time. For runs to repeat, results may
    // not depend on how fast the disk is either, so the frame waits for its loads and saves.
    GetEngine().SetFixedStep(1.0f / 30.0f);
    m_services.ClearCalls();
    EXPECT_TRUE(GetEngine().Frame());
    GetEngine().SetFixedStep(0.0f);
    EngineLifecycleCalls expected = FrameCalls;
    // Takes the usual 18 calls, swaps the last for the one that finishes queued loads, and adds
    // the wait for saves, which makes 19.
    expected.back() = "AssetDatabase::FinishQueuedRequests";
    expected.push_back("SaveDataManager::WaitUntilSettled");
    EXPECT_EQ(m_services.GetCalls(), expected);
}

TEST_F(EngineLifecycleTest, PausedSceneSkipsTheCodeEffectUpdate)
{
    ASSERT_TRUE(GetEngine().Initialize());
    SceneManagerService::Instance()->Pause(true, false, false);
    m_services.ClearCalls();

    GetEngine().Frame();
    // Only the update stops during a pause. The effects' EndFrame still has to run exactly once,
    // since it belongs to closing the frame and not to advancing time.
    EXPECT_TRUE(m_services.CallsStartingWith("CodeEffectManager::Update").empty());
    EXPECT_EQ(m_services.CallsStartingWith("CodeEffectManager::EndFrame").size(), 1u);
}

TEST_F(EngineLifecycleTest, NetworkTimeAdvancesByEachFramesDelta)
{
    ASSERT_TRUE(GetEngine().Initialize());
    float expected = 0.0f;
    for (int i = 0; i < 5; ++i) {
        // Read before Frame, because a frame advances by the delta already set when it begins;
        // reading it afterwards would give the delta of the next frame.
        expected += GetEngine().GetDeltaSeconds();
        GetEngine().Frame();
    }
    EXPECT_FLOAT_EQ(NetworkState::GetTime(), expected);
}

// Handing over, drawing and waiting have to stay in step: after Frame returns, all three counts
// equal the number of frames run. The assertions stand inside the loop so that the test stops at
// the first frame where they part.
TEST_F(EngineLifecycleTest, EveryFrameHandedOverIsDrawnAndWaitedFor)
{
    ASSERT_TRUE(GetEngine().Initialize());
    const RenderThread& thread = GetEngine().GetRenderThread();
    for (uint32_t frames = 1; frames <= 40; ++frames) {
        GetEngine().Frame();
        ASSERT_EQ(thread.GetFramesHandedOver(), frames);
        ASSERT_EQ(thread.GetFramesWaitedFor(), frames);
        ASSERT_EQ(m_services.m_framesRendered.load(), frames);
    }
    // A second wait in the same frame returns at once.
    GetEngine().WaitForRenderThread();
    // Still 40 after the extra call, so a wait with nothing outstanding is not counted and does
    // not block.
    EXPECT_EQ(thread.GetFramesWaitedFor(), 40u);
}

// A load's rehearsal is drawn on the render thread and waited for, and is no frame: the next
// frame is drawn as every frame is. Without the render thread it is drawn on the caller's.
TEST_F(EngineLifecycleTest, ARehearsalIsDrawnOnTheRenderThreadAndWaitedFor)
{
    // Called before Initialize, when no render thread runs yet, which covers the fallback to the
    // caller's thread.
    GetEngine().RunRenderRehearsal();
    EXPECT_EQ(m_services.m_rehearsals.load(), 1u);
    EXPECT_EQ(m_services.m_rehearsalThread, std::this_thread::get_id());

    ASSERT_TRUE(GetEngine().Initialize());
    GetEngine().Frame();
    GetEngine().RunRenderRehearsal();
    EXPECT_EQ(m_services.m_rehearsals.load(), 2u);
    EXPECT_NE(m_services.m_rehearsalThread, std::this_thread::get_id());
    // The rehearsal leaves the frame count at 1. Counting it as a frame would upset the match
    // between frames handed over and frames drawn.
    EXPECT_EQ(m_services.m_framesRendered.load(), 1u);
    GetEngine().Frame();
    EXPECT_EQ(m_services.m_framesRendered.load(), 2u);
    EXPECT_EQ(m_services.m_rehearsals.load(), 2u);
}

TEST_F(EngineLifecycleTest, TheRenderThreadHasRoomForTheDriverAndIsNotPinned)
{
    ASSERT_TRUE(GetEngine().Initialize());
    GetEngine().Frame();
    // The stack size and processor count are noted by the render thread while it draws, so they
    // mean something only if a frame was drawn.
    ASSERT_EQ(m_services.m_framesRendered.load(), 1u);
    // 1 << 20 is 1,048,576 bytes, the least stack the graphics driver is to be left with.
    EXPECT_GE(m_services.m_renderStackBytes.load(), size_t{1} << 20);
    cpu_set_t processors;
    // A process ID of 0 asks about the calling thread. Comparing with this thread's own set, and
    // not with the machine's processor count, keeps the test valid where the whole process is
    // restricted to a few processors.
    ASSERT_EQ(sched_getaffinity(0, sizeof(processors), &processors), 0);
    EXPECT_EQ(m_services.m_renderProcessors.load(), CPU_COUNT(&processors));
}

// No frame has run, so the render thread is still waiting for its first one. Shutdown has to wake
// and end it without that wake-up being taken for a frame to draw.
TEST_F(EngineLifecycleTest, ShutdownWithTheRenderThreadWaitingEndsItWithoutDrawing)
{
    ASSERT_TRUE(GetEngine().Initialize());
    ASSERT_TRUE(GetEngine().GetRenderThread().IsRunning());

    GetEngine().Shutdown();
    EXPECT_FALSE(GetEngine().GetRenderThread().IsRunning());
    EXPECT_EQ(m_services.m_framesRendered.load(), 0u);
}

TEST_F(EngineLifecycleTest, QuitDuringAFrameCompletesThatFrame)
{
    ASSERT_TRUE(GetEngine().Initialize());
    // Asks to quit from the middle of the frame, at the scene update. The remaining stages must
    // still run and the image must still be drawn; only Frame's return value tells the caller to
    // stop.
    m_services.m_onSceneUpdate = [] { Engine::Instance().RequestQuit(); };
    m_services.ClearCalls();

    EXPECT_FALSE(GetEngine().Frame());
    EXPECT_EQ(m_services.GetCalls(), FrameCalls);
    EXPECT_EQ(GetEngine().GetFrameCounter(), 1u);
    EXPECT_EQ(m_services.m_framesRendered.load(), 1u);
}

// Initialize is not called, so there is no render thread that could ever answer. A wait that did
// not check for this would hang.
TEST_F(EngineLifecycleTest, WaitingWithoutAKickReturnsAtOnce)
{
    GetEngine().WaitForRenderThread();
    EXPECT_EQ(GetEngine().GetRenderThread().GetFramesWaitedFor(), 0u);
}

// One run of device creation. The failures are used up first, one per attempt, and modesTried
// lists the mode of each attempt in order, as width x height @ refresh rate.
struct DeviceRetryCase
{
    const char* name;
    int failures;
    bool succeeds;
    std::vector<std::string> modesTried;
};

class DeviceRetryTest : public EngineTest, public ::testing::WithParamInterface<DeviceRetryCase> { };

TEST_P(DeviceRetryTest, RetriesOnceAt640x480ThenReportsTheFailure)
{
    const DeviceRetryCase& c = GetParam();
    // The only mode listed, so the first attempt is at 1280x720 and cannot be confused with the
    // 640x480 of the retry.
    m_services.m_displayModes = {{1280, 720, 60, 22}};
    m_services.m_initDeviceFailures = c.failures;

    EXPECT_EQ(GetEngine().Initialize(), c.succeeds);
    EXPECT_EQ(m_services.m_initDeviceModes, c.modesTried);
    // A device made on the retry counts as full success: no box is shown and start-up runs to its
    // last call.
    if (c.succeeds) {
        EXPECT_TRUE(m_boxes.GetBoxes().empty());
        EXPECT_EQ(m_services.GetCalls().back(), "GameApplication::PostInitialize");
        return;
    }
    // Exactly one box, although two attempts failed: the first failure is silent and only the
    // second is reported.
    ASSERT_EQ(m_boxes.GetBoxes().size(), 1u);
    EXPECT_EQ(m_boxes.GetBoxes()[0].caption, "Error");
    EXPECT_EQ(m_boxes.GetBoxes()[0].text,
              "Could not initialize Direct3D.\nCheck that your graphics card meets the minimum requirements.");
    EXPECT_EQ(m_boxes.GetBoxes()[0].icon, platform::MessageBoxIcon::Error);
    // Nothing after the device is started.
    EXPECT_EQ(m_services.GetCalls().back(), "Renderer::InitDevice");
    EXPECT_FALSE(GetEngine().GetRenderThread().IsRunning());
}

// The retry passes -1 as its refresh rate in place of the 60 of the first attempt. With two
// failures the list still ends at the second mode, so there is no third attempt.
INSTANTIATE_TEST_SUITE_P(Device, DeviceRetryTest,
                         ::testing::Values(DeviceRetryCase{"FirstTry", 0, true, {"1280x720@60"}},
                                           DeviceRetryCase{"Retry", 1, true, {"1280x720@60", "640x480@-1"}},
                                           DeviceRetryCase{"Fails", 2, false, {"1280x720@60", "640x480@-1"}}),
                         [](const ::testing::TestParamInfo<DeviceRetryCase>& info) { return info.param.name; });

} // namespace
