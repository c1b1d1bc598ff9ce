#pragma once

#include "physics/PhysicsSystemObject.h"
#include "platform/anim/Math.h"
#include "platform/physics/Memory.h"

#include <cstdint>

namespace platform::anim {
class SkeletonMapper;
}
namespace platform::kit {
class RagdollInstance;
}

// The work record of one ragdoll body while the animation drives it: where it was placed last.
struct KeyframeWorkRecord
{
    platform::anim::Vector4 m_previousPosition;
    platform::anim::Quaternion m_previousRotation;
    platform::anim::Vector4 m_linearVelocity;
    platform::anim::Vector4 m_angularVelocity;
};
static_assert(sizeof(KeyframeWorkRecord) == 64);

// What driving a ragdoll's bodies from a pose needs: its body count, bodies and skeleton
// parents, and a work record per body.
struct KeyframeControlData
{
    int32_t m_bodyCount = 0;
    platform::kit::RigidBody* const* m_bodies = nullptr;
    const int16_t* m_parentIndices = nullptr;
    platform::kit::Array<KeyframeWorkRecord> m_workRecords;
};

// The physics component of a model whose physics asset holds a ragdoll: a clone of the
// ragdoll whose bodies follow the animation (keyframed) or fall (dynamic), each body in this
// ragdoll's own system group so that joined bones do not collide, and the skeleton mappers
// between the ragdoll and the animation skeleton. The plain system it also holds stays empty:
// the body look-ups, layer changes and removal from the world work on the ragdoll's bodies.
// Operations it does not define are the system component's, on the ragdoll's root body.
class RagdollPhysicsObject final : public PhysicsSystemObject {
public:
    static constexpr float InertiaFactor = 1.5f;

    RagdollPhysicsObject() = default;
    ~RagdollPhysicsObject() override = default;

    // The body's filter information: system group, the parent bone's body and its own
    // bone (each + 1) as subsystem ids, and the layer.
    static uint32_t CalcFilterInfo(int32_t systemGroup, int32_t parentBone, int32_t bone, CollisionLayer layer);
    // The system group the next ragdoll takes (counted from 1).
    static int32_t PeekNextSystemGroup();
    // Tests only: the counter starts at 1 again.
    static void ResetSystemGroupsForTests();

    // The ragdoll's bodies into the world (with their filters brought up to date), keyframed.
    void AddToWorld() override;
    // The ragdoll's bodies and the system out of the world.
    void RemoveFromWorld() override;
    // The first ragdoll body whose name equals the text ignoring case, else -1.
    int32_t FindBodyIndexByName(const char* name) override;
    // The ragdoll bone the body moves, else -1.
    int32_t GetBodyIndex(const platform::kit::RigidBody* body) override;
    // The animation bone the named body is mapped to, else -1.
    int32_t GetMappedBoneIndex(const char* name) override;
    // Every ragdoll body's filter information for the layer.
    void SetCollisionLayer(CollisionLayer layer) override;
    // Every ragdoll body, without the physics lock (callers run between steps).
    void SetLinearVelocity(const Vector& velocity) override;
    void SetAngularVelocity(const Vector& velocity) override;
    // Clones the asset's ragdoll and sets its bodies up; without physics data or a ragdoll in
    // the asset the component stays empty.
    void Create() override;
    // Drops the ragdoll and the mappers (the ragdoll leaves the world first), then the system.
    void ReleaseBodies() override;

    // Dynamic (on) or keyframed (off) ragdoll bodies.
    void SetSimulated(bool on);
    bool IsSimulated() const { return m_simulated != 0; }
    bool IsFollowing() const { return m_following != 0; }
    void SetFollowing(bool on) { m_following = on ? 1 : 0; }
    // Zeroes the linear and angular velocity of every ragdoll body (under the lock).
    void ZeroVelocities();

    platform::kit::RagdollInstance* GetRagdoll() const { return m_ragdoll; }
    const platform::anim::SkeletonMapper* GetAnimationToRagdoll() const { return m_animationToRagdoll; }
    const platform::anim::SkeletonMapper* GetRagdollToAnimation() const { return m_ragdollToAnimation; }
    int32_t GetSystemGroup() const { return m_systemGroup; }
    KeyframeControlData& GetKeyframeControl() { return m_keyframeControl; }

private:
    void ApplyFilterInfo(CollisionLayer layer);
    void SetMotionTypes(bool dynamic);

    platform::kit::RagdollInstance* m_ragdoll = nullptr;
    platform::anim::SkeletonMapper* m_animationToRagdoll = nullptr;
    platform::anim::SkeletonMapper* m_ragdollToAnimation = nullptr;
    uint8_t m_following = 0;
    int32_t m_systemGroup = 0;
    uint8_t m_simulated = 0;
    KeyframeControlData m_keyframeControl;
};
