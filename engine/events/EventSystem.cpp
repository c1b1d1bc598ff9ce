/*
 * Keeps the single hub, its table of channels by name and a byte queue of events to fire later. A
 * posted event is written between ReserveQueuedEvent and CommitQueuedEvent; a flush copies the
 * queue aside and fires the records whose event token still resolves. A released channel moves
 * from the table to a deletion list and is deleted at the end of a flush, or with the hub. Freeing
 * during the hub's life therefore depends on flushes on the thread that built it.
 */
#include "engine/events/EventSystem.h"

#include "core/EntityID.h"
#include "core/HeapScope.h"
#include "core/NamedHeap.h"
#include "core/NamedHeapManager.h"
#include "core/ObjectToken.h"
#include "core/ScopedLock.h"
#include "core/TestReset.h"
#include "core/Thread.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/DeferredEvent.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"

#include <cstring>

namespace {

// Tears the hub down at process exit.
struct EventSystemTeardown
{
    void (*destroy)();
    ~EventSystemTeardown() { destroy(); }
};

} // namespace

// Fills the per-thread cache that ReadyOnOwnThread compares without asking, so a thread that never
// came through here counts as not ready. The constructor fills it for the hub's own thread.
uint32_t eventdetail::AskThreadId()
{
    t_threadId = Thread::GetCurrentThreadId();
    return t_threadId;
}

EventSystem::EventSystem()
    : m_ownThread(eventdetail::AskThreadId()), m_engineHeap(NamedHeapManager::Instance().FindHeap("Engine")),
      m_heaps(&NamedHeapManager::Instance())
{
    m_names.Init(NameBuckets, 256);
    m_channels.Init(ChannelBuckets, -1);
    m_deletionList.Init(32, 16);
}

EventSystem::~EventSystem()
{
    // Released channels go with the hub; live ones are left to their owners.
    FreeChannels(false);
}

int EventSystem::GetEngineHeapId()
{
    // Looked up once per process: the heap must exist before the first call, or NoHeapId stays the
    // answer.
    static const int id = [] {
        NamedHeap* heap = NamedHeapManager::Instance().FindHeap("Engine");
        return heap != nullptr ? static_cast<int>(heap->GetId()) : static_cast<int>(NamedHeapManager::NoHeapId);
    }();
    return id;
}

EventSystem& EventSystem::Create()
{
    // The initializer runs once even when several threads arrive together. At exit Destroy deletes
    // whatever hub s_instance holds then, including one made by ResetForTests.
    static const EventSystemTeardown teardown = [] {
        HeapScope scope("Engine", "EventSystem");
        s_instance.store(new EventSystem(), std::memory_order_release);
        return EventSystemTeardown{&EventSystem::Destroy};
    }();
    (void)teardown;
    return *s_instance.load(std::memory_order_acquire);
}

void EventSystem::Destroy()
{
    // The hub is still reachable while it frees its channels.
    delete s_instance.load(std::memory_order_acquire);
    s_instance.store(nullptr, std::memory_order_release);
}

namespace {

struct ResetHooks
{
    static constexpr int Capacity = 8;
    void (*m_hooks[Capacity])() = {};
    int m_count = 0;

    static ResetHooks& Get()
    {
        static ResetHooks hooks;
        return hooks;
    }
};

} // namespace

void EventSystem::AddResetHookForTests(void (*reset)())
{
    ResetHooks& hooks = ResetHooks::Get();
    for (int i = 0; i < hooks.m_count; ++i)
        if (hooks.m_hooks[i] == reset)
            return;
    if (hooks.m_count < ResetHooks::Capacity)
        hooks.m_hooks[hooks.m_count++] = reset;
}

namespace {
[[maybe_unused]] const bool g_testResetRegistered =
    RegisterTestReset(TestResetRank::EventHub, &EventSystem::ResetForTests);
} // namespace

void EventSystem::ResetForTests()
{
    // Last registered first: a later service may hold channels of an earlier one.
    ResetHooks& hooks = ResetHooks::Get();
    for (int i = hooks.m_count - 1; i >= 0; --i)
        hooks.m_hooks[i]();
    EventSystem& system = Instance();
    {
        ScopedLock lock(system.m_channelLock);
        const char* name = nullptr;
        EventChannel* channel = nullptr;
        system.m_channels.ResetIterator();
        // ReleaseChannel re-enters the lock and removes the entry just returned, so the loop
        // relies on Next carrying on after a removal.
        while (system.m_channels.Next(&name, &channel))
            system.ReleaseChannel(channel);
    }
    system.FlushQueuedEvents();
    HeapScope scope("Engine", "EventSystem");
    Destroy();
    // Create builds a hub only once per process, so the fresh one is stored directly. The calling
    // thread becomes its own thread.
    s_instance.store(new EventSystem(), std::memory_order_release);
}

EventChannel* EventSystem::CreateChannel(const char* name, EventChannel* parent)
{
    // One hold of the lock across lookup and insertion, so two threads cannot both create a name.
    ScopedLock lock(m_channelLock);
    if (m_channels.Find(name) != nullptr)
        return nullptr;
    HeapScope scope(GetEngineHeapId());
    InternedString* interned = InternName(name);
    if (interned == nullptr)
        return nullptr;
    auto* channel = new EventChannel(parent, interned);
    // The key is the interned text, not the caller's: CreateEntityChannel passes a buffer on its
    // stack.
    m_channels.Set(interned->m_text, channel);
    return channel;
}

EventChannel* EventSystem::FindChannel(const char* name)
{
    ScopedLock lock(m_channelLock);
    return m_channels.Find(name, nullptr);
}

EventChannel* EventSystem::CreateEntityChannel(const EntityID& id, const ChannelDefinition* classDefinition)
{
    if (id.IsNull())
        return nullptr;
    char text[EntityID::TextSize];
    id.GetString(text);
    return CreateChannel(text, classDefinition != nullptr ? classDefinition->GetChannel() : nullptr);
}

void EventSystem::ReleaseChannel(EventChannel* channel)
{
    if (channel == nullptr)
        return;
    ScopedLock lock(m_channelLock);
    // Tested under the lock, so a repeated release cannot list the channel twice and have it
    // deleted twice.
    if (channel->m_released)
        return;
    channel->m_released = true;
    m_channels.Remove(channel->GetName());
    channel->UninitializeEvents();
    HeapScope scope(GetEngineHeapId());
    m_deletionList.Add(channel);
}

// On success the queue lock is still held on return, so the payload can be filled before another
// thread's flush copies it. Each non-null result needs one CommitQueuedEvent on the same thread.
void* EventSystem::ReserveQueuedEvent(Event* event, uint32_t size)
{
    m_queueLock.Enter();
    // Payloads take whole 16-byte steps: 20 bytes become (20 + 15) & ~15 = 32. The sum is 64-bit
    // because in 32 bits a size of 0xFFFFFFFF would wrap to 14, round to 0 and pass the check
    // below.
    const uint64_t rounded = (static_cast<uint64_t>(size) + 15u) & ~uint64_t{15};
    const uint64_t needed = rounded + QueuedEvent::HeaderSize + QueuedEvent::TailSize;
    if (event == nullptr || m_queuedBytes + needed >= QueueBufferSize) {
        m_queueLock.Leave();
        return nullptr;
    }
    uint8_t* record = m_writeBuffer + m_queuedBytes;
    // The event is named by token, not pointer, so one destroyed before the flush is simply not
    // found. The stored size is the rounded one, which the walks step by and Fire receives.
    const QueuedEvent header{QueuedEvent::Guard, event->GetToken(), static_cast<uint32_t>(rounded), QueuedEvent::Guard};
    std::memcpy(record, &header, sizeof(header));
    m_queuedBytes += static_cast<uint32_t>(needed);
    return record + QueuedEvent::HeaderSize;
}

void EventSystem::CommitQueuedEvent()
{
    m_queueLock.Leave();
}

void EventSystem::CancelQueuedEvents(Event* event)
{
    if (event == nullptr)
        return;
    ScopedLock lock(m_queueLock);
    const uint32_t token = event->GetToken();
    for (uint32_t offset = 0; offset + QueuedEvent::HeaderSize <= m_queuedBytes;) {
        QueuedEvent header;
        std::memcpy(&header, m_writeBuffer + offset, sizeof(header));
        if (header.m_eventToken == token) {
            // Only the token changes; the record keeps its place and size so the walk still finds
            // the later ones. Records already copied by a running flush are not touched here.
            header.m_eventToken = 0;
            std::memcpy(m_writeBuffer + offset, &header, sizeof(header));
        }
        offset += header.m_size + QueuedEvent::HeaderSize + QueuedEvent::TailSize;
    }
}

void EventSystem::FlushQueuedEvents()
{
    HeapScope heap(GetEngineHeapId());
    uint32_t filled = 0;
    {
        ScopedLock lock(m_queueLock);
        // A nested flush, or one on another thread, must not overwrite m_flushBuffer while its
        // records are still being fired.
        if (m_flushing)
            return;
        m_flushing = true;
        filled = m_queuedBytes;
        std::memcpy(m_flushBuffer, m_writeBuffer, filled);
        // ReserveQueuedEvent does not write a record's padding or tail; zeroing here keeps old
        // bytes out of them.
        std::memset(m_writeBuffer, 0, filled);
        m_queuedBytes = 0;
    }
    ObjectTokenTable& tokens = ObjectTokenTable::Instance();
    for (uint32_t offset = 0; offset + QueuedEvent::HeaderSize <= filled;) {
        QueuedEvent header;
        std::memcpy(&header, m_flushBuffer + offset, sizeof(header));
        // Resolved just before firing, so a handler that destroys an event also silences that
        // event's later records in this batch.
        if (Event* event = tokens.ResolveAs<Event>(header.m_eventToken, ObjectType::Event))
            event->Fire(m_flushBuffer + offset + QueuedEvent::HeaderSize, header.m_size);
        offset += header.m_size + QueuedEvent::HeaderSize + QueuedEvent::TailSize;
    }
    {
        ScopedLock lock(m_queueLock);
        m_flushing = false;
    }
    FreeReleasedChannels();
}

void EventSystem::FreeReleasedChannels()
{
    // Only this thread sees its own dispatches; another thread's flush leaves the freeing to it.
    if (!IsOwnThread())
        return;
    ScopedLock lock(m_channelLock);
    // A dispatch under way may still stand inside a released channel's event. Nothing starts
    // one later: a released channel cannot be found, its tokens are dead and no channel links
    // to it, so once none runs its events can go.
    if (NoOtherDispatches())
        FreeChannels(true);
}

void EventSystem::FreeChannels(bool skipDispatching)
{
    // Freeing a child channel can free its released parent in the next pass.
    bool freedAny = true;
    while (freedAny) {
        freedAny = false;
        // Walking down keeps RemoveAt from disturbing the indexes still to visit. With the list
        // [child, parent], the first pass skips the parent and deletes the child, and the second
        // deletes the parent.
        for (int32_t i = m_deletionList.GetSize() - 1; i >= 0; --i) {
            EventChannel* channel = m_deletionList[i];
            if (!channel->CanFree() || (skipDispatching && channel->IsDispatching()))
                continue;
            m_deletionList.RemoveAt(i);
            delete channel;
            freedAny = true;
        }
    }
}

uint32_t EventSystem::GetQueuedBytes() const
{
    ScopedLock lock(m_queueLock);
    return m_queuedBytes;
}

int32_t EventSystem::GetPendingDeletionCount()
{
    ScopedLock lock(m_channelLock);
    return m_deletionList.GetSize();
}

InternedString* EventSystem::InternName(const char* text)
{
    // This lock comes last in the lock order, so CreateChannel can intern while holding the
    // channel lock.
    ScopedLock lock(m_nameLock);
    return m_names.Intern(text);
}

void EventSystem::ReleaseName(InternedString* name)
{
    ScopedLock lock(m_nameLock);
    m_names.Release(name);
}
