/*
 * Keeps reference-counted lists of bodies and constraints that can be copied as a unit, and a
 * container that owns several such lists. Adding an object takes a reference and removing it gives
 * that reference back; the destructors release whatever is still listed. Cloning copies the bodies
 * first and the constraints after them, because each copied constraint is tied to the new bodies
 * by their position in the list.
 */
#include "platform/physics/System.h"

#include "platform/physics/Body.h"
#include "platform/physics/Constraint.h"

#include <algorithm>
#include <cstring>

namespace platform::kit {

PhysicsSystem* PhysicsSystem::Create()
{
    return new PhysicsSystem();
}

PhysicsSystem* PhysicsSystem::Clone() const
{
    PhysicsSystem* clone = Create();
    std::memcpy(clone->m_name, m_name, sizeof(m_name));
    clone->m_active = m_active;
    for (const RigidBody* body : m_bodies) {
        RigidBody* copy = body->Clone();
        // Pushed without AddReference: the reference the copy comes with passes to the clone's
        // list, whose destructor releases one per entry.
        clone->m_bodies.push_back(copy);
    }
    // Bodies were copied in list order, so an index in this system is also the index of the copy.
    // An unlisted body maps to itself: with bodies {P, Q}, a constraint from Q to X becomes one
    // from the copy of Q to X itself.
    auto mapped = [&](const RigidBody* original) -> RigidBody* {
        const int32_t index = FindRigidBody(original);
        return index >= 0 ? clone->m_bodies[static_cast<size_t>(index)] : const_cast<RigidBody*>(original);
    };
    for (const ConstraintInstance* constraint : m_constraints) {
        RigidBody* b = constraint->GetEntityB();
        ConstraintInstance* copy =
            constraint->CloneFor(mapped(constraint->GetEntityA()), b != nullptr ? mapped(b) : nullptr);
        if (copy != nullptr)
            clone->m_constraints.push_back(copy);
    }
    return clone;
}

PhysicsSystem::~PhysicsSystem()
{
    for (ConstraintInstance* constraint : m_constraints)
        constraint->RemoveReference();
    for (RigidBody* body : m_bodies)
        body->RemoveReference();
}

void PhysicsSystem::AddRigidBody(RigidBody* body)
{
    if (body == nullptr || FindRigidBody(body) >= 0)
        return;
    body->AddReference();
    m_bodies.push_back(body);
}

void PhysicsSystem::AddConstraint(ConstraintInstance* constraint)
{
    if (constraint == nullptr ||
        std::find(m_constraints.begin(), m_constraints.end(), constraint) != m_constraints.end())
        return;
    constraint->AddReference();
    m_constraints.push_back(constraint);
}

void PhysicsSystem::RemoveRigidBodyAt(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_bodies.size()))
        return;
    RigidBody* body = m_bodies[static_cast<size_t>(index)];
    // The entry leaves the list before the release, which may destroy the body.
    m_bodies.erase(m_bodies.begin() + index);
    body->RemoveReference();
}

void PhysicsSystem::RemoveConstraintAt(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_constraints.size()))
        return;
    ConstraintInstance* constraint = m_constraints[static_cast<size_t>(index)];
    m_constraints.erase(m_constraints.begin() + index);
    constraint->RemoveReference();
}

int32_t PhysicsSystem::FindRigidBody(const RigidBody* body) const
{
    auto it = std::find(m_bodies.begin(), m_bodies.end(), body);
    return it != m_bodies.end() ? static_cast<int32_t>(it - m_bodies.begin()) : -1;
}

void PhysicsSystem::SetName(const char* name)
{
    std::memset(m_name, 0, sizeof(m_name));
    // At most 63 characters are copied, so the last zeroed byte always ends the name; null leaves
    // it empty.
    if (name != nullptr)
        std::memcpy(m_name, name, strnlen(name, NameSize - 1));
}

PhysicsData* PhysicsData::Create()
{
    return new PhysicsData();
}

PhysicsData::~PhysicsData()
{
    for (PhysicsSystem* system : m_systems)
        system->RemoveReference();
}

void PhysicsData::AddPhysicsSystem(PhysicsSystem* system)
{
    if (system == nullptr)
        return;
    system->AddReference();
    m_systems.push_back(system);
}

} // namespace platform::kit
