/*
 * Maps template names to spawn pools and runs the scene-wide steps on them. Register stores a
 * pool, FillPools makes one owner's copies, PostInitializePools finishes them, and ForgetOwner
 * cuts the link when the owner goes, while the pools live on until DestroyAll. These walks share
 * the map's built-in iterator, so each one rewinds it first and none may start inside another.
 */
#include "engine/scene/SpawnPools.h"

#include "core/HeapScope.h"
#include "core/TestReset.h"
#include "engine/scene/SpawnPool.h"
#include "engine/services/ServiceTable.h"

#include <memory>

struct SpawnPoolsHolder
{
    std::unique_ptr<SpawnPools> m_pools;

    static SpawnPoolsHolder& Get()
    {
        static SpawnPoolsHolder holder;
        return holder;
    }
};

SpawnPools& SpawnPools::Instance()
{
    return ServiceOf(&ServiceTable::m_spawnPools, []() -> SpawnPools& {
        SpawnPoolsHolder& holder = SpawnPoolsHolder::Get();
        if (!holder.m_pools) {
            holder.m_pools.reset(new SpawnPools());
            holder.m_pools->Create();
        }
        return *holder.m_pools;
    });
}

namespace {
[[maybe_unused]] const bool g_spawnPoolsTestResetRegistered =
    RegisterTestReset(TestResetRank::SpawnPools, &SpawnPools::ResetForTests);
} // namespace

void SpawnPools::ResetForTests()
{
    SpawnPoolsHolder& holder = SpawnPoolsHolder::Get();
    if (holder.m_pools)
        holder.m_pools->DestroyAll();
    // The service table's entry is dropped before the object it points to is freed.
    DropService(&ServiceTable::m_spawnPools, holder.m_pools.get());
    holder.m_pools.reset();
}

void SpawnPools::Create()
{
    // Register calls this each time, so a table that already has buckets, and the pools in it,
    // must be left alone.
    if (m_pools.GetBucketCount() == 0) {
        HeapScope scope("Engine");
        m_pools.Init(BucketCount, -1);
    }
}

bool SpawnPools::Register(SpawnPool* pool)
{
    Create();
    return m_pools.Set(pool->GetName(), pool) != nullptr;
}

SpawnPool* SpawnPools::Find(const char* name) const
{
    return name != nullptr ? m_pools.Find(name, nullptr) : nullptr;
}

// A null owner matches nothing. Pools that ForgetOwner cut loose also hold a null owner and would
// otherwise be filled again.
void SpawnPools::FillPools(SceneAsset* owner)
{
    HeapScope scope("Engine");
    const char* name = nullptr;
    SpawnPool* pool = nullptr;
    m_pools.ResetIterator();
    while (m_pools.Next(&name, &pool))
        if (owner != nullptr && pool->GetOwner() == owner)
            pool->Fill();
}

void SpawnPools::PostInitializePools(SceneAsset* owner)
{
    const char* name = nullptr;
    SpawnPool* pool = nullptr;
    m_pools.ResetIterator();
    while (m_pools.Next(&name, &pool))
        if (owner != nullptr && pool->GetOwner() == owner)
            pool->PostInitializeCopies();
}

void SpawnPools::ForgetOwner(SceneAsset* owner)
{
    const char* name = nullptr;
    SpawnPool* pool = nullptr;
    m_pools.ResetIterator();
    while (m_pools.Next(&name, &pool)) {
        if (pool->m_owner == owner) {
            pool->m_owner = nullptr;
            pool->m_template.m_data = nullptr;
        }
    }
}

// The map holds bare pointers, so the pools are deleted before the buckets that lead to them are
// freed.
void SpawnPools::DestroyAll()
{
    const char* name = nullptr;
    SpawnPool* pool = nullptr;
    m_pools.ResetIterator();
    while (m_pools.Next(&name, &pool))
        delete pool;
    m_pools.FreeBuckets();
}
