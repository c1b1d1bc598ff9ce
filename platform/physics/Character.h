#pragma once

#include "platform/physics/Body.h"
#include "platform/physics/Math.h"
#include "platform/physics/Memory.h"

#include <cstdint>

namespace platform::kit {

class Shape;

struct CharacterRigidBodyCinfo
{
    Shape* m_shape = nullptr;
    float m_mass = 100.0f;
    float m_friction = 0.0f;
    float m_maxLinearVelocity = 20.0f;
    Vector4 m_position;
    Quaternion m_rotation;
    // The character's up direction (unit length).
    Vector4 m_up{0.0f, 1.0f, 0.0f, 0.0f};
    // The steepest surface (radians from level) the character stands on and walks up.
    float m_maxSlope = 1.0471976f;
    // The largest force the controller applies to its body to reach a requested velocity.
    float m_maxForce = 1000.0f;
    uint32_t m_collisionFilterInfo = 0;
};

// Where the character stands after the last step.
enum class CharacterSupportState : int32_t {
    // Touching nothing below it: gravity carries it.
    Unsupported,
    // Touching only surfaces steeper than the maximum slope: it slides off them.
    Sliding,
    // Standing on a surface no steeper than the maximum slope.
    Supported,
};

// A character controller on a dynamic rigid body of the kit. Each velocity request (before
// a world step) turns the wanted velocity into the body's velocity: on a walkable surface
// along that surface (so it walks up slopes and stands without sliding), into steep surfaces
// not at all, and in the air horizontally only, gravity keeping the vertical. The body never
// turns by contacts; its rotation is whatever its transform is given.
class CharacterRigidBody final : public ReferencedObject {
public:
    // Null without a shape.
    static CharacterRigidBody* Create(const CharacterRigidBodyCinfo& info);

    // The body that carries the character (it holds a reference of its own).
    RigidBody* GetRigidBody() const { return m_body; }

    // Requests the velocity for the next step of timeStep seconds. The change of the body's
    // velocity is limited by the maximum force over that time (a body of infinite mass takes
    // the velocity at once); a timeStep of 0 or less does nothing.
    void SetLinearVelocity(const Vector4& velocity, float timeStep);
    Vector4 GetLinearVelocity() const;
    Vector4 GetPosition() const;

    // The support found from the body's contacts of the last step.
    CharacterSupportState GetSupportState() const;
    // The normal of the most level walkable surface touched (the up direction when none).
    Vector4 GetSupportNormal() const;

    float GetMaxSlope() const { return m_maxSlope; }
    float GetMaxForce() const { return m_maxForce; }
    Vector4 GetUp() const { return m_up; }

private:
    CharacterRigidBody() = default;
    ~CharacterRigidBody() override;
    RigidBody* m_body = nullptr;
    Vector4 m_up;
    float m_maxSlope = 0.0f;
    float m_maxForce = 0.0f;
};

} // namespace platform::kit
