/*
 * Turns a loaded scene payload into a side record and later takes that record apart with its
 * entities. Load finds or creates the record, enters it in a list of live scenes searched by
 * payload address, and hands it to the scene manager as pending. Allocate gives the record its
 * parallel arrays of entities, data slots and slot flags, all indexed by element and bounded by
 * m_count. Unload withdraws the entities from the scene before deleting the record, whose
 * destructor frees what is left.
 */
#include "engine/scene/SceneAsset.h"

#include "core/Array.h"
#include "core/HeapScope.h"
#include "core/Memory.h"
#include "core/ObjectToken.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SpawnPools.h"

#include <cstring>
#include <new>

static_assert(sizeof(EntityData) <= SceneDataSlotSize, "a data record must fit its scene slot");

namespace {

Array<SceneAsset*>& LiveScenes()
{
    static Array<SceneAsset*> live;
    if (live.GetCapacity() == 0) {
        HeapScope scope("Engine");
        live.Init(8, 8);
    }
    return live;
}

} // namespace

SceneAsset::SceneAsset(const uint8_t* payload, uint32_t payloadSize) : m_payload(payload)
{
    uint32_t size = 0;
    // The caller must pass at least HeaderSize bytes, as Load checks, or the unsigned subtraction
    // below would wrap. A payload of 100 bytes admits a document of up to 88.
    std::memcpy(&size, payload, sizeof(size));
    // A stored size past the payload leaves the scene empty.
    m_documentSize = size <= payloadSize - HeaderSize ? size : 0;
    m_token = ObjectTokenTable::Instance().Acquire(ObjectType::Asset, const_cast<uint8_t*>(payload));
}

SceneAsset::~SceneAsset()
{
    ReleaseDataRecords();
    DestroyEntities();
    ObjectTokenTable::Instance().Release(m_token);
}

int32_t SceneAsset::GetLiveCount()
{
    return LiveScenes().GetSize();
}

SceneAsset* SceneAsset::Find(const void* payload)
{
    Array<SceneAsset*>& live = LiveScenes();
    for (int32_t i = 0; i < live.GetSize(); ++i)
        if (live[i]->m_payload == payload)
            return live[i];
    return nullptr;
}

void SceneAsset::Load(const AssetData& data)
{
    if (data.m_cpu == nullptr)
        return;
    if (data.m_cpuSize < HeaderSize) {
        AssetDatabase::ReportLoadFailure("it is shorter than a scene header");
        return;
    }
    HeapScope scope("Engine");
    SceneAsset* scene = Find(data.m_cpu);
    if (scene == nullptr) {
        scene = new SceneAsset(data.m_cpu, data.m_cpuSize);
        LiveScenes().Add(scene);
    }
    scene->m_origin = AssetDatabase::GetLoadingAsset();
    uint32_t stored = 0;
    std::memcpy(&stored, data.m_cpu, sizeof(stored));
    if (stored > data.m_cpuSize - HeaderSize)
        AssetDatabase::ReportLoadFailure("its document runs past its data");
    else if (stored == 0)
        AssetDatabase::ReportLoadFailure("its document is empty");
    // A scene is queued even after a failure was reported for its document.
    SceneManager::Instance().AddPendingScene(scene);
}

void SceneAsset::Unload(const AssetData& data)
{
    SceneAsset* scene = Find(data.m_cpu);
    if (scene == nullptr)
        return;
    SceneManager& manager = SceneManager::Instance();
    // A scene unloaded before it was processed must not stay pending.
    manager.RemovePendingScene(scene);

    if (scene->m_state == StateInScene && scene->m_entities != nullptr) {
        const uint32_t n = scene->m_count;
        Entity** entities = scene->m_entities;
        // Three separate passes: every entity gets PreUninitialize while all of the scene's
        // entities are still in place, and all are removed from the manager before the first
        // Uninitialize. The entity objects themselves live until the record is deleted below.
        for (uint32_t i = 0; i < n; ++i)
            if (entities[i] != nullptr)
                entities[i]->PreUninitialize();
        for (uint32_t i = 0; i < n; ++i)
            if (entities[i] != nullptr)
                manager.RemoveEntity(EntityHandle::Get(entities[i]->GetEntityID()));
        for (uint32_t i = 0; i < n; ++i) {
            if (entities[i] == nullptr)
                continue;
            // Read first, so that the id needed to clear the handle does not depend on the
            // entity's state after Uninitialize.
            const EntityID id = entities[i]->GetEntityID();
            entities[i]->Uninitialize();
            EntityHandle::ClearHandle(id);
        }
    }
    // Pools made by this scene keep their copies but can no longer refer to it.
    SpawnPools::Instance().ForgetOwner(scene);

    // The record leaves the list before the delete, so Find cannot hand out a freed one.
    Array<SceneAsset*>& live = LiveScenes();
    const int32_t place = live.FindFrom(0, scene);
    if (place >= 0)
        live.RemoveAt(place);
    delete scene;
}

EntityData* SceneAsset::GetData(uint32_t i) const
{
    if (i >= m_count || m_data == nullptr || m_slotUsed == nullptr || m_slotUsed[i] == 0)
        return nullptr;
    return reinterpret_cast<EntityData*>(GetSlot(i));
}

bool SceneAsset::Allocate(uint32_t n)
{
    // Both helpers loop up to the old m_count, so it may be zeroed only after them.
    ReleaseDataRecords();
    DestroyEntities();
    m_count = 0;
    if (n == 0)
        return true;
    m_entities = static_cast<Entity**>(MemAlloc(n * sizeof(Entity*)));
    {
        HeapScope overflow("Overflow");
        m_data = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n) * SceneDataSlotSize));
        m_slotUsed = static_cast<uint8_t*>(MemAlloc(n));
    }
    if (m_entities == nullptr || m_data == nullptr || m_slotUsed == nullptr) {
        MemFree(m_entities);
        MemFree(m_data);
        MemFree(m_slotUsed);
        m_entities = nullptr;
        m_data = nullptr;
        m_slotUsed = nullptr;
        return false;
    }
    // Null entities make the deletes in DestroyEntities do nothing, and zeroed flags keep
    // ReleaseDataRecords from running destructors on raw slots.
    std::memset(static_cast<void*>(m_entities), 0, n * sizeof(Entity*));
    std::memset(m_slotUsed, 0, n);
    m_count = n;
    return true;
}

// m_count is left alone, because the entity array, which may outlive the data records, is still
// bounded by it.
void SceneAsset::ReleaseDataRecords()
{
    if (m_data != nullptr && m_slotUsed != nullptr) {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_slotUsed[i] != 0)
                reinterpret_cast<EntityData*>(GetSlot(i))->~EntityData();
            m_slotUsed[i] = 0;
        }
    }
    MemFree(m_data);
    MemFree(m_slotUsed);
    m_data = nullptr;
    m_slotUsed = nullptr;
}

void SceneAsset::DestroyEntities()
{
    if (m_entities == nullptr)
        return;
    for (uint32_t i = 0; i < m_count; ++i)
        delete m_entities[i];
    MemFree(m_entities);
    m_entities = nullptr;
}
