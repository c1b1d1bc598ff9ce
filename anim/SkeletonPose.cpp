/*
 * Mixes the output of several animation trees into one skeleton pose, turns that pose into
 * skinning matrices and couples a pose to a ragdoll. Init must succeed first: it builds the
 * skeleton and both poses from the model's bone records. AddInstance then lists trees, BlendPoses
 * writes their weighted local transforms into the proposed pose, and ComputeBoneMatrices reads the
 * same pose back in model space. The current pose is written by Init and serves as the blend's
 * result when no tree is listed. DriveRagdoll stands apart from this path and works on whichever
 * pose its caller hands in.
 */
#include "anim/SkeletonPose.h"

#include "anim/AnimTreeInstance.h"
#include "anim/AnimTreeMath.h"
#include "anim/AnimTreeValueNodes.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "core/HeapScope.h"
#include "engine/entity/Entity.h"
#include "physics/PhysicsWorldManager.h"
#include "physics/RagdollPhysicsObject.h"
#include "platform/anim/Mapper.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"
#include "platform/physics/Body.h"
#include "platform/physics/Ragdoll.h"
#include "render/ModelAsset.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <xmmintrin.h>

namespace {

using platform::anim::Pose;
using platform::anim::QsTransform;

// The bone table is addressed as raw bytes, so the matrix is copied out by offset, which asks
// nothing of its alignment. The bone index is not checked here; callers keep it below the model's
// bone count.
Matrix BoneMatrix(const ModelAsset& model, int32_t bone)
{
    Matrix out;
    std::memcpy(out.m,
                model.GetBones() + static_cast<size_t>(bone) * sizeof(ModelBoneRecord) +
                    offsetof(ModelBoneRecord, m_inverseBind),
                sizeof(out.m));
    return out;
}

int16_t BoneParent(const ModelAsset& model, int32_t bone)
{
    ModelBoneRecord record;
    std::memcpy(&record, model.GetBones() + static_cast<size_t>(bone) * sizeof(ModelBoneRecord), sizeof(record));
    return record.m_parent;
}

// out = bind x the transform's matrix (rows 0 to 2 the rotated axes times the scale, row 3 the
// translation), each element summed in Matrix::Multiply's order. Four floats a row in SSE
// registers (every x86-64 processor has them): built in memory one float at a time and read
// back four at a time, the rows stalled every bone on the store-to-load forwarding, and as
// single floats they did not fit the registers.
void SkinMatrix(Matrix& out, const float* bind, const QsTransform& t)
{
    // The axis formulas hold for a unit quaternion; another length would leak into the rows as
    // extra scale. A quarter turn about z, q = (0, 0, 0.7071, 0.7071), has zz = wz = 0.5, so row 0
    // becomes (0, 1, 0) and row 1 becomes (-1, 0, 0).
    const platform::anim::Quaternion& q = t.m_rotation;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const float s0 = t.m_scale.x, s1 = t.m_scale.y, s2 = t.m_scale.z;
    // _mm_set_ps takes the elements last first.
    const __m128 rows[4] = {
        _mm_set_ps(0.0f, 2.0f * (xz - wy) * s0, 2.0f * (xy + wz) * s0, (1.0f - 2.0f * (yy + zz)) * s0),
        _mm_set_ps(0.0f, 2.0f * (yz + wx) * s1, (1.0f - 2.0f * (xx + zz)) * s1, 2.0f * (xy - wz) * s1),
        _mm_set_ps(0.0f, (1.0f - 2.0f * (xx + yy)) * s2, 2.0f * (yz - wx) * s2, 2.0f * (xz + wy) * s2),
        _mm_set_ps(1.0f, t.m_translation.z, t.m_translation.y, t.m_translation.x),
    };
    // Row r of the result is the transform's four rows weighted by row r of bind. With row 3 of
    // bind at (5, 0, 0, 1) the last row is 5 x rows[0] + rows[3]: the offset is rotated and scaled
    // first, then moved.
    for (int r = 0; r < 4; ++r) {
        const float* a = bind + r * 4;
        __m128 sum = _mm_mul_ps(_mm_set1_ps(a[0]), rows[0]);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a[1]), rows[1]));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a[2]), rows[2]));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a[3]), rows[3]));
        _mm_storeu_ps(out.m[r], sum);
    }
}

// What one instance brings to a blend: its weight, its output's bone mask and its player's
// local pose and frame motion (when the player is skeletal).
struct BlendSource
{
    float m_weight = 0.0f;
    const OutputNode* m_output = nullptr;
    const QsTransform* m_local = nullptr;
    int32_t m_localBones = 0;
    const QsTransform* m_motion = nullptr;
    // The mask's bones within the pose's.
    int32_t m_maskBones = 0;
};

// An instance whose root is not an OutputNode comes back with its weight alone: it drives no bone,
// but BlendPoses still counts its weight as spare for the root motion.
BlendSource SourceOf(AnimTreeInstance& instance, int32_t skeletonBones)
{
    BlendSource source;
    source.m_output = dynamic_cast<const OutputNode*>(instance.GetRoot());
    source.m_weight = instance.GetBlendWeight();
    if (source.m_output == nullptr)
        return source;
    // The mask, its fixed capacity and the skeleton may differ in length, so the smallest bounds
    // every later read of the mask.
    source.m_maskBones = std::min({source.m_output->GetBoneCount(), OutputNode::MaskSize, skeletonBones});
    auto* player = dynamic_cast<SkeletalAnimationPlayer*>(instance.GetPlayer());
    if (player != nullptr) {
        // Motion and local pose are borrowed from the player, not copied, so the player must
        // neither update nor go away until the blend has read them.
        source.m_motion = &player->GetMotion();
        if (Pose* local = player->GetPose()) {
            source.m_local = local->GetSyncedPoseLocalSpace();
            source.m_localBones = local->GetBoneCount();
        }
    }
    return source;
}

// The angle between the look rows of two matrices.
float TurnBetween(const Matrix& a, const Matrix& b)
{
    const Vector lookA = Vector::Normalize(Vector(a.m[2][0], a.m[2][1], a.m[2][2], 0.0f));
    const Vector lookB = Vector::Normalize(Vector(b.m[2][0], b.m[2][1], b.m[2][2], 0.0f));
    // Rounding can take the dot product of two unit rows just past 1, where acos returns NaN; the
    // clamp keeps the angle between 0 and pi.
    return std::acos(std::clamp(Vector::Dot(lookA, lookB), -1.0f, 1.0f));
}

} // namespace

bool SkeletonPose::Init(SkeletonPose& pose, AssetHandle model)
{
    // Releasing first lets Init run again on a pose already in use. After a failure the pose
    // pointers stay null, which is what BlendPoses and ComputeBoneMatrices test.
    ReleaseBuffers(pose);
    pose.m_model = model;
    pose.m_instanceCount = 0;
    const ModelAsset* asset = ModelAsset::Find(model);
    // BlendPoses indexes stack arrays of MaxBones entries by bone number, so a larger model must
    // be refused here. The comparison is made unsigned, before the cast, so a huge count cannot
    // turn negative and pass.
    if (asset == nullptr || asset->GetBoneCount() > static_cast<uint32_t>(MaxBones))
        return false;
    const auto count = static_cast<int32_t>(asset->GetBoneCount());
    HeapScope scope("Havok", "SkeletonPose");
    platform::anim::Skeleton* skeleton = platform::anim::Skeleton::Create(count, 0);
    if (skeleton == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        skeleton->SetTranslationLocked(i, true);
        // A parent that is not a lower bone leaves the bone a root.
        skeleton->SetParent(i, BoneParent(*asset, i));
    }
    pose.m_skeleton = skeleton;
    pose.m_currentPose = new Pose(*skeleton);
    pose.m_proposedPose = new Pose(*skeleton);
    pose.m_currentPose->SetToReferencePose();
    // The record's matrix takes model space to bone space, so its inverse is the bone's place in
    // the model: a matrix that moves by -2 along y puts the bone at y = 2. Each bone gets its own
    // absolute transform, so a write must not be carried on to its children.
    for (int32_t i = 0; i < count; ++i)
        pose.m_currentPose->AccessBoneModelSpace(i, Pose::Propagate::No) =
            anim_math::FromMatrix(anim_math::InvertAffine(BoneMatrix(*asset, i)));
    // Only model space was written above; syncing derives the matching local transforms before the
    // pose is copied.
    pose.m_currentPose->SyncAll();
    pose.m_proposedPose->CopyFrom(*pose.m_currentPose);
    pose.m_proposedPose->SyncAll();
    return true;
}

void SkeletonPose::ReleaseBuffers(SkeletonPose& pose)
{
    HeapScope scope("Havok", "SkeletonPose");
    // The poses were built over the skeleton, so they go before its reference is dropped. Deleting
    // null does nothing, so a pose that holds no buffers may be released too.
    delete pose.m_currentPose;
    delete pose.m_proposedPose;
    if (pose.m_skeleton != nullptr)
        pose.m_skeleton->RemoveReference();
    pose.m_currentPose = nullptr;
    pose.m_proposedPose = nullptr;
    pose.m_skeleton = nullptr;
}

// Stores the pointer without taking ownership, so the instance must outlive its place in the list.
// Duplicates are not looked for: an instance added twice at weight 0.5 blends as if it had weight
// 1.
bool SkeletonPose::AddInstance(SkeletonPose& pose, AnimTreeInstance* instance)
{
    if (instance == nullptr || pose.m_instanceCount >= MaxInstances)
        return false;
    pose.m_instances[pose.m_instanceCount++] = instance;
    return true;
}

void SkeletonPose::BlendPoses(SkeletonPose& pose)
{
    if (pose.m_proposedPose == nullptr)
        return;
    if (pose.m_instanceCount == 0) {
        pose.m_proposedPose->CopyFrom(*pose.m_currentPose);
        return;
    }
    const int32_t bones = pose.m_skeleton->GetBoneCount();
    // Gathered once per tree, so the casts and the pose sync are not repeated for every bone.
    BlendSource sources[MaxInstances];
    for (int32_t i = 0; i < pose.m_instanceCount; ++i)
        sources[i] = SourceOf(*pose.m_instances[i], bones);
    // A bone's share of the weight of the trees that leave it out; with one tree, a bone it
    // drives has no other tree to take weight from, so every share is 0.
    float share[MaxBones] = {};
    if (pose.m_instanceCount > 1) {
        float weightSum[MaxBones] = {};
        int32_t drivers[MaxBones] = {};
        for (int32_t i = 0; i < pose.m_instanceCount; ++i) {
            const BlendSource& source = sources[i];
            const int16_t* mask = source.m_maskBones > 0 ? source.m_output->GetBoneMask() : nullptr;
            for (int32_t b = 0; b < source.m_maskBones; ++b) {
                if (mask[b] == 0)
                    weightSum[b] += source.m_weight;
                else
                    ++drivers[b];
            }
        }
        // With weights 0.5, 0.3 and 0.2 and a bone masked out by the third tree, weightSum is 0.2
        // and drivers is 2, so the share is 0.1. The two drivers then weigh 0.6 and 0.4, and the
        // total stays 1. A bone with no driver gets 0 instead of a division by zero.
        for (int32_t b = 0; b < bones; ++b)
            share[b] = drivers[b] > 0 ? weightSum[b] / static_cast<float>(drivers[b]) : 0.0f;
    }
    // Bone by bone, the trees in their order (each bone's sum as tree by tree), written once
    // into the proposed pose.
    int32_t driven[MaxInstances];
    // The mask and the player's pose are read at the same index, so each tree stops at the shorter
    // of the two. A tree without a skeletal player has no local bones and adds nothing.
    for (int32_t i = 0; i < pose.m_instanceCount; ++i)
        driven[i] = std::min(sources[i].m_maskBones, sources[i].m_localBones);
    // Every local transform is overwritten below, so the old contents need no sync. Model space is
    // out of date until ComputeBoneMatrices asks for it synced.
    QsTransform* proposed = pose.m_proposedPose->AccessUnsyncedPoseLocalSpace();
    for (int32_t b = 0; b < bones; ++b) {
        QsTransform sum = QsTransform::Zero();
        for (int32_t i = 0; i < pose.m_instanceCount; ++i) {
            const BlendSource& source = sources[i];
            if (b < driven[i] && source.m_output->GetBoneMask()[b] != 0)
                sum.AddWeighted(source.m_local[b], share[b] + source.m_weight);
        }
        // A weighted sum of unit quaternions is in general shorter than 1, and SkinMatrix needs
        // unit length.
        sum.NormalizeRotation();
        proposed[b] = sum;
    }

    // Root motion: the weight of the trees that extract none goes in equal shares to those
    // that do.
    float spareWeight = 0.0f;
    int32_t extracting = 0;
    for (int32_t i = 0; i < pose.m_instanceCount; ++i) {
        const BlendSource& source = sources[i];
        if (source.m_output != nullptr && source.m_output->IsMaskValid())
            ++extracting;
        else
            spareWeight += source.m_weight;
    }
    QsTransform motion = QsTransform::Zero();
    // With weights 0.5 and 0.3 on extracting trees and 0.2 on another, the spare 0.2 splits into
    // 0.1 each, giving 0.6 and 0.4. The test on extracting in the loop condition keeps the
    // division away from zero.
    for (int32_t i = 0; i < pose.m_instanceCount && extracting > 0; ++i) {
        const BlendSource& source = sources[i];
        if (source.m_output != nullptr && source.m_output->IsMaskValid() && source.m_motion != nullptr)
            motion.AddWeighted(*source.m_motion, source.m_weight + spareWeight / static_cast<float>(extracting));
    }
    motion.NormalizeRotation();
    pose.m_rootMotion = anim_math::ToMatrix(motion);
}

void SkeletonPose::ComputeBoneMatrices(SkeletonPose& pose, Matrix* out)
{
    // The asset is looked up by handle on each call, so a model no longer found yields no output
    // instead of reads from an old bone table.
    const ModelAsset* asset = ModelAsset::Find(pose.m_model);
    if (pose.m_proposedPose == nullptr || asset == nullptr || out == nullptr)
        return;
    const QsTransform* model = pose.m_proposedPose->GetSyncedPoseModelSpace();
    const uint8_t* bones = asset->GetBones();
    for (int32_t i = 0; i < pose.m_skeleton->GetBoneCount(); ++i) {
        // A skipped bone leaves out[i] as the caller passed it, so the array should hold usable
        // matrices beforehand.
        if (!platform::anim::IsValidQuaternion(model[i].m_rotation))
            continue;
        float bind[16];
        std::memcpy(bind,
                    bones + static_cast<size_t>(i) * sizeof(ModelBoneRecord) + offsetof(ModelBoneRecord, m_inverseBind),
                    sizeof(bind));
        SkinMatrix(out[i], bind, model[i]);
    }
}

void SkeletonPose::DriveRagdoll(RagdollPhysicsObject& component, Pose& animationPose, const Matrix& world)
{
    // Taken before the ragdoll pointer is read and held until return, because the bodies are read
    // and moved below.
    ScopedPhysicsLock lock;
    platform::kit::RagdollInstance* ragdoll = component.GetRagdoll();
    if (ragdoll == nullptr)
        return;
    HeapScope scope("Havok", "DriveRagdoll");
    // The ragdoll has its own skeleton, so poses cross between it and the animation skeleton
    // through a mapper for each direction.
    Pose ragdollPose(ragdoll->GetSkeleton());
    ragdollPose.SetToReferencePose();
    const platform::kit::Transform worldFromModel = PhysicsObject::ToKitTransform(world);
    if (component.IsSimulated()) {
        ragdoll->GetPoseModelSpace(ragdollPose.AccessUnsyncedPoseModelSpace(), worldFromModel);
        if (const platform::anim::SkeletonMapper* mapper = component.GetRagdollToAnimation())
            mapper->MapPoseAToB(ragdollPose, animationPose);
        return;
    }
    if (component.IsFollowing()) {
        // Starting from world means that a component without an owner measures no turn and goes on
        // following.
        Matrix ownerWorld = world;
        if (Entity* owner = component.GetOwner())
            owner->GetWorldMatrix(ownerWorld);
        // Only the look rows are compared, so a change of position or a roll about the look axis
        // does not count. The limit is 45 degrees: a turn of 30 goes on following, one of 90 stops
        // it.
        if (TurnBetween(world, ownerWorld) > MaxFollowTurn)
            component.SetFollowing(false);
    }
    if (component.IsFollowing()) {
        if (const platform::anim::SkeletonMapper* mapper = component.GetAnimationToRagdoll())
            mapper->MapPoseAToB(animationPose, ragdollPose);
        KeyframeControlData& control = component.GetKeyframeControl();
        // The places must be recorded before SetPoseModelSpace moves the bodies, or the previous
        // values would equal the new ones. Both the body count and the number of work records
        // bound the loop.
        for (int32_t i = 0; i < control.m_bodyCount && i < static_cast<int32_t>(control.m_workRecords.size()); ++i) {
            const platform::kit::RigidBody& body = *control.m_bodies[i];
            const platform::kit::Vector4 position = body.GetPosition();
            const platform::kit::Quaternion rotation = body.GetRotation();
            control.m_workRecords[static_cast<size_t>(i)].m_previousPosition = {position.x, position.y, position.z,
                                                                                0.0f};
            control.m_workRecords[static_cast<size_t>(i)].m_previousRotation = {rotation.x, rotation.y, rotation.z,
                                                                                rotation.w};
        }
        ragdoll->SetPoseModelSpace(ragdollPose.GetSyncedPoseModelSpace(), worldFromModel);
        // The bodies were placed outright, so any velocity left from before would carry them away
        // from the pose.
        component.ZeroVelocities();
        ragdoll->GetPoseModelSpace(ragdollPose.AccessUnsyncedPoseModelSpace(), worldFromModel);
        return;
    }
    // Also reached when the turn test has just cleared the following state, so a sharp turn costs
    // one tick's placement.
    component.ZeroVelocities();
    component.SetFollowing(true);
}
