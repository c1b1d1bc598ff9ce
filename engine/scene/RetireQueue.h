#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

// Releases of what the render lists can reach. From the render thread's kick until its
// frame is waited for, the main thread frees nothing the render thread may read: a release
// is queued then and carried out when the window closes, in the order queued. Outside that
// window a release is carried out at once. Main thread only; the engine opens and closes
// the window around its draw, and so must anything else that runs a frame.
class RetireQueue {
public:
    using FreeFunction = void (*)(void*);

    static RetireQueue& Instance();

    // Frees the object with the function (a null object is ignored).
    void Retire(void* object, FreeFunction free);
    template <typename T> void Delete(T* object)
    {
        Retire(object, [](void* p) { delete static_cast<T*>(p); });
    }
    template <typename T> void DeleteArray(T* objects)
    {
        Retire(objects, [](void* p) { delete[] static_cast<T*>(p); });
    }

    // The render thread has been kicked: releases wait from now on.
    void OpenDrawWindow();
    // The render thread's frame has been waited for: carries out every queued release.
    void CloseDrawWindow();
    bool IsDrawWindowOpen() const { return m_drawWindowOpen.load(std::memory_order_relaxed); }
    size_t GetQueuedCount() const { return m_queued.size(); }

    // Debug builds: ends the process with a message naming what when the draw window is
    // open (a render instance freed directly while the render thread may draw it).
    static void CheckReleaseOutsideDrawWindow(const char* what);

private:
    struct Entry
    {
        void* m_object;
        FreeFunction m_free;
    };

    std::vector<Entry> m_queued;
    // Atomic only so that a check from another thread is no data race; the main thread
    // alone writes it.
    std::atomic<bool> m_drawWindowOpen{false};
};
