/*
 * Keeps the events of one channel by name and sends, queues or subscribes through them. Nearly
 * every path starts with a lookup that tries the channel's own map, then climbs the parents and
 * links a new local event to the one found, so a later fire runs the local handlers before the
 * ancestor's. Typed senders pack into a stack buffer and fire at once, while queued events write
 * into a record of the event system that must then be committed. Releasing a channel first empties
 * its events; they are freed only with the channel, since events of child channels point at them.
 */
#include "engine/events/EventChannel.h"

#include "core/HeapScope.h"
#include "core/ObjectToken.h"
#include "core/ScopedLock.h"
#include "core/StringTable.h"
#include "engine/events/Event.h"
#include "engine/events/EventSystem.h"

// Counts itself in the parent, which keeps CanFree false there until this channel is destroyed.
// The counter is a plain integer changed without a lock here, so creating and destroying channels
// of one parent must not overlap.
EventChannel::EventChannel(EventChannel* parent, InternedString* name) : m_parent(parent), m_name(name)
{
    m_events.Init(EventBuckets, -1);
    if (m_parent != nullptr)
        ++m_parent->m_childChannels;
}

// Takes no lock, so nothing may be using the channel any more.
EventChannel::~EventChannel()
{
    EventSystem& system = EventSystem::Instance();
    const char* key = nullptr;
    Event* event = nullptr;
    m_events.ResetIterator();
    while (m_events.Next(&key, &event)) {
        // Released before the delete, because the name is reached through the event.
        system.ReleaseName(event->m_name);
        delete event;
    }
    for (int32_t i = 0; i < m_replaced.GetSize(); ++i) {
        system.ReleaseName(m_replaced[i]->m_name);
        delete m_replaced[i];
    }
    m_events.FreeBuckets();
    system.ReleaseName(m_name);
    // Comes after the local events are gone: they point at events of ancestor channels, which must
    // outlive them.
    if (m_parent != nullptr)
        --m_parent->m_childChannels;
}

const char* EventChannel::GetName() const
{
    return m_name != nullptr ? m_name->m_text : "";
}

// Lets the handler template in the header get the heap id without including EventSystem.h.
int EventChannel::EventSystemEngineHeapId()
{
    return EventSystem::GetEngineHeapId();
}

// Each name interned here is paired with a ReleaseName by whoever deletes the event.
Event* EventChannel::NewEvent(const char* name, Event* parent)
{
    HeapScope scope(EventSystem::GetEngineHeapId());
    InternedString* interned = EventSystem::Instance().InternName(name);
    if (interned == nullptr)
        return nullptr;
    return new Event(interned, parent);
}

// The new event has no parent, even when an ancestor declares the same name, so a fire of it ends
// here instead of climbing on.
Event* EventChannel::AddEvent(const char* name)
{
    Event* event = NewEvent(name, nullptr);
    if (event == nullptr)
        return nullptr;
    HeapScope scope(EventSystem::GetEngineHeapId());
    ScopedLock lock(m_eventsLock);
    Event* previous = nullptr;
    // The earlier event is kept, not deleted, because events of child channels may have it as
    // parent. Those already linked go on firing into it; only lookups made from now on reach the
    // new one.
    if (m_events.Remove(name, nullptr, &previous)) {
        if (m_replaced.GetCapacity() == 0)
            m_replaced.Init(4, 4);
        m_replaced.Add(previous);
    }
    // Keyed by the interned text rather than the caller's string, which may not live as long as
    // the entry.
    m_events.Set(event->m_name->m_text, event);
    return event;
}

Event* EventChannel::FindEvent(const char* name)
{
    {
        // Released before the climb, so no two channel locks are held at once and no locking order
        // between parent and child is needed.
        ScopedLock lock(m_eventsLock);
        if (Event* const* local = m_events.Find(name))
            return *local;
    }
    Event* ancestorEvent = nullptr;
    // Links straight to the nearest channel that has the name now. If only the grandparent has it,
    // the parent is skipped, and stays skipped for this event even if it gets its own later.
    for (EventChannel* ancestor = m_parent; ancestor != nullptr && ancestorEvent == nullptr;
         ancestor = ancestor->m_parent) {
        ScopedLock lock(ancestor->m_eventsLock);
        ancestorEvent = ancestor->m_events.Find(name, nullptr);
    }
    if (ancestorEvent == nullptr)
        return nullptr;
    Event* event = NewEvent(name, ancestorEvent);
    if (event == nullptr)
        return nullptr;
    Event* existing = nullptr;
    {
        HeapScope scope(EventSystem::GetEngineHeapId());
        ScopedLock lock(m_eventsLock);
        // Another thread may have linked the event meanwhile: its event stays, this one goes.
        if (Event* const* local = m_events.Find(name))
            existing = *local;
        else
            m_events.Set(event->m_name->m_text, event);
    }
    if (existing == nullptr)
        return event;
    EventSystem::Instance().ReleaseName(event->m_name);
    // This event was never put in the map, so no other thread can hold it.
    delete event;
    return existing;
}

// Call it on the event system's own thread, the only one that touches the dispatch counts it
// reads.
bool EventChannel::IsDispatching()
{
    // The walk uses an iterator kept in the map itself, so even this read must exclude other
    // walks.
    ScopedLock lock(m_eventsLock);
    const char* key = nullptr;
    Event* event = nullptr;
    bool dispatching = false;
    m_events.ResetIterator();
    while (!dispatching && m_events.Next(&key, &event))
        dispatching = event->IsDispatching();
    // Replaced events count as well, since linked child events still fire into them.
    for (int32_t i = 0; !dispatching && i < m_replaced.GetSize(); ++i)
        dispatching = m_replaced[i]->IsDispatching();
    return dispatching;
}

void EventChannel::SendEvent(const char* name, const void* block, uint32_t size)
{
    // Another thread counts its dispatch before it looks the event up, so the event cannot be
    // freed between the lookup and the dispatch.
    EventSystem& system = EventSystem::Instance();
    if (system.IsOwnThread()) {
        if (Event* event = FindEvent(name))
            event->Fire(block, size);
        return;
    }
    system.BeginOtherDispatch();
    if (Event* event = FindEvent(name))
        event->Fire(block, size);
    // Reached also when the name is unknown, so that every begin has its end.
    system.EndOtherDispatch();
}

void EventChannel::SendEventEntity(const char* name, const EntityHandleBase* entity)
{
    // As the whole zeroed buffer is passed on, a handler that takes more arguments than were
    // packed reads zeros for the rest.
    alignas(16) uint8_t buffer[EntitySendBufferSize] = {};
    EventArgsWriter writer(buffer, sizeof(buffer));
    EventArgs::PackPointer(writer, entity);
    SendEvent(name, buffer, sizeof(buffer));
}

void EventChannel::SendEventEntityString(const char* name, const EntityHandleBase* entity, const char* text)
{
    alignas(16) uint8_t buffer[SendBufferSize] = {};
    EventArgsWriter writer(buffer, sizeof(buffer));
    EventArgs::PackEntityString(writer, entity, text);
    SendEvent(name, buffer, sizeof(buffer));
}

void EventChannel::SendEventEntityTwoStrings(const char* name, const EntityHandleBase* entity, const char* text1,
                                             const char* text2)
{
    alignas(16) uint8_t buffer[TwoStringsSendBufferSize] = {};
    EventArgsWriter writer(buffer, sizeof(buffer));
    EventArgs::PackEntityTwoStrings(writer, entity, text1, text2);
    SendEvent(name, buffer, sizeof(buffer));
}

// The number's place depends on the text: "abc" fills 8 bytes, so the number lies at offset 8.
// Handlers must take the text first.
void EventChannel::SendEventStringInt(const char* name, const char* text, int32_t value)
{
    alignas(16) uint8_t buffer[SendBufferSize] = {};
    EventArgsWriter writer(buffer, sizeof(buffer));
    EventArgs::PackString(writer, text);
    EventArgs::PackInt(writer, value);
    SendEvent(name, buffer, sizeof(buffer));
}

void EventChannel::SendEventEntityByte(const char* name, const EntityHandleBase* entity, uint8_t value)
{
    alignas(16) uint8_t buffer[SendBufferSize] = {};
    EventArgsWriter writer(buffer, sizeof(buffer));
    EventArgs::PackEntityByte(writer, entity, value);
    SendEvent(name, buffer, sizeof(buffer));
}

void EventChannel::SendEventEntityStringInt(const char* name, const EntityHandleBase* entity, const char* text,
                                            int32_t value)
{
    // The longest kept text needs 4 + 128 + 4 = 136 bytes, so the values always fit.
    alignas(16) uint8_t buffer[SendBufferSize] = {};
    EventArgsWriter writer(buffer, sizeof(buffer));
    EventArgs::PackEntityString(writer, entity, text);
    EventArgs::PackInt(writer, value);
    SendEvent(name, buffer, sizeof(buffer));
}

void* EventChannel::QueueEvent(const char* name, uint32_t size)
{
    Event* event = FindEvent(name);
    return event != nullptr ? EventSystem::Instance().ReserveQueuedEvent(event, size) : nullptr;
}

// The record holds a token, not a pointer, so a handler gets null if the entity is gone by the
// time the record is dispatched.
void EventChannel::QueueEventEntity(const char* name, const EntityHandleBase* entity)
{
    void* payload = QueueEvent(name, EntitySendBufferSize);
    if (payload == nullptr)
        return;
    EventArgsWriter writer(payload, EntitySendBufferSize);
    EventArgs::PackPointer(writer, entity);
    EventSystem::Instance().CommitQueuedEvent();
}

// Defined here because Event is only declared in the channel's header.
void EventChannel::AddHandler(Event* event, EventHandler* handler)
{
    event->AddHandler(handler);
}

// Searches only this channel's own event: a handler subscribed on a parent channel must be removed
// there. The lookup may link a new, empty local event on the way.
void EventChannel::RemoveHandler(const char* name, const EventHandler& probe)
{
    if (Event* event = FindEvent(name))
        event->RemoveHandler(probe);
}

// Leaves the emptied events in place, so child events that point at them can still fire through
// them without reaching a handler.
void EventChannel::UninitializeEvents()
{
    EventSystem& system = EventSystem::Instance();
    ScopedLock lock(m_eventsLock);
    const char* key = nullptr;
    Event* event = nullptr;
    m_events.ResetIterator();
    while (m_events.Next(&key, &event)) {
        system.CancelQueuedEvents(event);
        event->Uninitialize();
    }
    // Replaced events may still have handlers and queued records of their own, though no name
    // leads to them.
    for (int32_t i = 0; i < m_replaced.GetSize(); ++i) {
        system.CancelQueuedEvents(m_replaced[i]);
        m_replaced[i]->Uninitialize();
    }
}
