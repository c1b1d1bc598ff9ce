#pragma once

#include "core/MemoryArena.h"
#include "core/Timer.h"
#include "engine/app/RenderThread.h"
#include "engine/services/EngineContext.h"

#include <cstdint>

class EntityHandle;

namespace platform {
class GpuDevice;
class GpuVertexDeclaration;
} // namespace platform

// Brings the engine's services up in a fixed order, runs the frames (kick the render
// thread, update the world, wait for the render thread, finish the frame, cap and
// measure the frame time) and tears the services down in a fixed order.
class Engine : public EngineContext {
public:
    static constexpr float TimeScale = 1.0f;
    static constexpr uint32_t EngineArenaBlockSize = 128 * 1024;
    static constexpr uint32_t EngineArenaReservedSize = 640 * 1024;
    // The render thread runs the GL driver, which needs far more than a small stack.
    static constexpr uint32_t RenderThreadStackSize = 1024 * 1024;
    static constexpr int RenderThreadIdealProcessor = 2;
    static constexpr int32_t SettingsBufferSize = 2048;
    // Longest the frame cap waits, and largest delta clamp, whatever the Registry says.
    static constexpr float MaxFrameWaitSeconds = 1.0f;

    // The one engine, built on first use.
    static Engine& Instance();
    // Tests only: ends a running render thread and replaces the engine by a fresh one.
    static void ResetForTests();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine() override;

    // The game application in the service table, as an entity.
    Entity* GetGameEntity() const override;

    // Start-up; false on a fatal failure, with earlier steps left as they are.
    bool Initialize();
    // One frame; false once quit was requested or a quit signal came (the frame still
    // completes).
    bool Frame();
    // The frame's stages, called by Frame.
    void Update();
    void EndFrame();
    // Caps the frame at "FPSLock" frames per second (waiting at most MaxFrameWaitSeconds, and
    // not at all once a quit signal came), then measures dt.
    void TickFrameTimer();
    void Shutdown();
    // Reads the profile's display options, or picks the display mode closest to the
    // desktop's aspect ratio.
    void LoadDisplaySettings();
    // Waits until the render thread finished the frame handed over last, once per frame,
    // then carries out the releases queued while it drew (RetireQueue).
    void WaitForRenderThread();
    // With the render thread waited for: runs the renderer's rehearsal on the thread that
    // draws (this one when the render thread is not running) and waits for it.
    void RunRenderRehearsal();

    // With seconds > 0 every frame lasts exactly that long on the engine clock and nothing
    // waits for the wall clock (the frame lock is ignored), and the end of each frame finishes
    // every database load queued so far, so loads end on the same frame: a run that repeats.
    // Paced, a frame also lasts at least that long on the wall clock (a quicker one waits), so
    // the sound heard keeps time with the frames. 0 restores measured frames.
    void SetFixedStep(float seconds, bool paced = false)
    {
        m_fixedStepSeconds = seconds > 0.0f ? seconds : 0.0f;
        m_fixedStepPaced = paced && m_fixedStepSeconds > 0.0f;
    }
    float GetFixedStep() const { return m_fixedStepSeconds; }

    // Asks the frame loop to end after the current frame.
    void RequestQuit() { m_quitRequested = true; }
    bool IsQuitRequested() const { return m_quitRequested; }
    // Data the game starts with cannot be loaded (already reported): the frame loop ends after
    // the current frame, and the run ends with exit code 1.
    void FailStartUp()
    {
        m_exitCode = 1;
        m_quitRequested = true;
    }
    // What the run ends with: 0, or 1 after FailStartUp.
    int GetExitCode() const { return m_exitCode; }

    float GetRawDeltaSeconds() const { return m_rawDeltaSeconds; }
    float GetPreviousDeltaSeconds() const { return m_previousDeltaSeconds; }
    float GetIdleSeconds() const { return m_idleSeconds; }
    float GetFrameRate() const { return m_frameRate; }
    float GetUncappedFrameRate() const { return m_uncappedFrameRate; }
    uint32_t GetFrameCounter() const { return m_frameCounter; }
    uint32_t GetMainThreadId() const { return m_mainThreadId; }
    MemoryArena& GetEngineArena() { return m_engineArena; }
    const Timer& GetFrameTimer() const { return m_frameTimer; }
    RenderThread& GetRenderThread() { return m_renderThread; }
    // The overlay's vertex layout (position, colour, texture coordinates), or null.
    platform::GpuVertexDeclaration* GetOverlayVertexDeclaration() const { return m_overlayDeclaration; }
    // Makes the overlay's vertex layout on the device (start-up does; a test drawing the overlay
    // without the whole engine calls it); false when the device refuses it.
    bool CreateOverlayVertexDeclaration(platform::GpuDevice* device);

private:
    friend struct EngineHolder;
    Engine();

    // Makes the device from the display options, first put to what the device can honour;
    // when the profile's options had to change, the profile is written with those used.
    bool InitDevice();
    // Writes the current options as the profile file.
    void WriteDisplaySettings();
    // Releases the overlay's vertex declaration, when one was made.
    void ReleaseOverlayVertexDeclaration();
    float ElapsedSeconds() const;
    // Waits until target seconds have passed since the frame timer's last lap, elapsed having
    // passed so far (at most MaxFrameWaitSeconds; not at all once a quit signal came); the
    // seconds passed then.
    float WaitUntilElapsed(float target, float elapsed);

    bool m_quitRequested = false;
    // The display options came from the profile file.
    bool m_displaySettingsFromProfile = false;
    int m_exitCode = 0;
    float m_fixedStepSeconds = 0.0f;
    bool m_fixedStepPaced = false;
    float m_frameRate = 0.0f;
    float m_uncappedFrameRate = 0.0f;
    uint32_t m_frameCounter = 0;
    float m_rawDeltaSeconds = 0.0f;
    float m_previousDeltaSeconds = 0.0f;
    float m_idleSeconds = 0.0f;
    MemoryArena m_engineArena;
    RenderThread m_renderThread;
    uint32_t m_mainThreadId = 0;

    EntityHandle* m_soundManagerHandle = nullptr;
    void* m_engineArenaBlock = nullptr;
    platform::GpuVertexDeclaration* m_overlayDeclaration = nullptr;
};
