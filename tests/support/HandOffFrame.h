#pragma once

#include "engine/app/RenderThread.h"
#include "engine/scene/RetireQueue.h"
#include "engine/scene/Viewport.h"
#include "render/Renderer.h"

#include <functional>

// One frame as the engine runs it, with the world's update between the kick and the wait:
// begin and gather, the draw window opened, the frame drawn while update runs, the wait,
// the queued releases carried out, the end. With a running render thread the two overlap
// as in the game; without one, update runs first and the frame is drawn after it on this
// thread, so that whatever update freed too early is read after it went.
inline void RunHandOffFrame(Viewport* viewport, RenderThread* thread, const std::function<void()>& update)
{
    Renderer& renderer = Renderer::Instance();
    renderer.BeginFrame(viewport);
    renderer.GatherVisible();
    RetireQueue::Instance().OpenDrawWindow();
    if (thread != nullptr && thread->IsRunning()) {
        thread->Kick();
        update();
        thread->WaitForFrame();
    } else {
        update();
        renderer.RenderFrame();
    }
    RetireQueue::Instance().CloseDrawWindow();
    renderer.EndFrame();
}
