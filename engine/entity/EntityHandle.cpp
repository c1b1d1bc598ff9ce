/*
 * Keeps one handle per entity id and tells holders when a binding changes. Get finds or creates
 * the handle in the map, Register and ClearHandle then set or null its entity pointer, and
 * PurgeUnbound frees the handles left without an entity. Binding, unbinding and freeing go through
 * NoteBindingChange, which raises a counter and calls the installed observer.
 */
#include "engine/entity/EntityHandle.h"

#include "core/HeapScope.h"
#include "core/ObjectToken.h"
#include "core/TestReset.h"
#include "engine/services/ServiceTable.h"

EntityHandle::EntityHandle(const EntityID& id) : m_id(id)
{
    m_token = ObjectTokenTable::Instance().Acquire(ObjectType::EntityHandle, this);
}

EntityHandle::~EntityHandle()
{
    ObjectTokenTable::Instance().Release(m_token);
}

EntityHandle* EntityHandle::Get(const EntityID& id)
{
    return EntityHandleMap::Instance().Get(id);
}

EntityHandle* EntityHandle::Register(Entity* entity, const EntityID& id)
{
    EntityHandle* handle = Get(id);
    handle->m_entity = entity;
    NoteBindingChange();
    return handle;
}

EntityHandle* EntityHandle::ClearHandle(const EntityID& id)
{
    // An id without a handle gets a new, unbound one here, so the result can be used without a
    // null check.
    EntityHandle* handle = Get(id);
    handle->m_entity = nullptr;
    NoteBindingChange();
    return handle;
}

EntityHandle* EntityHandle::FromToken(uint32_t token)
{
    return ObjectTokenTable::Instance().ResolveAs<EntityHandle>(token, ObjectType::EntityHandle);
}

void EntityHandle::PurgeUnbound()
{
    EntityHandleMap::Instance().PurgeUnbound();
}

EntityHandle::BindingObserver EntityHandle::s_bindingObserver;

EntityHandle::BindingObserver EntityHandle::ExchangeBindingObserver(BindingObserver observer)
{
    const BindingObserver previous = s_bindingObserver;
    s_bindingObserver = observer;
    return previous;
}

void EntityHandle::NoteBindingChange()
{
    // The counter moves first, so an observer that reads GetBindingChanges sees the new number.
    ++s_bindingChanges;
    if (s_bindingObserver.changed != nullptr)
        s_bindingObserver.changed(s_bindingObserver.context);
}

EntityHandleMap::EntityHandleMap()
{
    m_map.Init(BucketCount, -1);
}

EntityHandleMap& EntityHandleMap::Instance()
{
    return ServiceOf(&ServiceTable::m_entityHandles, []() -> EntityHandleMap& {
        static EntityHandleMap map;
        return map;
    });
}

bool EntityHandleMap::Find(const EntityID& id, EntityHandle** outHandle) const
{
    // Keys are pointers, but EntityIDKeyTraits hashes and compares the ids behind them, so the
    // address of the caller's own id finds the entry.
    EntityHandle* const* slot = m_map.Find(&id);
    EntityHandle* handle = slot != nullptr ? *slot : FindUnlisted(id);
    if (outHandle != nullptr)
        *outHandle = handle;
    return handle != nullptr;
}

EntityHandle* EntityHandleMap::FindUnlisted(const EntityID& id) const
{
    for (EntityHandle* handle = m_unlisted; handle != nullptr; handle = handle->m_nextUnlisted)
        if (handle->m_id == id)
            return handle;
    return nullptr;
}

EntityHandle* EntityHandleMap::Get(const EntityID& id)
{
    if (EntityHandle* const* slot = m_map.Find(&id))
        return *slot;
    if (EntityHandle* handle = FindUnlisted(id))
        return handle;
    HeapScope scope("Engine");
    auto* handle = new EntityHandle(id);
    // The key is the handle's own m_id, which lives as long as the entry; the caller's id may be
    // gone sooner. If Set gives null, the handle goes on the unlisted list, so the next Get of
    // this id finds it instead of making a second one.
    if (m_map.Set(&handle->m_id, handle) == nullptr) {
        handle->m_nextUnlisted = m_unlisted;
        m_unlisted = handle;
    }
    return handle;
}

void EntityHandleMap::PurgeUnbound()
{
    const EntityID* key = nullptr;
    EntityHandle* handle = nullptr;
    m_map.ResetIterator();
    while (m_map.Next(&key, &handle)) {
        if (handle->m_entity != nullptr)
            continue;
        // The entry goes before the handle because its key points into the handle.
        m_map.Remove(key);
        delete handle;
        EntityHandle::NoteBindingChange();
    }
    // link is the address of the pointer that leads to the current handle, so the head needs no
    // special case. After an unlink it stays where it is, since it already leads to the next
    // handle.
    for (EntityHandle** link = &m_unlisted; *link != nullptr;) {
        EntityHandle* handle = *link;
        if (handle->m_entity != nullptr) {
            link = &handle->m_nextUnlisted;
            continue;
        }
        *link = handle->m_nextUnlisted;
        delete handle;
        EntityHandle::NoteBindingChange();
    }
}

namespace {
[[maybe_unused]] const bool g_entityHandleTestResetRegistered =
    RegisterTestReset(TestResetRank::EntityHandles, &EntityHandleMap::ResetForTests);
} // namespace

void EntityHandleMap::ResetForTests()
{
    EntityHandleMap& map = Instance();
    const EntityID* key = nullptr;
    EntityHandle* handle = nullptr;
    map.m_map.ResetIterator();
    while (map.m_map.Next(&key, &handle))
        delete handle;
    map.m_map.RemoveAll();
    while (map.m_unlisted != nullptr) {
        handle = map.m_unlisted;
        map.m_unlisted = handle->m_nextUnlisted;
        delete handle;
    }
    // One change is noted for the whole reset, after the last handle has gone.
    EntityHandle::NoteBindingChange();
}
