#include "engine/scene/SceneOctree.h"

#include "engine/entity/StaticConfig.h"
#include "engine/scene/Viewport.h"

#include <algorithm>
#include <cmath>

namespace {

// The occlusion geometry. Clip volumes hide nothing yet: an object is never taken for hidden,
// so the stage can only cost time, never drop a visible object.
namespace OcclusionGeometry {

Vector ToBoxFrame(const Vector& point, const Matrix& world)
{
    Matrix inverse;
    Matrix::InvertRigid(inverse, world);
    return Matrix::TransformPoint(inverse, point);
}

bool PointInOrientedBox(const Vector& point, const OccluderRecord& occluder)
{
    const Vector local = ToBoxFrame(point, occluder.m_world);
    const Vector& c = occluder.m_box.m_centre;
    const Vector& h = occluder.m_box.m_halfExtents;
    return std::fabs(local.x - c.x) <= h.x && std::fabs(local.y - c.y) <= h.y && std::fabs(local.z - c.z) <= h.z;
}

float DistancePointToBox(const Vector& point, const OccluderRecord& occluder)
{
    const Vector local = ToBoxFrame(point, occluder.m_world);
    const Vector& c = occluder.m_box.m_centre;
    const Vector& h = occluder.m_box.m_halfExtents;
    const float dx = std::fmax(std::fabs(local.x - c.x) - h.x, 0.0f);
    const float dy = std::fmax(std::fabs(local.y - c.y) - h.y, 0.0f);
    const float dz = std::fmax(std::fabs(local.z - c.z) - h.z, 0.0f);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// False only when the box lies wholly behind one of the planes.
bool BoxTouchesPlanes(const Vector& centre, const Vector& halfExtents, const Matrix& world, const Vector* planes)
{
    Aabb local;
    local.m_centre = Vector(centre.x, centre.y, centre.z, 1.0f);
    local.m_halfExtents = Vector(halfExtents.x, halfExtents.y, halfExtents.z, 0.0f);
    const Aabb box = TransformBoundingBox(local, world);
    for (int32_t i = 0; i < View::PlaneCount; ++i) {
        const Vector& n = planes[i];
        const float reach = std::fabs(n.x) * box.m_halfExtents.x + std::fabs(n.y) * box.m_halfExtents.y +
            std::fabs(n.z) * box.m_halfExtents.z;
        if (Vector::Dot(n, box.m_centre) + n.w + reach < 0.0f)
            return false;
    }
    return true;
}

ClipVolume MakeClipVolume(const OccluderRecord& occluder, const Vector& eye)
{
    return ClipVolume{&occluder, eye};
}

bool BoxInsideClipVolume(const Vector& centre, const Vector& halfExtents, const Matrix& world, const ClipVolume& volume)
{
    (void)centre;
    (void)halfExtents;
    (void)world;
    (void)volume;
    return false;
}

} // namespace OcclusionGeometry

bool IsVisible(const Vector& centre, const Vector& halfExtents, const Matrix& world, const Vector* planes,
               const Array<ClipVolume>& volumes)
{
    if (!OcclusionGeometry::BoxTouchesPlanes(centre, halfExtents, world, planes))
        return false;
    for (int32_t i = 0; i < volumes.GetSize(); ++i)
        if (OcclusionGeometry::BoxInsideClipVolume(centre, halfExtents, world, volumes[i]))
            return false;
    return true;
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

PointerArray* SceneOctree::ListOf(int32_t kind)
{
    if (kind == 0 || kind == 1 || kind == 3)
        return &m_culled;
    if (kind == RenderInstance::KindUnculled)
        return &m_unculled;
    return nullptr;
}

void SceneOctree::AddRenderable(RenderInstance* instance)
{
    if (instance == nullptr || Contains(instance))
        return;
    if (PointerArray* list = ListOf(instance->GetKind()))
        list->Add(instance);
    m_members.Set(instance, instance);
}

void SceneOctree::RemoveRenderable(RenderInstance* instance)
{
    if (instance == nullptr || !m_members.Remove(instance))
        return;
    PointerArray* list = ListOf(instance->GetKind());
    const int32_t i = list != nullptr ? list->FindFrom(0, instance) : -1;
    if (i >= 0) {
        (*list)[i] = (*list)[list->GetSize() - 1];
        list->RemoveAt(list->GetSize() - 1);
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

void SceneOctree::BuildClipVolumes(const View& view, Array<ClipVolume>& volumes) const
{
    volumes.Clear();
    const int32_t maxVolumes = StaticConfig::MaxOccluders().GetInt();
    if (maxVolumes <= 0)
        return;
    const Vector eye = view.GetPosition();

    struct Candidate
    {
        const OccluderRecord* m_occluder;
        float m_distance;
    };
    Candidate candidates[MaxOccluderCandidates];
    int32_t count = 0;
    for (int32_t i = 0; i < m_occluders.GetSize() && count < MaxOccluderCandidates; ++i) {
        const auto* occluder = static_cast<const OccluderRecord*>(m_occluders[i]);
        if (OcclusionGeometry::PointInOrientedBox(eye, *occluder))
            continue;
        if (!OcclusionGeometry::BoxTouchesPlanes(occluder->m_box.m_centre, occluder->m_box.m_halfExtents,
                                                 occluder->m_world, view.GetFrustumPlanes()))
            continue;
        candidates[count++] = Candidate{occluder, OcclusionGeometry::DistancePointToBox(eye, *occluder)};
    }
    // Stable insertion sort, nearest first.
    for (int32_t i = 1; i < count; ++i) {
        const Candidate c = candidates[i];
        int32_t j = i;
        for (; j > 0 && candidates[j - 1].m_distance > c.m_distance; --j)
            candidates[j] = candidates[j - 1];
        candidates[j] = c;
    }

    bool dropped[MaxOccluderCandidates] = {};
    for (int32_t i = 0; i < count; ++i) {
        if (dropped[i])
            continue;
        const ClipVolume volume = OcclusionGeometry::MakeClipVolume(*candidates[i].m_occluder, eye);
        if (!volumes.Add(volume) || volumes.GetSize() >= maxVolumes)
            return;
        for (int32_t j = i + 1; j < count; ++j) {
            const OccluderRecord& later = *candidates[j].m_occluder;
            if (!dropped[j] &&
                OcclusionGeometry::BoxInsideClipVolume(later.m_box.m_centre, later.m_box.m_halfExtents, later.m_world,
                                                       volume))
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
    if (useOccluders)
        BuildClipVolumes(view, volumes);

    for (int32_t i = 0; i < m_culled.GetSize(); ++i) {
        auto* instance = static_cast<RenderInstance*>(m_culled[i]);
        const Aabb& bounds = instance->GetLocalBounds();
        if (IsVisible(bounds.m_centre, bounds.m_halfExtents, instance->GetWorldMatrix(), view.GetFrustumPlanes(),
                      volumes))
            collector.Add(instance);
    }
    ReportAll(m_unculled, collector);
}

void SceneOctree::CollectInSphere(const Vector& centre, float radius, VisibilityCollector& collector) const
{
    for (int32_t i = 0; i < m_culled.GetSize(); ++i) {
        auto* instance = static_cast<RenderInstance*>(m_culled[i]);
        const Aabb& bounds = instance->GetLocalBounds();
        const Vector worldCentre = Matrix::TransformPoint(instance->GetWorldMatrix(), bounds.m_centre);
        const float reach = bounds.m_halfExtents.Length() + radius;
        if (Vector::Subtract(worldCentre, centre).LengthSquared() <= reach * reach)
            collector.Add(instance);
    }
    ReportAll(m_unculled, collector);
}
