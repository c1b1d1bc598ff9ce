/*
 * Runs a derived object's Run on an operating system thread. Start creates and configures the
 * thread before resuming it, and Join stops it, collects the exit code and drops the handle.
 */
#include "core/Thread.h"

#include "platform/os/Clock.h"
#include "platform/os/Thread.h"

#include <atomic>

Thread::Thread() = default;

// Defined here because unique_ptr needs the complete OsThread to delete it.
Thread::~Thread() = default;

uint32_t Thread::Entry(void* param)
{
    return static_cast<Thread*>(param)->Run();
}

bool Thread::Start(int idealProcessor, int priority, uint32_t stackSize, const char* name)
{
    // The handle stays set after Run returns, so a finished thread must be joined before it can
    // start again.
    if (m_handle)
        return false;
    auto handle = std::make_unique<platform::OsThread>();
    if (!handle->Create(&Thread::Entry, this, stackSize))
        return false;
    if (name != nullptr)
        handle->SetName(name);
    handle->SetPriority(priority);
    if (idealProcessor >= 0)
        handle->SetIdealProcessor(idealProcessor);
    // Stored before Resume, so that Run already finds the handle in IsRunning and GetThreadId.
    m_handle = std::move(handle);
    m_handle->Resume();
    return true;
}

uint32_t Thread::Join()
{
    if (!m_handle)
        return 0;
    // Asked for before the wait; a looping Run might otherwise never return.
    RequestStop();
    uint32_t exitCode = 0;
    m_handle->Join(&exitCode);
    m_handle.reset();
    return exitCode;
}

uint32_t Thread::GetThreadId() const
{
    return m_handle ? m_handle->GetId() : 0;
}

void Thread::Yield()
{
    platform::Sleep(0);
}

void Thread::Sleep(uint32_t ms)
{
    platform::Sleep(ms);
}

uint32_t Thread::GetCurrentThreadId()
{
    return platform::OsThread::CurrentThreadId();
}

namespace core {

void MemoryBarrier()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

} // namespace core
