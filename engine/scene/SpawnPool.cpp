/*
 * Multiplies one character template into a pool of copies placed around its spawn path.
 * CreateForTemplate decides whether a pool is needed and registers it, Fill builds and registers
 * the copies, and PostInitializeCopies finishes them. The pool owns the template entity and the
 * copies with their records, but only borrows the template's record, which it lets go of at the
 * end of PostInitializeCopies.
 */
#include "engine/scene/SpawnPool.h"

#include "core/DynamicEntityID.h"
#include "core/HeapScope.h"
#include "core/Random.h"
#include "core/StringUtil.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SpawnPools.h"

#include <cstring>

namespace {

constexpr const char* PlayerPrefix = "Player";
constexpr size_t PlayerPrefixLength = 6;
// Offsets are drawn in hundredths of the radius.
constexpr float OffsetSteps = 100.0f;
constexpr float OffsetUnit = 0.01f;

} // namespace

SpawnPool::SpawnPool(SceneAsset* owner, const Template& source, const char* name) : m_owner(owner), m_template(source)
{
    m_copies.Init(source.m_count, -1);
    m_taken.Init(source.m_count, -1);
    StringCopy(m_name, name, sizeof(m_name));
}

SpawnPool::~SpawnPool()
{
    for (int32_t i = 0; i < m_copies.GetSize(); ++i) {
        Copy* copy = m_copies[i];
        // The handle is cleared before its entity is deleted, so the ID no longer leads to a dead
        // object.
        if (copy->m_handle != nullptr)
            EntityHandle::ClearHandle(copy->m_handle->GetID());
        delete copy->m_entity;
        delete copy->m_data;
        delete copy;
    }
    // Only the entity is deleted: the template's record belongs to the scene.
    delete m_template.m_entity;
}

// True means the pool has taken ownership of entity; on false it stays with the caller.
bool SpawnPool::CreateForTemplate(SceneAsset* owner, EntityData* data, Entity* entity)
{
    SpawnPools& pools = SpawnPools::Instance();
    SpawnPoolCharacterAccess* access = pools.GetCharacterAccess();
    EntityTypeFactory* character = nullptr;
    if (access == nullptr || data == nullptr || entity == nullptr ||
        !EntityTypeRegistry::Find(SceneManager::CharacterTypeName, character) || !entity->IsA(character))
        return false;
    const int32_t wanted = access->GetNumberToSpawn(*data);
    // One character needs no copies, so the template is left to be used as it is.
    if (wanted <= 1)
        return false;
    if (pools.Find(data->m_name) != nullptr)
        return false;
    Template source;
    source.m_entity = entity;
    source.m_data = data;
    // Clamped to MinCopies and MaxCopies, so the pool may hold more or fewer than the data asked
    // for.
    source.m_count = wanted < MinCopies ? MinCopies : (wanted > MaxCopies ? MaxCopies : wanted);
    auto* pool = new SpawnPool(owner, source, data->m_name);
    if (!pools.Register(pool)) {
        // The destructor would delete the entity, which still belongs to the caller after a failed
        // registration.
        pool->m_template.m_entity = nullptr;
        delete pool;
        return false;
    }
    return true;
}

Vector SpawnPool::ComputeSpawnPosition(Entity* path, const Vector& base)
{
    Vector position = base;
    float radius = DefaultRadius;
    SpawnPoolCharacterAccess* access = SpawnPools::Instance().GetCharacterAccess();
    const Vector* points = nullptr;
    int32_t pointCount = 0;
    float nodeRadius = DefaultRadius;
    if (path != nullptr && access != nullptr && access->GetPathPoints(path, points, pointCount, nodeRadius)) {
        radius = nodeRadius;
        // Each node takes three points, its position being the middle one. Twelve points make 4
        // nodes; the draw gives 0 to 2, and index 2 reads points[7].
        const int32_t nodes = points != nullptr ? pointCount / 3 : 0;
        // Any node but the last; a single node is used as it is; none keeps the base.
        if (nodes > 0) {
            const int32_t index = nodes > 1 ? Random::GetShared().Next() % (nodes - 1) : 0;
            position = points[index * 3 + 1];
        }
    }
    // Radius 2 draws from -200 to 200 and scales to -2 to 2. x and z are drawn separately, so the
    // area is a square, and y is kept.
    position.x += OffsetUnit * RandomRange(-OffsetSteps * radius, OffsetSteps * radius);
    position.z += OffsetUnit * RandomRange(-OffsetSteps * radius, OffsetSteps * radius);
    return position;
}

void SpawnPool::Fill()
{
    SpawnPoolCharacterAccess* access = SpawnPools::Instance().GetCharacterAccess();
    const EntityTypeFactory* type = m_template.m_entity->GetType();
    EntityTypeFactory* factory = nullptr;
    // Leaves the pool without copies when the character access, the record or the factory is
    // unavailable.
    if (access == nullptr || m_template.m_data == nullptr || type == nullptr ||
        !EntityTypeRegistry::Find(type->GetTypeName(), factory))
        return;

    SceneManager& scene = SceneManager::Instance();
    const EntityID pathId = access->GetSpawnPoints(*m_template.m_data);
    EntityHandle* pathHandle = pathId.IsNull() ? nullptr : scene.GetEntity(pathId);
    // May be null; ComputeSpawnPosition then scatters the copies around the template's own
    // position.
    Entity* path = pathHandle != nullptr ? pathHandle->GetEntity() : nullptr;

    int32_t aiCopies = 0;
    for (int32_t k = 0; k < m_template.m_count; ++k) {
        EntityData* data = access->CopyData(*m_template.m_data);
        Entity* entity = data != nullptr ? factory->CreateEntity() : nullptr;
        // A failed copy is skipped and its record freed, so the pool can end up with fewer than
        // m_count entries.
        if (entity == nullptr) {
            delete data;
            continue;
        }
        auto* copy = new Copy();
        copy->m_entity = entity;
        copy->m_data = data;
        // The copied record starts with the template's ID, so it is changed before Register uses
        // it.
        DynamicEntityID::MakeDynamic(data->m_id);
        // Numbered by loop position from 1: Player1, Player2 and so on. A skipped copy leaves a
        // gap.
        if (std::strncmp(data->m_name, PlayerPrefix, PlayerPrefixLength) == 0)
            FormatString(data->m_name, sizeof(data->m_name), "Player%d", k + 1);
        // Written into the record before Initialize, which takes the record as its input.
        data->m_worldMatrix.SetTranslationFromVector(ComputeSpawnPosition(path, data->m_worldMatrix.GetTranslation()));

        entity->Initialize(*data);
        copy->m_handle = EntityHandle::Register(entity, data->m_id);
        // Asked after Initialize, once the entity has its data. Only AI copies advance this
        // counter, so a record named Guard yields Guard-0, then Guard-1.
        if (access->GetPlayerKind(entity) == SpawnPoolCharacterAccess::PlayerAI) {
            char name[AiNameSize];
            FormatString(name, sizeof(name), "%s-%d", data->m_name, aiCopies++);
            access->SetEntityName(entity, name);
        }
        m_copies.Add(copy);
        scene.AddEntity(copy->m_handle);
    }
}

// Has to follow Fill, and ends the pool's use of the template's record: a later Fill would find
// none and return.
void SpawnPool::PostInitializeCopies()
{
    for (int32_t i = 0; i < m_copies.GetSize(); ++i) {
        Copy* copy = m_copies[i];
        // Puts allocations made during PostInitialize on the entity's own heap.
        HeapScope scope(copy->m_entity->GetHeapId());
        copy->m_entity->PostInitialize(copy->m_data);
        // Disabling waits until PostInitialize has run, so copies that start disabled are fully
        // set up too.
        if (copy->m_data->m_enabledAtStart == 0)
            copy->m_entity->Enable(false);
    }
    // The scene releases its records next.
    m_template.m_data = nullptr;
}
