/*
 * Builds the data that constraints share and binds it to bodies as native Bullet constraints. An
 * instance keeps one reference on its data and one on each body it has, taken in Create and given
 * back in the destructor. Adding the native constraint to a simulation is not done here.
 */
#include "platform/physics/Constraint.h"

#include "platform/physics/Body.h"
#include "platform/physics/Bullet.h"

#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace platform::kit {

ConstraintData* ConstraintData::CreateBallAndSocket(const Vector4& pivotInA, const Vector4& pivotInB)
{
    auto* data = new ConstraintData();
    data->m_type = ConstraintType::BallAndSocket;
    data->m_pivotA = pivotInA;
    data->m_pivotB = pivotInB;
    return data;
}

ConstraintData* ConstraintData::CreateHinge(const Vector4& pivotInA, const Vector4& pivotInB, const Vector4& axisInA,
                                            const Vector4& axisInB)
{
    auto* data = new ConstraintData();
    data->m_type = ConstraintType::Hinge;
    data->m_pivotA = pivotInA;
    data->m_pivotB = pivotInB;
    data->m_axisA = axisInA;
    data->m_axisB = axisInB;
    return data;
}

ConstraintInstance* ConstraintInstance::Create(RigidBody* a, RigidBody* b, ConstraintData* data,
                                               ConstraintPriority priority)
{
    // A body cannot be joined to itself; two null bodies already fail on the first test.
    if (a == nullptr || data == nullptr || a == b)
        return nullptr;
    btRigidBody& nativeA = *a->GetNativeBody();
    // Bullet's shared fixed body stands in for a missing B. Its transform is the identity, so
    // pivot B then reads as world coordinates.
    btRigidBody& nativeB = b != nullptr ? *b->GetNativeBody() : btTypedConstraint::getFixedBody();
    btTypedConstraint* native = nullptr;
    switch (data->GetType()) {
    case ConstraintType::BallAndSocket:
        native =
            new btPoint2PointConstraint(nativeA, nativeB, ToBullet(data->GetPivotA()), ToBullet(data->GetPivotB()));
        break;
    case ConstraintType::Hinge:
        native = new btHingeConstraint(nativeA, nativeB, ToBullet(data->GetPivotA()), ToBullet(data->GetPivotB()),
                                       ToBullet(data->GetAxisA()), ToBullet(data->GetAxisB()));
        break;
    }
    auto* instance = new ConstraintInstance();
    instance->m_a = a;
    instance->m_b = b;
    instance->m_data = data;
    instance->m_priority = priority;
    instance->m_constraint = native;
    a->AddReference();
    if (b != nullptr)
        b->AddReference();
    data->AddReference();
    return instance;
}

ConstraintInstance* ConstraintInstance::CloneFor(RigidBody* a, RigidBody* b) const
{
    // Shares m_data rather than copying it, and gives null wherever Create would.
    return Create(a, b, m_data, m_priority);
}

ConstraintInstance::~ConstraintInstance()
{
    // The native constraint refers to both native bodies, so it goes before their owners can be
    // released.
    delete m_constraint;
    m_data->RemoveReference();
    if (m_b != nullptr)
        m_b->RemoveReference();
    m_a->RemoveReference();
}

} // namespace platform::kit
