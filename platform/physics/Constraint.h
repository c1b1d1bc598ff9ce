#pragma once

#include "platform/physics/Math.h"
#include "platform/physics/Memory.h"

#include <cstdint>

class btTypedConstraint;

namespace platform::kit {

class RigidBody;
class World;

enum class ConstraintType : int32_t {
    BallAndSocket,
    Hinge,
};

// When the solver treats a constraint; the step always solves it with the contacts.
enum class ConstraintPriority : int32_t {
    Invalid = 0,
    Psi = 1,
    Toi = 3,
};

// What a constraint holds, shared by its instances: pivots (and for hinges, axes) in the
// frames of the two bodies. For a body absent (the world) its pivot is in world space.
class ConstraintData : public ReferencedObject {
public:
    static ConstraintData* CreateBallAndSocket(const Vector4& pivotInA, const Vector4& pivotInB);
    static ConstraintData* CreateHinge(const Vector4& pivotInA, const Vector4& pivotInB, const Vector4& axisInA,
                                       const Vector4& axisInB);

    ConstraintType GetType() const { return m_type; }
    const Vector4& GetPivotA() const { return m_pivotA; }
    const Vector4& GetPivotB() const { return m_pivotB; }
    const Vector4& GetAxisA() const { return m_axisA; }
    const Vector4& GetAxisB() const { return m_axisB; }

private:
    ConstraintData() = default;
    ConstraintType m_type = ConstraintType::BallAndSocket;
    Vector4 m_pivotA;
    Vector4 m_pivotB;
    Vector4 m_axisA;
    Vector4 m_axisB;
};

// A constraint between body A and body B, or between A and the world when B is null.
class ConstraintInstance : public ReferencedObject {
public:
    // Null without body A or data.
    static ConstraintInstance* Create(RigidBody* a, RigidBody* b, ConstraintData* data,
                                      ConstraintPriority priority = ConstraintPriority::Psi);
    // The same data between other bodies (as a system's clone maps them).
    ConstraintInstance* CloneFor(RigidBody* a, RigidBody* b) const;

    RigidBody* GetEntityA() const { return m_a; }
    // Null for a constraint to the world.
    RigidBody* GetEntityB() const { return m_b; }
    ConstraintData* GetData() const { return m_data; }
    ConstraintPriority GetPriority() const { return m_priority; }
    World* GetWorld() const { return m_world; }

    btTypedConstraint* GetNativeConstraint() const { return m_constraint; }

private:
    friend class World;
    ConstraintInstance() = default;
    ~ConstraintInstance() override;

    RigidBody* m_a = nullptr;
    RigidBody* m_b = nullptr;
    ConstraintData* m_data = nullptr;
    ConstraintPriority m_priority = ConstraintPriority::Psi;
    btTypedConstraint* m_constraint = nullptr;
    World* m_world = nullptr;
};

} // namespace platform::kit
