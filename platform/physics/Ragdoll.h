#pragma once

#include "platform/anim/Math.h"
#include "platform/os/Packfile.h"
#include "platform/physics/Math.h"
#include "platform/physics/Memory.h"

#include <cstddef>
#include <cstdint>

namespace platform::anim {
class AnimationContainer;
class Skeleton;
} // namespace platform::anim

namespace platform::kit {

class ConstraintInstance;
class PhysicsData;
class PhysicsSystem;
class RigidBody;
class World;

// A ragdoll in a physics packfile: "RAGD" RagdollRecord. Its bodies and constraints are those
// of one physics system of the packfile's physics data (body i moves bone i), its skeleton
// one of the packfile's animation skeletons.
constexpr uint32_t RagdollTag = MakePackfileTag('R', 'A', 'G', 'D');
constexpr uint32_t RagdollVersion = 1;

struct RagdollRecord
{
    uint32_t m_version;
    uint32_t m_system;
    uint32_t m_skeleton;
};
static_assert(sizeof(RagdollRecord) == 12);
static_assert(offsetof(RagdollRecord, m_skeleton) == 8);

enum class CloneMode : int32_t {
    // New bodies sharing the shapes, new constraints between them, the same skeleton.
    ForceShallow,
};

// Rigid bodies that move the bones of a skeleton, one body per bone, joined by constraints.
// Holds a reference on its skeleton and (through its system) on its bodies and constraints.
class RagdollInstance : public ReferencedObject {
public:
    // The filter information numbers a ragdoll's bodies from 1 in 5 bits.
    static constexpr int32_t MaxBones = 31;

    // Null unless the system has a body per bone (at most MaxBones) and every constraint
    // joins two of them.
    static RagdollInstance* Create(PhysicsSystem& system, anim::Skeleton& skeleton);
    RagdollInstance* Clone(CloneMode mode) const;

    int32_t GetNumBones() const;
    const Array<RigidBody*>& GetRigidBodies() const;
    const Array<ConstraintInstance*>& GetConstraints() const;
    RigidBody* GetRigidBodyOfBone(int32_t bone) const;
    // The bone a body moves, -1 for a body of another ragdoll.
    int32_t GetBoneIndexOfRigidBody(const RigidBody* body) const;
    int32_t GetParentOfBone(int32_t bone) const;
    anim::Skeleton& GetSkeleton() const { return *m_skeleton; }

    // The world of the root body, or null.
    World* GetWorld() const;
    // Adds the bodies that are in no world, then the constraints; with updateFilter every
    // body's pairs are found again under its filter information.
    void AddToWorld(World& world, bool updateFilter);
    // Takes the constraints and bodies out of their world.
    void RemoveFromWorld();

    // Per bone: its body's transform relative to worldFromModel (out holds a transform per bone).
    void GetPoseModelSpace(anim::QsTransform* out, const Transform& worldFromModel) const;
    // Places every body at worldFromModel x the model-space transform of its bone.
    void SetPoseModelSpace(const anim::QsTransform* pose, const Transform& worldFromModel);

private:
    RagdollInstance() = default;
    ~RagdollInstance() override;

    PhysicsSystem* m_system = nullptr;
    anim::Skeleton* m_skeleton = nullptr;
};

// The ragdoll of a packfile: null when it has no "RAGD" chunk or the chunk does not fit the
// physics data and the animation container read from the same packfile.
RagdollInstance* LoadRagdollInstance(const PackfileResource& resource, const PhysicsData& data,
                                     anim::AnimationContainer& container);

// Evens the inertias of the bodies reached from root through the constraints, root first:
// every principal inertia of a body is raised to at least its largest / factor, and a child's
// to at least its parent's smallest / factor, so long thin bones and light limbs do not spin
// out of their joints.
void OptimizeInertiasOfConstraintTree(const Array<ConstraintInstance*>& constraints, RigidBody* root, float factor);

// Conversions between the animation kit's transforms and the physics kit's (scale dropped).
Transform ToKitTransform(const anim::QsTransform& t);
anim::QsTransform FromKitTransform(const Transform& t);

} // namespace platform::kit
