/*
 * Picks box corners by index and refits an axis-aligned box around them after a transform.
 */
#include "core/Aabb.h"

Vector Aabb::GetCorner(const Aabb& box, int index)
{
    const Vector lo = Vector::Subtract(box.m_centre, box.m_halfExtents);
    const Vector hi = Vector::Sum(box.m_centre, box.m_halfExtents);
    if (index == 0)
        return lo;
    if (index == 7)
        return hi;
    if (index < 0 || index > 7)
        return Vector::ZeroVector;
    // Index 5 (binary 101) takes x and z from hi and y from lo.
    return {(index & 4) ? hi.x : lo.x, (index & 2) ? hi.y : lo.y, (index & 1) ? hi.z : lo.z, 1.0f};
}

Aabb TransformBoundingBox(const Aabb& box, const Matrix& m)
{
    // Seeding both bounds with a real corner keeps the origin from being drawn into the box.
    Vector lo = Matrix::TransformProjected(m, Aabb::GetCorner(box, 0));
    Vector hi = lo;
    for (int i = 1; i < 8; ++i) {
        const Vector corner = Matrix::TransformProjected(m, Aabb::GetCorner(box, i));
        lo = Vector::Min(lo, corner);
        hi = Vector::Max(hi, corner);
    }
    // Bounds of 2 and 6 give half 2 and centre 4.
    const Vector half = Vector::Scale(Vector::Subtract(hi, lo), 0.5f);
    const Vector centre = Vector::Sum(lo, half);
    return {Vector(centre.x, centre.y, centre.z, 1.0f), Vector(half.x, half.y, half.z, 0.0f)};
}
