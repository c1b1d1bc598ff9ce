#pragma once

#include "core/Vector.h"

#include <cstdint>

class EntityHandle;

// The lock amount after dt of locking at rate (per second), less the droid's penalty
// fraction of it; kept in [0, 1].
float LockOnStep(float lockAmount, float rate, float penalty, float dt);

// Up to four multi-lock targets with a valid flag per slot.
class MultiLockTargets {
public:
    static constexpr uint32_t kSlots = 4;

    // Appends the handle and marks the first slot holding it valid; false, and nothing
    // stored, when every slot is taken.
    bool Add(EntityHandle* handle);
    uint32_t GetCount() const { return m_count; }
    // The slot's handle, kept by Clear until the slot is used again; null outside the four.
    EntityHandle* Get(uint32_t index) const;
    bool IsValid(const EntityHandle* handle) const;
    // The valid flag of the slot itself; false outside the four.
    bool IsSlotValid(uint32_t index) const { return index < kSlots && m_valid[index]; }
    void Invalidate(const EntityHandle* handle);
    void Clear();

private:
    int32_t FindFirst(const EntityHandle* handle) const;

    uint32_t m_count = 0;
    EntityHandle* m_targets[kSlots] = {};
    bool m_valid[kSlots] = {};
};

// A path of up to ten nodes, each an entity plus an offset.
class FlightPath {
public:
    static constexpr uint32_t kSlots = 10;

    // Appends the node (null when its entity was not found) with a zero offset; false, and
    // nothing stored, when every slot is taken.
    bool Add(EntityHandle* node);
    // The last node's offset += offset (four components); component 0, 1 or 2 alone.
    void AdjustLast(const Vector& offset);
    void AdjustLastComponent(int32_t component, float value);
    // The node entity's translation plus its offset; the offset alone for a node whose entity
    // is missing or gone, and (0, 0, 0, 0) outside the path.
    Vector GetNodePosition(int32_t index) const;
    Vector GetCurrentNodePosition() const { return GetNodePosition(m_current); }
    int32_t GetCurrentIndex() const { return m_current; }
    // Any index is taken into -1 .. node count (count: the path is complete).
    void SetCurrent(int32_t index);
    // Moves on; true while a node is left.
    bool SetNext();
    bool IsComplete() const { return m_current >= static_cast<int32_t>(m_count); }
    uint32_t GetCount() const { return m_count; }
    void Clear();
    // The index from max(start, 0) on whose position is nearest to point (the first of
    // equals); 0 when start is past the last node.
    int32_t FindNearest(const Vector& point, int32_t start) const;

private:
    uint32_t m_count = 0;
    uint32_t m_offsetCount = 0;
    int32_t m_current = -1;
    EntityHandle* m_nodes[kSlots] = {};
    Vector m_offsets[kSlots] = {};
};

// The craft as the closing and collision times see it.
struct FlightShooter
{
    Vector position;
    Vector velocity;
    Vector look;
};

// When a projectile of the speed fired now meets a point moving with velocity: negative once
// it has passed, and -1 when nothing closes (no relative velocity).
float ClosingTime(const FlightShooter& shooter, const Vector& point, const Vector& pointVelocity,
                  float projectileSpeed);

// When the craft (or its projectile, speed > 0; an instant shot along the look axis, speed
// < 0) meets the sphere moving with velocity: 0 when already inside radius + extraRadius,
// -1 when it misses.
float SphereCollisionTime(const FlightShooter& shooter, const Vector& centre, float radius, const Vector& velocity,
                          float extraRadius, float projectileSpeed);

// The earliest non-negative time over the spheres (world centres in xyz, radius in w);
// -1 when none is hit.
float SpheresCollisionTime(const FlightShooter& shooter, const Vector* spheres, uint32_t count, const Vector& velocity,
                           float extraRadius, float projectileSpeed);

// The agro and disengage conditions of an AI craft.
struct FlightAgro
{
    float timer = 0.0f;
    float interval = 0.0f;
    float proximity = 0.0f;
    float damageThreshold = 0.0f;
    float accumulatedDamage = 0.0f;
    float disengageProximity = 0.0f;

    bool TestAccumulatedDamage() const { return damageThreshold > 0.0f && accumulatedDamage >= damageThreshold; }
    // Whether the craft is agro after this evaluation. playerCentre is null without a player
    // craft (or one whose network variable 0 is 0); anchor is null without a disengage anchor.
    bool Evaluate(bool currentlyAgro, bool force, const Vector* playerCentre, const Vector& ownCentre,
                  const Vector* anchor);
};
