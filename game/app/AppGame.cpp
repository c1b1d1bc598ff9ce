#include "game/app/AppGame.h"

#include "core/Log.h"
#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineSettings.h"
#include "game/InputScriptRun.h"
#include "game/ProfileDataJob.h"
#include "platform/gpu/gl/Gpu.h"
#include "platform/window/Window.h"
#include "render/GraphicsDevice.h"
#include "render/RenderCommands.h"
#include "render/Renderer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string g_capturePath;

void EndGame(int exitCode)
{
    if (platform::Window* window = GetApplicationPlatform().m_window)
        window->PostQuitMessage(exitCode);
}

// The overlay of the renderer, with the picture taken once it is drawn when one is due: the
// ticks of a frame write their commands (the UI's among them) after those written at the end
// of the frame before, so a callback among those would miss them.
class CaptureOverlay final : public RenderOverlay {
public:
    explicit CaptureOverlay(void (*capture)()) : m_capture(capture) { }
    void Replay() override
    {
        RenderCommands::GetOverlay().Replay();
        if (m_due.exchange(false))
            m_capture();
    }
    void Discard() override { RenderCommands::GetOverlay().Discard(); }
    void Arm() { m_due = true; }

private:
    void (*m_capture)();
    std::atomic<bool> m_due{false};
};

CaptureOverlay& GetCaptureOverlay(void (*capture)())
{
    static CaptureOverlay overlay(capture);
    return overlay;
}

} // namespace

AppGame::AppGame()
{
    if (const char* path = std::getenv("VR_SCREENSHOT"))
        m_path = path;
    if (const char* frame = std::getenv("VR_SCREENSHOT_FRAME"))
        // The capture is written one frame ahead, by the end of the frame before.
        m_captureFrame = std::max<int64_t>(2, std::atoll(frame));
    if (std::getenv("VR_MENU_START") != nullptr)
        m_menuStart.BindBool("Debug\\FrontEnd", "StartAtOnce", true);
}

void AppGame::PostInitialize(const EntityData* data)
{
    if (m_run != nullptr)
        m_run->Start();
    KTGame::PostInitialize(data);
    if (!m_path.empty()) {
        g_capturePath = m_path;
        Renderer::Instance().SetOverlay(&GetCaptureOverlay(&AppGame::Capture));
        // The picture run steps by exactly one locked frame: the lock waits at least its
        // frame time and the clamp cuts every step to the same time. A scripted run already
        // steps by its own fixed time, which the clamp must not cut: it plays as it does
        // without a picture.
        const float lock = EngineSettings::FPSLock().GetFloat();
        if (lock > 0.0f && m_run == nullptr)
            EngineSettings::DeltaSecondsClamp().GetValue()->SetFloat(
                std::min(1.0f / lock, Engine::MaxFrameWaitSeconds));
    }
}

void AppGame::EndFrame()
{
    KTGame::EndFrame();
    if (m_run != nullptr)
        m_run->EndFrame();
    if (m_frameLimit > 0 && ++m_framesRun == m_frameLimit)
        EndGame(0);
    if (m_path.empty())
        return;
    // The next frame's overlay is the one pictured. A capture that has not ended the game a few
    // frames later never ran: the overlay is not drawn.
    ++m_frame;
    if (m_frame == m_captureFrame + MissedCaptureFrames) {
        LogError("screenshot: frame %lld was not drawn (no overlay shader?)", static_cast<long long>(m_captureFrame));
        EndGame(1);
    }
    if (m_frame + 1 == m_captureFrame)
        GetCaptureOverlay(&AppGame::Capture).Arm();
}

void AppGame::PreUninitialize()
{
    KTGame::PreUninitialize();
    PrepareProfileSettings();
    ProfileDataJob& profile = ProfileDataJob::Instance();
    profile.PerformSaveProfile();
    profile.WaitUntilIdle();
}

void AppGame::Capture()
{
    auto* device = dynamic_cast<platform::GlGpuDevice*>(Renderer::Instance().GetDevice());
    if (device == nullptr) {
        LogError("screenshot: only the OpenGL device can be read back");
        EndGame(1);
        return;
    }
    platform::GpuSurface* backBuffer = device->GetBackBuffer();
    platform::GpuSurfaceDesc desc;
    std::vector<uint32_t> pixels;
    if (backBuffer != nullptr) {
        backBuffer->GetDesc(desc);
        pixels = device->ReadPixels(backBuffer);
    }
    if (pixels.empty() || pixels.size() != static_cast<size_t>(desc.width) * desc.height ||
        !WritePpm(g_capturePath, pixels.data(), desc.width, desc.height)) {
        LogError("screenshot: cannot write %s", g_capturePath.c_str());
        EndGame(1);
        return;
    }
    EndGame(0);
}

bool AppGame::WritePpm(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        bytes[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        bytes[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        bytes[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    bool written = std::fprintf(file, "P6\n%u %u\n255\n", width, height) > 0 &&
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    return written;
}
