#pragma once

#include "core/CriticalSection.h"

#include <atomic>
#include <cstdint>

class EventHandler;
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
    // Runs this event's handlers, then its parent's, up to an event without parent.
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
