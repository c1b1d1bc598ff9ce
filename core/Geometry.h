#pragma once

#include "core/Aabb.h"
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>
#include <span>

// Stateless routines on boxes, planes and transforms.
//
// A plane is a Vector (n.x, n.y, n.z, d): p lies on it when n.p + d = 0 and on its positive
// side when n.p + d > 0. A box is a centre and half extents; its corner index has bit 2 for
// x, bit 1 for y and bit 0 for z (0 = min, 1 = max). Frustum planes point into the frustum.

// A box with its placement, and a copy of the placement.
struct OrientedBox
{
    Vector m_centre;
    Vector m_halfExtents;
    Matrix m_placement;
    Matrix m_placementCopy;
};

static_assert(sizeof(OrientedBox) == 160);

// The space hidden behind an occluder box as seen from an eye: everything on the negative
// side of all nine planes. Planes 0, 1 and 2 are the faces towards the eye on the z, y and x
// axes (zero when that face looks away); planes 3 to 8 run through the silhouette edges
// (zero where the silhouette has fewer than six edges).
struct OccluderVolume
{
    static constexpr int32_t PlaneCount = 9;

    Vector m_planes[PlaneCount];
};

static_assert(sizeof(OccluderVolume) == 144);

// One node of a plane tree: children are node numbers, 0 ends the walk.
struct PlaneTreeNode
{
    uint16_t m_plane;
    uint16_t m_front;
    uint16_t m_back;
};

static_assert(sizeof(PlaneTreeNode) == 6);

// Planes and the nodes that test them, node 0 first.
struct PlaneTree
{
    const Vector* m_planes = nullptr;
    int32_t m_planeCount = 0;
    const PlaneTreeNode* m_nodes = nullptr;
    int32_t m_nodeCount = 0;
};

namespace Geometry {

constexpr int32_t FrustumPlaneCount = 6;
constexpr int32_t SilhouetteRowCount = 43;
constexpr int32_t OrientedBoxRecordWords = 19;

// The corners of the silhouette an eye sees of a box, by the faces it is beyond.
struct SilhouetteRow
{
    uint8_t m_count;
    uint8_t m_corners[6];
};

// Indexed by face flags: 1 / 2 beyond the min / max z face, 4 / 8 for y, 16 / 32 for x.
// Rows with a count of 0 occur only for an eye inside the box.
extern const SilhouetteRow SilhouetteTable[SilhouetteRowCount];

// |v| <= h on all four components.
bool IsInsideHalfExtents(const Vector& halfExtents, const Vector& v);
// The point inside the box {centre, half extents}; the point's w is not compared.
bool PointInBox(const Vector& centre, const Vector& halfExtents, const Vector& point);
// The point inside the box of those half extents around the origin of the rigid matrix.
bool PointInOrientedBox(const Vector& halfExtents, const Matrix& box, const Vector& point);
// Walks the tree from node 0, to the front child where n.p + d >= 0 and else to the back
// child: true on leaving a front side, false on leaving a back side. False for an empty tree
// and for a tree whose indices leave it or whose walk does not end.
bool PointInPlaneTree(const PlaneTree& tree, const Vector& point);

// The world box around a box placed by the matrix: centre w 1, half extents w 0.
Aabb OrientedBoxToAabb(const Vector& localCentre, const Vector& halfExtents, const Matrix& m);
// Squared distance from the point to the box placed by the rigid matrix; 0 inside it.
float DistanceSquaredToBox(const Matrix& box, const Vector& point, const Vector& centre, const Vector& halfExtents);

// The plane through the edge a-b that contains the eye (a point for w 1, a direction for w 0).
Vector PlaneThroughEdge(const Vector& a, const Vector& b, const Vector& eye);
// The corner of that index (w 1); the zero vector for an index above 7.
Vector BoxCorner(const Vector& maxCorner, const Vector& minCorner, int32_t index);

// The volume hidden behind the box placed by the rigid matrix as seen from the eye (w 1 for
// a point, 0 for a direction). An eye inside the box gets a volume that hides nothing.
OccluderVolume BuildOccluderPlanes(const Vector& centre, const Vector& halfExtents, const Matrix& placement,
                                   const Vector& eye);

// False when the box lies wholly on the negative side of one of the six planes.
bool AabbInFrustum(const Vector* frustum, const Aabb& box);
// True when the box lies wholly inside the volume (on the negative side of all nine planes).
bool AabbInOccluder(const OccluderVolume& volume, const Aabb& box);
bool OrientedBoxInFrustum(const Vector* frustum, const Vector& localCentre, const Vector& halfExtents, const Matrix& m);
bool OrientedBoxInOccluder(const OccluderVolume& volume, const OrientedBox& box);
// In the frustum and inside none of the occluder volumes; a null list holds none.
bool AabbVisible(const Vector* frustum, const Aabb& box, const Array<OccluderVolume>* occluders);
bool OrientedBoxVisible(const Vector* frustum, const OrientedBox& box, const Array<OccluderVolume>* occluders);

// A box record: word 0 unused, centre 1..3, half extents 4..6, the three axis rows 7..15 and
// the translation 16..18; the placement is stored twice.
OrientedBox ReadOrientedBox(std::span<const float, OrientedBoxRecordWords> record);

} // namespace Geometry

namespace Plane {

// The line where the planes meet. False when their normals are within about 4.4 degrees of
// parallel; true without writing when either out is null.
bool IntersectPlane(const Vector& plane1, const Vector& plane2, Vector* outPoint, Vector* outDirection);
// Where the line meets the plane. False when the line runs parallel to it; true without
// writing when out is null.
bool IntersectLine(const Vector& point, const Vector& direction, const Vector& plane, Vector* out);
// The plane moved by the matrix.
Vector Transform(const Matrix& m, const Vector& plane);

} // namespace Plane

// The rotation of the Euler angles (x, y, z) as axis times angle, expressed in the frame's
// rows (w 0); the zero vector for a rotation too small to have an axis.
Vector EulerToRotationVector(const Vector& angles, const Matrix& frame);
