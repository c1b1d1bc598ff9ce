/*
 * Answers which render instances a view or a sphere can reach, by scanning flat arrays. Instances
 * are split between a list that is tested and a list that is reported unconditionally, and a
 * membership map rejects repeated adds. Each instance stores its own list and index, so removal
 * needs no search but every move within a list must update that index. For a view, nearby
 * occluders are first turned into clip volumes, which then hide instances along with the frustum
 * test.
 */
#include "engine/scene/SceneOctree.h"

#include "engine/entity/StaticConfig.h"
#include "engine/scene/Viewport.h"

#include <algorithm>
#include <cassert>
#include <cmath>

// Plane arrays from a View are handed straight to the Geometry tests, so both sides must agree on
// the count.
static_assert(View::PlaneCount == Geometry::FrustumPlaneCount);

namespace {

Aabb WorldBox(const Aabb& local, const Matrix& world)
{
    return Geometry::OrientedBoxToAabb(local.m_centre, local.m_halfExtents, world);
}

// Moves the eye into the occluder's local space, where a rotated box can be tested by its plain
// half extents. The rigid inverse requires m_world to hold only rotation and translation.
bool EyeInOccluder(const Vector& eye, const OccluderRecord& occluder)
{
    Matrix inverse;
    Matrix::InvertRigid(inverse, occluder.m_world);
    return Geometry::PointInBox(occluder.m_box.m_centre, occluder.m_box.m_halfExtents,
                                Matrix::TransformPoint(inverse, eye));
}

void ReportAll(const PointerArray& list, VisibilityCollector& collector)
{
    for (int32_t i = 0; i < list.GetSize(); ++i)
        collector.Add(static_cast<RenderInstance*>(list[i]));
}

} // namespace

void SceneOctree::Initialize(const Vector& rootCentre, const Vector& rootHalfSize)
{
    m_culled.Init(RenderableCapacity, -1);
    m_unculled.Init(RenderableCapacity, -1);
    m_members.Init(MembershipBuckets, -1);
    m_occluders.Init(OccluderCapacity, OccluderGrowBy);
    m_rootCentre = rootCentre;
    m_rootHalfSize = rootHalfSize;
}

void SceneOctree::Destroy()
{
    m_culled.Free();
    m_unculled.Free();
    m_members.FreeBuckets();
    m_occluders.Free();
}

int32_t SceneOctree::ListOf(int32_t renderType)
{
    if (renderType == RenderInstance::RenderTypeStatic || renderType == RenderInstance::RenderTypeDynamic ||
        renderType == RenderInstance::RenderTypeUI)
        return ListCulled;
    if (renderType == RenderInstance::RenderTypeAlwaysVisible)
        return ListUnculled;
    return OctreePlace::NoList;
}

// NoList maps to null, which add and remove both take to mean that the instance is in neither
// array.
PointerArray* SceneOctree::ListAt(int32_t list)
{
    if (list == ListCulled)
        return &m_culled;
    if (list == ListUnculled)
        return &m_unculled;
    return nullptr;
}

// An instance whose type has no list, or whose list refuses the entry, still becomes a member with
// place NoList. It is never reported, but it can be removed normally.
void SceneOctree::AddRenderable(RenderInstance* instance)
{
    if (instance == nullptr || Contains(instance))
        return;
    OctreePlace& place = instance->m_octreePlace;
    place.m_list = OctreePlace::NoList;
    place.m_index = -1;
    const int32_t list = ListOf(instance->GetRenderType());
    if (PointerArray* entries = ListAt(list)) {
        if (entries->Add(instance)) {
            place.m_list = list;
            place.m_index = entries->GetSize() - 1;
        }
    }
    m_members.Set(instance, instance);
}

void SceneOctree::RemoveRenderable(RenderInstance* instance)
{
    if (instance == nullptr || !m_members.Remove(instance))
        return;
    OctreePlace& place = instance->m_octreePlace;
    PointerArray* entries = ListAt(place.m_list);
    // Copied before the place is reset, since the index is still needed to find the entry.
    const int32_t i = place.m_index;
    place.m_list = OctreePlace::NoList;
    place.m_index = -1;
    if (entries == nullptr)
        return;
    assert(i >= 0 && i < entries->GetSize() && (*entries)[i] == instance);
    // Repeats the assert's condition because asserts vanish when NDEBUG is defined, and a wrong
    // index would otherwise evict some other instance.
    if (i < 0 || i >= entries->GetSize() || (*entries)[i] != instance)
        return;
    const int32_t last = entries->GetSize() - 1;
    auto* moved = static_cast<RenderInstance*>((*entries)[last]);
    (*entries)[i] = moved;
    // Removing index 1 of four moves entry 3 to 1 and must change its stored index to match. If
    // the removed instance is itself last, it gets its old index back, which does no harm because
    // its list is already NoList and adding it again resets both.
    moved->m_octreePlace.m_index = i;
    entries->RemoveAt(last);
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

// Picks occluders greedily from nearest to farthest and builds one volume for each, up to the
// configured maximum. A maximum of zero or less leaves the list empty, which turns occlusion off.
void SceneOctree::BuildClipVolumes(const View& view, Array<ClipVolume>& volumes) const
{
    volumes.Clear();
    const int32_t maxVolumes = StaticConfig::MaxOccluders().GetInt();
    if (maxVolumes <= 0)
        return;
    Vector eye = view.GetPosition();
    // The eye is transformed as a point, so w must be 1 for translation to apply.
    eye.w = 1.0f;

    struct Candidate
    {
        const OccluderRecord* m_occluder;
        float m_distanceSquared;
    };
    // The limit applies before sorting: these are the first occluders in list order that pass both
    // tests, not necessarily the nearest of all.
    Candidate candidates[MaxOccluderCandidates];
    int32_t count = 0;
    for (int32_t i = 0; i < m_occluders.GetSize() && count < MaxOccluderCandidates; ++i) {
        const auto* occluder = static_cast<const OccluderRecord*>(m_occluders[i]);
        // A box that contains the eye has no outside silhouette to build planes from.
        if (EyeInOccluder(eye, *occluder))
            continue;
        if (!Geometry::AabbInFrustum(view.GetFrustumPlanes(), WorldBox(occluder->m_box, occluder->m_world)))
            continue;
        candidates[count++] = Candidate{occluder,
                                        Geometry::DistanceSquaredToBox(occluder->m_world, eye, occluder->m_box.m_centre,
                                                                       occluder->m_box.m_halfExtents)};
    }
    // Stable insertion sort, nearest first.
    for (int32_t i = 1; i < count; ++i) {
        const Candidate c = candidates[i];
        int32_t j = i;
        // The strict comparison leaves equal distances in their list order.
        for (; j > 0 && candidates[j - 1].m_distanceSquared > c.m_distanceSquared; --j)
            candidates[j] = candidates[j - 1];
        candidates[j] = c;
    }

    bool dropped[MaxOccluderCandidates] = {};
    for (int32_t i = 0; i < count; ++i) {
        if (dropped[i])
            continue;
        const OccluderRecord& occluder = *candidates[i].m_occluder;
        const ClipVolume volume =
            Geometry::BuildOccluderPlanes(occluder.m_box.m_centre, occluder.m_box.m_halfExtents, occluder.m_world, eye);
        if (!volumes.Add(volume) || volumes.GetSize() >= maxVolumes)
            return;
        // A later occluder wholly hidden by this volume would hide nothing new, so it must not use
        // up the limit. With candidates A, B, C, a maximum of 2 and B behind A, the volumes come
        // from A and C.
        for (int32_t j = i + 1; j < count; ++j) {
            const OccluderRecord& later = *candidates[j].m_occluder;
            if (!dropped[j] && Geometry::AabbInOccluder(volume, WorldBox(later.m_box, later.m_world)))
                dropped[j] = true;
        }
    }
}

void SceneOctree::CollectVisible(const View& view, VisibilityCollector& collector, bool useOccluders) const
{
    // No more volumes than candidates can be built, whatever the Registry asks.
    const int32_t maxVolumes = std::min(StaticConfig::MaxOccluders().GetInt(), MaxOccluderCandidates);
    Array<ClipVolume> volumes;
    volumes.Init(maxVolumes > 0 ? maxVolumes : 0, 1, maxVolumes);
    // When occluders are not wanted, volumes stays empty and only the frustum decides.
    if (useOccluders)
        BuildClipVolumes(view, volumes);

    for (int32_t i = 0; i < m_culled.GetSize(); ++i) {
        auto* instance = static_cast<RenderInstance*>(m_culled[i]);
        const Aabb box = WorldBox(instance->GetBounds(), instance->GetWorldMatrix());
        if (Geometry::AabbVisible(view.GetFrustumPlanes(), box, &volumes))
            collector.Add(instance);
    }
    ReportAll(m_unculled, collector);
}

// Tests the sphere that encloses each instance's box rather than the box itself, so an instance
// near a corner may be collected although its box is not touched. Entries of the unculled list are
// added whatever their distance.
void SceneOctree::CollectInSphere(const Vector& centre, float radius, VisibilityCollector& collector) const
{
    for (int32_t i = 0; i < m_culled.GetSize(); ++i) {
        auto* instance = static_cast<RenderInstance*>(m_culled[i]);
        const Aabb bounds = instance->GetBounds();
        const Vector worldCentre = Matrix::TransformPoint(instance->GetWorldMatrix(), bounds.m_centre);
        // Half extents of 3, 4, 0 have length 5; with a radius of 2 the reach is 7, and a centre
        // exactly 7 away still counts. Comparing squares avoids a root for the distance.
        const float reach = bounds.m_halfExtents.Length() + radius;
        if (Vector::Subtract(worldCentre, centre).LengthSquared() <= reach * reach)
            collector.Add(instance);
    }
    ReportAll(m_unculled, collector);
}
