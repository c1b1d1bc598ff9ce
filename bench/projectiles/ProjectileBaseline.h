#pragma once

#include "core/Vector.h"

#include <cstdint>

class btCollisionWorld;
class btRigidBody;

namespace platform::kit {
class CollisionFilter;
}

// One shot of the plain loop: its own kinematic body and the state the flight step keeps.
struct BareShot
{
    btRigidBody* m_body = nullptr;
    Vector m_position = Vector::ZeroVector;
    Vector m_launch = Vector::ZeroVector;
    Vector m_velocity = Vector::ZeroVector;
    float m_age = 0.0f;
    float m_distance = 0.0f;
    float m_maxLifetime = 0.0f;
    float m_maxDistance = 0.0f;
    int32_t m_active = 0;
};

// The flight step of a Linear shot written plainly: the same maths, one closest-hit rayTest
// of the library with the world's filter on layer 13, the same kinematic body update. Returns
// the number of rays that hit.
int32_t BareFlightStep(BareShot* const* shots, int32_t count, float dt, btCollisionWorld& world,
                       const platform::kit::CollisionFilter& filter);

// Closest-hit rayTests of the library along the rays (from, unit direction, length) with the
// world's filter on layer 13; the number that hit.
int32_t BareHitscanRays(const Vector* origins, const Vector* directions, int32_t count, float length,
                        btCollisionWorld& world, const platform::kit::CollisionFilter& filter);
