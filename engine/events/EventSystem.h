#pragma once

#include "core/Array.h"
#include "core/CriticalSection.h"
#include "core/HashMap.h"
#include "core/NamedHeapManager.h"
#include "core/StringTable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class ChannelDefinition;
class Event;
class EventChannel;
class NamedHeap;
struct EntityID;

namespace eventdetail {

// The calling thread's id once it was asked for (0 before).
inline thread_local uint32_t t_threadId = 0;
uint32_t AskThreadId();

} // namespace eventdetail

// The process-wide event hub: owns the channels, interns channel and event names, and keeps
// the deferred queue that is fired once per frame.
//
// Locks, all re-entrant, taken in this order where they nest: channel lock, queue lock,
// an event's own lock, name lock.
class EventSystem {
public:
    static constexpr int32_t NameBuckets = 2048;
    static constexpr int32_t ChannelBuckets = 4096;
    static constexpr uint32_t QueueBufferSize = 32768;

    // The hub, built on first use.
    static EventSystem& Instance()
    {
        EventSystem* system = s_instance.load(std::memory_order_acquire);
        return system != nullptr ? *system : Create();
    }
    // Tests only: frees every channel and starts a fresh hub. The holders that registered a
    // reset let their channels go first; other channel pointers are dangling afterwards.
    static void ResetForTests();
    // Tests only: a service that keeps channels across tests registers its own reset once, so
    // whichever test resets the hub leaves it no channel the reset frees.
    static void AddResetHookForTests(void (*reset)());
    // Id of heap "Engine", under which the event system allocates and dispatches.
    static int GetEngineHeapId();
    // Heap "Engine" (null when it was not created).
    NamedHeap* GetEngineHeap() const { return m_engineHeap; }

    // A new channel, or null when the name is taken.
    EventChannel* CreateChannel(const char* name, EventChannel* parent);
    EventChannel* FindChannel(const char* name);
    // The channel named by the id's text form, parented to the class definition's channel;
    // null for the null id or a taken name.
    EventChannel* CreateEntityChannel(const EntityID& id, const ChannelDefinition* classDefinition);
    // Makes the channel unfindable (its name is free at once), drops its handlers and queued
    // records; its memory is freed by the next flush that finds no channel below it left.
    void ReleaseChannel(EventChannel* channel);

    // Reserves a record of size payload bytes; returns the payload address with the queue lock
    // held until CommitQueuedEvent, or null (lock released) when the record would reach the
    // end of the buffer.
    void* ReserveQueuedEvent(Event* event, uint32_t size);
    void CommitQueuedEvent();
    // Voids every waiting record of the event.
    void CancelQueuedEvents(Event* event);
    // Fires the waiting records in posting order, then frees released channels (on the hub's
    // own thread, while no dispatch can reach them). Records posted meanwhile wait for the
    // next flush. A flush called from inside a flush does nothing.
    void FlushQueuedEvents();

    // Bytes of the write buffer in use.
    uint32_t GetQueuedBytes() const;
    // Released channels whose memory the next flush frees.
    int32_t GetPendingDeletionCount();

    InternedString* InternName(const char* text);
    void ReleaseName(InternedString* name);

    // True on the thread that built the hub (the main thread). Its dispatches are counted on
    // each event without atomics; dispatches on other threads are counted here.
    bool IsOwnThread() const
    {
        const uint32_t id = eventdetail::t_threadId;
        return (id != 0 ? id : eventdetail::AskThreadId()) == m_ownThread;
    }
    // The hub when it exists, the calling thread is its own and heap "Engine" is current there
    // (or was not created); null otherwise. Sets nothing up on the way, so a dispatch's first
    // test is a few loads.
    static EventSystem* ReadyOnOwnThread()
    {
        EventSystem* system = s_instance.load(std::memory_order_acquire);
        if (system == nullptr || eventdetail::t_threadId != system->m_ownThread)
            return nullptr;
        NamedHeap* engine = system->m_engineHeap;
        return engine == nullptr || system->m_heaps->GetCurrentHeap() == engine ? system : nullptr;
    }
    void BeginOtherDispatch() { m_otherDispatches.fetch_add(1, std::memory_order_seq_cst); }
    void EndOtherDispatch() { m_otherDispatches.fetch_sub(1, std::memory_order_release); }
    // True when no dispatch runs on another thread than the hub's own (a full fence first, so
    // a change to a handler list made before it is seen by any dispatch counted after it).
    bool NoOtherDispatches() const
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return m_otherDispatches.load(std::memory_order_relaxed) == 0;
    }

private:
    EventSystem();
    ~EventSystem();
    static EventSystem& Create();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    void FreeReleasedChannels();
    // Frees the released channels no channel below them needs (and, when asked, that no
    // dispatch of this thread stands in).
    void FreeChannels(bool skipDispatching);
    static void Destroy();

    mutable CriticalSection m_queueLock;
    uint32_t m_queuedBytes = 0;
    bool m_flushing = false;
    alignas(16) uint8_t m_writeBuffer[QueueBufferSize] = {};
    alignas(16) uint8_t m_flushBuffer[QueueBufferSize] = {};

    CriticalSection m_nameLock;
    StringTable m_names;

    CriticalSection m_channelLock;
    StringHashMap<EventChannel*> m_channels;
    Array<EventChannel*> m_deletionList;

    uint32_t m_ownThread = 0;
    NamedHeap* m_engineHeap = nullptr;
    NamedHeapManager* m_heaps = nullptr;
    static inline std::atomic<EventSystem*> s_instance{nullptr};
    std::atomic<int32_t> m_otherDispatches{0};
};
