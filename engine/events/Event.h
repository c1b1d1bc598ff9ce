#pragma once

#include "core/CriticalSection.h"

#include <cstdint>

class EventHandler;
struct InternedString;

// A named event of one channel: its handler list (newest first) and the same-named event of
// the nearest ancestor channel that had it when this one was made.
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
    // A handler removed while it runs is destroyed once it returns. False when none matched.
    bool RemoveHandler(const EventHandler& probe);

    const char* GetName() const;
    Event* GetParent() const { return m_parent; }
    // Token of this event in the object token table (queued records name events by it).
    uint32_t GetToken() const { return m_token; }

private:
    friend class EventChannel;
    friend class EventSystem;

    // One running dispatch of this event; nested dispatches form a chain on the stack.
    struct DispatchFrame
    {
        EventHandler* next = nullptr;
        EventHandler* running = nullptr;
        bool runningRemoved = false;
        DispatchFrame* outer = nullptr;
    };

    Event(InternedString* name, Event* parent);
    ~Event();

    void Dispatch(const void* block, uint32_t size);
    // Drops the handler from every running dispatch; true when one of them is running it.
    bool DetachFromDispatches(EventHandler* handler);
    // Destroys every handler and stops running dispatches after their current handler.
    void Uninitialize();

    Event* m_parent;
    EventHandler* m_handlers = nullptr;
    // The innermost running dispatch; its `next` is the handler due next.
    DispatchFrame* m_dispatch = nullptr;
    InternedString* m_name;
    CriticalSection m_lock;
    uint32_t m_token = 0;
};
