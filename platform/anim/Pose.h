#pragma once

#include "platform/anim/Math.h"

#include <cstdint>

namespace platform::anim {

class Skeleton;

// One pose of a skeleton: per bone a local (parent-relative) and a model-space transform,
// each of which may be stale while the other holds; stale ones are brought up to date when
// read. Float slot values beside them. The arrays live in one block of GetBlockFloatCount
// floats, the pose's own or a caller's.
class Pose {
public:
    // What a changed model-space transform does to the bone's descendants.
    enum class Propagate {
        No, // they keep their model-space transforms
        Yes, // they keep their local transforms and move with the bone
    };

    // B x 25 + F floats, B the bone count and F the float-slot count, each first rounded up
    // to a multiple of 4.
    static uint32_t GetBlockFloatCount(const Skeleton& skeleton);

    // In the reference pose. The skeleton must outlive the pose.
    explicit Pose(const Skeleton& skeleton);
    // In the caller's block (at least GetBlockFloatCount floats; it outlives the pose).
    Pose(const Skeleton& skeleton, float* block, uint32_t floatCount);
    ~Pose();
    Pose(const Pose&) = delete;
    Pose& operator=(const Pose&) = delete;

    // False when the pose got no block (out of memory, or a caller's block too small); the
    // pose then has no bones.
    bool IsValid() const { return m_local != nullptr || m_boneCount == 0; }
    const Skeleton& GetSkeleton() const { return *m_skeleton; }
    int32_t GetBoneCount() const { return m_boneCount; }
    int32_t GetFloatSlotCount() const { return m_floatCount; }

    // Local transforms and float slots from the skeleton's reference pose.
    void SetToReferencePose();
    // Every transform and slot of other (a pose of a skeleton with as many bones).
    void CopyFrom(Pose& other);

    // Whole arrays. The synced ones are read-only and up to date; an unsynced local (or
    // model) array may be written freely and makes every model-space (or local) transform
    // stale. AccessSyncedPoseLocalSpace brings the local transforms up to date first.
    const QsTransform* GetSyncedPoseLocalSpace();
    const QsTransform* GetSyncedPoseModelSpace();
    QsTransform* AccessUnsyncedPoseLocalSpace();
    QsTransform* AccessUnsyncedPoseModelSpace();
    QsTransform* AccessSyncedPoseLocalSpace();

    // One bone, brought up to date.
    const QsTransform& GetBoneLocalSpace(int32_t bone);
    const QsTransform& GetBoneModelSpace(int32_t bone);
    // For writing: the bone's model-space transform and its descendants' become stale.
    QsTransform& AccessBoneLocalSpace(int32_t bone);
    // For writing: the bone's local transform becomes stale; descendants as propagate says.
    QsTransform& AccessBoneModelSpace(int32_t bone, Propagate propagate);

    // Brings all local, all model-space or both up to date.
    void SyncLocalSpace();
    void SyncModelSpace();
    void SyncAll();

    bool IsLocalStale(int32_t bone) const { return (m_flags[bone] & LocalStale) != 0; }
    bool IsModelStale(int32_t bone) const { return (m_flags[bone] & ModelStale) != 0; }

    const float* GetFloatSlotValues() const { return m_floats; }
    float* AccessFloatSlotValues() { return m_floats; }

private:
    static constexpr uint32_t LocalStale = 1;
    static constexpr uint32_t ModelStale = 2;

    void Place(float* block, uint32_t floatCount);
    // Brings the local transforms of bone's descendants up to date (before bone changes).
    void SyncDescendantsLocal(int32_t bone);
    void MarkDescendants(int32_t bone, uint32_t flag);

    const Skeleton* m_skeleton;
    int32_t m_boneCount = 0;
    int32_t m_floatCount = 0;
    float* m_ownBlock = nullptr;
    QsTransform* m_local = nullptr;
    QsTransform* m_model = nullptr;
    uint32_t* m_flags = nullptr;
    float* m_floats = nullptr;
};

// out[i] = QsTransform::Blend(a[i], b[i], weight) for count bones (0 gives a, 1 gives b);
// out may be a or b.
void BlendPoses(int32_t count, const QsTransform* a, const QsTransform* b, float weight, QsTransform* out);
// The same for the listed bones only.
void BlendPartialPoses(int32_t boneCount, const int16_t* bones, const QsTransform* a, const QsTransform* b,
                       float weight, QsTransform* out);

} // namespace platform::anim
