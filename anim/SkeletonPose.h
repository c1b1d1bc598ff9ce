#pragma once

#include "core/AssetReference.h"
#include "core/Matrix.h"

#include <cstdint>

class AnimTreeInstance;
class RagdollPhysicsObject;

namespace platform::anim {
class Pose;
class Skeleton;
} // namespace platform::anim

// The animation state of one skinned model: a skeleton built from the model asset's bone
// table, the current pose (what renders) and the proposed pose (what the blend writes), the
// anim-tree instances blended into it and their blended root motion. Main thread only.
struct SkeletonPose
{
    // The blend's accumulators and the trees' bone masks have this many entries.
    static constexpr int32_t MaxBones = 75;
    static constexpr int32_t MaxInstances = 16;

    Matrix m_rootMotion = Matrix::Identity;
    Matrix m_spareMatrix = Matrix::Identity;
    platform::anim::Pose* m_currentPose = nullptr;
    platform::anim::Pose* m_proposedPose = nullptr;
    platform::anim::Skeleton* m_skeleton = nullptr;
    AssetHandle m_model = nullptr;
    AnimTreeInstance* m_instances[MaxInstances] = {};
    int32_t m_instanceCount = 0;

    // Builds the skeleton (parents from the bone records, translations locked, identity
    // reference pose) and both poses in the bind pose (each bone's model-space transform the
    // inverse of its record's matrix). False, nothing built, for a model that is not loaded
    // or has more than MaxBones bones.
    static bool Init(SkeletonPose& pose, AssetHandle model);
    // Destroys both poses and releases the skeleton.
    static void ReleaseBuffers(SkeletonPose& pose);

    // Appends an instance to blend; false when MaxInstances are listed or it is null.
    static bool AddInstance(SkeletonPose& pose, AnimTreeInstance* instance);
    static void ClearInstances(SkeletonPose& pose) { pose.m_instanceCount = 0; }

    // Blends the instances' local poses into the proposed pose by their weights and their
    // output bone masks (the weight of trees that leave a bone out goes in equal shares to
    // those that drive it; weights are not renormalised), and their frame motions into the
    // root motion. Without instances the proposed pose becomes the current one.
    static void BlendPoses(SkeletonPose& pose);

    // out[i] = bone record i's matrix x the proposed pose's model-space transform of i, for
    // every bone whose model-space rotation is a valid quaternion (the others keep theirs).
    // out holds a matrix per bone.
    static void ComputeBoneMatrices(SkeletonPose& pose, Matrix* out);

    // Under the physics lock: a simulated ragdoll moves the animation pose (model space,
    // relative to world); a following one is moved to the pose, its bodies placed with no
    // velocity, unless world turned more than MaxFollowTurn from the owner's world matrix
    // since the last tick; one that follows nothing (or stopped) is stilled and follows from
    // the next tick. Nothing without a ragdoll.
    static void DriveRagdoll(RagdollPhysicsObject& ragdoll, platform::anim::Pose& animationPose, const Matrix& world);
    static constexpr float MaxFollowTurn = 0.78539807f;
};
