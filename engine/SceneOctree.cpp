/*
 * Keeps the scene's render instances and occluder records as flat lists. Renderables are held
 * twice, in an array for access by index and in a hash map for membership, and the two must change
 * together. The root box is only stored for its getters.
 */
#include "engine/SceneOctree.h"

void SceneOctree::Initialize(const Vector& rootCentre, const Vector& rootHalfSize)
{
    m_renderables.Init(RenderableCapacity, -1);
    m_members.Init(MembershipBuckets, -1);
    m_occluders.Init(OccluderCapacity, OccluderGrowBy);
    m_rootCentre = rootCentre;
    m_rootHalfSize = rootHalfSize;
}

void SceneOctree::Destroy()
{
    m_renderables.Free();
    m_members.FreeBuckets();
    m_occluders.Free();
}

void SceneOctree::AddRenderable(void* instance)
{
    if (instance == nullptr || Contains(instance))
        return;
    m_renderables.Add(instance);
    m_members.Set(instance, instance);
}

void SceneOctree::RemoveRenderable(void* instance)
{
    if (!m_members.Remove(instance))
        return;
    // Finding the index is a linear search. The last entry then fills the gap: removing B from A,
    // B, C, D leaves A, D, C, so indices do not survive a removal.
    const int32_t i = m_renderables.FindFrom(0, instance);
    if (i >= 0) {
        m_renderables[i] = m_renderables[m_renderables.GetSize() - 1];
        m_renderables.RemoveAt(m_renderables.GetSize() - 1);
    }
}

void SceneOctree::AddOccluder(const void* record)
{
    if (record != nullptr)
        m_occluders.AddUnique(record);
}

void SceneOctree::RemoveOccluder(const void* record)
{
    const int32_t i = m_occluders.FindFrom(0, record);
    if (i < 0)
        return;
    m_occluders[i] = m_occluders[m_occluders.GetSize() - 1];
    m_occluders.RemoveAt(m_occluders.GetSize() - 1);
}
