#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class OsThread;
}

// Base of every engine thread. A derived class implements Run as its loop and
// RequestStop to make that loop end.
class Thread {
public:
    static constexpr int PriorityLowest = -2;
    static constexpr int PriorityBelowNormal = -1;
    static constexpr int PriorityNormal = 0;
    static constexpr int PriorityAboveNormal = 1;
    static constexpr int PriorityHighest = 2;

    Thread();
    // Only forgets the thread; it neither stops nor joins it.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The thread's body; its result is the thread's exit code.
    virtual uint32_t Run() = 0;
    // Asks Run to return soon.
    virtual void RequestStop() = 0;

    // Starts Run on a new thread. The ideal processor (ignored when negative or absent)
    // and the priority are hints; a stack size of 0 takes the default; the name is the one tools show.
    // Returns false when already running or when the thread could not be made.
    bool Start(int idealProcessor, int priority, uint32_t stackSize, const char* name);
    // RequestStop, then waits for the thread and returns its exit code; 0 when not running.
    // Never call it from the thread itself.
    uint32_t Join();
    bool IsRunning() const { return m_handle != nullptr; }
    // Id of the running thread; 0 when not running.
    uint32_t GetThreadId() const;

    static void Yield();
    static void Sleep(uint32_t ms);
    static uint32_t GetCurrentThreadId();

private:
    static uint32_t Entry(void* param);

    std::unique_ptr<platform::OsThread> m_handle;
};

namespace core {
// A full memory fence.
void MemoryBarrier();
} // namespace core
