#pragma once

#include "core/CriticalSection.h"
#include "engine/events/EventHandler.h"
#include "engine/events/EventSystem.h"

#include <atomic>
#include <cstdint>

struct InternedString;

// A named event of one channel: its handler list (newest first) and the same-named event of
// the nearest ancestor channel that had it when this one was made.
//
// Dispatches walk the list without a lock, so a handler may take any lock, and may add or
// remove handlers, fire events or release channels. The event's lock only orders changes to
// the list. A handler that leaves while a dispatch may still reach it is kept, skipped, and
// destroyed once no dispatch can reach it.
class Event {
public:
    // Runs this event's handlers, then its parent's, up to an event without parent. Inline:
    // the usual fire (the event system's own thread, heap "Engine" current) is its loop alone.
    void Fire(const void* block, uint32_t size);

    // The handler becomes the head of the list (it runs first, but not in a dispatch already
    // under way). The event owns it from now on.
    void AddHandler(EventHandler* handler);
    // The first handler in list order that the probe matches, or null.
    EventHandler* FindHandler(const EventHandler& probe);
    // Unlinks and destroys the first handler the probe matches; running dispatches skip it.
    // A handler removed while a dispatch of this event runs is destroyed once that dispatch
    // ends. False when none matched.
    bool RemoveHandler(const EventHandler& probe);

    const char* GetName() const;
    Event* GetParent() const { return m_parent; }
    // Token of this event in the object token table (queued records name events by it).
    uint32_t GetToken() const { return m_token; }

private:
    friend class EventChannel;
    friend class EventSystem;

    Event(InternedString* name, Event* parent);
    ~Event();

    void FireOnOwnThread(const void* block, uint32_t size);
    // Fire with heap "Engine" pushed when it is not current, and on any thread.
    void FireWithSetUp(const void* block, uint32_t size);
    void Dispatch(const void* block, uint32_t size);
    // Marks an unlinked handler removed (lock held); true when it may be destroyed at once,
    // false when it is kept for the dispatches that may still reach it.
    bool Retire(EventHandler* handler);
    // Destroys the kept handlers when no dispatch can reach them any more.
    void DestroyRetired();
    // Destroys every handler and stops running dispatches after their current handler.
    void Uninitialize();
    // True while a dispatch of this event runs on the event system's own thread.
    bool IsDispatching() const { return m_ownDispatches != 0; }

    Event* m_parent;
    std::atomic<EventHandler*> m_handlers{nullptr};
    // Dispatches of this event under way on the event system's own thread; only that
    // thread touches it.
    int32_t m_ownDispatches = 0;
    // Unlinked handlers kept for running dispatches, linked by their retired link.
    std::atomic<EventHandler*> m_retired{nullptr};
    InternedString* m_name;
    CriticalSection m_lock;
    uint32_t m_token = 0;
};

inline void Event::Dispatch(const void* block, uint32_t size)
{
    // The next handler is read before a handler runs, off the call's path. A handler that
    // leaves meanwhile is kept until the dispatch ends, its call doing nothing, and its link
    // still leads on to the handlers that were behind it; new handlers join at the head only.
    EventHandler* handler = m_handlers.load(std::memory_order_acquire);
    while (handler != nullptr) {
        EventHandler* next = handler->m_next.load(std::memory_order_acquire);
        handler->m_invoke.load(std::memory_order_acquire)(handler, block, size);
        handler = next;
    }
}

inline void Event::FireOnOwnThread(const void* block, uint32_t size)
{
    for (Event* event = this; event != nullptr; event = event->m_parent) {
        // The count is put back to the value it had, not decremented: dispatches on this thread
        // nest, so each leaves it as it found it, and the next fire's read waits on one store
        // instead of on an increment and a decrement, each a read, an add and a write.
        const int32_t outer = event->m_ownDispatches;
        event->m_ownDispatches = outer + 1;
        event->Dispatch(block, size);
        event->m_ownDispatches = outer;
        // Both tests in one branch, which the usual fire does not take.
        if ((outer == 0) & (event->m_retired.load(std::memory_order_relaxed) != nullptr)) [[unlikely]]
            event->DestroyRetired();
    }
}

inline void Event::Fire(const void* block, uint32_t size)
{
    // Handlers run with heap "Engine" current. Most senders have it current already and are on
    // the event system's own thread: they take the short way, which tests and sets up nothing
    // else.
    if (EventSystem::ReadyOnOwnThread() != nullptr) [[likely]]
        FireOnOwnThread(block, size);
    else
        FireWithSetUp(block, size);
}
