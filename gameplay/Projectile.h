#pragma once

#include "core/TokenedObject.h"
#include "core/Vector.h"

#include <cstdint>

class EntityHandle;
struct ProjectileTypeDesc;

namespace platform::kit {
class RigidBody;
}

// One pooled shot of a projectile manager: the type of its last firing, its own rigid body
// (none for a hitscan pool), who fired it and at what, where it is and how it moves, the
// damage and cost after the shooter's bonuses, and the effects and sound that go with it.
// Each shot has a token of its own (ObjectType::Projectile, made when the shot is first handed
// out, GetToken): it ends with the shot, so a value kept past it never reads the slot's next.
class Projectile : public TokenedObjectOf<Projectile, ObjectType::Projectile> {
public:
    const ProjectileTypeDesc* m_pProjectileDesc = nullptr;
    platform::kit::RigidBody* m_body = nullptr;
    EntityHandle* m_pOwner = nullptr;
    // The homing target; null when none.
    EntityHandle* m_target = nullptr;
    Vector m_launchPosition = Vector::ZeroVector;
    Vector m_launchVelocity = Vector::ZeroVector;
    Vector m_position = Vector::ZeroVector;
    Vector m_velocity = Vector::ZeroVector;
    // Seconds since firing.
    float m_age = 0.0f;
    float m_distance = 0.0f;
    float m_adjustedDamage = 0.0f;
    float m_adjustedAOEDamage = 0.0f;
    float m_adjustedPoisonDamage = 0.0f;
    float m_adjustedCost = 0.0f;
    // Effect-list handles; 0 for none.
    int32_t m_fireEffect = 0;
    int32_t m_trailEffect = 0;
    int32_t m_ribbon = 0;
    uint32_t m_trailSound = 0;
    int32_t m_active = 0;

    // Counts the firings of the slot, so a contact queued for an earlier shot is dropped.
    uint32_t m_serial = 0;
    // The body waits to leave the world until the world's step is over.
    int32_t m_removePending = 0;

    bool IsActive() const { return m_active != 0; }
};
