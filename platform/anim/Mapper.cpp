/*
 * Copies a pose from one skeleton to another through pairs of matching bones. Create checks and
 * copies the pairs, then sorts two index lists, one by each side's bone number. Both mapping
 * directions go through Map, which takes the list sorted by the bones it writes, so parents are
 * placed before their children. The mapper holds its skeletons until its last reference goes.
 */
#include "platform/anim/Mapper.h"

#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace platform::anim {

namespace {

std::atomic<int32_t> g_liveMappers{0};

} // namespace

SkeletonMapper* SkeletonMapper::Create(Skeleton& a, Skeleton& b, const SimpleMapping* mappings, int32_t count)
{
    if (count < 0 || (count > 0 && mappings == nullptr))
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (mappings[i].m_boneA < 0 || mappings[i].m_boneA >= a.GetBoneCount() || mappings[i].m_boneB < 0 ||
            mappings[i].m_boneB >= b.GetBoneCount())
            return nullptr;
        // Comparing with the earlier entries covers each pair once; the work grows with the square
        // of count.
        for (int32_t j = 0; j < i; ++j)
            if (mappings[j].m_boneA == mappings[i].m_boneA || mappings[j].m_boneB == mappings[i].m_boneB)
                return nullptr;
    }
    auto* mapper = new (std::nothrow) SkeletonMapper();
    if (mapper == nullptr)
        return nullptr;
    // Counted before the arrays are allocated, because the failure path below runs the destructor,
    // which counts down.
    ++g_liveMappers;
    const size_t n = static_cast<size_t>(count > 0 ? count : 1);
    mapper->m_mappings = new (std::nothrow) SimpleMapping[n];
    mapper->m_orderByA = new (std::nothrow) int32_t[n];
    mapper->m_orderByB = new (std::nothrow) int32_t[n];
    if (mapper->m_mappings == nullptr || mapper->m_orderByA == nullptr || mapper->m_orderByB == nullptr) {
        // The skeleton pointers are still null here, so the destructor releases no reference that
        // was not taken.
        mapper->RemoveReference();
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
        mapper->m_mappings[i] = mappings[i];
        mapper->m_orderByA[i] = mapper->m_orderByB[i] = i;
    }
    const SimpleMapping* m = mapper->m_mappings;
    // Only indices are sorted, so GetMapping keeps the caller's order. B bones 7, 2, 5 give an
    // m_orderByB of 1, 2, 0.
    std::sort(mapper->m_orderByA, mapper->m_orderByA + count,
              [m](int32_t x, int32_t y) { return m[x].m_boneA < m[y].m_boneA; });
    std::sort(mapper->m_orderByB, mapper->m_orderByB + count,
              [m](int32_t x, int32_t y) { return m[x].m_boneB < m[y].m_boneB; });
    mapper->m_count = count;
    mapper->m_a = &a;
    mapper->m_b = &b;
    a.AddReference();
    b.AddReference();
    return mapper;
}

SkeletonMapper::~SkeletonMapper()
{
    if (m_a != nullptr)
        m_a->RemoveReference();
    if (m_b != nullptr)
        m_b->RemoveReference();
    delete[] m_mappings;
    delete[] m_orderByA;
    delete[] m_orderByB;
    --g_liveMappers;
}

void SkeletonMapper::RemoveReference()
{
    if (--m_referenceCount <= 0)
        delete this;
}

void SkeletonMapper::Map(Pose& from, Pose& to, const int32_t* order, bool aToB) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        const SimpleMapping& mapping = m_mappings[order[i]];
        const int32_t source = aToB ? mapping.m_boneA : mapping.m_boneB;
        const int32_t target = aToB ? mapping.m_boneB : mapping.m_boneA;
        // Create checked the bones against the skeletons, not against these poses, so a pose with
        // fewer bones skips the pair.
        if (source >= from.GetBoneCount() || target >= to.GetBoneCount())
            continue;
        const QsTransform& placed = from.GetBoneModelSpace(source);
        // With translations alone, a bone of A at (1,0,0) and an offset of (0,2,0) put B's bone at
        // (1,2,0); the inverse leads back.
        const QsTransform moved = aToB ? QsTransform::Multiply(placed, mapping.m_aFromBTransform)
                                       : QsTransform::Multiply(placed, QsTransform::Inverse(mapping.m_aFromBTransform));
        // Propagation moves the target's descendants too, so a mapped child must be written after
        // its parent or its placement would be disturbed.
        to.AccessBoneModelSpace(target, Pose::Propagate::Yes) = moved;
    }
}

void SkeletonMapper::MapPoseAToB(Pose& a, Pose& b) const
{
    Map(a, b, m_orderByB, true);
}

void SkeletonMapper::MapPoseBToA(Pose& b, Pose& a) const
{
    Map(b, a, m_orderByA, false);
}

int32_t SkeletonMapper::GetLiveCount()
{
    return g_liveMappers.load();
}

} // namespace platform::anim
