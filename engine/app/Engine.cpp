/*
 * Brings the engine's services up, steps them once per frame and takes them down again. Each Frame
 * collects what is visible, wakes the render thread to draw it, and meanwhile runs Update on the
 * main thread. Update ends by waiting for the render thread, so EndFrame works with no drawing in
 * progress. EndFrame also measures the time step that the next Update will use. Initialize has to
 * succeed before the first Frame, and it starts the render thread last; Shutdown joins that thread
 * before it takes down the scene, the assets and the graphics.
 */
#include "engine/app/Engine.h"
#include "engine/app/EngineAssetTypes.h"

#include "core/HeapScope.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/NamedHeapManager.h"
#include "core/TestReset.h"
#include "core/Thread.h"
#include "engine/app/Application.h"
#include "engine/app/EngineSettings.h"
#include "engine/app/GameApplication.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/RetireQueue.h"
#include "engine/services/AssetDatabaseService.h"
#include "engine/services/AudioServices.h"
#include "engine/services/EntityTypeRegistryService.h"
#include "engine/services/GameServices.h"
#include "engine/services/InputServices.h"
#include "engine/services/ManagerService.h"
#include "engine/services/PhysicsServices.h"
#include "engine/services/RenderServices.h"
#include "engine/services/SceneManagerService.h"
#include "engine/services/ScriptServices.h"
#include "engine/services/ServiceTable.h"
#include "engine/services/SpawnPoolsService.h"
#include "engine/services/UIServices.h"
#include "platform/gpu/System.h"
#include "platform/os/MessageBox.h"
#include "platform/os/QuitSignal.h"
#include "platform/os/VirtualMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* DeviceErrorText =
    "Could not initialize Direct3D.\nCheck that your graphics card meets the minimum requirements.";

// Position (three floats), colour (32 bits), texture coordinates (two floats), stream 0.
constexpr platform::VertexElement OverlayVertexElements[] = {
    {0, 0, platform::GPU_DECLTYPE_FLOAT3, platform::GPU_DECLMETHOD_DEFAULT, platform::GPU_DECLUSAGE_POSITION, 0},
    {0, 12, platform::GPU_DECLTYPE_COLOR, platform::GPU_DECLMETHOD_DEFAULT, platform::GPU_DECLUSAGE_COLOR, 0},
    {0, 16, platform::GPU_DECLTYPE_FLOAT2, platform::GPU_DECLMETHOD_DEFAULT, platform::GPU_DECLUSAGE_TEXCOORD, 0},
    platform::GPU_DECL_END,
};

// Largest difference between a mode's aspect ratio and the desktop's that still matches.
constexpr float AspectTolerance = 0.0001f;
constexpr uint32_t MinimumModeHeight = 480;

constexpr const char* EngineDatabaseName = "Engine";
// The Registry default of "DeltaSecondsClamp".
constexpr float DefaultDeltaClamp = 0.1f;

// A delta clamp the frame can use: NaN takes the default, the rest is kept within
// [0, MaxFrameWaitSeconds], so dt is never negative.
float UsableDeltaClamp(float clamp)
{
    // Comparisons with NaN are false, so std::clamp would hand it straight back; it has to be
    // caught first. A clamp of -0.5 becomes 0, which makes time stand still but never run
    // backwards.
    if (std::isnan(clamp))
        return DefaultDeltaClamp;
    return std::clamp(clamp, 0.0f, Engine::MaxFrameWaitSeconds);
}

} // namespace

// Owns the engine. The function-local static is built on first use, so the engine can be asked for
// while other files are still running their static initialisers.
struct EngineHolder
{
    std::unique_ptr<Engine> m_engine;

    static EngineHolder& Get()
    {
        static EngineHolder holder;
        return holder;
    }
};

Engine& Engine::Instance()
{
    // The lambda builds the engine when it is first needed and returns that same one afterwards,
    // until ResetForTests replaces it.
    return ServiceOf(&ServiceTable::m_engine, []() -> Engine& {
        EngineHolder& holder = EngineHolder::Get();
        if (!holder.m_engine)
            holder.m_engine.reset(new Engine());
        return *holder.m_engine;
    });
}

namespace {
[[maybe_unused]] const bool g_engineTestResetRegistered =
    RegisterTestReset(TestResetRank::Engine, &Engine::ResetForTests);
} // namespace

void Engine::ResetForTests()
{
    // The service table must let go of the old engine before the next line destroys it, or it
    // would keep a dangling pointer.
    DropService(&ServiceTable::m_engine, EngineHolder::Get().m_engine.get());
    // The argument is evaluated first, so the new engine is constructed while the old one still
    // exists, and the old destructor runs after the new constructor.
    EngineHolder::Get().m_engine.reset(new Engine());
}

Engine::Engine()
{
    // The thread that builds the engine is its main thread until Initialize records it again.
    m_mainThreadId = Thread::GetCurrentThreadId();
    m_timeScale = TimeScale;
    MakeCurrent();
    EngineSettings::FPSLock();
}

Engine::~Engine()
{
    // The render thread reads this object; it must not outlive it.
    if (m_renderThread.IsRunning())
        m_renderThread.Join();
    // The block is null when Initialize never ran or failed before allocating it.
    if (m_engineArenaBlock)
        platform::ReleaseVirtualMemory(m_engineArenaBlock, EngineArenaBlockSize);
    // An engine that was started but never shut down still holds it.
    ReleaseOverlayVertexDeclaration();
}

Entity* Engine::GetGameEntity() const
{
    return GameApplication::Instance();
}

bool Engine::CreateOverlayVertexDeclaration(platform::GpuDevice* device)
{
    // Releasing first makes a repeated call replace the declaration instead of leaking it. With a
    // null device the result is false and no declaration remains.
    ReleaseOverlayVertexDeclaration();
    return device != nullptr &&
        device->CreateVertexDeclaration(OverlayVertexElements, &m_overlayDeclaration) == platform::GpuResult::Ok;
}

void Engine::ReleaseOverlayVertexDeclaration()
{
    if (m_overlayDeclaration)
        m_overlayDeclaration->Release();
    // Clearing the pointer makes a second release harmless, as happens when Shutdown is followed
    // by the destructor.
    m_overlayDeclaration = nullptr;
}

// Returns false when the address space or the graphics device cannot be had; a failed load of the
// engine database goes to FailStartUp instead. The order matters, as later steps use what earlier
// ones set up.
bool Engine::Initialize()
{
    m_mainThreadId = Thread::GetCurrentThreadId();

    // The heaps have to exist before the scope below picks one by name. That scope lasts to the
    // end of the function, with the network and UI scopes nested inside it.
    NamedHeapManager::Instance().CreateGameHeaps();
    HeapScope engineScope("Engine");

    EventSystem::Instance();
    EngineAssetTypes::Register();
    GameApplication::Instance()->Setup();

    // The C library's generator drives the scripts' random numbers.
    std::srand(static_cast<unsigned>(Timer::ReadPerformanceCounter() & 0xFFFFFFFF));

    PhysicsWorldManagerService::Instance()->Initialize();

    // The range reserved here is handed to the engine arena further down, so this has to succeed
    // before the arena is set up.
    if (!ReserveAddressSpace())
        return false;

    RendererService::Instance()->InitGraphics();
    // Placed between the two renderer calls on purpose: it asks the renderer for the adapter's
    // modes, and InitDevice then uses the settings it chose.
    LoadDisplaySettings();
    if (!InitDevice())
        return false;

    {
        HeapScope networkScope("Network");
        GameNetworkIdentity& identity = GameNetworkIdentity::Instance();
        identity.m_socketStarted = false;
        GameNetworkChannel::Instance();
        // Sockets need no start-up on this platform.
        identity.m_socketStarted = true;
    }

    SoundManagerService::Instance()->Initialize();
    SceneManagerService::Instance()->Initialize();
    SpawnPoolsService::Instance()->Create();

    m_engineArenaBlock = AllocateVirtualMemory(EngineArenaBlockSize);
    // If the allocation failed, the arena gets size 0 with the null block, so it does not take the
    // missing memory for usable space.
    m_engineArena.Init(m_engineArenaBlock, m_engineArenaBlock ? EngineArenaBlockSize : 0, GetReservedAddressSpace(),
                       EngineArenaReservedSize);
    // The database reports the file and the cause (for a start folder without data, the remedy).
    if (!AssetDatabaseService::Instance()->LoadSector(EngineDatabaseName, &m_engineArena, true))
        FailStartUp();

    CameraLensService::Instance()->InitializeDefaults();
    PostProcessingPipelineService::Instance()->Initialize();
    // Without a device the overlay declaration is simply not made, and a failure to create it does
    // not stop the start either.
    if (platform::GpuDevice* device = RendererService::Instance()->GetDevice())
        CreateOverlayVertexDeclaration(device);
    CodeEffectManagerService::Instance()->Initialize();

    Entity* soundEntity = SoundManagerService::Instance()->GetEntity();
    // The handle is kept because Shutdown needs it to take the sound entity out of the scene
    // again.
    m_soundManagerHandle = EntityHandle::Register(soundEntity, SoundManagerService::Instance()->GetEntityID());
    SceneManagerService::Instance()->AddEntity(m_soundManagerHandle);

    // The same data serves the game twice: for Initialize here, and for PostInitialize once
    // scripts, UI and input are up.
    EntityData data;
    data.m_id = GameApplication::Instance()->GetEntityID();
    SaveDataManagerService::Instance()->Clear();
    SaveDataManagerService::Instance()->SetReady();
    GameApplication::Instance()->Initialize(data);

    ScriptManagerService::Instance()->Initialize();
    VScriptService::Instance()->InitializeSystem();

    // Restarted here so that the loading above is not counted into the first frame. The steps
    // below still are, but the clamp in TickFrameTimer limits what reaches the game.
    m_frameTimer.Restart();

    {
        HeapScope uiScope("UI", "UILocalize");
        UILocalizeService::Instance()->CreateTables();
    }

    ManagerService::OfUIManager()->Setup();
    if (Entity* uiEntity = ManagerService::OfUIManager()->GetEntity())
        SceneManagerService::Instance()->AddEntity(EntityHandle::Register(uiEntity, uiEntity->GetEntityID()));
    ManagerService::OfProgression()->Setup();
    ManagerService::OfStats()->Setup();

    AchievementManagerService::Instance()->Start();

    InputActionRegistryService::Instance()->Create();
    InputManagerService::Instance()->Initialize();

    GameApplication::Instance()->PostInitialize(&data);

    // Started last, so the thread finds the services set up, and the failure returns above leave
    // no thread behind.
    m_renderThread.Start(RenderThreadIdealProcessor, Thread::PriorityNormal, RenderThreadStackSize, "Render");
    return true;
}

bool Engine::InitDevice()
{
    RendererService* renderer = RendererService::Instance();
    // Remembers whether the settings had to be changed to fit. They are written to the profile
    // only once the device has accepted them.
    const bool fitted = renderer->FitDisplaySettings();
    if (renderer->InitDevice()) {
        if (fitted)
            WriteDisplaySettings();
        return true;
    }
    // A window closed from outside takes its device with it; the close ends the game.
    if (MainWindowClosedDuringStartUp())
        return false;

    // Second and last attempt, with a small mode. If it works it is saved too, so the next start
    // does not fail on the old mode first.
    EngineSettings::ScreenWidth().GetValue()->SetInt(640);
    EngineSettings::ScreenHeight().GetValue()->SetInt(480);
    EngineSettings::RefreshRate().GetValue()->SetInt(-1);
    if (renderer->InitDevice()) {
        WriteDisplaySettings();
        return true;
    }

    platform::ShowMessageBox("Error", DeviceErrorText, platform::MessageBoxIcon::Error);
    return false;
}

void Engine::WriteDisplaySettings()
{
    // Without a profile the next start picks its mode again.
    if (!m_displaySettingsFromProfile)
        return;
    auto buffer = std::make_unique<uint8_t[]>(SettingsBufferSize);
    std::fill_n(buffer.get(), SettingsBufferSize, uint8_t{0});
    // A negative result means that nothing usable was produced, so the profile file is left as it
    // is. Returning here is fine because the busy count has not been raised yet.
    if (OptionsSerializerService::Instance()->Write(buffer.get(), SettingsBufferSize) < 0)
        return;
    ProfileWorkerService* profile = ProfileWorkerService::Instance();
    // Join lets the worker finish what it has in hand before this thread touches the file itself.
    // The busy count covers the whole access, and each raise needs its matching lower.
    profile->RaiseBusyCount();
    profile->Join();
    profile->WriteProfileDataFile(SettingsBufferSize, buffer.get());
    profile->LowerBusyCount();
}

// Takes the settings from the profile when it can. Otherwise it picks the lowest listed mode that
// has the desktop's shape, and when there is none it leaves the settings as they are.
void Engine::LoadDisplaySettings()
{
    ProfileWorkerService* profile = ProfileWorkerService::Instance();
    auto buffer = std::make_unique<uint8_t[]>(SettingsBufferSize);

    profile->RaiseBusyCount();
    profile->Join();
    int32_t bytesRead = 0;
    const int32_t result = profile->ReadProfileDataFile(SettingsBufferSize, buffer.get(), bytesRead);
    profile->LowerBusyCount();

    RendererService* renderer = RendererService::Instance();
    // Stays true even if the stored mode is refused below, so a mode fitted later can still be
    // written back to the profile.
    m_displaySettingsFromProfile = result == ProfileWorkerService::ReadSucceeded;
    if (result == ProfileWorkerService::ReadSucceeded) {
        // A cut file gives only the values it holds; the rest keep their defaults. A display
        // mode the adapter does not list is chosen again, as on a first start.
        int32_t modeCount = 0;
        const platform::DisplayMode* listed = renderer->GetDisplayModes(modeCount);
        // The byte count is clamped before the cast, because a negative count would turn into a
        // huge size_t and the read would run past the buffer.
        const OptionsReadResult read = OptionsSerializerService::Instance()->Read(
            buffer.get(), static_cast<size_t>(std::clamp<int32_t>(bytesRead, 0, SettingsBufferSize)), listed,
            modeCount);
        if (!read.m_displayModeRefused)
            return;
    }

    platform::DisplayMode desktop;
    // A height of 0 would make the division below meaningless.
    if (!renderer->GetAdapterDisplayMode(desktop) || desktop.height == 0)
        return;
    const float desktopAspect = static_cast<float>(desktop.width) / static_cast<float>(desktop.height);

    int32_t count = 0;
    const platform::DisplayMode* modes = renderer->GetDisplayModes(count);
    const platform::DisplayMode* best = nullptr;
    for (int32_t i = 0; modes && i < count; ++i) {
        const platform::DisplayMode& mode = modes[i];
        if (mode.height < MinimumModeHeight)
            continue;
        const float aspect = static_cast<float>(mode.width) / static_cast<float>(mode.height);
        // For a 1920x1080 desktop the ratio is 1.77778. 1280x720 matches exactly, but 1366x768
        // gives 1.77865, which is off by about 0.0009 and is passed over.
        if (std::fabs(aspect - desktopAspect) > AspectTolerance)
            continue;
        // The strict comparison keeps the first of several modes with equal height, so the order
        // of the list decides which refresh rate is taken.
        if (!best || mode.height < best->height)
            best = &mode;
    }
    if (!best)
        return;

    EngineSettings::ScreenWidth().GetValue()->SetInt(static_cast<int32_t>(best->width));
    EngineSettings::ScreenHeight().GetValue()->SetInt(static_cast<int32_t>(best->height));
    EngineSettings::RefreshRate().GetValue()->SetInt(static_cast<int32_t>(best->refreshRate));
}

bool Engine::Frame()
{
    RendererService* renderer = RendererService::Instance();
    // The lists have to be complete before the thread is woken, since it reads them while Update
    // runs.
    renderer->BeginFrame(SceneManagerService::Instance()->GetFirstViewport());
    renderer->GatherVisible();

    // From here until the wait the render thread reads the lists: releases wait for it.
    RetireQueue::Instance().OpenDrawWindow();
    m_renderThread.SetRenderer(renderer);
    m_renderThread.Kick();

    Update();
    EndFrame();
    // Checked after the frame has finished, so a quit never leaves one half done. WaitUntilElapsed
    // may already have set the flag during EndFrame.
    if (platform::GetQuitSignal() != 0)
        m_quitRequested = true;
    return !m_quitRequested;
}

void Engine::Update()
{
    // Measured at the end of the previous frame and already clamped and scaled, so a slow frame
    // shows up in the step of the one after it.
    const float dt = m_deltaSeconds;

    // Comes before the game's tick, so the game reacts to this frame's input and not to the last
    // one's.
    InputManagerService::Instance()->Update(dt);
    GameApplication::Instance()->Tick(dt);
    SceneManagerService::Instance()->Update();
    ScoreRankingManagerService::Instance()->Update();
    GameNetworkChannel::Instance().AdvanceTime(dt);
    NetworkObjectService::Instance()->PumpPendingMessages();
    SceneManagerService::Instance()->PreTickPhysics();
    SceneManagerService::Instance()->PostTickPhysics();
    // Effects hold still during a pause, while the managers below are still updated.
    if (!SceneManagerService::Instance()->IsPaused())
        CodeEffectManagerService::Instance()->Update(dt);
    AchievementManagerService::Instance()->Update();
    SaveDataManagerService::Instance()->Update(dt);
    ScriptManagerService::Instance()->CollectGarbage();
    // Has to stay the last step: the work above overlaps with drawing, and EndFrame counts on the
    // render thread being done.
    WaitForRenderThread();
}

// The rehearsal is finished on return in both cases: it runs on the calling thread when there is
// no render thread, and otherwise on that thread while this one waits.
void Engine::RunRenderRehearsal()
{
    RendererService* renderer = RendererService::Instance();
    if (!m_renderThread.IsRunning()) {
        renderer->RenderRehearsal();
        return;
    }
    m_renderThread.SetRenderer(renderer);
    m_renderThread.KickRehearsal();
    m_renderThread.WaitForFrame();
}

void Engine::WaitForRenderThread()
{
    m_renderThread.WaitForFrame();
    // Only after the wait, because until then the render thread may still read objects whose
    // release the queue is holding back.
    RetireQueue::Instance().CloseDrawWindow();
}

void Engine::EndFrame()
{
    RendererService::Instance()->EndFrame();
    // Any wait for the frame rate lock happens in here, after the render thread is done with the
    // frame.
    TickFrameTimer();
    GameApplication::Instance()->EndFrame();
    SceneManagerService::Instance()->EndFrame();
    CodeEffectManagerService::Instance()->EndFrame();
    EventSystem::Instance().FlushQueuedEvents();
    // With a fixed step, loads and saves are waited for, so what a frame sees does not depend on
    // the speed of the disk. Otherwise only requests that have already completed are taken.
    if (m_fixedStepSeconds > 0.0f) {
        AssetDatabaseService::Instance()->FinishQueuedRequests();
        SaveDataManagerService::Instance()->WaitUntilSettled();
    } else
        AssetDatabaseService::Instance()->ProcessCompletedRequests();
    ++m_frameCounter;
}

float Engine::ElapsedSeconds() const
{
    // The counts are subtracted as integers and divided as doubles, because a large raw count in a
    // float would lose the small differences. At 10,000,000 ticks a second, 166,667 ticks give
    // about 0.0167.
    const int64_t ticks = Timer::ReadPerformanceCounter() - m_frameTimer.GetStartCount();
    return static_cast<float>(static_cast<double>(ticks) / static_cast<double>(Timer::GetFrequency()));
}

// Returns the last measured time. That is at least the capped target, unless a quit signal ended
// the wait early; a frame that is already late comes back unchanged.
float Engine::WaitUntilElapsed(float target, float elapsed)
{
    // A tiny lock would wait for ages with nothing able to end the wait.
    target = std::min(target, MaxFrameWaitSeconds);
    // Sleep in 1 ms steps while more than 1 ms remains, then spin.
    while (target > elapsed) {
        if (platform::GetQuitSignal() != 0) {
            m_quitRequested = true;
            break;
        }
        // With a target of 0.0167 and 0.0100 elapsed, it sleeps until about 0.0157 and then spins.
        // A sleep can last longer than asked, so the spin covers the last millisecond, where an
        // oversleep would hurt most.
        if (target > elapsed + 0.001f)
            Thread::Sleep(1);
        elapsed = ElapsedSeconds();
    }
    return elapsed;
}

void Engine::TickFrameTimer()
{
    const float clamp = UsableDeltaClamp(EngineSettings::DeltaSecondsClamp().GetFloat());
    const float lock = EngineSettings::FPSLock().GetFloat();
    m_deltaClamp = clamp;
    m_previousDeltaSeconds = m_deltaSeconds;

    if (m_fixedStepSeconds > 0.0f) {
        m_frameRate = m_uncappedFrameRate = 1.0f / m_fixedStepSeconds;
        m_idleSeconds = 0.0f;
        // Pacing only makes the frame last as long as its step in real time; the step given to the
        // game is the same with or without it.
        if (m_fixedStepPaced) {
            const float first = ElapsedSeconds();
            m_idleSeconds = WaitUntilElapsed(m_fixedStepSeconds, first) - first;
        }
        m_frameTimer.AddLap(m_fixedStepSeconds);
        m_rawDeltaSeconds = m_fixedStepSeconds;
        // A step of 0.02 with a clamp of 0.1 and a time scale of 0.5 gives the game 0.01.
        m_deltaSeconds = std::min(m_fixedStepSeconds, clamp) * m_timeScale;
        return;
    }

    float elapsed = ElapsedSeconds();
    m_uncappedFrameRate = 1.0f / elapsed;
    // With a lock of 60 and 0.010 s of work, the uncapped rate is 100. The wait then runs to about
    // 0.0167, which gives a frame rate near 60 and about 0.0067 s idle.
    if (lock > 0.0f) {
        const float first = elapsed;
        elapsed = WaitUntilElapsed(1.0f / EngineSettings::FPSLock().GetFloat(), elapsed);
        m_frameRate = 1.0f / elapsed;
        m_idleSeconds = elapsed - first;
    } else {
        m_frameRate = m_uncappedFrameRate;
        m_idleSeconds = 0.0f;
    }

    // Taken after the wait, so the idle time belongs to this frame and the next one is measured
    // from here.
    m_frameTimer.Lap();

    m_rawDeltaSeconds = elapsed;
    // A hitch of 0.5 s with a clamp of 0.1 and a time scale of 1 moves the game by 0.1 s, while
    // the raw delta keeps the full 0.5.
    m_deltaSeconds = (elapsed >= clamp ? clamp : elapsed) * m_timeScale;
}

void Engine::Shutdown()
{
    GameApplication::Instance()->PreUninitialize();

    InputManagerService::Instance()->Shutdown();
    InputActionRegistryService::Instance()->Create();
    InputActionRegistryService::Instance()->Shutdown();

    // Joined before the services it draws from are taken down below.
    m_renderThread.Join();

    // The handle is empty if the start never got as far as registering it, and its entity may be
    // gone already. The scene needs the handle for the removal, so it is cleared afterwards.
    if (m_soundManagerHandle && m_soundManagerHandle->GetEntity()) {
        SceneManagerService::Instance()->RemoveEntity(m_soundManagerHandle);
        EntityHandle::ClearHandle(m_soundManagerHandle->GetID());
    }

    SoundManagerService::Instance()->Shutdown();

    ManagerService::OfUIManager()->Uninitialize();
    UILocalizeService::Instance()->Clear();
    ManagerService::OfProgression()->Uninitialize();
    ManagerService::OfStats()->Uninitialize();

    AchievementManagerService::Instance()->Shutdown();

    GameApplication::Instance()->Uninitialize();

    SaveDataManagerService::Instance()->Clear();

    SceneManagerService::Instance()->Shutdown();
    // Create makes a registry only when there is none, so DestroyAll has one to work on however
    // far the start got.
    SpawnPoolsService::Instance()->Create();
    SpawnPoolsService::Instance()->DestroyAll();

    ScriptManagerService::Instance()->Shutdown();

    CodeEffectManagerService::Instance()->Shutdown();
    MoviePlayerService::Instance()->ShutdownAll();

    PostProcessingPipelineService::Instance()->ReleaseDeviceObjects();
    RendererService::Instance()->ReleaseDynamicBuffers();
    PostProcessingPipelineService::Instance()->ReleaseTargets();
    MoviePlayerService::Instance()->ReleaseAll();

    // The engine's assets go only after the scene, the effects and the render targets, which may
    // still refer to them.
    AssetDatabaseService::Instance()->UnloadSector("Engine");

    PhysicsWorldManagerService::Instance()->Shutdown();

    GameNetworkIdentity::Instance().ClearFlags();

    EntityTypeRegistryService::Instance()->Shutdown();

    // The declaration was made by the graphics device, so it is released before the graphics shut
    // down.
    ReleaseOverlayVertexDeclaration();
    RendererService::Instance()->ShutdownGraphics();
}
