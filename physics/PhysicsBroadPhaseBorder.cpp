#include "physics/PhysicsBroadPhaseBorder.h"

PhysicsBroadPhaseBorder::PhysicsBroadPhaseBorder(platform::kit::World* world) : platform::kit::BroadPhaseBorder(world)
{
    m_escapedBodies.Init(MaxEscapedBodies, 0);
}

PhysicsBroadPhaseBorder::~PhysicsBroadPhaseBorder() = default;

void PhysicsBroadPhaseBorder::OnBodyLeftWorld(platform::kit::RigidBody* body)
{
    if (body == nullptr || m_escapedBodies.GetSize() >= MaxEscapedBodies)
        return;
    m_escapedBodies.AddUnique(body);
}
