#pragma once

#include "platform/physics/Memory.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {
class OsThread;
}

namespace platform::kit {

enum class JobType : int32_t {
    Dynamics,
    Collide,
    CollisionQuery,
    RaycastQuery,
};

// One piece of work, run once by the first thread that takes it from its queue. A job for the
// workers is left by ProcessAllJobs: it runs on a thread of the pool when one takes it in
// time, else on the thread that completes the work (see World::FinishMtStep).
struct Job
{
    JobType m_type = JobType::Dynamics;
    void (*m_run)(void* data) = nullptr;
    void* m_data = nullptr;
    bool m_forWorkers = false;
};

struct JobQueueCinfo
{
    int32_t m_maxNumJobTypes = 8;
};

// The queue that the pool's threads and the calling thread take jobs from. Only jobs of
// registered types are accepted.
class JobQueue {
public:
    static void* operator new(size_t size) { return Allocate(size); }
    static void operator delete(void* block) { Free(block); }

    explicit JobQueue(const JobQueueCinfo& info);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // False when the queue has as many types as it may, or the type is registered already.
    bool RegisterJobType(JobType type);
    bool IsJobTypeRegistered(JobType type) const;
    int32_t GetNumJobTypes() const;
    // False (nothing queued) for a type not registered.
    bool AddJob(const Job& job);
    // Runs queued jobs that any thread may take on the calling thread, until none remain.
    void ProcessAllJobs();
    // Runs every queued job on the calling thread, those for the workers too.
    void ProcessAllJobsIncludingWorkerJobs();
    int32_t GetNumQueuedJobs() const;

private:
    friend class CpuJobThreadPool;
    bool TakeJob(bool worker, Job& out);

    mutable std::mutex m_mutex;
    // Kept at its largest size, so queuing a job allocates nothing once the queue has grown.
    Array<Job> m_jobs;
    JobType m_types[32] = {};
    int32_t m_typeCount = 0;
    int32_t m_maxTypes;
};

// A counting semaphore: Acquire waits until the count is above 0 and takes one; Release adds
// to it, never past the maximum.
class Semaphore {
public:
    static void* operator new(size_t size) { return Allocate(size); }
    static void operator delete(void* block) { Free(block); }

    Semaphore(int32_t initialCount, int32_t maxCount) : m_count(initialCount), m_max(maxCount) { }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Acquire()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_available.wait(lock, [this] { return m_count > 0; });
        --m_count;
    }
    void Release(int32_t count = 1)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_count = m_count + count > m_max ? m_max : m_count + count;
        }
        m_available.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_available;
    int32_t m_count;
    int32_t m_max;
};

struct CpuJobThreadPoolCinfo
{
    int32_t m_numThreads = 1;
    // 0 takes the system's default.
    uint32_t m_stackSize = 0;
};

// Worker threads that run the jobs of a queue on request. The threads are named
// "HavokWorkerThread".
class CpuJobThreadPool : public ReferencedObject {
public:
    static constexpr const char* ThreadName = "HavokWorkerThread";

    // Null when no thread could be started.
    static CpuJobThreadPool* Create(const CpuJobThreadPoolCinfo& info);

    // Lets the threads take jobs from the queue until it is empty.
    void ProcessAllJobs(JobQueue* queue);
    // Sleeps until the threads have run out of jobs.
    void WaitForCompletion();
    int32_t GetNumThreads() const { return m_threadCount; }
    // Kernel id of the index-th thread.
    uint32_t GetThreadId(int32_t index) const;
    const char* GetThreadName() const { return ThreadName; }

private:
    CpuJobThreadPool() = default;
    ~CpuJobThreadPool() override;
    static uint32_t ThreadMain(void* param);
    void RunWorker();

    static constexpr int32_t MaxThreads = 8;
    std::unique_ptr<OsThread> m_threads[MaxThreads];
    int32_t m_threadCount = 0;

    // Counts the requests; the threads sleep on it between them (a futex wait, no lock).
    std::atomic<uint32_t> m_requests{0};
    // The threads' unfinished shares of the requests: each request adds one per thread, and
    // a thread takes off one for each request it has seen once it has run out of jobs, and
    // the one that brings it to 0 wakes the waiter (a futex wait and wake on the count).
    std::atomic<int32_t> m_unfinished{0};
    std::atomic<JobQueue*> m_queue{nullptr};
    std::atomic<bool> m_stop{false};
};

} // namespace platform::kit
