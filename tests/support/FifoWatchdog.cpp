/*
 * Runs a thread that sleeps on a condition variable until it is stopped or times out, and after a
 * time-out keeps opening and closing the FIFO until stopped.
 */
#include "support/FifoWatchdog.h"

#include <fcntl.h>
#include <unistd.h>

FifoWatchdog::FifoWatchdog(std::string fifo, std::chrono::milliseconds timeout) : m_fifo(std::move(fifo))
{
    m_thread = std::thread([this, timeout] { Watch(timeout); });
}

FifoWatchdog::~FifoWatchdog()
{
    Stop();
}

bool FifoWatchdog::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_stopped.notify_all();
    // The join comes before m_fired is read, so the thread's write is seen; a second Stop skips
    // it.
    if (m_thread.joinable())
        m_thread.join();
    return m_fired;
}

void FifoWatchdog::Watch(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_stopped.wait_for(guard, timeout, [this] { return m_stop; }))
        return;
    m_fired = true;
    while (!m_stop) {
        // Read and write at once: a blocked open of either end goes on.
        const int fd = open(m_fifo.c_str(), O_RDWR | O_NONBLOCK);
        // Held open for up to 50 ms so a blocked opener can get through.
        m_stopped.wait_for(guard, std::chrono::milliseconds(50), [this] { return m_stop; });
        if (fd >= 0)
            close(fd);
        m_stopped.wait_for(guard, std::chrono::milliseconds(450), [this] { return m_stop; });
    }
}
