#pragma once

#include "platform/anim/Math.h"

#include <cstdint>

namespace platform::anim {

class Pose;
class Skeleton;

// Bone a of skeleton A and bone b of skeleton B that move together: aFromB places B's bone
// in the space of A's bone, so in model space B's bone = Multiply(A's bone, aFromB).
struct SimpleMapping
{
    int16_t m_boneA = -1;
    int16_t m_boneB = -1;
    QsTransform m_aFromBTransform;
};

// Carries poses between two skeletons (an animation skeleton and a ragdoll's, say) through
// simple mappings, both ways. Holds a reference on both skeletons. Reference counted from 1.
class SkeletonMapper {
public:
    // Null when a mapping names a bone outside its skeleton, two mappings drive the same
    // bone on one side, or memory runs out.
    static SkeletonMapper* Create(Skeleton& a, Skeleton& b, const SimpleMapping* mappings, int32_t count);

    void AddReference() { ++m_referenceCount; }
    void RemoveReference();

    const Skeleton& GetSkeletonA() const { return *m_a; }
    const Skeleton& GetSkeletonB() const { return *m_b; }
    int32_t GetMappingCount() const { return m_count; }
    const SimpleMapping& GetMapping(int32_t i) const { return m_mappings[i]; }

    // Sets the model-space transform of every mapped bone of b from a; the bones of b that
    // no mapping reaches keep their local transforms and follow their parents.
    void MapPoseAToB(Pose& a, Pose& b) const;
    void MapPoseBToA(Pose& b, Pose& a) const;

    // Mappers alive in the process (for leak checks).
    static int32_t GetLiveCount();

private:
    SkeletonMapper() = default;
    ~SkeletonMapper();
    // Writes into `to` in ascending order of its bones (order lists the mappings so), so a
    // parent's change reaches its unmapped children before a mapped child is placed.
    void Map(Pose& from, Pose& to, const int32_t* order, bool aToB) const;

    Skeleton* m_a = nullptr;
    Skeleton* m_b = nullptr;
    SimpleMapping* m_mappings = nullptr;
    int32_t* m_orderByB = nullptr;
    int32_t* m_orderByA = nullptr;
    int32_t m_count = 0;
    int32_t m_referenceCount = 1;
};

} // namespace platform::anim
