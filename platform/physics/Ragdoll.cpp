/*
 * Ties the bodies of a physics system to the bones of a skeleton by index: body i is bone i.
 * Create enforces that pairing, and the lookups and pose functions depend on it without checking
 * again. Loading and cloning both go through Create, so they obey the same rules. Poses pass
 * between the animation and physics transform types through the two conversions, relative to a
 * model frame given by the caller. A separate pass walks a constraint tree from its root and
 * raises small inertias.
 */
#include "platform/physics/Ragdoll.h"

#include "platform/anim/Container.h"
#include "platform/anim/Skeleton.h"
#include "platform/physics/Body.h"
#include "platform/physics/Constraint.h"
#include "platform/physics/System.h"
#include "platform/physics/World.h"

#include <algorithm>
#include <cstring>

namespace platform::kit {

Transform ToKitTransform(const anim::QsTransform& t)
{
    Transform out;
    out.SetRotation({t.m_rotation.x, t.m_rotation.y, t.m_rotation.z, t.m_rotation.w});
    out.m_translation = {t.m_translation.x, t.m_translation.y, t.m_translation.z, 0.0f};
    return out;
}

anim::QsTransform FromKitTransform(const Transform& t)
{
    // The scale is not written and keeps whatever a new QsTransform has.
    anim::QsTransform out;
    const Quaternion q = t.GetRotation();
    out.m_rotation = {q.x, q.y, q.z, q.w};
    out.m_translation = {t.m_translation.x, t.m_translation.y, t.m_translation.z, 0.0f};
    return out;
}

namespace {

// The transform that undoes t (a rotation and a translation).
Transform Invert(const Transform& t)
{
    Transform out;
    // Transposing undoes the rotation, which is true only for rows that are perpendicular and of
    // unit length; a scaled transform would come out wrong.
    out.m_rows[0] = {t.m_rows[0].x, t.m_rows[1].x, t.m_rows[2].x, 0.0f};
    out.m_rows[1] = {t.m_rows[0].y, t.m_rows[1].y, t.m_rows[2].y, 0.0f};
    out.m_rows[2] = {t.m_rows[0].z, t.m_rows[1].z, t.m_rows[2].z, 0.0f};
    // The inverse translation is the negated one turned back by the transposed rotation. For a
    // quarter turn about z with translation (1,0,0) it is (0,1,0), not (-1,0,0).
    const Vector4 back = out.TransformPoint({-t.m_translation.x, -t.m_translation.y, -t.m_translation.z, 0.0f});
    out.m_translation = {back.x, back.y, back.z, 0.0f};
    return out;
}

bool JoinsBodiesOf(const ConstraintInstance& constraint, const PhysicsSystem& system)
{
    // The first entity must be found in the system; the second may be null, but if present it must
    // be found too.
    return system.FindRigidBody(constraint.GetEntityA()) >= 0 &&
        (constraint.GetEntityB() == nullptr || system.FindRigidBody(constraint.GetEntityB()) >= 0);
}

float Largest(const Vector4& v)
{
    return std::max({v.x, v.y, v.z});
}

float Smallest(const Vector4& v)
{
    return std::min({v.x, v.y, v.z});
}

Vector4 AtLeast(const Vector4& v, float floor)
{
    return {std::max(v.x, floor), std::max(v.y, floor), std::max(v.z, floor), 0.0f};
}

} // namespace

RagdollInstance* RagdollInstance::Create(PhysicsSystem& system, anim::Skeleton& skeleton)
{
    // Equal counts make a bone index valid for the body array. A skeleton of 32 bones is refused
    // even with 32 bodies.
    if (static_cast<int32_t>(system.GetRigidBodies().size()) != skeleton.GetBoneCount() ||
        skeleton.GetBoneCount() > MaxBones)
        return nullptr;
    for (const ConstraintInstance* constraint : system.GetConstraints())
        if (!JoinsBodiesOf(*constraint, system))
            return nullptr;
    auto* ragdoll = new RagdollInstance();
    // References are taken only after every check has passed, so a refusal has nothing to give
    // back.
    system.AddReference();
    skeleton.AddReference();
    ragdoll->m_system = &system;
    ragdoll->m_skeleton = &skeleton;
    return ragdoll;
}

RagdollInstance* RagdollInstance::Clone(CloneMode mode) const
{
    (void)mode;
    PhysicsSystem* system = m_system->Clone();
    RagdollInstance* clone = Create(*system, *m_skeleton);
    // Create has taken its own reference by now, so the one from cloning is dropped; dropping it
    // earlier could destroy the system before the ragdoll holds it.
    system->RemoveReference();
    return clone;
}

RagdollInstance::~RagdollInstance()
{
    // Only gives up the references; taking the parts out of a world is the work of
    // RemoveFromWorld.
    m_system->RemoveReference();
    m_skeleton->RemoveReference();
}

int32_t RagdollInstance::GetNumBones() const
{
    return m_skeleton->GetBoneCount();
}

const Array<RigidBody*>& RagdollInstance::GetRigidBodies() const
{
    return m_system->GetRigidBodies();
}

const Array<ConstraintInstance*>& RagdollInstance::GetConstraints() const
{
    return m_system->GetConstraints();
}

RigidBody* RagdollInstance::GetRigidBodyOfBone(int32_t bone) const
{
    return bone >= 0 && bone < GetNumBones() ? m_system->GetRigidBodies()[static_cast<size_t>(bone)] : nullptr;
}

int32_t RagdollInstance::GetBoneIndexOfRigidBody(const RigidBody* body) const
{
    // A body's place in the system is its bone, so the search result needs no translation.
    return body != nullptr ? m_system->FindRigidBody(body) : -1;
}

int32_t RagdollInstance::GetParentOfBone(int32_t bone) const
{
    return bone >= 0 && bone < GetNumBones() ? m_skeleton->GetParent(bone) : -1;
}

World* RagdollInstance::GetWorld() const
{
    // Body 0 answers for the whole ragdoll; one without bones has no root and gives null.
    const RigidBody* root = GetRigidBodyOfBone(0);
    return root != nullptr ? root->GetWorld() : nullptr;
}

void RagdollInstance::AddToWorld(World& world, bool updateFilter)
{
    world.AddPhysicsSystem(m_system);
    if (!updateFilter)
        return;
    // Bodies that belong to another world are passed over.
    for (RigidBody* body : m_system->GetRigidBodies())
        if (body->GetWorld() == &world)
            world.UpdateCollisionFilterOnEntity(body, UpdateCollisionFilterOnEntityMode::FullCheck,
                                                UpdateCollectionFilterMode::ProcessShapeCollections);
}

void RagdollInstance::RemoveFromWorld()
{
    // Constraints leave before the bodies they join. Each item is asked for its own world, so a
    // partly added ragdoll is handled and a second call finds nothing to remove.
    for (ConstraintInstance* constraint : m_system->GetConstraints())
        if (World* world = constraint->GetWorld())
            world->RemoveConstraint(constraint);
    for (RigidBody* body : m_system->GetRigidBodies())
        if (World* world = body->GetWorld())
            world->RemoveEntity(body);
}

void RagdollInstance::GetPoseModelSpace(anim::QsTransform* out, const Transform& worldFromModel) const
{
    const Transform modelFromWorld = Invert(worldFromModel);
    const Array<RigidBody*>& bodies = m_system->GetRigidBodies();
    // Compose applies its first argument first: world, then model. With the model at (10,0,0) and
    // unrotated, a body at (12,1,0) gives a bone at (2,1,0).
    for (size_t i = 0; i < bodies.size(); ++i)
        out[i] = FromKitTransform(Transform::Compose(bodies[i]->GetTransform(), modelFromWorld));
}

void RagdollInstance::SetPoseModelSpace(const anim::QsTransform* pose, const Transform& worldFromModel)
{
    const Array<RigidBody*>& bodies = m_system->GetRigidBodies();
    // The reverse of GetPoseModelSpace: the bone at (2,1,0) goes back to (12,1,0). The pose must
    // hold a transform for each body.
    for (size_t i = 0; i < bodies.size(); ++i)
        bodies[i]->SetTransform(Transform::Compose(ToKitTransform(pose[i]), worldFromModel));
}

RagdollInstance* LoadRagdollInstance(const PackfileResource& resource, const PhysicsData& data,
                                     anim::AnimationContainer& container)
{
    uint32_t size = 0;
    const uint8_t* chunk = resource.FindChunk(RagdollTag, &size);
    if (chunk == nullptr || size != sizeof(RagdollRecord))
        return nullptr;
    RagdollRecord record;
    // Copied rather than cast, so the chunk's bytes need no particular alignment.
    std::memcpy(&record, chunk, sizeof(record));
    const auto& systems = data.GetPhysicsSystems();
    // The indices come from the data, so they are checked before use: with two systems only 0 and
    // 1 pass.
    if (record.m_version != RagdollVersion || record.m_system >= systems.size() ||
        record.m_skeleton >= static_cast<uint32_t>(container.GetSkeletonCount()))
        return nullptr;
    return RagdollInstance::Create(*systems[record.m_system],
                                   *container.GetSkeleton(static_cast<int32_t>(record.m_skeleton)));
}

void OptimizeInertiasOfConstraintTree(const Array<ConstraintInstance*>& constraints, RigidBody* root, float factor)
{
    // Written as a negation so that NaN is refused too. A factor of 0.5 would put the floor at
    // twice the largest inertia.
    if (root == nullptr || !(factor >= 1.0f))
        return;
    // Serves as both the queue of a breadth-first walk and the record of visited bodies. It grows
    // while it is walked, so it is read by index, not by iterator.
    Array<RigidBody*> reached;
    reached.push_back(root);
    // With factor 5, inertias (1, 0.1, 0.02) get a floor of 0.2 and become (1, 0.2, 0.2).
    root->SetInertiaLocal(AtLeast(root->GetInertiaLocal(), Largest(root->GetInertiaLocal()) / factor));
    // Each pass over the constraints reaches the bodies one joint further from the root.
    for (size_t at = 0; at < reached.size(); ++at) {
        RigidBody* parent = reached[at];
        for (ConstraintInstance* constraint : constraints) {
            RigidBody* a = constraint->GetEntityA();
            RigidBody* b = constraint->GetEntityB();
            // A constraint is followed from either end, so it does not matter which entity is the
            // parent.
            RigidBody* child = a == parent ? b : b == parent ? a : nullptr;
            if (child == nullptr || std::find(reached.begin(), reached.end(), child) != reached.end())
                continue;
            const Vector4 own = child->GetInertiaLocal();
            // A body whose inertias are all zero keeps them, but is still queued so the walk goes
            // on beyond it.
            if (Largest(own) > 0.0f) {
                // The parent has already been raised. Under a parent of (1, 0.2, 0.2) with factor
                // 5, a child of (0.05, 0.01, 0.01) has floors 0.01 and 0.04; the larger wins and
                // gives (0.05, 0.04, 0.04).
                const float floor = std::max(Largest(own) / factor, Smallest(parent->GetInertiaLocal()) / factor);
                child->SetInertiaLocal(AtLeast(own, floor));
            }
            reached.push_back(child);
        }
    }
}

} // namespace platform::kit
