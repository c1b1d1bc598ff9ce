#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"

// Axis-aligned box: centre (w 1) and half extents (w 0).
struct Aabb
{
    Vector m_centre;
    Vector m_halfExtents;

    // Index 0 is centre - half extents, 7 is centre + half extents (each with the w of that
    // difference or sum); 1 to 6 are the mixed corners (from the maximum where
    // bit 2 is set for x, bit 1 for y, bit 0 for z) with w 1. Any other index gives the zero vector.
    static Vector GetCorner(const Aabb& box, int index);
};

static_assert(sizeof(Aabb) == 32);

// The axis-aligned box around the box's eight corners transformed (projected) by m.
Aabb TransformBoundingBox(const Aabb& box, const Matrix& m);
