#pragma once

#include "core/EntityID.h"
#include "core/HashMap.h"
#include "engine/events/EntityHandleBase.h"

#include <cstdint>

class Entity;

// The one shared reference to an entity, by id. The entity pointer is set while the entity
// is in the scene and null once it has left, so holders never see a dangling entity.
// Handles never move; events carry them as tokens (GetToken), which resolve to null once
// the handle itself has been purged.
class EntityHandle : public EntityHandleBase {
public:
    Entity* GetEntity() const { return m_entity; }
    const EntityID& GetID() const { return m_id; }

    // The handle of the id, created (unbound) on first use. Never null.
    static EntityHandle* Get(const EntityID& id);
    // Binds the entity (whose id is given) to its handle and returns the handle.
    static EntityHandle* Register(Entity* entity, const EntityID& id);
    // Unbinds the id's handle (the entity leaves) and returns it.
    static EntityHandle* ClearHandle(const EntityID& id);
    // The handle a token names, or null for 0 or a purged handle.
    static EntityHandle* FromToken(uint32_t token);

    // Counts every change of which entity a handle names (binding, unbinding, handles freed),
    // so a holder of entity pointers read from handles knows when to read them again.
    static uint32_t GetBindingChanges() { return s_bindingChanges; }

    // Called with its context after every such change, for a holder that must know at once
    // (the scene's update, while it ticks the entities it read). Main thread only.
    struct BindingObserver
    {
        void (*changed)(void* context) = nullptr;
        void* context = nullptr;
    };
    // Installs an observer (an empty one for none) and returns the one it replaces.
    static BindingObserver ExchangeBindingObserver(BindingObserver observer);

    // Frees every unbound handle; their tokens resolve to null from then on. Call it after
    // EventSystem::FlushQueuedEvents (the engine flushes at the end of each frame), so that no
    // queued event is left naming a handle that goes: a record queued before the purge and
    // fired after it would see a null handle instead of the unbound one.
    static void PurgeUnbound();

    // The number of the scene update the handle's entity last left the scene in (0: never);
    // the scene manager keeps it, so that its update skips what left during it.
    uint32_t GetRemovedInUpdate() const { return m_removedInUpdate; }
    void SetRemovedInUpdate(uint32_t update) { m_removedInUpdate = update; }

private:
    friend class EntityHandleMap;
    explicit EntityHandle(const EntityID& id);
    ~EntityHandle();

    EntityID m_id;
    uint32_t m_removedInUpdate = 0;
    Entity* m_entity = nullptr;
    // The next handle the map could not record (its heap was full), in the map's own list.
    EntityHandle* m_nextUnlisted = nullptr;

    static void NoteBindingChange();

    static inline uint32_t s_bindingChanges = 0;
    static BindingObserver s_bindingObserver;
};

struct EntityIDKeyTraits
{
    static uint32_t Hash(const EntityID* id) { return HashInt(id->m_words[0]); }
    static bool Equal(const EntityID* a, const EntityID* b) { return *a == *b; }
};

// The process-wide map from id to handle: 2048 buckets, never rehashed. Main thread only.
class EntityHandleMap {
public:
    static constexpr int32_t BucketCount = 2048;

    static EntityHandleMap& Instance();

    // True with the handle when the id has one.
    bool Find(const EntityID& id, EntityHandle** outHandle) const;
    EntityHandle* Get(const EntityID& id);
    void PurgeUnbound();
    int32_t GetCount() const { return m_map.GetCount(); }
    int32_t GetBucketCount() const { return m_map.GetBucketCount(); }

    // Tests only: frees every handle, bound or not.
    static void ResetForTests();

private:
    EntityHandleMap();
    // Frees the buckets and entry blocks; handles still in the map are left alone.
    ~EntityHandleMap() = default;

    // The handle of the id among those the map could not record, or null.
    EntityHandle* FindUnlisted(const EntityID& id) const;

    HashMap<const EntityID*, EntityHandle*, EntityIDKeyTraits> m_map;
    // Handles made while the map's heap had no room for their entries: still one per id, found
    // and purged like the others.
    EntityHandle* m_unlisted = nullptr;
};
