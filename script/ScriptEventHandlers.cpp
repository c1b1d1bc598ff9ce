/*
 * Ties Lua objects to engine events and undoes the tie. A script entry owns a list of handlers,
 * and a listed handler is also attached to an Event and points back to its list, so these links
 * have to change together. Registration fills the list first and attaches to the event last;
 * removal clears the slot and the back pointer before it detaches from the event. ForgetHandler
 * only takes a handler out of its list, while FreeHandlerArray drops the whole list and leaves the
 * events alone.
 */
#include "script/ScriptManager.h"

#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "script/LuaEventHandler.h"
#include "script/LuaObject.h"
#include "script/ObjectScript.h"
#include "script/ScriptManagerEntry.h"

#include <cstring>

namespace {

using scriptdetail::Locked;

constexpr int32_t HandlerCapacity = 5;

// Fills slot i with the last element and shortens the list, so order is not kept: removing index 1
// from [A, B, C, D] gives [A, D, C]. The index must be valid, which also rules out an empty list.
void RemoveSwapLast(Array<LuaEventHandler*>& list, int32_t i)
{
    const int32_t last = list.GetSize() - 1;
    list[i] = list[last];
    list.RemoveAt(last);
}

} // namespace

void ScriptManager::FreeHandlerArray(ScriptEntry& entry)
{
    if (entry.m_handlers == nullptr)
        return;
    // The handlers stay registered with their events.
    Array<LuaEventHandler*>& list = *entry.m_handlers;
    // The back pointers go before the array does; ForgetHandler would otherwise search a deleted
    // list for a handler that outlives it.
    for (int32_t i = 0; i < list.GetSize(); ++i)
        list[i]->SetList(nullptr);
    delete entry.m_handlers;
    entry.m_handlers = nullptr;
}

bool ScriptManager::RegisterEventHandler(LuaObject* object, const char* channel, const char* event)
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    ObjectScript* context = GetCurrentObjectScript();
    if (object == nullptr || context == nullptr || channel == nullptr || event == nullptr)
        return false;
    ScriptEntry* entry = FindScriptEntry(object->GetClassName());
    if (entry == nullptr)
        return false;
    // The list is made before the event is looked up, so a failed call can leave the entry with an
    // empty list.
    if (entry->m_handlers == nullptr) {
        entry->m_handlers = new Array<LuaEventHandler*>();
        entry->m_handlers->Init(HandlerCapacity, HandlerCapacity);
    } else {
        const Array<LuaEventHandler*>& list = *entry->m_handlers;
        for (int32_t i = 0; i < list.GetSize(); ++i) {
            const LuaEventHandler* other = list[i];
            // A duplicate is the same object script, channel and event; the Lua object is not part
            // of the test.
            if (other->GetContext() == context && std::strcmp(other->GetChannelName(), channel) == 0 &&
                std::strcmp(other->GetEventName(), event) == 0)
                return false;
        }
    }
    EventChannel* found = EventSystem::Instance().FindChannel(channel);
    Event* target = found != nullptr ? found->FindEvent(event) : nullptr;
    if (target == nullptr)
        return false;
    // Takes the names from the channel and event just found, so the handler does not depend on the
    // lifetime of the caller's strings.
    auto* handler = new LuaEventHandler(object, found->GetName(), target->GetName(), context, target);
    if (!entry->m_handlers->Add(handler)) {
        delete handler;
        return false;
    }
    handler->SetList(entry->m_handlers);
    target->AddHandler(handler);
    return true;
}

void ScriptManager::RemoveHandlerFromEvent(LuaEventHandler* handler)
{
    // A listed handler is alive, and so is its event: releasing a channel destroys its handlers.
    handler->GetEvent()->RemoveHandler(*handler);
}

bool ScriptManager::UnregisterEventHandler(LuaObject* object, const char* channel, const char* event)
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (object == nullptr || channel == nullptr || event == nullptr)
        return false;
    ScriptEntry* entry = FindScriptEntry(object->GetClassName());
    if (entry == nullptr || entry->m_handlers == nullptr)
        return false;
    ObjectScript* context = GetCurrentObjectScript();
    Array<LuaEventHandler*>& list = *entry->m_handlers;
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        LuaEventHandler* handler = list[i];
        if (handler->GetLuaObject() != object || handler->GetContext() != context ||
            std::strcmp(handler->GetChannelName(), channel) != 0 || std::strcmp(handler->GetEventName(), event) != 0)
            continue;
        RemoveSwapLast(list, i);
        // With a null back pointer ForgetHandler returns at once for this handler, should
        // detaching it lead there.
        handler->SetList(nullptr);
        RemoveHandlerFromEvent(handler);
        if (list.GetSize() == 0) {
            delete entry->m_handlers;
            entry->m_handlers = nullptr;
        }
        return true;
    }
    return false;
}

bool ScriptManager::UnregisterObjectEventHandlers(LuaObject* object)
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (object == nullptr)
        return false;
    ScriptEntry* entry = FindScriptEntry(object->GetClassName());
    if (entry == nullptr || entry->m_handlers == nullptr)
        return false;
    Array<LuaEventHandler*>& list = *entry->m_handlers;
    // The index stays put after a removal because the swap brings an unchecked handler into the
    // slot: for [X1, Y, X2], removing X1 gives [X2, Y], and advancing would skip X2.
    for (int32_t i = 0; i < list.GetSize();) {
        LuaEventHandler* handler = list[i];
        if (handler->GetLuaObject() != object) {
            ++i;
            continue;
        }
        RemoveSwapLast(list, i);
        handler->SetList(nullptr);
        RemoveHandlerFromEvent(handler);
    }
    // True also when no handler belonged to the object; false means there was no object, entry or
    // list.
    return true;
}

void ScriptManager::ForgetHandler(LuaEventHandler* handler)
{
    Array<LuaEventHandler*>* list = handler->GetList();
    if (list == nullptr)
        return;
    handler->SetList(nullptr);
    const int32_t i = list->FindFrom(0, handler);
    if (i >= 0)
        RemoveSwapLast(*list, i);
}
