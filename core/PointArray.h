#pragma once

#include "core/Volume.h"

#include <cstdint>

// A run of points with the center of their bounding volume. The points are allocated from
// the heap current when they are made.
class PointArray {
public:
    PointArray() = default;
    ~PointArray();
    PointArray(const PointArray&) = delete;
    PointArray& operator=(const PointArray&) = delete;

    // Copies the points (reallocated when the counts differ) and the bounding center.
    void Assign(const PointArray& other);
    // Frees the points and allocates n new zero points (none for n <= 0). False, with no
    // points, when they cannot be allocated.
    bool Resize(int32_t n);
    // Every point through Matrix::TransformPoint.
    void Transform(const Matrix& matrix);
    // Takes the points as control points of consecutive cubic segments and returns the point
    // nearest to p on the straight segments from point i to i + 3 (i = 1, 4, 7, ...);
    // outIndex receives that segment's number. With fewer than five points no segment is
    // tested: outIndex is 0 and the result is point 0 (p itself when there are none).
    Vector FindNearestSegment(const Vector& p, int32_t& outIndex) const;

    int32_t GetCount() const { return m_count; }
    Vector* GetPoints() { return m_points; }
    const Vector* GetPoints() const { return m_points; }
    BoundingVolume& GetBoundingVolume() { return m_bounds; }
    const BoundingVolume& GetBoundingVolume() const { return m_bounds; }

private:
    void FreePoints();

    int32_t m_count = 0;
    Vector* m_points = nullptr;
    BoundingVolume m_bounds;
};
