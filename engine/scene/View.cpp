/*
 * Turns a camera matrix and projection parameters into matrices, frustum planes and frustum
 * corners. The setters here store a value and clear the cache flags; the getters rebuild on
 * demand, the planes from the view-projection and that from the view and projection matrices.
 * Points are row vectors multiplied from the left, so each clip coordinate comes from a matrix
 * column. The corners are found by intersecting planes, without the inverse matrix.
 */
#include "engine/scene/View.h"

#include <cmath>

namespace {

// Planes closer to parallel than this have no usable intersection line.
constexpr float ParallelLimit = 0.997f;

Vector Column(const Matrix& m, int c)
{
    return Vector(m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]);
}

// Scaling w along with the normal keeps the plane in place and makes its equation give a true
// distance: (0, 0, 2, -4) becomes (0, 0, 1, -2), two units from the origin.
Vector NormalizePlane(const Vector& plane)
{
    const float length = std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
    if (length == 0.0f)
        return Vector::ZeroVector;
    const float inverse = 1.0f / length;
    return Vector(plane.x * inverse, plane.y * inverse, plane.z * inverse, plane.w * inverse);
}

// The line where two planes meet: a point on it (w 1) and its direction (w 0).
bool IntersectPlanes(const Vector& a, const Vector& b, Vector& point, Vector& direction)
{
    // Dot leaves out w, so for unit normals c is the cosine of the angle between them. The limit
    // rejects pairs within about 4.4 degrees of parallel, whether they face the same or opposite
    // ways.
    const float c = Vector::Dot(a, b);
    if (std::fabs(c) >= ParallelLimit)
        return false;
    // The point is sought as a * fromA + b * fromB. Putting that into both plane equations gives
    // two linear equations with determinant 1 - c * c, which the test above keeps away from zero.
    // The formula assumes unit normals.
    const float denominator = 1.0f - c * c;
    const float fromB = (a.w * c - b.w) / denominator;
    const float fromA = (b.w * c - a.w) / denominator;
    point = Vector(b.x * fromB + a.x * fromA, b.y * fromB + a.y * fromA, b.z * fromB + a.z * fromA, 1.0f);
    direction = Vector::Cross(a, b);
    direction.w = 0.0f;
    return true;
}

// Where a line meets a plane (w 1).
bool IntersectLine(const Vector& point, const Vector& direction, const Vector& plane, Vector& out)
{
    const float along = Vector::Dot(direction, plane);
    if (along == 0.0f)
        return false;
    // From the origin along (0, 0, 2) to the plane (0, 0, 1, -10), along is 2 and t is 5, so the
    // hit is at z = 10.
    const float t = -(Vector::Dot(plane, point) + plane.w) / along;
    out = Vector(point.x + direction.x * t, point.y + direction.y * t, point.z + direction.z * t, 1.0f);
    return true;
}

bool AllFinite(const Matrix& m)
{
    for (const auto& row : m.m)
        for (float value : row)
            if (!std::isfinite(value))
                return false;
    return true;
}

} // namespace

View::View()
{
    m_cameraMatrix = Matrix::Identity;
    // Seeds the projection that GetProjection falls back on when later parameters give none.
    BuildProjection(m_projection);
}

void View::CopyFrom(const View& other)
{
    m_cameraMatrix = other.m_cameraMatrix;
    m_fieldOfView = other.m_fieldOfView;
    m_aspectRatio = other.m_aspectRatio;
    m_orthographic = other.m_orthographic;
    m_near = other.m_near;
    m_far = other.m_far;
    m_spare = other.m_spare;
    Invalidate();
}

bool View::BuildProjection(Matrix& out) const
{
    Matrix p{};
    if (m_orthographic != 0) {
        const float depth = m_far - m_near;
        if (m_fieldOfView == 0.0f || m_aspectRatio == 0.0f || depth == 0.0f)
            return false;
        p.m[0][0] = 2.0f / m_fieldOfView;
        p.m[1][1] = 2.0f / m_aspectRatio;
        // Depth runs from 0 at near to 1 at far: with near 1 and far 101, z = 51 gives 0.51 - 0.01
        // = 0.5.
        p.m[2][2] = 1.0f / depth;
        p.m[3][2] = -m_near / depth;
        p.m[3][3] = 1.0f;
    } else {
        const float tangent = std::tan(m_fieldOfView * 0.5f);
        // The negated comparison refuses a NaN field of view as well.
        if (!(m_fieldOfView > 0.0f) || tangent == 0.0f || m_aspectRatio == 0.0f)
            return false;
        const float f = 1.0f / tangent;
        // With near 1 and far 101, q is 1.01, so z = 1 gives depth 0 and z = 101 gives (102.01 -
        // 1.01) / 101 = 1. Without a far plane depth is 1 - near / z, which nears 1 with distance.
        const float q = m_far > 0.0f ? m_far / (m_far - m_near) : 1.0f;
        if (q == 0.0f)
            return false;
        p.m[0][0] = f / m_aspectRatio;
        p.m[1][1] = f;
        p.m[2][2] = q;
        p.m[2][3] = 1.0f;
        p.m[3][2] = -q * m_near;
    }
    // Catches what the tests above let through, such as a perspective far equal to near, where q
    // is infinite.
    if (!AllFinite(p))
        return false;
    out = p;
    return true;
}

const Matrix& View::GetProjection() const
{
    if (!m_projectionValid) {
        Matrix projection;
        if (BuildProjection(projection))
            m_projection = projection;
        // Set even when the build failed, so the old projection serves without a retry until the
        // next Invalidate.
        m_projectionValid = 1;
    }
    return m_projection;
}

Matrix View::GetViewMatrix() const
{
    Matrix view;
    Matrix::InvertRigid(view, m_cameraMatrix);
    return view;
}

const Matrix& View::GetViewProjection() const
{
    if (!m_viewProjectionValid) {
        Matrix::Multiply(m_viewProjection, GetViewMatrix(), GetProjection());
        // Computed in the same step so that one flag covers both matrices.
        m_inverseViewProjection = Inverse(m_viewProjection);
        m_viewProjectionValid = 1;
    }
    return m_viewProjection;
}

const Matrix& View::GetInverseViewProjection() const
{
    GetViewProjection();
    return m_inverseViewProjection;
}

const Vector* View::GetFrustumPlanes() const
{
    if (!m_planesValid) {
        const Matrix& m = GetViewProjection();
        const Vector c0 = Column(m, 0);
        const Vector c1 = Column(m, 1);
        const Vector c2 = Column(m, 2);
        const Vector c3 = Column(m, 3);
        // Inside means -w <= x <= w, -w <= y <= w and 0 <= z <= w in clip space, and each plane is
        // one of these tests. In the default view c3 + c0 is (1, 0, 1, 0), so the left plane keeps
        // points with x >= -z.
        m_planes[Left] = NormalizePlane(Vector::Sum(c3, c0));
        m_planes[Right] = NormalizePlane(Vector::Subtract(c3, c0));
        m_planes[Bottom] = NormalizePlane(Vector::Sum(c3, c1));
        m_planes[Top] = NormalizePlane(Vector::Subtract(c3, c1));
        m_planes[Near] = NormalizePlane(c2);
        m_planes[Far] = m_far > 0.0f ? NormalizePlane(Vector::Subtract(c3, c2)) : Vector::ZeroVector;
        m_planesValid = 1;
    }
    return m_planes;
}

Vector View::GetPosition() const
{
    return m_cameraMatrix.GetTranslation();
}

Vector View::GetDirection() const
{
    return m_cameraMatrix.GetLook();
}

Vector View::Unproject(const Vector& v) const
{
    return Matrix::TransformProjected(GetInverseViewProjection(), v);
}

void View::GetFrustumCorners(const Vector* planes, Vector* corners)
{
    const int edges[4][2] = {{Left, Bottom}, {Left, Top}, {Right, Bottom}, {Right, Top}};
    for (int e = 0; e < 4; ++e) {
        Vector point;
        Vector direction;
        Vector& nearCorner = corners[2 * e];
        Vector& farCorner = corners[2 * e + 1];
        // Both corners stay at the origin when nothing intersects. That happens to the far corner
        // of a view with no far distance, because no line meets the zero plane.
        nearCorner = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        farCorner = nearCorner;
        if (!IntersectPlanes(planes[edges[e][0]], planes[edges[e][1]], point, direction))
            continue;
        IntersectLine(point, direction, planes[Near], nearCorner);
        IntersectLine(point, direction, planes[Far], farCorner);
    }
}

void View::SetCameraMatrix(const Matrix& camera)
{
    m_cameraMatrix = camera;
    Invalidate();
}

void View::SetFieldOfView(float fieldOfView)
{
    m_fieldOfView = fieldOfView;
    Invalidate();
}

void View::SetAspectRatio(float aspectRatio)
{
    m_aspectRatio = aspectRatio;
    Invalidate();
}

void View::SetOrthographic(bool orthographic)
{
    m_orthographic = orthographic ? 1 : 0;
    Invalidate();
}

void View::SetNear(float nearDistance)
{
    m_near = nearDistance;
    Invalidate();
}

void View::SetFar(float farDistance)
{
    m_far = farDistance;
    Invalidate();
}

// Later caches are built from earlier ones, so clearing the projection flag alone would leave the
// view-projection and planes stale.
void View::Invalidate()
{
    m_projectionValid = 0;
    m_viewProjectionValid = 0;
    m_planesValid = 0;
}
