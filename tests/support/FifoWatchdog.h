#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Frees a caller stuck on a FIFO, so that a test of "never waits" fails instead of hanging:
// once the time-out has passed, the FIFO's other end is opened for a moment, again every
// half second, until Stop.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::string fifo, std::chrono::milliseconds timeout = std::chrono::seconds(2));
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Ends the watch; true when the other end had to be opened.
    bool Stop();

private:
    void Watch(std::chrono::milliseconds timeout);

    std::string m_fifo;
    std::mutex m_lock;
    std::condition_variable m_stopped;
    bool m_stop = false;
    bool m_fired = false;
    std::thread m_thread;
};
