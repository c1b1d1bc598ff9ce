#include "platform/os/Thread.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

// Shared by the owner and the running thread, so either may outlive the other.
struct OsThread::State
{
    pthread_t thread{};
    pthread_mutex_t gateMutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t gateCond = PTHREAD_COND_INITIALIZER;
    bool released = false;
    bool idWaited = false;
    uint32_t id = 0;
    bool cancelled = false;
    int priority = 0;
    Entry entry = nullptr;
    void* param = nullptr;
    uint32_t exitCode = 0;

    ~State()
    {
        pthread_cond_destroy(&gateCond);
        pthread_mutex_destroy(&gateMutex);
    }
};

namespace {

struct StartRecord
{
    std::shared_ptr<OsThread::State> state;
};

void* ThreadStart(void* arg)
{
    std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(arg));
    OsThread::State& state = *record->state;

    pthread_mutex_lock(&state.gateMutex);
    state.id = OsThread::CurrentThreadId();
    if (state.idWaited)
        pthread_cond_broadcast(&state.gateCond);
    while (!state.released)
        pthread_cond_wait(&state.gateCond, &state.gateMutex);
    const bool cancelled = state.cancelled;
    const int priority = state.priority;
    pthread_mutex_unlock(&state.gateMutex);

    if (cancelled)
        return nullptr;
    if (priority != 0) {
        // Relative to the process, as thread priorities are; nice values run the other way,
        // and raising priority needs privileges and may fail.
        const int nice = std::clamp(getpriority(PRIO_PROCESS, 0) - priority * 5, -20, 19);
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
    }
    state.exitCode = state.entry(state.param);
    return nullptr;
}

void Release(OsThread::State& state, bool cancel)
{
    pthread_mutex_lock(&state.gateMutex);
    if (!state.released) {
        state.cancelled = cancel;
        state.released = true;
        pthread_cond_broadcast(&state.gateCond);
    }
    pthread_mutex_unlock(&state.gateMutex);
}

} // namespace

OsThread::~OsThread()
{
    if (!m_state)
        return;
    // Never joined: a held thread leaves without running its entry; a running one
    // keeps the state alive through its start record.
    Release(*m_state, true);
    pthread_detach(m_state->thread);
}

bool OsThread::Create(Entry entry, void* param, size_t stackSize)
{
    if (m_state || !entry)
        return false;
    auto state = std::make_shared<State>();
    state->entry = entry;
    state->param = param;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize > 0) {
        const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attr, stackSize < minimum ? minimum : stackSize);
    }
    auto* record = new StartRecord{state};
    const int result = pthread_create(&state->thread, &attr, ThreadStart, record);
    pthread_attr_destroy(&attr);
    if (result != 0) {
        delete record;
        return false;
    }
    // The id is waited for only when asked: a creator that names and releases the thread at
    // once need not wait for it to be scheduled first.
    m_state = std::move(state);
    return true;
}

bool OsThread::SetName(const char* name)
{
    if (!m_state || name == nullptr)
        return false;
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof(shortName) - 1);
    return pthread_setname_np(m_state->thread, shortName) == 0;
}

uint32_t OsThread::GetId() const
{
    if (!m_state)
        return 0;
    pthread_mutex_lock(&m_state->gateMutex);
    m_state->idWaited = true;
    while (m_state->id == 0)
        pthread_cond_wait(&m_state->gateCond, &m_state->gateMutex);
    const uint32_t id = m_state->id;
    pthread_mutex_unlock(&m_state->gateMutex);
    return id;
}

bool OsThread::SetPriority(int priority)
{
    if (!m_state || priority < -2 || priority > 2)
        return false;
    pthread_mutex_lock(&m_state->gateMutex);
    m_state->priority = priority;
    pthread_mutex_unlock(&m_state->gateMutex);
    return true;
}

bool OsThread::SetIdealProcessor(int processor)
{
    return m_state && processor >= 0 && processor < ProcessorCount();
}

void OsThread::Resume()
{
    if (m_state)
        Release(*m_state, false);
}

bool OsThread::Join(uint32_t* exitCode)
{
    if (!m_state)
        return false;
    Release(*m_state, false);
    pthread_join(m_state->thread, nullptr);
    if (exitCode)
        *exitCode = m_state->exitCode;
    m_state.reset();
    return true;
}

uint32_t OsThread::CurrentThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

int OsThread::ProcessorCount()
{
    // Read once: the count comes from a file of /sys, and threads started often ask it.
    static const int s_count = [] {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        return count > 0 ? static_cast<int>(count) : 1;
    }();
    return s_count;
}

} // namespace platform
