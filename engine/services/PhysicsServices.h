#pragma once

#include "core/Array.h"
#include "core/Vector.h"
#include "engine/services/ServiceTable.h"

#include <cstdint>

class EntityHandle;

// One hit of a world ray cast: the fraction along from->to (1.0 when nothing was hit), the
// surface normal and the collidable hit (null when nothing was hit).
struct PhysicsRayHit
{
    Vector m_normal = Vector::ZeroVector;
    float m_fraction = 1.0f;
    const void* m_collidable = nullptr;
};

// Receives every hit of an all-hits ray cast. The first InlineHits hits need no allocation.
class RayHitListCollector {
public:
    static constexpr int32_t InlineHits = 8;

    RayHitListCollector() = default;
    RayHitListCollector(const RayHitListCollector&) = delete;
    RayHitListCollector& operator=(const RayHitListCollector&) = delete;

    // False when the hit could not be kept (no memory for more than the inline hits).
    bool AddHit(const PhysicsRayHit& hit)
    {
        if (m_count >= InlineHits) {
            if (m_more.GetCapacity() == 0)
                m_more.Init(InlineHits, InlineHits);
            if (!m_more.Add(hit))
                return false;
        } else {
            m_inline[m_count] = hit;
        }
        ++m_count;
        return true;
    }
    int32_t GetHitCount() const { return m_count; }
    const PhysicsRayHit& GetHit(int32_t i) const { return i < InlineHits ? m_inline[i] : m_more[i - InlineHits]; }
    // Orders the hits by fraction, nearest first (equal fractions keep their order).
    void SortByFraction()
    {
        for (int32_t i = 1; i < m_count; ++i) {
            const PhysicsRayHit hit = At(i);
            int32_t j = i;
            for (; j > 0 && At(j - 1).m_fraction > hit.m_fraction; --j)
                At(j) = At(j - 1);
            At(j) = hit;
        }
    }
    void Reset()
    {
        m_count = 0;
        m_more.Clear();
    }

private:
    PhysicsRayHit& At(int32_t i) { return i < InlineHits ? m_inline[i] : m_more[i - InlineHits]; }

    PhysicsRayHit m_inline[InlineHits];
    Array<PhysicsRayHit> m_more;
    int32_t m_count = 0;
};

// What the engine calls on the physics subsystem.
class PhysicsWorldManagerService {
public:
    // The one in the service table, or null.
    static PhysicsWorldManagerService* Instance() { return ServicesOf<ServiceTable>().m_physicsService; }

    virtual ~PhysicsWorldManagerService() = default;
    // Sets up the physics kit's base system and memory on heap "Havok".
    virtual void Initialize() = 0;
    // Tears the kit's memory and base system down.
    virtual void Shutdown() = 0;

    // The scene's physics bracket. True while the physics world exists.
    virtual bool HasWorld() const { return false; }
    // True while the world's broad-phase border exists.
    virtual bool HasBroadPhaseBorder() const { return false; }
    // The debug contact display's per-frame update.
    virtual void UpdateCollisionDebugDisplay(float dt) { (void)dt; }
    // Starts one step of exactly 1/30 s; FinishStep waits for it and completes it.
    virtual void Step() { }
    virtual void FinishStep() { }
    // Runs this frame's batched ray requests as one batch.
    virtual void RunQueuedRayCasts() { }
    // Fixes in place the bodies that left the broad-phase area during the step.
    virtual void FreezeEscapedBodies() { }
    // Sets the world's gravity under the physics lock protocol.
    virtual void SetWorldGravity(const Vector& gravity) { (void)gravity; }
    // The world's gravity, read under the lock protocol; false (out untouched) without a world.
    virtual bool GetWorldGravity(Vector& out) const
    {
        (void)out;
        return false;
    }

    // The lock protocol of every use of the world: LockWorld enters the global physics lock
    // and takes a reference on the world (when it exists); UnlockWorld gives both up. Calls
    // nest (the lock is re-entrant).
    virtual void LockWorld() { }
    virtual void UnlockWorld() { }
    // Which named layers the user ray-cast layer (11) collides with ("All" for all 25).
    virtual void SetUserRaycastLayers(const char* layerNames) { (void)layerNames; }
    // The world's closest-hit cast from -> to with the layer as the ray's filter information
    // (shape-collection filtering off). Leaves out as it is when nothing is hit.
    virtual void CastRayClosest(const Vector& from, const Vector& to, int16_t layer, PhysicsRayHit& out)
    {
        (void)from;
        (void)to;
        (void)layer;
        (void)out;
    }
    // Every hit of the cast from -> to, into the collector (unsorted).
    virtual void CastRayAll(const Vector& from, const Vector& to, int16_t layer, RayHitListCollector& out)
    {
        (void)from;
        (void)to;
        (void)layer;
        (void)out;
    }
    // The physics object (rigid body or phantom) that owns a hit collidable; null when none.
    virtual void* GetCollidableOwner(const void* collidable) const
    {
        (void)collidable;
        return nullptr;
    }
    // True when the collidable belongs to a phantom.
    virtual bool IsPhantomCollidable(const void* collidable) const
    {
        (void)collidable;
        return false;
    }
    // The owning entity's handle, the physics object's property 6000; false (out untouched)
    // when the object does not carry it.
    virtual bool GetOwnerEntityHandle(const void* physicsObject, EntityHandle*& out) const
    {
        (void)physicsObject;
        (void)out;
        return false;
    }
    // The line of sight between two entities, keyed by the pair (requester, target) in that
    // order: the answer of the batch run at the end of the previous frame when that batch held
    // the pair, else a cast at once; either way the pair is queued for this frame's batch. A
    // hit writes the fraction along from -> to, the normal and (when asked) the hit entity's
    // handle (null when it has none); a miss writes nothing. True in every case, so callers
    // preset what they read.
    virtual bool CastRayBatched(const void* requester, const void* target, const Vector& from, const Vector& to,
                                float& outFraction, Vector& outNormal, EntityHandle** outEntity)
    {
        (void)requester;
        (void)target;
        (void)from;
        (void)to;
        (void)outFraction;
        (void)outNormal;
        (void)outEntity;
        return true;
    }
};
