/*
 * Tests a render object's bounds, as an oriented box, against a view's frustum planes.
 */
#include "physics/ViewGeometry.h"

#include "engine/scene/SceneOctree.h"
#include "engine/scene/View.h"

// The view's planes are handed over directly, so both counts must agree.
static_assert(View::PlaneCount == Geometry::FrustumPlaneCount);

namespace Geometry {

bool RenderObjectInFrustum(const RenderInstance& object, const View& view)
{
    const Aabb bounds = object.GetBounds();
    return OrientedBoxInFrustum(view.GetFrustumPlanes(), bounds.m_centre, bounds.m_halfExtents,
                                object.GetWorldMatrix());
}

} // namespace Geometry
