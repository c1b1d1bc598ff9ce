/*
 * Casts closest-hit rays straight through Bullet, either along the path of moving shots or along
 * given lines, and counts those that hit. Both functions use the same callback, which lets the
 * collision filter choose the objects a ray can meet. The flight step also updates each shot's
 * state and sets its body's velocities, leaving the movement itself to the physics step.
 */
#include "ProjectileBaseline.h"

#include "core/Matrix.h"
#include "platform/physics/Body.h"
#include "platform/physics/Filter.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

namespace {

constexpr uint32_t Layer = 13;

// The closest hit among the objects the layer table lets layer 13 meet.
struct FilteredClosest final : btCollisionWorld::ClosestRayResultCallback
{
    FilteredClosest(const btVector3& from, const btVector3& to, const platform::kit::CollisionFilter& filter)
        : ClosestRayResultCallback(from, to), m_filter(filter)
    { }
    // Replaces Bullet's own group and mask test. Objects without an owner in their user pointer
    // can be hit by every ray.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const auto* owner = static_cast<const platform::kit::WorldObject*>(object->getUserPointer());
        return owner == nullptr || m_filter.IsCollisionEnabled(Layer, owner->GetCollisionFilterInfo());
    }
    const platform::kit::CollisionFilter& m_filter;
};

} // namespace

// Inactive shots are skipped. A hit is only counted: the shot still moves to the end of its step
// and stays active until its age or distance reaches the limit. dt must not be zero, as the
// velocities are found by dividing by it.
int32_t BareFlightStep(BareShot* const* shots, int32_t count, float dt, btCollisionWorld& world,
                       const platform::kit::CollisionFilter& filter)
{
    const Vector up(0.0f, 1.0f, 0.0f, 0.0f);
    int32_t hits = 0;
    for (int32_t i = 0; i < count; ++i) {
        BareShot& shot = *shots[i];
        if (shot.m_active == 0)
            continue;
        shot.m_age += dt;
        const Vector v = shot.m_velocity;
        Matrix m(up, v);
        const float speed = v.Length();
        // At speed 100 and dt 0.02 the shot gains 2 units, the same length its ray covers below.
        shot.m_distance += speed * dt;
        const Vector from = shot.m_position;
        const Vector to = Vector::Sum(from, Vector::Scale(v, dt));
        m.SetTranslationFromVector(to);
        shot.m_position = to;
        const btVector3 a(from.x, from.y, from.z);
        const btVector3 b(to.x, to.y, to.z);
        FilteredClosest callback(a, b, filter);
        world.rayTest(a, b, callback);
        hits += callback.hasHit() ? 1 : 0;
        // Tested after the ray, so a shot's last step still counts its hit and updates its body.
        if (shot.m_age >= shot.m_maxLifetime || shot.m_distance >= shot.m_maxDistance)
            shot.m_active = 0;
        const Quaternion q = m.GetQuaternion();
        btTransform target;
        target.setRotation(btQuaternion(q.x, q.y, q.z, q.w).normalized());
        target.setOrigin(b);
        btVector3 linear;
        btVector3 angular;
        // Finds the velocities that carry the body from its present transform to the target in dt.
        btTransformUtil::calculateVelocity(shot.m_body->getWorldTransform(), target, dt, linear, angular);
        shot.m_body->setLinearVelocity(linear);
        shot.m_body->setAngularVelocity(angular);
        // Bullet ignores a plain activate on kinematic bodies, so it is forced.
        shot.m_body->activate(true);
    }
    return hits;
}

int32_t BareHitscanRays(const Vector* origins, const Vector* directions, int32_t count, float length,
                        btCollisionWorld& world, const platform::kit::CollisionFilter& filter)
{
    int32_t hits = 0;
    for (int32_t i = 0; i < count; ++i) {
        const btVector3 a(origins[i].x, origins[i].y, origins[i].z);
        const btVector3 b = a + btVector3(directions[i].x, directions[i].y, directions[i].z) * length;
        // A new callback for each ray, because it keeps the closest fraction found so far.
        FilteredClosest callback(a, b, filter);
        world.rayTest(a, b, callback);
        hits += callback.hasHit() ? 1 : 0;
    }
    return hits;
}
