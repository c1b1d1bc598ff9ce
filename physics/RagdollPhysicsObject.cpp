/*
 * Clones the ragdoll of a physics asset and switches its bodies between keyframed and dynamic
 * motion. Create does the set-up and takes a system group from a counter shared by all instances;
 * AddToWorld then puts the clone in the world keyframed, and SetSimulated changes the motion type
 * afterwards. Filter information is written body by body from the group, the bone and its parent.
 * ReleaseBodies undoes this: out of the world first, then the references dropped and the pointers
 * cleared.
 */
#include "physics/RagdollPhysicsObject.h"

#include "physics/PhysicsAsset.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/anim/Container.h"
#include "platform/anim/Mapper.h"
#include "platform/anim/Skeleton.h"
#include "platform/physics/Body.h"
#include "platform/physics/Filter.h"
#include "platform/physics/Ragdoll.h"
#include "platform/physics/System.h"
#include "platform/physics/World.h"

namespace {

using platform::kit::EntityActivation;
using platform::kit::MotionType;
using platform::kit::UpdateCollisionFilterOnEntityMode;

// Create takes the value and advances it under the physics lock, so two ragdolls created in turn
// get 1 and 2.
int32_t g_nextSystemGroup = 1;

// The body's pairs found again under its filter information (when it is in a world).
void UpdateFilter(platform::kit::RigidBody* body)
{
    if (platform::kit::World* world = body->GetWorld())
        world->UpdateCollisionFilterOnEntity(body, UpdateCollisionFilterOnEntityMode::FullCheck,
                                             platform::kit::UpdateCollectionFilterMode::ProcessShapeCollections);
}

platform::kit::Vector4 RagdollPhysicsObjectToKit(const Vector& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

} // namespace

// Both bone indices are shifted by one, so a parent of -1 becomes 0 and bone 0 becomes 1. Bone 3
// under parent 1 passes 4 and 2: its own id, then that of the body it is joined to.
uint32_t RagdollPhysicsObject::CalcFilterInfo(int32_t systemGroup, int32_t parentBone, int32_t bone,
                                              CollisionLayer layer)
{
    return platform::kit::GroupFilter::CalcFilterInfo(static_cast<int32_t>(layer), systemGroup, bone + 1,
                                                      parentBone + 1);
}

int32_t RagdollPhysicsObject::PeekNextSystemGroup()
{
    return g_nextSystemGroup;
}

void RagdollPhysicsObject::ResetSystemGroupsForTests()
{
    g_nextSystemGroup = 1;
}

void RagdollPhysicsObject::Create()
{
    const platform::kit::PhysicsData* data = PhysicsAsset::GetPhysicsData(m_asset);
    const platform::kit::RagdollInstance* source = PhysicsAsset::GetRagdollInstance(m_asset);
    // Returning before the counter moves means an asset without a ragdoll uses up no system group
    // and leaves m_ragdoll null, which the other methods test for.
    if (data == nullptr || source == nullptr)
        return;
    ScopedPhysicsLock lock;
    m_system = platform::kit::PhysicsSystem::Create();
    m_ragdoll = source->Clone(platform::kit::CloneMode::ForceShallow);
    m_systemGroup = g_nextSystemGroup++;
    const auto& bodies = m_ragdoll->GetRigidBodies();
    ApplyFilterInfo(CollisionLayers::CharacterRagdoll);
    for (platform::kit::RigidBody* body : bodies) {
        SetOwnerProperty(body);
        body->SetQualityType(platform::kit::CollidableQualityType::Critical);
    }
    m_primaryBody = bodies.empty() ? nullptr : bodies[0];
    m_localTransform = platform::kit::Transform{};

    const platform::anim::Skeleton* skeleton = &m_ragdoll->GetSkeleton();
    if (platform::anim::AnimationContainer* container = PhysicsAsset::GetAnimationContainer(m_asset)) {
        for (int32_t i = 0; i < container->GetMapperCount(); ++i) {
            platform::anim::SkeletonMapper* mapper = container->GetMapper(i);
            // Mappers are matched by skeleton address, and the first match in each direction wins.
            // A mapper kept here gets a reference that ReleaseBodies gives back.
            if (m_ragdollToAnimation == nullptr && &mapper->GetSkeletonA() == skeleton) {
                mapper->AddReference();
                m_ragdollToAnimation = mapper;
            } else if (m_animationToRagdoll == nullptr && &mapper->GetSkeletonB() == skeleton) {
                mapper->AddReference();
                m_animationToRagdoll = mapper;
            }
            if (m_ragdollToAnimation != nullptr && m_animationToRagdoll != nullptr)
                break;
        }
    }

    // The body and parent arrays are borrowed by pointer, so this data must not be used once the
    // clone is released; ReleaseBodies resets it.
    m_keyframeControl.m_bodyCount = static_cast<int32_t>(bodies.size());
    m_keyframeControl.m_bodies = bodies.data();
    m_keyframeControl.m_parentIndices = skeleton->GetParents();
    m_keyframeControl.m_workRecords.assign(bodies.size(), KeyframeWorkRecord{});

    platform::kit::OptimizeInertiasOfConstraintTree(m_ragdoll->GetConstraints(), m_ragdoll->GetRigidBodyOfBone(0),
                                                    InertiaFactor);
}

void RagdollPhysicsObject::ApplyFilterInfo(CollisionLayer layer)
{
    if (m_ragdoll == nullptr)
        return;
    for (int32_t i = 0; i < m_ragdoll->GetNumBones(); ++i)
        m_ragdoll->GetRigidBodyOfBone(i)->SetCollisionFilterInfo(
            CalcFilterInfo(m_systemGroup, m_ragdoll->GetParentOfBone(i), i, layer));
}

// The motion types are set after the ragdoll has joined the world, since UpdateFilter does nothing
// for a body without one. A ragdoll that was simulated before needs SetSimulated(true) again after
// this call.
void RagdollPhysicsObject::AddToWorld()
{
    PhysicsObject::AddToWorld();
    ScopedPhysicsLock lock;
    if (m_ragdoll == nullptr || lock.GetWorld() == nullptr)
        return;
    m_ragdoll->AddToWorld(*lock.GetWorld(), true);
    SetMotionTypes(false);
    m_simulated = 0;
}

void RagdollPhysicsObject::RemoveFromWorld()
{
    ScopedPhysicsLock lock;
    if (m_ragdoll != nullptr)
        m_ragdoll->RemoveFromWorld();
    if (m_system != nullptr && lock.GetWorld() != nullptr)
        lock.GetWorld()->RemovePhysicsSystem(m_system);
}

void RagdollPhysicsObject::SetSimulated(bool on)
{
    ScopedPhysicsLock lock;
    m_simulated = on ? 1 : 0;
    SetMotionTypes(on);
}

void RagdollPhysicsObject::SetMotionTypes(bool dynamic)
{
    if (m_ragdoll == nullptr)
        return;
    const MotionType type = dynamic ? MotionType::Dynamic : MotionType::Keyframed;
    for (platform::kit::RigidBody* body : m_ragdoll->GetRigidBodies()) {
        body->SetMotionType(type, EntityActivation::DoActivate, UpdateCollisionFilterOnEntityMode::FullCheck);
        UpdateFilter(body);
    }
}

int32_t RagdollPhysicsObject::FindBodyIndexByName(const char* name)
{
    return m_ragdoll != nullptr ? FindBodyByName(m_ragdoll->GetRigidBodies(), name) : -1;
}

int32_t RagdollPhysicsObject::GetBodyIndex(const platform::kit::RigidBody* body)
{
    return m_ragdoll != nullptr ? m_ragdoll->GetBoneIndexOfRigidBody(body) : -1;
}

// Chains two look-ups: the name gives a body index, which is compared with m_boneA of the
// ragdoll-to-animation mappings. This relies on a body and its ragdoll bone sharing one index. If
// body 4 has a mapping with m_boneA 4 and m_boneB 17, the result is 17.
int32_t RagdollPhysicsObject::GetMappedBoneIndex(const char* name)
{
    const int32_t body = FindBodyIndexByName(name);
    if (body < 0 || m_ragdollToAnimation == nullptr)
        return -1;
    for (int32_t i = 0; i < m_ragdollToAnimation->GetMappingCount(); ++i)
        if (m_ragdollToAnimation->GetMapping(i).m_boneA == body)
            return m_ragdollToAnimation->GetMapping(i).m_boneB;
    return -1;
}

void RagdollPhysicsObject::SetCollisionLayer(CollisionLayer layer)
{
    ScopedPhysicsLock lock;
    m_layer = layer;
    // The new information must be stored before UpdateFilter runs, because the pairs are judged by
    // what each body holds then.
    ApplyFilterInfo(layer);
    if (m_ragdoll != nullptr)
        for (platform::kit::RigidBody* body : m_ragdoll->GetRigidBodies())
            UpdateFilter(body);
}

// Gives the bodies one common velocity, so the ragdoll moves off as a whole, and wakes each first
// so that a sleeping body takes part.
void RagdollPhysicsObject::SetLinearVelocity(const Vector& velocity)
{
    if (m_ragdoll == nullptr)
        return;
    for (platform::kit::RigidBody* body : m_ragdoll->GetRigidBodies()) {
        body->Activate();
        body->SetLinearVelocity(RagdollPhysicsObjectToKit(velocity));
    }
}

void RagdollPhysicsObject::SetAngularVelocity(const Vector& velocity)
{
    if (m_ragdoll == nullptr)
        return;
    for (platform::kit::RigidBody* body : m_ragdoll->GetRigidBodies()) {
        body->Activate();
        body->SetAngularVelocity(RagdollPhysicsObjectToKit(velocity));
    }
}

// Takes the lock itself and, unlike the two setters above, does not wake the bodies.
void RagdollPhysicsObject::ZeroVelocities()
{
    ScopedPhysicsLock lock;
    if (m_ragdoll == nullptr)
        return;
    for (platform::kit::RigidBody* body : m_ragdoll->GetRigidBodies()) {
        body->SetLinearVelocity({});
        body->SetAngularVelocity({});
    }
}

void RagdollPhysicsObject::ReleaseBodies()
{
    // Must come first, while m_ragdoll still points to the clone, or the bodies would stay in the
    // world.
    RemoveFromWorld();
    {
        ScopedPhysicsLock lock;
        if (m_ragdoll != nullptr)
            m_ragdoll->RemoveReference();
        if (m_ragdollToAnimation != nullptr)
            m_ragdollToAnimation->RemoveReference();
        if (m_animationToRagdoll != nullptr)
            m_animationToRagdoll->RemoveReference();
    }
    m_ragdoll = nullptr;
    m_ragdollToAnimation = nullptr;
    m_animationToRagdoll = nullptr;
    m_keyframeControl = KeyframeControlData{};
    m_following = 0;
    m_simulated = 0;
    m_primaryBody = nullptr;
    PhysicsObject::ReleaseBodies();
}
