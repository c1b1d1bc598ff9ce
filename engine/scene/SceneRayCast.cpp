/*
 * Turns segments and directions into physics ray casts and their hits into entities, points and
 * distances. The point-to-point cast does the locking and owner lookup, and the direction cast
 * wraps it. The list cast fills m_rayHits and rewinds m_nextRayHit, the cursor GetNextRayHit
 * advances, so it has to run before that walk. The batched cast hands its query to the physics
 * service and takes no lock here. NaN coordinates or an absent physics service make a cast return
 * false before it reaches the world.
 */
#include "engine/scene/SceneRayCast.h"

#include "core/Registry.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/EngineContext.h"
#include "engine/services/PhysicsServices.h"
#include "engine/services/RenderServices.h"

#include <bit>
#include <cmath>

namespace {

bool HasNaN(const Vector& v)
{
    // w counts too: a NaN there rejects the ray even when x, y and z are usable.
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z) || std::isnan(v.w);
}

Vector Along(const Vector& start, const Vector& direction, float distance)
{
    return Vector::Sum(start, Vector::Scale(direction, distance));
}

PhysicsWorldManagerService* Physics()
{
    return PhysicsWorldManagerService::Instance();
}

// Holds the physics lock and a reference on the world for one query.
class QueryLocks {
public:
    explicit QueryLocks(PhysicsWorldManagerService& physics) : m_physics(physics) { m_physics.LockWorld(); }
    ~QueryLocks() { m_physics.UnlockWorld(); }
    QueryLocks(const QueryLocks&) = delete;
    QueryLocks& operator=(const QueryLocks&) = delete;

private:
    PhysicsWorldManagerService& m_physics;
};

void DrawRayWhenEnabled(const Vector& from, const Vector& to)
{
    const RegistryValue* enabled = GetRegistry().FindValue(SceneManager::ChannelName, "RenderRaycasting");
    if (enabled == nullptr || !enabled->GetBool())
        return;
    if (RendererService* renderer = RendererService::Instance()) {
        renderer->SetDebugColor(0, 255, 0, 255);
        renderer->DrawDebugLine3D(from, to);
    }
}

} // namespace

bool SceneManager::CastRay(const Vector& from, const Vector& to, int16_t layer, float& outFraction, Vector& outNormal,
                           EntityHandle** outEntity, const char* layerNames, void** outPhysicsObject)
{
    // Drawn ahead of the checks, so a ray that is then rejected still reaches the debug drawing.
    DrawRayWhenEnabled(from, to);
    if (HasNaN(from) || HasNaN(to))
        return false;
    PhysicsWorldManagerService* physics = Physics();
    if (physics == nullptr)
        return false;

    PhysicsRayHit hit;
    // Held until return, because the collidable and its owner are still looked up after the cast.
    // The layer names are set under the same lock as the cast that uses them.
    QueryLocks locks(*physics);
    if (layer == SceneRayCast::UserRaycastLayer)
        physics->SetUserRaycastLayers(layerNames);
    physics->CastRayClosest(from, to, layer, hit);
    if (hit.m_collidable == nullptr)
        return false;

    // Outputs are written from here on, so a miss leaves the caller's values as they were.
    outFraction = hit.m_fraction;
    outNormal = hit.m_normal;
    if (outPhysicsObject != nullptr)
        *outPhysicsObject = nullptr;
    // The physics object is resolved only along with the entity: a caller that passes no outEntity
    // gets null in outPhysicsObject.
    if (outEntity != nullptr) {
        void* owner = physics->GetCollidableOwner(hit.m_collidable);
        // A phantom's owner is not handed out as a physics object, though its entity is still
        // resolved below.
        if (owner != nullptr && outPhysicsObject != nullptr && !physics->IsPhantomCollidable(hit.m_collidable))
            *outPhysicsObject = owner;
        // Stays null when the owner has no entity; the cast still counts as a hit and returns
        // true.
        EntityHandle* handle = nullptr;
        *outEntity = owner != nullptr && physics->GetOwnerEntityHandle(owner, handle) ? handle : nullptr;
    }
    return true;
}

bool SceneManager::CastRay(const Vector& start, int16_t layer, const Vector& direction, Vector& outHitPoint,
                           Vector& outNormal, float& outDistance, float maxDistance, EntityHandle** outEntity,
                           const char* layerNames, void** outPhysicsObject)
{
    // Set before the cast, so every false return leaves the miss distance behind; outHitPoint and
    // outNormal stay untouched then.
    outDistance = std::bit_cast<float>(SceneRayCast::MissDistanceBits);
    float fraction = 0.0f;
    Vector normal;
    if (!CastRay(start, Along(start, direction, maxDistance), layer, fraction, normal, outEntity, layerNames,
                 outPhysicsObject))
        return false;
    // The fraction runs over the whole segment: 0.25 with maxDistance 40 gives 10. That is a true
    // distance only when direction has unit length.
    outDistance = fraction * maxDistance;
    outHitPoint = Along(start, direction, outDistance);
    outNormal = normal;
    return true;
}

// Collects every hit, sorts by fraction and keeps one entry per entity. The result tells whether
// anything was hit, not whether an entity was: with only ownerless hits it returns true and the
// list stays empty.
bool SceneManager::CastRayToEntityList(const Vector& start, const Vector& direction, float length,
                                       const char* layerNames)
{
    // A failed cast leaves an empty list, so the walk never reports the previous cast's hits.
    m_nextRayHit = -1;
    m_rayHits.Clear();
    const Vector end = Along(start, direction, length);
    if (HasNaN(start) || HasNaN(end))
        return false;
    PhysicsWorldManagerService* physics = Physics();
    if (physics == nullptr)
        return false;

    RayHitListCollector collector;
    {
        // The inner scope releases the lock before the sort; each hit then takes it again for its
        // own lookup.
        QueryLocks locks(*physics);
        physics->SetUserRaycastLayers(layerNames);
        physics->CastRayAll(start, end, SceneRayCast::UserRaycastLayer, collector);
    }
    collector.SortByFraction();

    for (int32_t i = 0; i < collector.GetHitCount(); ++i) {
        const PhysicsRayHit& hit = collector.GetHit(i);
        QueryLocks locks(*physics);
        void* owner = physics->GetCollidableOwner(hit.m_collidable);
        EntityHandle* handle = nullptr;
        if (owner == nullptr || !physics->GetOwnerEntityHandle(owner, handle) || handle == nullptr)
            continue;
        // Hits come nearest first, so the entry kept for an entity is its nearest. With length 10,
        // hits on A at 0.2, B at 0.3 and A at 0.5 list A at 2 and B at 3.
        bool listed = false;
        for (int32_t j = 0; j < m_rayHits.GetSize() && !listed; ++j)
            listed = m_rayHits[j].m_entity == handle;
        if (listed)
            continue;
        const float distance = hit.m_fraction * length;
        m_rayHits.Add(SceneRayHit{handle, distance, Along(start, direction, distance)});
    }
    return collector.GetHitCount() > 0;
}

EntityHandle* SceneManager::GetNextRayHit(Vector& outHitPoint, float& outDistance)
{
    // The cursor starts at -1, so the first call lands on entry 0. It stops at the list size, so
    // further calls keep returning null without running on.
    if (m_nextRayHit < m_rayHits.GetSize())
        ++m_nextRayHit;
    if (m_nextRayHit >= m_rayHits.GetSize())
        return nullptr;
    const SceneRayHit& hit = m_rayHits[m_nextRayHit];
    outHitPoint = hit.m_hitPoint;
    outDistance = hit.m_distance;
    return hit.m_entity;
}

bool SceneManager::CastRayMt(const Vector& from, const Vector& to, const void* requester, const void* target,
                             Vector& outHitPoint, Vector& outNormal, float& outFraction, EntityHandle*& outEntity)
{
    if (HasNaN(from) || HasNaN(to))
        return false;
    PhysicsWorldManagerService* physics = Physics();
    if (physics == nullptr)
        return false;
    // outFraction is read after the call whatever the answer, so the caller must set it
    // beforehand: on a miss, a preset of 1 puts the point at the end of the segment.
    const bool answered = physics->CastRayBatched(requester, target, from, to, outFraction, outNormal, &outEntity);
    // A miss leaves the caller's fraction, so the point is where the caller's preset puts it.
    outHitPoint = Along(from, Vector::Subtract(to, from), outFraction);
    return answered;
}
