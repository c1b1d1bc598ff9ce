/*
 * Behaviours that each propose a velocity in the craft's frame, and the list that blends them.
 * Each reads the same SteeringCraft snapshot; the avoiding ones build a world offset, add it to a
 * point on the craft and pass the result through ToLocal. A behaviour with nothing to propose
 * leaves its output untouched, so callers pass in a zero vector. The list scales each proposal by
 * its weight, adds them up and caps the result at the top speed.
 */
#include "characters/FlightSteering.h"

#include "characters/FlightModel.h"
#include "characters/FlightTargeting.h"
#include "core/Random.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsZero(const Vector& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f;
}

// May point spheres at the caller's fallback, so the fallback has to live as long as spheres is
// read. The radius travels in w in both cases.
uint32_t SpheresOf(const SteeringNeighbour& n, const Vector*& spheres, Vector& fallback)
{
    if (n.spheres != nullptr && n.sphereCount > 0) {
        spheres = n.spheres;
        return n.sphereCount;
    }
    fallback = Vector(n.centre.x, n.centre.y, n.centre.z, n.halfExtents.GetMaxComponent());
    spheres = &fallback;
    return 1;
}

// A value in [0, 1] from the shared generator.
float RandomUnit()
{
    return static_cast<float>(Random::GetShared().Next()) * (1.0f / 32767.0f);
}

} // namespace

// The result is relative to the craft's position, which is why offsets are added to a world point
// before they come here. The inverse is a rigid one, so world should hold rotation and translation
// without scale.
Vector SteeringCraft::ToLocal(const Vector& point) const
{
    Matrix inverse;
    Matrix::InvertRigid(inverse, world);
    Vector local = Matrix::TransformPoint(inverse, point);
    local.w = 0.0f;
    return local;
}

float SteeringCraft::GetOwnRadius() const
{
    return proxyRadius > 0.0f ? proxyRadius : halfExtents.GetMaxComponent();
}

// Asks for the top speed at any distance; only the direction depends on the target.
void SeekBehavior::Update(float, const SteeringCraft& craft, Vector& out)
{
    if (m_targetPoint == nullptr)
        return;
    out = Vector::Scale(Vector::Normalize(craft.ToLocal(*m_targetPoint)), craft.topSpeed);
}

// Steers at the target's present centre, without leading it. The centre is copied into a member
// because m_targetPoint keeps pointing at it after the call.
void InterceptBehavior::Update(float dt, const SteeringCraft& craft, Vector& out)
{
    if (m_target == nullptr)
        return;
    m_point = m_target->centre;
    m_targetPoint = &m_point;
    SeekBehavior::Update(dt, craft, out);
}

void FleeBehavior::Update(float dt, const SteeringCraft& craft, Vector& out)
{
    InterceptBehavior::Update(dt, craft, out);
    out = Vector::Negate(out);
}

// The offset itself is the velocity, so the craft slows as it nears the point: 50 units away asks
// for a speed of 50. There is no cap here; the list applies one.
void ArriveBehavior::Update(float, const SteeringCraft& craft, Vector& out)
{
    out = craft.ToLocal(m_point);
}

// Seeks the place the target will have reached when a projectile fired now is closest to it. With
// a target velocity of (100, 0, 0) and a closing time of 1.5 the point moves 150 along x. Without
// a projectile speed, or when the closing time is negative, t stays 0 and the present centre is
// used.
void EngageBehavior::Update(float dt, const SteeringCraft& craft, Vector& out)
{
    if (m_target == nullptr)
        return;
    float t = 0.0f;
    if (m_projectileSpeed > 0.0f) {
        const FlightShooter shooter{craft.GetPosition(), craft.linearVelocity, craft.world.GetLook()};
        const float closing = ClosingTime(shooter, m_target->centre, m_target->velocity, m_projectileSpeed);
        if (closing >= 0.0f)
            t = closing;
    }
    // Also takes off the distance the craft itself covers in one flight step.
    m_leadPoint = Vector::Subtract(Vector::Sum(m_target->centre, Vector::Scale(m_target->velocity, t)),
                                   Vector::Scale(craft.linearVelocity, kFlightStep));
    m_targetPoint = &m_leadPoint;
    SeekBehavior::Update(dt, craft, out);
}

void AvoidanceBehavior::Update(float, const SteeringCraft& craft, Vector& out)
{
    // Filled on the first update and then kept, so a later change of the craft's size is not
    // picked up unless the field is set back to 0.
    if (m_ownRadius <= 0.0f)
        m_ownRadius = craft.GetOwnRadius();
    const Vector p = craft.GetPosition();
    Vector sum = Vector::ZeroVector;
    for (uint32_t i = 0; i < craft.neighbourCount; ++i) {
        const SteeringNeighbour& n = craft.neighbours[i];
        if (n.staticScenery)
            continue;
        const Vector* spheres = nullptr;
        Vector fallback;
        const uint32_t count = SpheresOf(n, spheres, fallback);
        for (uint32_t s = 0; s < count; ++s) {
            const float r = spheres[s].w;
            // The width of the zone outside contact where the push fades: a radius of 100 gives
            // 85, raised to 200, and 2000 gives 1700, cut to 1000.
            const float buffer = std::clamp(0.85f * r, 200.0f, 1000.0f);
            const float reach = m_ownRadius + r + buffer;
            Vector d = Vector::Subtract(spheres[s], p);
            // The sphere's w is a radius, not a coordinate, and must not count in the distance.
            d.w = 0.0f;
            const float distance = d.Length();
            if (distance < reach) {
                // 1 at contact or overlap, 0 at the edge of the buffer. With own radius 10, r 300
                // and buffer 255, a distance of 437.5 gives 0.5, and squaring makes the push a
                // quarter of the top speed.
                const float f = 1.0f - std::clamp((distance - (m_ownRadius + r)) / buffer, 0.0f, 1.0f);
                sum = Vector::Subtract(sum, Vector::Scale(Vector::Normalize(d), craft.topSpeed * f * f));
            }
        }
    }
    if (!IsZero(sum))
        out = craft.ToLocal(Vector::Sum(p, sum));
}

void CollisionAvoidanceBehavior::Update(float, const SteeringCraft& craft, Vector& out)
{
    if (m_ownRadius <= 0.0f)
        m_ownRadius = craft.GetOwnRadius();
    const FlightShooter shooter{craft.GetPosition(), craft.linearVelocity, craft.world.GetLook()};
    // Collisions 1.2 seconds or more away are ignored. The strength below uses the same limit:
    // 0.8333333 is 1 / 1.2.
    float best = 1.2f;
    const SteeringNeighbour* nearest = nullptr;
    for (uint32_t i = 0; i < craft.neighbourCount; ++i) {
        const SteeringNeighbour& n = craft.neighbours[i];
        if (n.staticScenery)
            continue;
        const Vector* spheres = nullptr;
        Vector fallback;
        const uint32_t count = SpheresOf(n, spheres, fallback);
        // A projectile speed of 0 makes the craft itself the moving body.
        const float t = SpheresCollisionTime(shooter, spheres, count, n.velocity, m_ownRadius, 0.0f);
        if (t >= 0.0f && t < best) {
            best = t;
            nearest = &n;
        }
    }
    if (nearest == nullptr)
        return;
    // Compares both bodies where they will be at the collision time, not where they are now, so
    // the push points away from the coming contact.
    Vector away = Vector::Subtract(Vector::Sum(craft.boundsCentre, Vector::Scale(craft.linearVelocity, best)),
                                   Vector::Sum(nearest->centre, Vector::Scale(nearest->velocity, best)));
    away.w = 0.0f;
    // Full top speed for a contact now, half of it at 0.6 seconds.
    const float strength = craft.topSpeed * std::clamp(1.0f - best * 0.8333333f, 0.0f, 1.0f);
    out = craft.ToLocal(Vector::Sum(craft.boundsCentre, Vector::Scale(Vector::Normalize(away), strength)));
}

void ObstacleAvoidanceBehavior::Update(float, const SteeringCraft& craft, Vector& out)
{
    if (m_radius <= 0.0f)
        return;
    const float extent = craft.halfExtents.GetMaxComponent();
    const Vector p = craft.GetPosition();
    const float dx = p.x - m_centre.x;
    const float dz = p.z - m_centre.z;
    const float reach = extent + m_radius + 500.0f;
    if (dx * dx + dz * dz > reach * reach)
        return;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float f = 1.0f - std::clamp((d - (extent + m_radius)) * 0.002f, 0.0f, 1.0f);
    const float s = craft.topSpeed * f * f;
    out = craft.ToLocal(Vector::Sum(p, Vector::Scale(Vector::Normalize(MakeVector(dx, 0.0f, dz)), s)));
}

void EvadeBehavior::Update(float dt, const SteeringCraft& craft, Vector& out)
{
    if (m_timer > 0.0f)
        m_timer = std::max(0.0f, m_timer - dt);
    // With a maximum interval of 0 the timer stays at 0 and the wander changes on each update.
    if (m_timer <= 0.0f) {
        float r = 0.0f;
        for (float* component : {&m_wander.x, &m_wander.y, &m_wander.z}) {
            r = RandomUnit();
            *component += std::fmod(r, 2.0f * m_jitter) - m_jitter;
        }
        // Puts the point back on a sphere of the wander radius, so repeated jitter changes its
        // direction but not its length.
        m_wander = Vector::Scale(Vector::Normalize(m_wander), m_wanderRadius);
        if (m_maximumInterval > 0.0f)
            m_timer = m_minimumInterval + std::fmod(RandomUnit(), m_maximumInterval - m_minimumInterval);
    }
    // Already in the craft's frame, so no ToLocal. With the default offset of 2 ahead and radius
    // of 1.33, z is at least 0.67 and the heading stays within about 42 degrees of the nose.
    out = Vector::Scale(Vector::Normalize(Vector::Sum(m_wander, m_offset)), craft.topSpeed);
}

void SeparationBehavior::Update(float, const SteeringCraft& craft, Vector& out)
{
    const Vector p = craft.GetPosition();
    const float ownSize = craft.halfExtents.Length();
    const Vector heading = Vector::Normalize(craft.linearVelocity);
    Vector sum = Vector::ZeroVector;
    for (uint32_t i = 0; i < craft.neighbourCount; ++i) {
        const SteeringNeighbour& n = craft.neighbours[i];
        if (!n.flightCraft)
            continue;
        Vector d = Vector::Subtract(n.centre, p);
        d.w = 0.0f;
        const float reach = ownSize + n.halfExtents.Length() + 250.0f;
        const float distance = d.Length();
        if (distance >= reach)
            continue;
        const float angle = std::acos(std::clamp(Vector::Dot(heading, Vector::Normalize(d)), -1.0f, 1.0f));
        if (angle >= 2.3562f)
            continue;
        // Full weight up to 90 degrees off the direction of travel, then falling to 0 at 135
        // degrees; 112.5 degrees (1.9635) gives 0.5.
        const float weight = angle > 1.5708f ? 1.0f - (angle - 1.5708f) * 1.2732365f : 1.0f;
        // The push is the depth inside reach: a reach of 400 and a distance of 300 push by 100 at
        // full weight.
        sum = Vector::Subtract(sum, Vector::Scale(Vector::Normalize(d), (reach - distance) * weight));
    }
    // The sum is a world offset; like the other behaviours it becomes the local velocity
    // toward P + sum.
    if (!IsZero(sum))
        out = craft.ToLocal(Vector::Sum(p, sum));
}

Vector WeightedBehavior::Evaluate(float dt, const SteeringCraft& craft) const
{
    Vector result = Vector::ZeroVector;
    // A weight of 0 skips the update altogether, so a behaviour's own timer stands still
    // meanwhile.
    if (behavior != nullptr && weight != 0.0f) {
        behavior->Update(dt, craft, result);
        result = Vector::Scale(result, weight);
    }
    return result;
}

void SteeringBehaviorList::Update(float dt, const SteeringCraft& craft, Vector& out)
{
    out = Vector::ZeroVector;
    for (uint32_t i = 0; i < m_count; ++i) {
        const Vector v = m_entries[i].Evaluate(dt, craft);
        if (!IsZero(v))
            out = Vector::Sum(out, v);
    }
    out.w = 0.0f;
    // Weights and opposing pushes can add up to more than the craft can fly, so the cap comes
    // after the sum and keeps its direction.
    if (out.LengthSquared() > craft.topSpeed * craft.topSpeed)
        out = Vector::Scale(Vector::Normalize(out), craft.topSpeed);
}

// Only the pointer is stored, so the behaviour must outlive its place in the list.
bool SteeringBehaviorList::Append(SteeringBehavior* behavior, float weight)
{
    if (m_count >= kSlots)
        return false;
    m_entries[m_count].behavior = behavior;
    m_entries[m_count].weight = weight;
    ++m_count;
    return true;
}
