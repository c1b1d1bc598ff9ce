/*
 * Answers containment, distance, visibility and intersection questions for boxes, planes and
 * lines. Points are row vectors, so a matrix holds its translation in row 3, and a plane is a
 * normal plus w, with n.p + w as the signed distance. For visibility an oriented box is first
 * enclosed in an axis-aligned one, which must reach the positive side of the frustum planes and
 * must not lie wholly on the non-positive side of an occluder's planes. BuildOccluderPlanes makes
 * those occluder volumes from the eye position and SilhouetteTable.
 */
#include "core/Geometry.h"

#include <cmath>

namespace {

// (v.x, v.y, v.z, v.w) x m: a point for w 1, a direction for w 0.
Vector TransformHomogeneous(const Matrix& m, const Vector& v)
{
    Vector r;
    r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
    r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
    r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
    // Carrying w over is right only for a matrix whose last column is (0, 0, 0, 1).
    r.w = v.w;
    return r;
}

Vector ToBoxSpace(const Matrix& box, const Vector& point)
{
    Matrix inverse;
    Matrix::InvertRigid(inverse, box);
    return Matrix::TransformPoint(inverse, point);
}

float PlaneDistance(const Vector& plane, const Vector& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// The box's corner that lies farthest along the plane's normal.
Vector FarthestCorner(const Vector& plane, const Vector& minCorner, const Vector& maxCorner)
{
    // For a normal of (1, -1, 0) this picks (max x, min y, min z). A zero component takes the
    // minimum, which adds nothing to the distance either way.
    return Vector(plane.x > 0.0f ? maxCorner.x : minCorner.x, plane.y > 0.0f ? maxCorner.y : minCorner.y,
                  plane.z > 0.0f ? maxCorner.z : minCorner.z, 1.0f);
}

Vector MinCorner(const Aabb& box)
{
    return Vector::Subtract(box.m_centre, box.m_halfExtents);
}

Vector MaxCorner(const Aabb& box)
{
    return Vector::Sum(box.m_centre, box.m_halfExtents);
}

} // namespace

namespace Geometry {

// Indexed by the flags BuildOccluderPlanes sets: 1 and 2 for the eye below or above the box in z,
// 4 and 8 in y, 16 and 32 in x. Each row lists the outline corners seen from there, as BoxCorner
// numbers in winding order; that order decides which way the edge planes face. Empty rows stand
// for the eye inside, or for both sides of one axis at once. The largest index is 2 + 8 + 32 = 42.
const SilhouetteRow SilhouetteTable[SilhouetteRowCount] = {
    {0, {}},
    {4, {0, 2, 6, 4}},
    {4, {5, 7, 3, 1}},
    {0, {}},
    {4, {1, 0, 4, 5}},
    {6, {1, 0, 2, 6, 4, 5}},
    {6, {1, 0, 4, 5, 7, 3}},
    {0, {}},
    {4, {2, 3, 7, 6}},
    {6, {2, 3, 7, 6, 4, 0}},
    {6, {2, 3, 1, 5, 7, 6}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {4, {1, 3, 2, 0}},
    {6, {1, 3, 2, 6, 4, 0}},
    {6, {1, 5, 7, 3, 2, 0}},
    {0, {}},
    {6, {5, 1, 3, 2, 0, 4}},
    {6, {5, 1, 3, 2, 6, 4}},
    {6, {5, 7, 3, 2, 0, 4}},
    {0, {}},
    {6, {1, 3, 7, 6, 2, 0}},
    {6, {1, 3, 7, 6, 4, 0}},
    {6, {1, 5, 7, 6, 2, 0}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {4, {4, 6, 7, 5}},
    {6, {4, 0, 2, 6, 7, 5}},
    {6, {4, 6, 7, 3, 1, 5}},
    {0, {}},
    {6, {1, 0, 4, 6, 7, 5}},
    {6, {1, 0, 2, 6, 7, 5}},
    {6, {1, 0, 4, 6, 7, 3}},
    {0, {}},
    {6, {4, 6, 2, 3, 7, 5}},
    {6, {4, 0, 2, 3, 7, 5}},
    {6, {4, 6, 2, 3, 1, 5}},
};

bool IsInsideHalfExtents(const Vector& halfExtents, const Vector& v)
{
    return std::fabs(v.x) <= halfExtents.x && std::fabs(v.y) <= halfExtents.y && std::fabs(v.z) <= halfExtents.z &&
        std::fabs(v.w) <= halfExtents.w;
}

bool PointInBox(const Vector& centre, const Vector& halfExtents, const Vector& point)
{
    Vector offset = Vector::Subtract(point, centre);
    // IsInsideHalfExtents compares w as well, so a leftover w of 1 would fail against half extents
    // whose w is 0.
    offset.w = 0.0f;
    return IsInsideHalfExtents(halfExtents, offset);
}

bool PointInOrientedBox(const Vector& halfExtents, const Matrix& box, const Vector& point)
{
    // In box space the box is centred on the origin, so the placement has to carry the box's
    // centre.
    return PointInBox(Vector::ZeroVector, halfExtents, ToBoxSpace(box, point));
}

bool PointInPlaneTree(const PlaneTree& tree, const Vector& point)
{
    if (tree.m_nodes == nullptr || tree.m_planes == nullptr || tree.m_nodeCount <= 0)
        return false;
    int32_t node = 0;
    // A walk that ends visits each node at most once.
    for (int32_t step = 0; step < tree.m_nodeCount; ++step) {
        const PlaneTreeNode& n = tree.m_nodes[node];
        if (n.m_plane >= tree.m_planeCount)
            return false;
        // A point exactly on a plane counts as in front.
        const bool front = PlaneDistance(tree.m_planes[n.m_plane], point) >= 0.0f;
        const int32_t next = front ? n.m_front : n.m_back;
        // Index 0 is the root and cannot be a child, so it marks a leaf: the point is inside if it
        // left the last plane on its front side.
        if (next == 0)
            return front;
        if (next >= tree.m_nodeCount)
            return false;
        node = next;
    }
    // Reached when the links form a loop; the step limit turns that into "outside".
    return false;
}

Aabb OrientedBoxToAabb(const Vector& localCentre, const Vector& halfExtents, const Matrix& m)
{
    Aabb out;
    out.m_centre = Matrix::TransformPoint(m, localCentre);
    out.m_centre.w = 1.0f;
    const float h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    float world[3] = {0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        // Each box axis adds the absolute length of its shadow on the world axis. Half extents (3,
        // 1, 2) turned 90 degrees about z become (1, 3, 2); a unit cube turned 45 degrees grows to
        // about 1.41 in x and y.
        for (int row = 0; row < 3; ++row)
            world[axis] += std::fabs(m.m[row][axis]) * h[row];
    }
    out.m_halfExtents = Vector(world[0], world[1], world[2], 0.0f);
    return out;
}

float DistanceSquaredToBox(const Matrix& box, const Vector& point, const Vector& centre, const Vector& halfExtents)
{
    const Vector local = Vector::Subtract(ToBoxSpace(box, point), centre);
    // An axis on which the point is within the box adds nothing, so a point inside gives 0. Local
    // offset (5, 0, -3) with half extents (2, 1, 1) gives 3, 0 and 2, hence 13.
    const float dx = std::fmax(std::fabs(local.x) - halfExtents.x, 0.0f);
    const float dy = std::fmax(std::fabs(local.y) - halfExtents.y, 0.0f);
    const float dz = std::fmax(std::fabs(local.z) - halfExtents.z, 0.0f);
    return dx * dx + dy * dy + dz * dz;
}

Vector PlaneThroughEdge(const Vector& a, const Vector& b, const Vector& eye)
{
    // Scaling a by the eye's w lets one formula serve both cases: w 1 gives the vector from a to
    // the eye, w 0 leaves the eye's direction as it is.
    const Vector toEye = Vector::Subtract(eye, Vector::Scale(a, eye.w));
    // Swapping a and b flips the normal, so callers must pass edges in the table's winding.
    Vector n = Vector::Normalize(Vector::Cross(Vector::Subtract(b, a), toEye));
    n.w = -Vector::Dot(n, a);
    return n;
}

Vector BoxCorner(const Vector& maxCorner, const Vector& minCorner, int32_t index)
{
    if (index < 0 || index > 7)
        return Vector::ZeroVector;
    // Bit 4 selects x, bit 2 y and bit 1 z: index 6 is (max x, max y, min z). SilhouetteTable
    // relies on this numbering.
    return Vector((index & 4) != 0 ? maxCorner.x : minCorner.x, (index & 2) != 0 ? maxCorner.y : minCorner.y,
                  (index & 1) != 0 ? maxCorner.z : minCorner.z, 1.0f);
}

OccluderVolume BuildOccluderPlanes(const Vector& centre, const Vector& halfExtents, const Matrix& placement,
                                   const Vector& eye)
{
    Matrix inverse;
    Matrix::InvertRigid(inverse, placement);
    // The eye is brought into box space, where the faces are axis-aligned; each finished plane is
    // then taken back by the placement.
    const Vector e = TransformHomogeneous(inverse, eye);
    const Vector lo = Vector::Subtract(centre, halfExtents);
    const Vector hi = Vector::Sum(centre, halfExtents);

    OccluderVolume volume;
    // Unused slots stay zero. Their distance is 0 for any point, so AabbInOccluder never rejects a
    // box because of them.
    for (Vector& plane : volume.m_planes)
        plane = Vector::ZeroVector;

    // Per axis (z, y, x for planes 0, 1, 2): the face the eye is beyond, if any.
    const float eyeOn[3] = {e.z, e.y, e.x};
    const float loOn[3] = {lo.z, lo.y, lo.x};
    const float hiOn[3] = {hi.z, hi.y, hi.x};
    int32_t flags = 0;
    for (int axis = 0; axis < 3; ++axis) {
        float normal = 0.0f;
        float d = 0.0f;
        // With a low z face at -1 and the eye at z -3, w 1, the plane is (0, 0, -1, -1) and the
        // eye lies at distance 2. Face normals thus point towards the eye, and the hidden space
        // behind has negative distances. For an eye with w 0 just the sign of its component
        // counts.
        if (loOn[axis] * e.w > eyeOn[axis]) {
            normal = -1.0f;
            d = loOn[axis];
            flags |= 1 << (axis * 2);
        } else if (eyeOn[axis] > hiOn[axis] * e.w) {
            normal = 1.0f;
            d = -hiOn[axis];
            flags |= 2 << (axis * 2);
        } else {
            continue;
        }
        Vector face = Vector::ZeroVector;
        (axis == 0 ? face.z : axis == 1 ? face.y : face.x) = normal;
        face.w = d;
        volume.m_planes[axis] = Plane::Transform(placement, face);
    }

    const SilhouetteRow& row = SilhouetteTable[flags];
    if (row.m_count == 0) {
        // The eye is inside the box: a plane whose positive side holds everything.
        volume.m_planes[3] = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        return volume;
    }
    // An eye below in z and above in x gives flags 1 + 32 = 33, a six-corner outline filling
    // planes 3 to 8. The modulo joins the last corner to the first, closing the outline.
    for (int32_t i = 0; i < row.m_count; ++i) {
        const Vector a = BoxCorner(hi, lo, row.m_corners[i]);
        const Vector b = BoxCorner(hi, lo, row.m_corners[(i + 1) % row.m_count]);
        volume.m_planes[3 + i] = Plane::Transform(placement, PlaneThroughEdge(a, b, e));
    }
    return volume;
}

bool AabbInFrustum(const Vector* frustum, const Aabb& box)
{
    const Vector lo = MinCorner(box);
    const Vector hi = MaxCorner(box);
    for (int32_t i = 0; i < FrustumPlaneCount; ++i) {
        // If even the farthest corner is behind one plane, the whole box is. A box outside near a
        // frustum corner may still pass, so the test errs towards visible.
        if (PlaneDistance(frustum[i], FarthestCorner(frustum[i], lo, hi)) < 0.0f)
            return false;
    }
    return true;
}

bool AabbInOccluder(const OccluderVolume& volume, const Aabb& box)
{
    const Vector lo = MinCorner(box);
    const Vector hi = MaxCorner(box);
    for (const Vector& plane : volume.m_planes) {
        // The reverse demand of the frustum test: no corner may stick out in front of any plane,
        // so partly hidden boxes count as not hidden.
        if (PlaneDistance(plane, FarthestCorner(plane, lo, hi)) > 0.0f)
            return false;
    }
    return true;
}

bool OrientedBoxInFrustum(const Vector* frustum, const Vector& localCentre, const Vector& halfExtents, const Matrix& m)
{
    return AabbInFrustum(frustum, OrientedBoxToAabb(localCentre, halfExtents, m));
}

bool OrientedBoxInOccluder(const OccluderVolume& volume, const OrientedBox& box)
{
    // The enclosing box is larger than the oriented one, so this can miss a hidden box.
    return AabbInOccluder(volume, OrientedBoxToAabb(box.m_centre, box.m_halfExtents, box.m_placement));
}

bool AabbVisible(const Vector* frustum, const Aabb& box, const Array<OccluderVolume>* occluders)
{
    if (!AabbInFrustum(frustum, box))
        return false;
    if (occluders == nullptr)
        return true;
    // One occluder has to hide the whole box alone; two that each cover half of it do not add up.
    for (int32_t i = 0; i < occluders->GetSize(); ++i) {
        if (AabbInOccluder((*occluders)[i], box))
            return false;
    }
    return true;
}

bool OrientedBoxVisible(const Vector* frustum, const OrientedBox& box, const Array<OccluderVolume>* occluders)
{
    return AabbVisible(frustum, OrientedBoxToAabb(box.m_centre, box.m_halfExtents, box.m_placement), occluders);
}

OrientedBox ReadOrientedBox(std::span<const float, OrientedBoxRecordWords> r)
{
    OrientedBox box;
    // Word 0 is not used here. Words 1 to 3 are the centre, 4 to 6 the half extents and 7 to 18
    // four matrix rows of three floats, whose missing fourth column is filled in as 0, 0, 0, 1.
    box.m_centre = Vector(r[1], r[2], r[3], 1.0f);
    box.m_halfExtents = Vector(r[4], r[5], r[6], 0.0f);
    box.m_placement = Matrix(Vector(r[7], r[8], r[9], 0.0f), Vector(r[10], r[11], r[12], 0.0f),
                             Vector(r[13], r[14], r[15], 0.0f), Vector(r[16], r[17], r[18], 1.0f));
    box.m_placementCopy = box.m_placement;
    return box;
}

} // namespace Geometry

namespace Plane {

bool IntersectPlane(const Vector& plane1, const Vector& plane2, Vector* outPoint, Vector* outDirection)
{
    const float c = Vector::Dot(plane1, plane2);
    // Rejects normals within about 4.4 degrees of parallel or opposite, which also keeps s below
    // from nearing zero. Both normals must have unit length.
    if (std::fabs(c) >= 0.997f)
        return false;
    // Without both outputs the call is a plain yes or no test.
    if (outPoint == nullptr || outDirection == nullptr)
        return true;
    const float s = 1.0f - c * c;
    const float d1 = plane1.w;
    const float d2 = plane2.w;
    // Finds the point of the common line nearest the origin. For x = 2 and y = 3, the planes (1,
    // 0, 0, -2) and (0, 1, 0, -3), c is 0, s is 1 and the point is (2, 3, 0).
    Vector point = Vector::Sum(Vector::Scale(plane2, (d1 * c - d2) / s), Vector::Scale(plane1, (d2 * c - d1) / s));
    point.w = 1.0f;
    Vector direction = Vector::Cross(plane1, plane2);
    direction.w = 0.0f;
    *outPoint = point;
    *outDirection = direction;
    return true;
}

bool IntersectLine(const Vector& point, const Vector& direction, const Vector& plane, Vector* out)
{
    const float along = Vector::Dot(direction, plane);
    // Only an exactly parallel line is refused, even one lying in the plane.
    if (along == 0.0f)
        return false;
    if (out == nullptr)
        return true;
    // The line is endless both ways, so t may be negative. From z 5 along (0, 0, -2) to the plane
    // z = 1, t is -(5 - 1) / -2 = 2.
    const float t = -(Vector::Dot(plane, point) + plane.w) / along;
    Vector hit = Vector::Sum(point, Vector::Scale(direction, t));
    hit.w = 1.0f;
    *out = hit;
    return true;
}

Vector Transform(const Matrix& m, const Vector& plane)
{
    Vector n = TransformHomogeneous(m, Vector(plane.x, plane.y, plane.z, 0.0f));
    // This point lies on the plane only if the normal has unit length. Moving z = 2 up by 3 takes
    // (0, 0, 2) to (0, 0, 5), so the new w is -5. The matrix should only rotate and translate, or
    // the normal may no longer fit the surface.
    Vector onPlane = Vector::Scale(plane, -plane.w);
    onPlane.w = 1.0f;
    const Vector moved = Matrix::TransformPoint(m, onPlane);
    n.w = -Vector::Dot(n, moved);
    return n;
}

} // namespace Plane

Vector EulerToRotationVector(const Vector& angles, const Matrix& frame)
{
    const float cx = std::cos(angles.x * 0.5f);
    const float sx = std::sin(angles.x * 0.5f);
    const float cy = std::cos(angles.y * 0.5f);
    const float sy = std::sin(angles.y * 0.5f);
    const float cz = std::cos(angles.z * 0.5f);
    const float sz = std::sin(angles.z * 0.5f);
    // v and s are the vector and scalar parts of the quaternion product z * x * y of the three
    // half-angle turns.
    const Vector v(cz * cy * sx - sz * sy * cx, cz * sy * cx + sz * cy * sx, cz * sy * sx + sz * cy * cx, 0.0f);
    const float s = cz * cy * cx - sz * sy * sx;
    const float lengthSquared = v.LengthSquared();
    // Here v's length is the sine of half the angle, so turns under about 3.6 degrees give zero;
    // this also avoids dividing by almost nothing.
    if (lengthSquared < 0.001f)
        return Vector::ZeroVector;
    // Rounding can push s just past 1, where acos would give NaN.
    const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, s)));
    // Makes v a unit axis times the full angle. For angles (pi/2, 0, 0), v.x and s are both 0.707,
    // acos gives pi/4 and r.x comes out as pi/2.
    const Vector r = Vector::Scale(v, 2.0f * angle / std::sqrt(lengthSquared));
    Vector out = Vector::Sum(Vector::Sum(Vector::Scale(frame.GetRight(), r.x), Vector::Scale(frame.GetUp(), r.y)),
                             Vector::Scale(frame.GetLook(), r.z));
    out.w = 0.0f;
    return out;
}
