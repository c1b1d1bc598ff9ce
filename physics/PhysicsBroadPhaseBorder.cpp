/*
 * Collects escaped bodies up to a fixed limit and pairs the reference taken for each with one
 * release, at clearing or destruction.
 */
#include "physics/PhysicsBroadPhaseBorder.h"

#include "platform/physics/Body.h"

PhysicsBroadPhaseBorder::PhysicsBroadPhaseBorder(platform::kit::World* world) : platform::kit::BroadPhaseBorder(world)
{
    m_escapedBodies.Init(MaxEscapedBodies, 0);
}

PhysicsBroadPhaseBorder::~PhysicsBroadPhaseBorder()
{
    ClearEscapedBodies();
}

void PhysicsBroadPhaseBorder::OnBodyLeftWorld(platform::kit::RigidBody* body)
{
    if (body == nullptr || m_escapedBodies.GetSize() >= MaxEscapedBodies)
        return;
    // A body listed before takes no second reference, matching the single release per entry.
    if (m_escapedBodies.AddUnique(body))
        body->AddReference();
}

void PhysicsBroadPhaseBorder::ClearEscapedBodies()
{
    for (int32_t i = 0; i < m_escapedBodies.GetSize(); ++i)
        static_cast<platform::kit::RigidBody*>(m_escapedBodies[i])->RemoveReference();
    m_escapedBodies.Clear();
}
