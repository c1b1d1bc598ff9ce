/*
 * Keeps an event's handlers in a linked list that dispatches can walk while handlers are added or
 * removed. Off the event system's own thread, firing visits the event and then its parents. A
 * removed handler is unlinked, made to do nothing, and deleted at once only if no dispatch can
 * still reach it; otherwise it waits in a second list until DestroyRetired finds dispatch idle.
 */
#include "engine/events/Event.h"

#include "core/NamedHeapManager.h"
#include "core/ObjectToken.h"
#include "core/ScopedLock.h"
#include "core/StringTable.h"
#include "engine/events/EventHandler.h"
#include "engine/events/EventSystem.h"

namespace {

// Destroys a chain of handlers linked by the link that nextOf reads.
void DestroyChain(EventHandler* first, EventHandler* (*nextOf)(EventHandler*))
{
    while (first != nullptr) {
        // Read before the delete, which frees the link.
        EventHandler* next = nextOf(first);
        delete first;
        first = next;
    }
}

} // namespace

Event::Event(InternedString* name, Event* parent)
    : m_parent(parent), m_name(name), m_token(ObjectTokenTable::Instance().Acquire(ObjectType::Event, this))
{ }

// A handler is unlinked before it is retired, so the two chains never share one and nothing is
// deleted twice.
Event::~Event()
{
    DestroyChain(m_handlers.load(), [](EventHandler* h) { return h->m_next.load(); });
    DestroyChain(m_retired.load(), [](EventHandler* h) { return h->m_retiredNext; });
    ObjectTokenTable::Instance().Release(m_token);
}

const char* Event::GetName() const
{
    return m_name != nullptr ? m_name->m_text : "";
}

void Event::FireWithSetUp(const void* block, uint32_t size)
{
    EventSystem& system = EventSystem::Instance();
    NamedHeapManager& heaps = NamedHeapManager::Instance();
    NamedHeap* engine = system.GetEngineHeap();
    // Remembered so that the pop at the end matches the push.
    const bool pushHeap = engine != nullptr && heaps.GetCurrentHeap() != engine;
    if (pushHeap)
        heaps.PushHeap(engine);
    if (system.IsOwnThread()) {
        FireOnOwnThread(block, size);
    } else {
        // Keep the walk inside this pair: Retire and DestroyRetired ask NoOtherDispatches before
        // handlers are deleted.
        system.BeginOtherDispatch();
        for (Event* event = this; event != nullptr; event = event->m_parent)
            event->Dispatch(block, size);
        system.EndOtherDispatch();
    }
    if (pushHeap)
        heaps.PopHeap();
}

void Event::AddHandler(EventHandler* handler)
{
    ScopedLock lock(m_lock);
    // The link is set before the release store publishes the handler, so a concurrent walk sees it
    // complete. Adding A, then B, gives the order B, A.
    handler->m_next.store(m_handlers.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_handlers.store(handler, std::memory_order_release);
}

EventHandler* Event::FindHandler(const EventHandler& probe)
{
    ScopedLock lock(m_lock);
    for (EventHandler* handler = m_handlers.load(); handler != nullptr; handler = handler->m_next.load())
        if (probe.Matches(handler))
            return handler;
    return nullptr;
}

// The caller holds m_lock and has already unlinked the handler. True means the caller must delete
// it; false means it is parked in m_retired. m_next stays intact so that a walk standing on the
// handler can go on.
bool Event::Retire(EventHandler* handler)
{
    handler->m_invoke.store(&EventHandler::InvokeNothing, std::memory_order_release);
    // Nothing can walk to it when no dispatch of this event runs here and none runs elsewhere.
    EventSystem& system = EventSystem::Instance();
    if (system.IsOwnThread() && m_ownDispatches == 0 && system.NoOtherDispatches())
        return true;
    handler->m_retiredNext = m_retired.load(std::memory_order_relaxed);
    m_retired.store(handler, std::memory_order_relaxed);
    return false;
}

bool Event::RemoveHandler(const EventHandler& probe)
{
    EventHandler* found = nullptr;
    bool destroy = false;
    {
        ScopedLock lock(m_lock);
        std::atomic<EventHandler*>* link = &m_handlers;
        for (EventHandler* handler = link->load(); handler != nullptr; handler = link->load()) {
            if (probe.Matches(handler)) {
                // Removing B from A, B, C makes A point to C.
                link->store(handler->m_next.load(std::memory_order_relaxed), std::memory_order_release);
                found = handler;
                destroy = Retire(handler);
                break;
            }
            link = &handler->m_next;
        }
    }
    // Destroyed outside the lock: a handler's destructor may take locks of its own.
    if (destroy)
        delete found;
    return found != nullptr;
}

void Event::DestroyRetired()
{
    EventHandler* retired = nullptr;
    {
        ScopedLock lock(m_lock);
        // The retired list stays as it is for a later call.
        if (m_ownDispatches != 0 || !EventSystem::Instance().NoOtherDispatches())
            return;
        retired = m_retired.exchange(nullptr, std::memory_order_relaxed);
    }
    DestroyChain(retired, [](EventHandler* h) { return h->m_retiredNext; });
}

void Event::Uninitialize()
{
    EventHandler* destroy = nullptr;
    {
        ScopedLock lock(m_lock);
        EventHandler* handler = m_handlers.exchange(nullptr, std::memory_order_release);
        while (handler != nullptr) {
            EventHandler* next = handler->m_next.load(std::memory_order_relaxed);
            if (Retire(handler)) {
                // m_retiredNext is free here, since Retire uses it only for the handlers it parks.
                handler->m_retiredNext = destroy;
                destroy = handler;
            }
            handler = next;
        }
    }
    DestroyChain(destroy, [](EventHandler* h) { return h->m_retiredNext; });
}
