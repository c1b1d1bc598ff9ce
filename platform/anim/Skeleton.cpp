/*
 * Builds and owns the arrays that describe a bone hierarchy and its float slots, and frees them
 * when the last reference goes. Create makes all the bones roots, and SetParent then links them
 * under the rule that a parent's index is below its child's. That rule is what ends the upward
 * walk in IsAncestorOrSelf. A process-wide counter follows construction and destruction.
 */
#include "platform/anim/Skeleton.h"

#include <atomic>
#include <cstring>
#include <new>

namespace platform::anim {

namespace {

std::atomic<int32_t> g_liveSkeletons{0};

// Keeps at most capacity - 1 characters and zeroes the rest, so the text is terminated: with 64, a
// 70-character name keeps 63. A null name gives an empty one.
void CopyName(char* out, const char* name, int32_t capacity)
{
    int32_t n = 0;
    if (name != nullptr) {
        while (n < capacity - 1 && name[n] != '\0') {
            out[n] = name[n];
            ++n;
        }
    }
    std::memset(out + n, 0, static_cast<size_t>(capacity - n));
}

} // namespace

Skeleton* Skeleton::Create(int32_t boneCount, int32_t floatSlotCount)
{
    if (boneCount < 0 || boneCount > MaxBones || floatSlotCount < 0 || floatSlotCount > MaxBones)
        return nullptr;
    auto* skeleton = new (std::nothrow) Skeleton();
    if (skeleton == nullptr)
        return nullptr;
    // Counted before the arrays are allocated, so that the destructor's decrement balances it on
    // the failure path as well.
    ++g_liveSkeletons;
    // A count of 0 still allocates one element, while m_boneCount keeps the real 0.
    const size_t bones = static_cast<size_t>(boneCount > 0 ? boneCount : 1);
    const size_t slots = static_cast<size_t>(floatSlotCount > 0 ? floatSlotCount : 1);
    skeleton->m_boneNames = new (std::nothrow) Name[bones]();
    skeleton->m_parents = new (std::nothrow) int16_t[bones];
    skeleton->m_lockTranslation = new (std::nothrow) uint8_t[bones]();
    skeleton->m_referencePose = new (std::nothrow) QsTransform[bones];
    skeleton->m_floatSlotNames = new (std::nothrow) Name[slots]();
    skeleton->m_referenceFloats = new (std::nothrow) float[slots]();
    if (skeleton->m_boneNames == nullptr || skeleton->m_parents == nullptr || skeleton->m_lockTranslation == nullptr ||
        skeleton->m_referencePose == nullptr || skeleton->m_floatSlotNames == nullptr ||
        skeleton->m_referenceFloats == nullptr) {
        // Drops the initial reference, which runs the destructor; arrays that were not obtained
        // are null, and delete[] ignores them.
        skeleton->RemoveReference();
        return nullptr;
    }
    for (size_t i = 0; i < bones; ++i)
        skeleton->m_parents[i] = -1;
    skeleton->m_boneCount = boneCount;
    skeleton->m_floatSlotCount = floatSlotCount;
    return skeleton;
}

Skeleton::~Skeleton()
{
    delete[] m_boneNames;
    delete[] m_parents;
    delete[] m_lockTranslation;
    delete[] m_referencePose;
    delete[] m_floatSlotNames;
    delete[] m_referenceFloats;
    --g_liveSkeletons;
}

void Skeleton::RemoveReference()
{
    if (--m_referenceCount <= 0)
        delete this;
}

void Skeleton::SetName(const char* name)
{
    CopyName(m_name, name, NameCapacity);
}

void Skeleton::SetBoneName(int32_t bone, const char* name)
{
    CopyName(m_boneNames[bone].m_text, name, NameCapacity);
}

bool Skeleton::SetParent(int32_t bone, int32_t parent)
{
    // A bone cannot be its own parent, and bone 0 can only be a root. On refusal the old parent
    // stays.
    if (parent < -1 || parent >= bone)
        return false;
    m_parents[bone] = static_cast<int16_t>(parent);
    return true;
}

void Skeleton::SetFloatSlotName(int32_t slot, const char* name)
{
    CopyName(m_floatSlotNames[slot].m_text, name, NameCapacity);
}

int32_t Skeleton::FindBoneByName(const char* name) const
{
    if (name == nullptr)
        return -1;
    // Stored names are cut to 63 characters, so a longer name finds nothing; an empty name finds
    // the first unnamed bone.
    for (int32_t i = 0; i < m_boneCount; ++i)
        if (std::strcmp(m_boneNames[i].m_text, name) == 0)
            return i;
    return -1;
}

bool Skeleton::IsAncestorOrSelf(int32_t ancestor, int32_t bone) const
{
    // Climbs from bone to its root, one parent at a time; a negative bone gives false at once.
    while (bone >= 0) {
        if (bone == ancestor)
            return true;
        bone = m_parents[bone];
    }
    return false;
}

int32_t Skeleton::GetLiveCount()
{
    return g_liveSkeletons.load();
}

} // namespace platform::anim
