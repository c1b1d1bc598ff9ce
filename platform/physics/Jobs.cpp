/*
 * Queues jobs of registered types and runs them on the calling thread or on a pool of worker
 * threads. A queue's mutex is held while a job is taken, not while it runs. The pool and its
 * threads share two counters: a rise in the request count wakes the threads, and the unfinished
 * count reaching 0 wakes the waiter. Types are registered first, then jobs added, then the pool
 * asked to process them.
 */
#include "platform/physics/Jobs.h"

#include "platform/os/Thread.h"

#include <pthread.h>

namespace platform::kit {

namespace {

// Room for a ray batch's jobs from the start.
constexpr size_t InitialJobCapacity = 8;

bool HasType(const JobType* types, int32_t count, JobType type)
{
    for (int32_t i = 0; i < count; ++i)
        if (types[i] == type)
            return true;
    return false;
}

} // namespace

JobQueue::JobQueue(const JobQueueCinfo& info) : m_maxTypes(info.m_maxNumJobTypes)
{
    // A request for 40 types is cut to the 32 the array holds; 0 or less gives a queue that
    // accepts no type.
    if (m_maxTypes > static_cast<int32_t>(sizeof(m_types) / sizeof(m_types[0])))
        m_maxTypes = static_cast<int32_t>(sizeof(m_types) / sizeof(m_types[0]));
    m_jobs.reserve(InitialJobCapacity);
}

JobQueue::~JobQueue() = default;

bool JobQueue::RegisterJobType(JobType type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_typeCount >= m_maxTypes || HasType(m_types, m_typeCount, type))
        return false;
    m_types[m_typeCount++] = type;
    return true;
}

bool JobQueue::IsJobTypeRegistered(JobType type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return HasType(m_types, m_typeCount, type);
}

int32_t JobQueue::GetNumJobTypes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_typeCount;
}

bool JobQueue::AddJob(const Job& job)
{
    if (job.m_run == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!HasType(m_types, m_typeCount, job.m_type))
        return false;
    m_jobs.push_back(job);
    return true;
}

// Copies out the oldest job the caller may run, so the lock is free again before it runs and a job
// may add further jobs. A caller that is no worker passes over worker jobs, which keep their
// place.
bool JobQueue::TakeJob(bool worker, Job& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        if (it->m_forWorkers && !worker)
            continue;
        out = *it;
        m_jobs.erase(it);
        return true;
    }
    return false;
}

void JobQueue::ProcessAllJobs()
{
    Job job;
    while (TakeJob(false, job))
        job.m_run(job.m_data);
}

void JobQueue::ProcessAllJobsIncludingWorkerJobs()
{
    Job job;
    while (TakeJob(true, job))
        job.m_run(job.m_data);
}

int32_t JobQueue::GetNumQueuedJobs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_jobs.size());
}

CpuJobThreadPool* CpuJobThreadPool::Create(const CpuJobThreadPoolCinfo& info)
{
    if (info.m_numThreads <= 0 || info.m_numThreads > MaxThreads)
        return nullptr;
    auto* pool = new CpuJobThreadPool();
    for (int32_t i = 0; i < info.m_numThreads; ++i) {
        auto thread = std::make_unique<OsThread>();
        // A failed start ends the loop but keeps the threads already running; the pool then counts
        // only those.
        if (!thread->Create(&CpuJobThreadPool::ThreadMain, pool, info.m_stackSize))
            break;
        thread->Resume();
        pool->m_threads[pool->m_threadCount++] = std::move(thread);
    }
    if (pool->m_threadCount == 0) {
        pool->RemoveReference();
        return nullptr;
    }
    return pool;
}

CpuJobThreadPool::~CpuJobThreadPool()
{
    // Set before the count changes, so that a thread woken by the change finds the flag and
    // leaves.
    m_stop.store(true);
    m_requests.fetch_add(1);
    m_requests.notify_all();
    for (int32_t i = 0; i < m_threadCount; ++i)
        m_threads[i]->Join(nullptr);
}

uint32_t CpuJobThreadPool::ThreadMain(void* param)
{
    // The system keeps 15 characters of a thread's name.
    char name[16] = {};
    for (int i = 0; i < 15 && ThreadName[i] != '\0'; ++i)
        name[i] = ThreadName[i];
    pthread_setname_np(pthread_self(), name);
    static_cast<CpuJobThreadPool*>(param)->RunWorker();
    return 0;
}

void CpuJobThreadPool::RunWorker()
{
    uint32_t seen = 0;
    for (;;) {
        m_requests.wait(seen);
        if (m_stop.load())
            return;
        // Read before the queue is drained: a request that comes later makes the count differ from
        // this value, so the next wait returns at once.
        const uint32_t now = m_requests.load();
        JobQueue* queue = m_queue.load();
        Job job;
        while (queue != nullptr && queue->TakeJob(true, job))
            job.m_run(job.m_data);
        // Requests that came while this thread was busy are answered by the same run.
        const int32_t answered = static_cast<int32_t>(now - seen);
        seen = now;
        // With seen at 4 and now at 6 this takes off 2. fetch_sub returns the value before, so
        // equality means the count has just reached 0.
        if (m_unfinished.fetch_sub(answered) == answered)
            m_unfinished.notify_all();
    }
}

void CpuJobThreadPool::ProcessAllJobs(JobQueue* queue)
{
    // The queue and the shares must be in place before the request count rises, or a thread could
    // wake to the old queue or take the unfinished count below 0.
    m_queue.store(queue);
    m_unfinished.fetch_add(m_threadCount);
    m_requests.fetch_add(1);
    m_requests.notify_all();
}

void CpuJobThreadPool::WaitForCompletion()
{
    // Sleeps until the last thread to run out of jobs signals the count (RunWorker), so the
    // processor stays free for the workers meanwhile.
    for (int32_t left = m_unfinished.load(); left != 0; left = m_unfinished.load())
        m_unfinished.wait(left);
}

uint32_t CpuJobThreadPool::GetThreadId(int32_t index) const
{
    if (index < 0 || index >= m_threadCount)
        return 0;
    return m_threads[index]->GetId();
}

} // namespace platform::kit
