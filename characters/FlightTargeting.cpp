/*
 * Targeting aids for flight: lock progress, a small set of locked targets, a path of entity nodes,
 * collision timing and the decision to turn hostile. The timing functions build on each other:
 * ClosingTime finds the moment of nearest approach, SphereCollisionTime checks whether that
 * approach is a hit, and SpheresCollisionTime keeps the earliest hit. A negative time means no hit
 * throughout. The containers have fixed sizes and hold handles as plain pointers.
 */
#include "characters/FlightTargeting.h"

#include "core/Matrix.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"

#include <algorithm>
#include <cstdint>

float LockOnStep(float lockAmount, float rate, float penalty, float dt)
{
    // The penalty is a fraction of the rate: 0.5 with a penalty of 0.2 locks at 0.4 per second.
    if (penalty != 0.0f)
        rate -= penalty * rate;
    return std::clamp(lockAmount + rate * dt, 0.0f, 1.0f);
}

bool MultiLockTargets::Add(EntityHandle* handle)
{
    if (m_count >= kSlots)
        return false;
    m_targets[m_count++] = handle;
    // The handle is stored and counted first, so the search always finds a slot. A handle added
    // twice takes two slots, but the flag is set on the first, the one IsValid and Invalidate look
    // at.
    m_valid[FindFirst(handle)] = true;
    return true;
}

EntityHandle* MultiLockTargets::Get(uint32_t index) const
{
    return index < kSlots ? m_targets[index] : nullptr;
}

bool MultiLockTargets::IsValid(const EntityHandle* handle) const
{
    const int32_t slot = FindFirst(handle);
    return slot >= 0 && m_valid[slot];
}

void MultiLockTargets::Invalidate(const EntityHandle* handle)
{
    const int32_t slot = FindFirst(handle);
    if (slot >= 0)
        m_valid[slot] = false;
}

void MultiLockTargets::Clear()
{
    // The handles stay in their slots, but FindFirst stops at the count and no longer finds them.
    m_count = 0;
    std::fill(std::begin(m_valid), std::end(m_valid), false);
}

int32_t MultiLockTargets::FindFirst(const EntityHandle* handle) const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_targets[i] == handle)
            return static_cast<int32_t>(i);
    return -1;
}

bool FlightPath::Add(EntityHandle* node)
{
    // Nodes and offsets grow together, so one index serves both arrays.
    if (m_count >= kSlots || m_offsetCount >= kSlots)
        return false;
    m_nodes[m_count++] = node;
    m_offsets[m_offsetCount++] = Vector::ZeroVector;
    return true;
}

void FlightPath::AdjustLast(const Vector& offset)
{
    if (m_offsetCount > 0)
        m_offsets[m_offsetCount - 1].AddAssign(offset);
}

void FlightPath::AdjustLastComponent(int32_t component, float value)
{
    if (m_offsetCount == 0)
        return;
    Vector& offset = m_offsets[m_offsetCount - 1];
    if (component == 0)
        offset.x += value;
    else if (component == 1)
        offset.y += value;
    else if (component == 2)
        offset.z += value;
}

Vector FlightPath::GetNodePosition(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(m_count))
        return Vector::ZeroVector;
    Vector position = Vector::ZeroVector;
    // The handle is resolved on each call, so a node follows its entity when that moves.
    const Entity* entity = m_nodes[index] != nullptr ? m_nodes[index]->GetEntity() : nullptr;
    if (entity != nullptr) {
        Matrix world;
        position = entity->GetWorldMatrix(world).GetTranslation();
    }
    return Vector::Sum(position, m_offsets[index]);
}

void FlightPath::SetCurrent(int32_t index)
{
    m_current = std::clamp(index, -1, static_cast<int32_t>(m_count));
}

// Starting at -1, the first call selects node 0. With three nodes, three calls return true and the
// fourth returns false with the index at 3, which IsComplete reports as done.
bool FlightPath::SetNext()
{
    // Past the last node the index keeps counting, up to the end of int.
    if (m_current < INT32_MAX)
        ++m_current;
    return m_current < static_cast<int32_t>(m_count);
}

void FlightPath::Clear()
{
    m_count = 0;
    m_offsetCount = 0;
    m_current = -1;
}

int32_t FlightPath::FindNearest(const Vector& point, int32_t start) const
{
    int32_t best = 0;
    float bestDistance = 0.0f;
    bool found = false;
    for (int32_t i = std::max(start, 0); i < static_cast<int32_t>(m_count); ++i) {
        const float d = Vector::Subtract(GetNodePosition(i), point).LengthSquared();
        // The found flag lets the first node win whatever its distance, since bestDistance starts
        // at 0. The strict comparison keeps the earlier of two equal nodes.
        if (!found || d < bestDistance) {
            best = i;
            bestDistance = d;
            found = true;
        }
    }
    return best;
}

// Works in relative motion: w is the point's velocity as seen from the projectile, and the
// quotient is the time when the two are nearest. A shooter at rest at the origin looking along z,
// speed 100, with a still point at z = 300 gives w = (0, 0, -100) and 30000 / 10000 = 3. It says
// nothing about how near they come.
float ClosingTime(const FlightShooter& shooter, const Vector& point, const Vector& pointVelocity, float projectileSpeed)
{
    const Vector v = Vector::Sum(shooter.velocity, Vector::Scale(shooter.look, projectileSpeed));
    const Vector w = Vector::Subtract(pointVelocity, v);
    const float lengthSquared = w.LengthSquared();
    if (lengthSquared == 0.0f)
        return -1.0f;
    return Vector::Dot(Vector::Subtract(shooter.position, point), w) / lengthSquared;
}

// The sign of the projectile speed picks the test: above 0 a projectile, 0 the craft's own flight,
// below 0 an instant shot along the look axis.
float SphereCollisionTime(const FlightShooter& shooter, const Vector& centre, float radius, const Vector& velocity,
                          float extraRadius, float projectileSpeed)
{
    const float reach = radius + extraRadius;
    if (Vector::Subtract(shooter.position, centre).Length() <= reach)
        return 0.0f;
    if (projectileSpeed >= 0.0f) {
        const float t = ClosingTime(shooter, centre, velocity, projectileSpeed);
        if (t < 0.0f)
            return t;
        // Both bodies are moved to the time of nearest approach; if they are still further apart
        // than reach, they miss. The time returned is that of nearest approach, not first touch: a
        // sphere of radius 50 centred 300 ahead gives 3 at speed 100.
        const Vector target = Vector::Sum(centre, Vector::Scale(velocity, t));
        Vector shot = Vector::Sum(shooter.position, Vector::Scale(shooter.velocity, t));
        if (projectileSpeed > 0.0f)
            shot = Vector::Sum(shot, Vector::Scale(shooter.look, t * projectileSpeed));
        return Vector::Subtract(target, shot).Length() > reach ? -1.0f : t;
    }
    const Vector d = Vector::Subtract(centre, shooter.position);
    // The distance along the look axis, which takes look to be of unit length. At 0 or below the
    // centre is not in front and the shot misses.
    const float k = Vector::Dot(d, shooter.look);
    if (k > 0.0f && Vector::Subtract(d, Vector::Scale(shooter.look, k)).LengthSquared() <= extraRadius * extraRadius)
        return 0.0f;
    return -1.0f;
}

float SpheresCollisionTime(const FlightShooter& shooter, const Vector* spheres, uint32_t count, const Vector& velocity,
                           float extraRadius, float projectileSpeed)
{
    float best = -1.0f;
    // Stops at a time of 0, since no sphere can be hit earlier.
    for (uint32_t i = 0; i < count && best != 0.0f; ++i) {
        const Vector centre(spheres[i].x, spheres[i].y, spheres[i].z, 0.0f);
        const float t = SphereCollisionTime(shooter, centre, spheres[i].w, velocity, extraRadius, projectileSpeed);
        if (t >= 0.0f && (best < 0.0f || t < best))
            best = t;
    }
    return best;
}

bool FlightAgro::Evaluate(bool currentlyAgro, bool force, const Vector* playerCentre, const Vector& ownCentre,
                          const Vector* anchor)
{
    if (playerCentre == nullptr)
        return false;
    // Between evaluations the present state is held, unless forced. This method restarts the timer
    // but does not count it down.
    if (!force && timer > 0.0f)
        return currentlyAgro;
    timer = interval;
    const float d2 = Vector::Subtract(*playerCentre, ownCentre).LengthSquared();
    // Starting and stopping use separate distances, which keeps the state from flickering at one
    // border. With proximity 500 and disengage 800, a craft that turned hostile at 500 still is at
    // 700. A disengage distance of 0 means it does not let go by distance.
    if (currentlyAgro) {
        const float r2 = disengageProximity * disengageProximity;
        if (disengageProximity > 0.0f) {
            const bool farFromAnchor =
                anchor == nullptr || Vector::Subtract(*playerCentre, *anchor).LengthSquared() >= r2;
            // With an anchor, the player must be far from both the anchor and the craft before it
            // lets go.
            if (farFromAnchor && d2 >= r2) {
                // Without this reset, damage already past the threshold would start the agro again
                // at the next evaluation.
                accumulatedDamage = 0.0f;
                return false;
            }
        }
        return true;
    }
    // Either enough damage or a player within proximity starts it; a proximity of 0 leaves damage
    // alone to decide.
    return TestAccumulatedDamage() || (proximity > 0.0f && proximity * proximity >= d2);
}
