#pragma once

#include "platform/physics/Memory.h"

#include <cstdint>

namespace platform::kit {

class ConstraintInstance;
class RigidBody;

// A set of bodies and the constraints between them, added to and removed from a world
// together. The system holds a reference on each of its objects.
class PhysicsSystem : public ReferencedObject {
public:
    static PhysicsSystem* Create();
    // Fresh bodies (sharing the shapes) and constraints between them; the clone is in no world.
    PhysicsSystem* Clone() const;

    const Array<RigidBody*>& GetRigidBodies() const { return m_bodies; }
    const Array<ConstraintInstance*>& GetConstraints() const { return m_constraints; }
    // Appends the body (or constraint); one already listed is not listed twice.
    void AddRigidBody(RigidBody* body);
    void AddConstraint(ConstraintInstance* constraint);
    // Removes the index-th entry; later entries move down by one.
    void RemoveRigidBodyAt(int32_t index);
    void RemoveConstraintAt(int32_t index);
    // The index of the body, or -1.
    int32_t FindRigidBody(const RigidBody* body) const;

    static constexpr int32_t NameSize = 64;
    const char* GetName() const { return m_name; }
    void SetName(const char* name);
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }

private:
    PhysicsSystem() = default;
    ~PhysicsSystem() override;

    Array<RigidBody*> m_bodies;
    Array<ConstraintInstance*> m_constraints;
    char m_name[NameSize] = {};
    bool m_active = true;
};

// The contents of a physics packfile: its physics systems.
class PhysicsData : public ReferencedObject {
public:
    static PhysicsData* Create();
    const Array<PhysicsSystem*>& GetPhysicsSystems() const { return m_systems; }
    void AddPhysicsSystem(PhysicsSystem* system);

private:
    PhysicsData() = default;
    ~PhysicsData() override;
    Array<PhysicsSystem*> m_systems;
};

} // namespace platform::kit
