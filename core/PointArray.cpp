/*
 * Manages an owned array of points that is replaced as a whole on resizing, and searches it for
 * the nearest chord of a chain of cubic segments. m_count is 0 whenever m_points is null, so the
 * loops need no null check.
 */
#include "core/PointArray.h"

#include "core/MathUtil.h"
#include "core/Memory.h"

#include <cfloat>
#include <cstring>

PointArray::~PointArray()
{
    FreePoints();
}

void PointArray::FreePoints()
{
    MemFree(m_points);
    m_points = nullptr;
    m_count = 0;
}

bool PointArray::Resize(int32_t n)
{
    FreePoints();
    if (n <= 0)
        return true;
    m_points = static_cast<Vector*>(MemAlloc(static_cast<size_t>(n) * sizeof(Vector)));
    if (m_points == nullptr)
        return false;
    for (int32_t i = 0; i < n; ++i)
        m_points[i] = Vector::ZeroVector;
    m_count = n;
    return true;
}

void PointArray::Assign(const PointArray& other)
{
    if (this == &other)
        return;
    // Equal counts reuse the present storage; a failed Resize leaves this array empty with its old
    // bounding center.
    if (m_count != other.m_count && !Resize(other.m_count))
        return;
    if (m_count > 0)
        std::memcpy(static_cast<void*>(m_points), other.m_points, static_cast<size_t>(m_count) * sizeof(Vector));
    m_bounds.m_center = other.m_bounds.m_center;
}

void PointArray::Transform(const Matrix& matrix)
{
    for (int32_t i = 0; i < m_count; ++i)
        m_points[i] = Matrix::TransformPoint(matrix, m_points[i]);
}

Vector PointArray::FindNearestSegment(const Vector& p, int32_t& outIndex) const
{
    float best = FLT_MAX;
    int32_t bestStart = 1;
    Vector nearest = m_count > 0 ? m_points[0] : p;
    // The bound keeps i + 3 a valid index: 8 points give i = 1 and 4, and a best start of 4 yields
    // segment (4 - 1) / 3 = 1.
    for (int32_t i = 1; i < m_count - 3; i += 3) {
        const Vector q = NearestPointOnSegment(p, m_points[i], m_points[i + 3]);
        const float d = Vector::Subtract(q, p).LengthSquared();
        if (d < best) {
            best = d;
            bestStart = i;
            nearest = q;
        }
    }
    outIndex = (bestStart - 1) / 3;
    return nearest;
}
