#include "engine/events/Event.h"

#include "core/HeapScope.h"
#include "core/ObjectToken.h"
#include "core/ScopedLock.h"
#include "core/StringTable.h"
#include "engine/events/EventHandler.h"
#include "engine/events/EventSystem.h"

Event::Event(InternedString* name, Event* parent)
    : m_parent(parent), m_name(name), m_token(ObjectTokenTable::Instance().Acquire(ObjectType::Event, this))
{ }

Event::~Event()
{
    for (EventHandler* handler = m_handlers; handler != nullptr;) {
        EventHandler* next = handler->m_next;
        delete handler;
        handler = next;
    }
    ObjectTokenTable::Instance().Release(m_token);
}

const char* Event::GetName() const
{
    return m_name != nullptr ? m_name->m_text : "";
}

void Event::Fire(const void* block, uint32_t size)
{
    EventSystem& system = EventSystem::Instance();
    system.BeginDispatch();
    for (Event* event = this; event != nullptr; event = event->m_parent)
        event->Dispatch(block, size);
    system.EndDispatch();
}

void Event::Dispatch(const void* block, uint32_t size)
{
    ScopedLock lock(m_lock);
    HeapScope heap(EventSystem::GetEngineHeapId());
    DispatchFrame frame;
    frame.outer = m_dispatch;
    m_dispatch = &frame;
    const EventPayload payload{block, size};
    for (EventHandler* handler = m_handlers; handler != nullptr; handler = frame.next) {
        frame.next = handler->m_next;
        frame.running = handler;
        frame.runningRemoved = false;
        handler->Invoke(payload);
        frame.running = nullptr;
        if (frame.runningRemoved) {
            // An outer dispatch still inside the same handler destroys it when that returns.
            bool stillRunning = false;
            for (DispatchFrame* outer = frame.outer; outer != nullptr; outer = outer->outer)
                stillRunning = stillRunning || outer->running == handler;
            if (!stillRunning)
                delete handler;
        }
    }
    m_dispatch = frame.outer;
}

void Event::AddHandler(EventHandler* handler)
{
    ScopedLock lock(m_lock);
    handler->m_next = m_handlers;
    m_handlers = handler;
}

EventHandler* Event::FindHandler(const EventHandler& probe)
{
    ScopedLock lock(m_lock);
    for (EventHandler* handler = m_handlers; handler != nullptr; handler = handler->m_next)
        if (probe.Matches(handler))
            return handler;
    return nullptr;
}

bool Event::DetachFromDispatches(EventHandler* handler)
{
    bool running = false;
    for (DispatchFrame* frame = m_dispatch; frame != nullptr; frame = frame->outer) {
        if (frame->next == handler)
            frame->next = handler->m_next;
        if (frame->running == handler) {
            frame->runningRemoved = true;
            running = true;
        }
    }
    return running;
}

bool Event::RemoveHandler(const EventHandler& probe)
{
    ScopedLock lock(m_lock);
    for (EventHandler** link = &m_handlers; *link != nullptr; link = &(*link)->m_next) {
        EventHandler* handler = *link;
        if (!probe.Matches(handler))
            continue;
        *link = handler->m_next;
        if (!DetachFromDispatches(handler))
            delete handler;
        return true;
    }
    return false;
}

void Event::Uninitialize()
{
    ScopedLock lock(m_lock);
    for (EventHandler* handler = m_handlers; handler != nullptr;) {
        EventHandler* next = handler->m_next;
        if (!DetachFromDispatches(handler))
            delete handler;
        handler = next;
    }
    m_handlers = nullptr;
    for (DispatchFrame* frame = m_dispatch; frame != nullptr; frame = frame->outer)
        frame->next = nullptr;
}
