#pragma once

#include "core/Array.h"
#include "core/CriticalSection.h"
#include "core/HashMap.h"
#include "core/HeapScope.h"
#include "engine/events/EventHandler.h"

#include <cstdint>

class EntityHandle;
class EntityHandleBase;
class Event;
struct InternedString;

// A named set of events with an optional parent. Looking an event up on a child channel
// links a local event to the nearest ancestor's event of that name, so handlers of a class
// channel hear the event from every entity of the class. Unknown events are neither sent,
// queued nor subscribed, silently.
class EventChannel {
public:
    static constexpr int32_t EventBuckets = 16;
    // Buffer of the one-entity sender; the other typed senders use SendBufferSize.
    static constexpr uint32_t EntitySendBufferSize = 128;
    static constexpr uint32_t SendBufferSize = 256;
    // An entity word and two strings of the longest kept length need 260 bytes.
    static constexpr uint32_t TwoStringsSendBufferSize = 272;

    // Declares an event (an earlier one of that name becomes unreachable by name).
    Event* AddEvent(const char* name);
    // The local event, else a new local event linked to the nearest ancestor's; null when
    // no channel of the chain declares it.
    Event* FindEvent(const char* name);

    void SendEvent(const char* name, const void* block, uint32_t size);
    // Typed senders: pack into a zeroed stack buffer and fire at once; handlers get the
    // buffer's capacity as the size.
    void SendEventEntity(const char* name, const EntityHandleBase* entity);
    void SendEventEntityString(const char* name, const EntityHandleBase* entity, const char* text);
    void SendEventEntityTwoStrings(const char* name, const EntityHandleBase* entity, const char* text1,
                                   const char* text2);
    void SendEventStringInt(const char* name, const char* text, int32_t value);
    void SendEventEntityByte(const char* name, const EntityHandleBase* entity, uint8_t value);
    void SendEventEntityStringInt(const char* name, const EntityHandleBase* entity, const char* text, int32_t value);

    // Reserves a deferred record: the caller packs up to size bytes at the address returned,
    // then calls EventSystem::CommitQueuedEvent. Null (nothing to commit) when the event is
    // unknown or the queue is full.
    void* QueueEvent(const char* name, uint32_t size);
    // Queues the event with one entity word in a 128-byte payload.
    void QueueEventEntity(const char* name, const EntityHandleBase* entity);

    template <typename T, typename... Args> void Subscribe(const char* name, T* object, void (T::*function)(Args...))
    {
        if (Event* event = FindEvent(name))
            AddHandler(event, MakeHandler<MemberEventHandler<T, Args...>>(object, function));
    }

    template <typename... Args> void Subscribe(const char* name, void (*function)(Args...))
    {
        if (Event* event = FindEvent(name))
            AddHandler(event, MakeHandler<FunctionEventHandler<Args...>>(function));
    }

    template <typename T, typename... Args> void Unsubscribe(const char* name, T* object, void (T::*function)(Args...))
    {
        MemberEventHandler<T, Args...> probe(object, function);
        RemoveHandler(name, probe);
    }

    template <typename... Args> void Unsubscribe(const char* name, void (*function)(Args...))
    {
        FunctionEventHandler<Args...> probe(function);
        RemoveHandler(name, probe);
    }

    const char* GetName() const;
    EventChannel* GetParent() const { return m_parent; }

private:
    friend class EventSystem;

    EventChannel(EventChannel* parent, InternedString* name);
    ~EventChannel();

    // Handlers are allocated with the engine heap current.
    template <typename Handler, typename... CtorArgs> static Handler* MakeHandler(CtorArgs... args)
    {
        HeapScope scope(EventSystemEngineHeapId());
        return new Handler(args...);
    }
    static int EventSystemEngineHeapId();
    static void AddHandler(Event* event, EventHandler* handler);
    void RemoveHandler(const char* name, const EventHandler& probe);

    Event* NewEvent(const char* name, Event* parent);
    // Cancels queued records and drops every handler of every event (the channel is released).
    void UninitializeEvents();
    // True when no channel below this one is left: children climb to their parent and link
    // their events to its events.
    bool CanFree() const { return m_childChannels == 0; }
    // True while one of its events is being dispatched on the event system's own thread.
    bool IsDispatching();

    EventChannel* m_parent;
    InternedString* m_name;
    // Guards the event map and the replaced events; taken alone, never around another lock
    // but the name lock.
    CriticalSection m_eventsLock;
    StringHashMap<Event*> m_events;
    // Events replaced by a second declaration of their name; freed with the channel.
    Array<Event*> m_replaced;
    // Channels whose parent this one is, released or not, until they are freed.
    int32_t m_childChannels = 0;
    bool m_released = false;
};
