#pragma once

#include "core/Thread.h"
#include "platform/os/Event.h"

#include <atomic>
#include <cstdint>

class RendererService;

// Draws each frame's render lists while the main thread updates the world. The main
// thread kicks it once per frame and waits for it before the frame ends; the two share
// no lock, only the two counters and the two auto-reset events.
class RenderThread : public Thread {
public:
    RenderThread() = default;
    ~RenderThread() override = default;

    void SetRenderer(RendererService* renderer) { m_renderer = renderer; }

    // Waits for each kick and renders, until stop is requested; returns 0.
    uint32_t Run() override;
    // Wakes the thread to end without rendering.
    void RequestStop() override;

    // Hands one frame over: frames handed over + 1, then the kick. Main thread only.
    void Kick();
    // Hands over the renderer's rehearsal instead of a frame, as Kick does.
    void KickRehearsal();
    // Waits for the frame handed over last unless it was waited for already.
    void WaitForFrame();

    uint32_t GetFramesHandedOver() const { return m_framesHandedOver; }
    uint32_t GetFramesWaitedFor() const { return m_framesWaitedFor.load(); }

private:
    RendererService* m_renderer = nullptr;
    uint32_t m_framesHandedOver = 0;
    std::atomic<uint32_t> m_framesWaitedFor{0};
    std::atomic<uint32_t> m_stopRequested{0};
    std::atomic<uint32_t> m_rehearsal{0};
    platform::OsEvent m_doneEvent{false, false};
    platform::OsEvent m_kickEvent{false, false};
};
