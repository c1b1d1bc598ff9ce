/*
 * Delays the freeing of objects while the draw window is open: Retire either frees at once or
 * appends to a list, and CloseDrawWindow empties that list in order.
 */
#include "engine/scene/RetireQueue.h"

#include "engine/services/ServiceTable.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

RetireQueue& RetireQueue::Instance()
{
    return ServiceOf(&ServiceTable::m_retireQueue, []() -> RetireQueue& {
        static RetireQueue queue;
        return queue;
    });
}

void RetireQueue::Retire(void* object, FreeFunction free)
{
    if (object == nullptr || free == nullptr)
        return;
    if (IsDrawWindowOpen())
        m_queued.push_back(Entry{object, free});
    else
        free(object);
}

void RetireQueue::OpenDrawWindow()
{
    m_drawWindowOpen.store(true, std::memory_order_relaxed);
}

void RetireQueue::CloseDrawWindow()
{
    // The flag falls before anything is freed, because a queued render instance's destructor calls
    // CheckReleaseOutsideDrawWindow, which would abort a debug build if the window still counted
    // as open.
    m_drawWindowOpen.store(false, std::memory_order_relaxed);
    // A release made while freeing is carried out at once, so the list no longer grows.
    std::vector<Entry> queued;
    queued.swap(m_queued);
    for (const Entry& entry : queued)
        entry.m_free(entry.m_object);
    // Keeps the storage for the next frame.
    queued.clear();
    // The swap is skipped if anything has been queued meanwhile, since it would move those entries
    // into the local vector and lose them.
    if (m_queued.empty())
        m_queued.swap(queued);
}

void RetireQueue::CheckReleaseOutsideDrawWindow(const char* what)
{
#ifndef NDEBUG
    if (Instance().IsDrawWindowOpen()) {
        std::fprintf(stderr, "%s freed while the render thread draws; release it through RetireQueue\n", what);
        std::abort();
    }
#else
    (void)what;
#endif
}
