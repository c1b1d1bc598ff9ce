#include "engine/events/EventChannel.h"

#include "core/HeapScope.h"
#include "core/ObjectToken.h"
#include "core/StringTable.h"
#include "engine/events/Event.h"
#include "engine/events/EventSystem.h"

EventChannel::EventChannel(EventChannel* parent, InternedString* name) : m_parent(parent), m_name(name)
{
    m_events.Init(EventBuckets, -1);
    if (m_parent != nullptr)
        ++m_parent->m_childChannels;
}

EventChannel::~EventChannel()
{
    EventSystem& system = EventSystem::Instance();
    const char* key = nullptr;
    Event* event = nullptr;
    m_events.ResetIterator();
    while (m_events.Next(&key, &event)) {
        system.ReleaseName(event->m_name);
        delete event;
    }
    for (int32_t i = 0; i < m_replaced.GetSize(); ++i) {
        system.ReleaseName(m_replaced[i]->m_name);
        delete m_replaced[i];
    }
    m_events.FreeBuckets();
    system.ReleaseName(m_name);
    if (m_parent != nullptr)
        --m_parent->m_childChannels;
}

const char* EventChannel::GetName() const
{
    return m_name != nullptr ? m_name->m_text : "";
}

int EventChannel::EventSystemEngineHeapId()
{
    return EventSystem::GetEngineHeapId();
}

Event* EventChannel::NewEvent(const char* name, Event* parent)
{
    HeapScope scope(EventSystem::GetEngineHeapId());
    InternedString* interned = EventSystem::Instance().InternName(name);
    if (interned == nullptr)
        return nullptr;
    return new Event(interned, parent);
}

Event* EventChannel::AddEvent(const char* name)
{
    Event* event = NewEvent(name, nullptr);
    if (event == nullptr)
        return nullptr;
    HeapScope scope(EventSystem::GetEngineHeapId());
    Event* previous = nullptr;
    if (m_events.Remove(name, nullptr, &previous)) {
        if (m_replaced.GetCapacity() == 0)
            m_replaced.Init(4, 4);
        m_replaced.Add(previous);
    }
    m_events.Set(event->m_name->m_text, event);
    return event;
}

Event* EventChannel::FindEvent(const char* name)
{
    if (Event* const* local = m_events.Find(name))
        return *local;
    Event* ancestorEvent = nullptr;
    for (EventChannel* ancestor = m_parent; ancestor != nullptr && ancestorEvent == nullptr;
         ancestor = ancestor->m_parent)
        ancestorEvent = ancestor->m_events.Find(name, nullptr);
    if (ancestorEvent == nullptr)
        return nullptr;
    Event* event = NewEvent(name, ancestorEvent);
    if (event == nullptr)
        return nullptr;
    HeapScope scope(EventSystem::GetEngineHeapId());
    m_events.Set(event->m_name->m_text, event);
    return event;
}

void EventChannel::SendEvent(const char* name, const void* block, uint32_t size)
{
    if (Event* event = FindEvent(name))
        event->Fire(block, size);
}

void EventChannel::SendEventEntity(const char* name, const EntityHandleBase* entity)
{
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

void EventChannel::QueueEventEntity(const char* name, const EntityHandleBase* entity)
{
    void* payload = QueueEvent(name, EntitySendBufferSize);
    if (payload == nullptr)
        return;
    EventArgsWriter writer(payload, EntitySendBufferSize);
    EventArgs::PackPointer(writer, entity);
    EventSystem::Instance().CommitQueuedEvent();
}

void EventChannel::AddHandler(Event* event, EventHandler* handler)
{
    event->AddHandler(handler);
}

void EventChannel::RemoveHandler(const char* name, const EventHandler& probe)
{
    if (Event* event = FindEvent(name))
        event->RemoveHandler(probe);
}

void EventChannel::UninitializeEvents()
{
    EventSystem& system = EventSystem::Instance();
    const char* key = nullptr;
    Event* event = nullptr;
    m_events.ResetIterator();
    while (m_events.Next(&key, &event)) {
        system.CancelQueuedEvents(event);
        event->Uninitialize();
    }
    for (int32_t i = 0; i < m_replaced.GetSize(); ++i) {
        system.CancelQueuedEvents(m_replaced[i]);
        m_replaced[i]->Uninitialize();
    }
}
