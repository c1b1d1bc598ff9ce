/*
 * Keeps two transforms per bone, local and model-space, and a flag word that says which of them is
 * out of date. A write marks the other side stale, and a read recomputes a stale transform, using
 * the parent's model-space transform when there is a parent. No code here sets both flags on one
 * bone, so the stale side can be rebuilt from the current one. The whole-array passes and the
 * descendant loops rely on Skeleton keeping each parent at a lower index than its children.
 */
#include "platform/anim/Pose.h"

#include "platform/anim/Skeleton.h"

#include <cstring>
#include <new>

namespace platform::anim {

namespace {

// Adds 3 and clears the two low bits: 5 gives 8, 8 stays 8 and 0 stays 0.
constexpr uint32_t RoundUp4(int32_t n)
{
    return (static_cast<uint32_t>(n) + 3u) & ~3u;
}

// Floats of one QsTransform.
constexpr uint32_t TransformFloats = sizeof(QsTransform) / sizeof(float);
// Place lays QsTransform arrays over a block of floats, so padding or a new member would change
// the block's size and offsets.
static_assert(TransformFloats == 12);

} // namespace

uint32_t Pose::GetBlockFloatCount(const Skeleton& skeleton)
{
    // Two transforms and one flag word per bone: 5 bones and 3 slots give 8 x 25 + 4 = 204 floats.
    return RoundUp4(skeleton.GetBoneCount()) * (2 * TransformFloats + 1) + RoundUp4(skeleton.GetFloatSlotCount());
}

Pose::Pose(const Skeleton& skeleton) : m_skeleton(&skeleton)
{
    const uint32_t floats = GetBlockFloatCount(skeleton);
    m_ownBlock = new (std::nothrow) float[floats > 0 ? floats : 1];
    if (m_ownBlock != nullptr)
        Place(m_ownBlock, floats);
}

Pose::Pose(const Skeleton& skeleton, float* block, uint32_t floatCount) : m_skeleton(&skeleton)
{
    // On refusal the arrays stay null and the counts 0. m_ownBlock is null either way, so the
    // destructor leaves the caller's block alone.
    if (block != nullptr && floatCount >= GetBlockFloatCount(skeleton))
        Place(block, floatCount);
}

Pose::~Pose()
{
    delete[] m_ownBlock;
}

void Pose::Place(float* block, uint32_t floatCount)
{
    // Clears all floatCount floats, including any part of a caller's block beyond what the pose
    // needs.
    std::memset(block, 0, static_cast<size_t>(floatCount) * sizeof(float));
    const uint32_t bones = RoundUp4(m_skeleton->GetBoneCount());
    // Offsets use the rounded bone count: with 5 bones the model array starts at float 96, the
    // flags at 192 and the slots at 200.
    m_local = reinterpret_cast<QsTransform*>(block);
    m_model = m_local + bones;
    m_flags = reinterpret_cast<uint32_t*>(m_model + bones);
    m_floats = reinterpret_cast<float*>(m_flags + bones);
    m_boneCount = m_skeleton->GetBoneCount();
    m_floatCount = m_skeleton->GetFloatSlotCount();
    SetToReferencePose();
}

void Pose::SetToReferencePose()
{
    if (m_local == nullptr)
        return;
    for (int32_t i = 0; i < m_boneCount; ++i) {
        m_local[i] = m_skeleton->GetReferencePose(i);
        // Assigned rather than or-ed in, which also drops LocalStale: the local transform has just
        // been replaced.
        m_flags[i] = ModelStale;
    }
    for (int32_t i = 0; i < m_floatCount; ++i)
        m_floats[i] = m_skeleton->GetReferenceFloat(i);
}

void Pose::CopyFrom(Pose& other)
{
    if (&other == this || m_local == nullptr || other.m_local == nullptr)
        return;
    // Only the bones both poses have are copied. The flags travel with both arrays, so a stale
    // transform arrives stale and is recomputed later through this pose's own skeleton.
    const int32_t bones = m_boneCount < other.m_boneCount ? m_boneCount : other.m_boneCount;
    std::memcpy(static_cast<void*>(m_local), other.m_local, static_cast<size_t>(bones) * sizeof(QsTransform));
    std::memcpy(static_cast<void*>(m_model), other.m_model, static_cast<size_t>(bones) * sizeof(QsTransform));
    std::memcpy(m_flags, other.m_flags, static_cast<size_t>(bones) * sizeof(uint32_t));
    const int32_t slots = m_floatCount < other.m_floatCount ? m_floatCount : other.m_floatCount;
    std::memcpy(m_floats, other.m_floats, static_cast<size_t>(slots) * sizeof(float));
}

const QsTransform& Pose::GetBoneModelSpace(int32_t bone)
{
    // The recursion climbs only to the nearest ancestor whose model-space transform is current,
    // and makes each bone on the way current too.
    if ((m_flags[bone] & ModelStale) != 0) {
        const int32_t parent = m_skeleton->GetParent(bone);
        m_model[bone] = parent < 0 ? m_local[bone] : QsTransform::Multiply(GetBoneModelSpace(parent), m_local[bone]);
        m_flags[bone] &= ~ModelStale;
    }
    return m_model[bone];
}

const QsTransform& Pose::GetBoneLocalSpace(int32_t bone)
{
    if ((m_flags[bone] & LocalStale) != 0) {
        const int32_t parent = m_skeleton->GetParent(bone);
        // Model is parent x local, so local is the parent's inverse x model. The parent may itself
        // be stale, hence the getter instead of m_model.
        m_local[bone] =
            parent < 0 ? m_model[bone] : QsTransform::MultiplyInverseLeft(GetBoneModelSpace(parent), m_model[bone]);
        m_flags[bone] &= ~LocalStale;
    }
    return m_local[bone];
}

void Pose::SyncLocalSpace()
{
    // Children come after their parents, so going down keeps every parent's model-space
    // transform valid while it is needed.
    for (int32_t i = m_boneCount - 1; i >= 0; --i)
        GetBoneLocalSpace(i);
}

void Pose::SyncModelSpace()
{
    // Parents come before their children, so a parent is in model space by its children's turn.
    for (int32_t i = 0; i < m_boneCount; ++i) {
        if ((m_flags[i] & ModelStale) == 0)
            continue;
        const int32_t parent = m_skeleton->GetParent(i);
        m_model[i] = parent < 0 ? m_local[i] : QsTransform::Multiply(m_model[parent], m_local[i]);
        m_flags[i] &= ~ModelStale;
    }
}

void Pose::SyncAll()
{
    SyncLocalSpace();
    SyncModelSpace();
}

const QsTransform* Pose::GetSyncedPoseLocalSpace()
{
    SyncLocalSpace();
    return m_local;
}

const QsTransform* Pose::GetSyncedPoseModelSpace()
{
    SyncModelSpace();
    return m_model;
}

QsTransform* Pose::AccessUnsyncedPoseLocalSpace()
{
    // Whatever the local array holds now counts as current, even where it was stale, so the caller
    // must write each bone or use AccessSyncedPoseLocalSpace.
    for (int32_t i = 0; i < m_boneCount; ++i)
        m_flags[i] = ModelStale;
    return m_local;
}

QsTransform* Pose::AccessUnsyncedPoseModelSpace()
{
    for (int32_t i = 0; i < m_boneCount; ++i)
        m_flags[i] = LocalStale;
    return m_model;
}

QsTransform* Pose::AccessSyncedPoseLocalSpace()
{
    SyncLocalSpace();
    return AccessUnsyncedPoseLocalSpace();
}

// Must run while bone still has its old model-space transform, because its children's local
// transforms are worked out against it.
void Pose::SyncDescendantsLocal(int32_t bone)
{
    for (int32_t i = m_boneCount - 1; i > bone; --i)
        if ((m_flags[i] & LocalStale) != 0 && m_skeleton->IsAncestorOrSelf(bone, i))
            GetBoneLocalSpace(i);
}

// Replaces the whole flag word, so the side that flag does not name must already be current.
void Pose::MarkDescendants(int32_t bone, uint32_t flag)
{
    for (int32_t i = bone + 1; i < m_boneCount; ++i)
        if (m_skeleton->IsAncestorOrSelf(bone, i))
            m_flags[i] = flag;
}

QsTransform& Pose::AccessBoneLocalSpace(int32_t bone)
{
    GetBoneLocalSpace(bone);
    SyncDescendantsLocal(bone);
    MarkDescendants(bone, ModelStale);
    m_flags[bone] = ModelStale;
    return m_local[bone];
}

QsTransform& Pose::AccessBoneModelSpace(int32_t bone, Propagate propagate)
{
    // Brings the transform up to date before handing it out, so a caller may change just part of
    // it.
    GetBoneModelSpace(bone);
    if (propagate == Propagate::Yes) {
        SyncDescendantsLocal(bone);
        MarkDescendants(bone, ModelStale);
    } else {
        // Descendants keep their place: their model-space transforms are made current, and the
        // children's local transforms (relative to this bone) go stale.
        for (int32_t i = bone + 1; i < m_boneCount; ++i) {
            if (m_skeleton->GetParent(i) == bone) {
                GetBoneModelSpace(i);
                m_flags[i] = LocalStale;
            }
        }
    }
    m_flags[bone] = LocalStale;
    return m_model[bone];
}

void BlendPoses(int32_t count, const QsTransform* a, const QsTransform* b, float weight, QsTransform* out)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = QsTransform::Blend(a[i], b[i], weight);
}

void BlendPartialPoses(int32_t boneCount, const int16_t* bones, const QsTransform* a, const QsTransform* b,
                       float weight, QsTransform* out)
{
    for (int32_t i = 0; i < boneCount; ++i) {
        // Bones not listed are left untouched in out. If out is a, a bone listed twice is blended
        // twice: at weight 0.5 its translation ends 0.75 of the way to b.
        const int32_t bone = bones[i];
        out[bone] = QsTransform::Blend(a[bone], b[bone], weight);
    }
}

} // namespace platform::anim
