/*
 * Moves a character as a dynamic rigid body that contacts cannot turn, steering it by velocity.
 * SurveyContacts reads the contacts of the last physics step and sorts them into walkable support
 * and steep surfaces. SetLinearVelocity uses that survey to bend the requested velocity along the
 * ground or away from walls, limits the change by the maximum force, and switches gravity off
 * while the character stands. Its result depends on fresh contacts and sets a lasting gravity
 * factor, so it is meant to be called for every step.
 */
#include "platform/physics/Character.h"

#include "platform/physics/Bullet.h"
#include "platform/physics/World.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>

namespace platform::kit {

namespace {

// Contact points farther apart than this do not hold the character.
constexpr float SupportDistance = 0.05f;
// Further steep contacts are dropped, while walkable ones are still examined.
constexpr int32_t MaxSteepNormals = 8;

float Dot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Gives a + b * scale. With a unit b and a scale of -Dot(a, b) it removes the part of a along b,
// the form used throughout SetLinearVelocity.
Vector4 Add(const Vector4& a, const Vector4& b, float scale)
{
    return {a.x + b.x * scale, a.y + b.y * scale, a.z + b.z * scale, 0.0f};
}

struct Survey
{
    CharacterSupportState m_state = CharacterSupportState::Unsupported;
    Vector4 m_supportNormal;
    Vector4 m_steep[MaxSteepNormals];
    int32_t m_steepCount = 0;
};

// The contact normals of the body after the last step (pointing at the body), sorted into
// walkable support and steep surfaces.
Survey SurveyContacts(const RigidBody* body, const Vector4& up, float cosMaxSlope)
{
    Survey survey;
    // Without a walkable contact the normal stays at up, so callers get a usable direction in the
    // air as well.
    survey.m_supportNormal = up;
    World* world = body->GetWorld();
    if (world == nullptr)
        return survey;
    const btCollisionObject* self = body->GetNativeBody();
    btDispatcher* dispatcher = world->GetNativeWorld()->getDispatcher();
    // Below any dot product of two unit vectors, so the first walkable contact replaces the
    // default normal.
    float bestUp = -2.0f;
    // Goes through the manifolds of the whole world, so each call costs more as the world's
    // contacts grow.
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const bool isA = manifold->getBody0() == self;
        if (!isA && manifold->getBody1() != self)
            continue;
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // The distance is negative for penetration, so touching and overlapping points pass
            // and only gaps above the limit are skipped.
            if (point.getDistance() > SupportDistance)
                continue;
            // The normal on body 1 points at body 0.
            Vector4 normal = FromBullet(isA ? point.m_normalWorldOnB : -point.m_normalWorldOnB);
            const float along = Dot(normal, up);
            // With a 45 degree limit the cosine is 0.707: a 30 degree slope (0.866) supports, a 60
            // degree one (0.5) is steep and means sliding. Walls (0) and ceilings (negative) are
            // recorded as steep without changing the state. Support outranks sliding in whatever
            // order the contacts come.
            if (along >= cosMaxSlope) {
                if (along > bestUp) {
                    bestUp = along;
                    survey.m_supportNormal = normal;
                }
                survey.m_state = CharacterSupportState::Supported;
            } else if (survey.m_steepCount < MaxSteepNormals) {
                survey.m_steep[survey.m_steepCount++] = normal;
                if (survey.m_state == CharacterSupportState::Unsupported && along > 0.0f)
                    survey.m_state = CharacterSupportState::Sliding;
            }
        }
    }
    return survey;
}

} // namespace

CharacterRigidBody* CharacterRigidBody::Create(const CharacterRigidBodyCinfo& info)
{
    if (info.m_shape == nullptr)
        return nullptr;
    RigidBodyCinfo body;
    body.m_shape = info.m_shape;
    body.m_motionType = MotionType::Dynamic;
    body.m_position = info.m_position;
    body.m_rotation = info.m_rotation;
    body.m_mass = info.m_mass;
    body.m_friction = info.m_friction;
    body.m_restitution = 0.0f;
    body.m_angularDamping = 0.0f;
    body.m_maxLinearVelocity = info.m_maxLinearVelocity;
    body.m_collisionFilterInfo = info.m_collisionFilterInfo;
    auto* character = new CharacterRigidBody();
    character->m_body = RigidBody::Create(body);
    // Contacts never turn the character; its rotation is set from outside.
    character->m_body->GetNativeBody()->setAngularFactor(0.0f);
    // Bullet lets a body sleep when its speed is below the threshold, which no speed is at 0, so a
    // standing character stays awake.
    character->m_body->GetNativeBody()->setSleepingThresholds(0.0f, 0.0f);
    const float upLength = std::sqrt(Dot(info.m_up, info.m_up));
    // The projections need m_up at unit length; a zero up falls back to +y.
    character->m_up = upLength > 0.0f
        ? Vector4{info.m_up.x / upLength, info.m_up.y / upLength, info.m_up.z / upLength, 0.0f}
        : Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    character->m_maxSlope = info.m_maxSlope;
    character->m_maxForce = info.m_maxForce;
    return character;
}

CharacterRigidBody::~CharacterRigidBody()
{
    m_body->RemoveReference();
}

CharacterSupportState CharacterRigidBody::GetSupportState() const
{
    // Reflects the last step: moving the body does not change the answer until the world has
    // stepped again.
    return SurveyContacts(m_body, m_up, std::cos(m_maxSlope)).m_state;
}

Vector4 CharacterRigidBody::GetSupportNormal() const
{
    return SurveyContacts(m_body, m_up, std::cos(m_maxSlope)).m_supportNormal;
}

Vector4 CharacterRigidBody::GetLinearVelocity() const
{
    return m_body->GetLinearVelocity();
}

Vector4 CharacterRigidBody::GetPosition() const
{
    return m_body->GetPosition();
}

void CharacterRigidBody::SetLinearVelocity(const Vector4& velocity, float timeStep)
{
    if (!(timeStep > 0.0f))
        return;
    const Survey survey = SurveyContacts(m_body, m_up, std::cos(m_maxSlope));
    const Vector4 current = m_body->GetLinearVelocity();
    const float wantedUp = Dot(velocity, m_up);
    // The request splits into its part along up and this level remainder, which are treated
    // separately below.
    const Vector4 level = Add(velocity, m_up, -wantedUp);

    Vector4 target;
    if (survey.m_state == CharacterSupportState::Supported && wantedUp <= 0.0f) {
        // Along the supporting surface: the level part kept, lifted or lowered onto the plane.
        const Vector4& n = survey.m_supportNormal;
        // Picks the lift that makes the target perpendicular to the normal. A level speed of (2,
        // 0, 0) on a 30 degree rise with normal (-0.5, 0.866, 0) gets 1 / 0.866 = 1.155 of lift.
        // The divisor is at least the cosine of m_maxSlope, so slopes below 90 degrees keep it
        // positive.
        target = Add(level, m_up, -Dot(level, n) / Dot(n, m_up));
    } else {
        // Leaving the ground or in the air: gravity keeps the vertical unless the request
        // rises faster.
        const float currentUp = Dot(current, m_up);
        // Asking for 5 while rising at 2 gives 5; asking for 1 while rising at 3 keeps 3, so a
        // request never brakes a faster rise.
        target = Add(level, m_up, wantedUp > 0.0f && wantedUp > currentUp ? wantedUp : currentUp);
    }
    // No walking into surfaces too steep to stand on.
    for (int32_t i = 0; i < survey.m_steepCount; ++i) {
        const Vector4& n = survey.m_steep[i];
        // Only the level part of the normal counts, so a steep surface does not change the
        // vertical speed. A flat ceiling has no such part and is skipped below.
        Vector4 side = Add(n, m_up, -Dot(n, m_up));
        const float length = std::sqrt(Dot(side, side));
        if (!(length > 1e-6f))
            continue;
        side = {side.x / length, side.y / length, side.z / length, 0.0f};
        // Negative means moving into the surface, and just that part is taken out: (3, 0, 1)
        // against a wall with normal (-1, 0, 0) becomes (0, 0, 1), sliding along it.
        const float into = Dot(target, side);
        if (into < 0.0f)
            target = Add(target, side, -into);
    }

    Vector4 change = Add(target, current, -1.0f);
    const float massInv = m_body->GetMassInv();
    if (massInv > 0.0f) {
        // Largest speed change the force allows in this step: 1000 over 0.01 s on a mass of 100
        // gives 0.1. A longer change keeps its direction and is cut to this length.
        const float limit = m_maxForce * timeStep * massInv;
        const float size = std::sqrt(Dot(change, change));
        if (size > limit && size > 0.0f)
            change = {change.x * limit / size, change.y * limit / size, change.z * limit / size, 0.0f};
    }
    // Standing on a walkable surface, gravity would only make the character creep down it.
    m_body->SetGravityFactor(survey.m_state == CharacterSupportState::Supported && wantedUp <= 0.0f ? 0.0f : 1.0f);
    m_body->SetLinearVelocity(Add(current, change, 1.0f));
    // Setting the velocity does not wake the body, so this has to follow. The gravity factor
    // chosen above lasts until the next call; without one, a character leaving an edge would keep
    // a factor of 0.
    m_body->Activate();
}

} // namespace platform::kit
