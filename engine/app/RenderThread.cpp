/*
 * Serves one kick per pass of a loop: it renders a frame or a rehearsal, then signals done for
 * WaitForFrame.
 */
#include "engine/app/RenderThread.h"

#include "engine/services/RenderServices.h"

uint32_t RenderThread::Run()
{
    for (;;) {
        m_kickEvent.Wait();
        const bool rehearsal = m_rehearsal.exchange(0) != 0;
        if (m_stopRequested.load() == 0 && m_renderer) {
            if (rehearsal)
                m_renderer->RenderRehearsal();
            else
                m_renderer->RenderFrame();
        }
        // Set on the stopping pass too, so a WaitForFrame after RequestStop, which also raises the
        // count, gets its signal.
        m_doneEvent.Set();
        if (m_stopRequested.load() != 0)
            break;
    }
    return 0;
}

void RenderThread::RequestStop()
{
    ++m_framesHandedOver;
    m_stopRequested.store(1);
    m_kickEvent.Set();
}

void RenderThread::Kick()
{
    ++m_framesHandedOver;
    m_kickEvent.Set();
}

void RenderThread::KickRehearsal()
{
    // Stored before the kick, so the woken loop already finds it.
    m_rehearsal.store(1);
    Kick();
}

void RenderThread::WaitForFrame()
{
    const uint32_t old = m_framesWaitedFor.exchange(m_framesHandedOver);
    // Without a running thread nobody would signal done.
    if (old != m_framesHandedOver && IsRunning())
        m_doneEvent.Wait();
}
