#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

// A camera's view: its world transform and projection, with the projection, the
// view-projection (and its inverse) and the frustum planes computed on first use after a
// change. Planes are (a, b, c, d) with a point p inside when a px + b py + c pz + d >= 0.
//
// The caches are filled lazily by whichever thread asks first; a view is read by one
// thread at a time.
class View {
public:
    static constexpr int32_t PlaneCount = 6;
    static constexpr int32_t CornerCount = 8;
    enum Plane : int32_t { Left, Right, Bottom, Top, Near, Far };
    static constexpr float DefaultFieldOfView = 1.5707964f;

    // Field of view pi / 2, aspect 1, perspective, near 1, no far plane, identity camera.
    View();

    // The camera matrix, the five projection parameters and the spare vector; caches
    // invalid.
    void CopyFrom(const View& other);

    // Perspective: f = 1 / tan(fov / 2), q = far / (far - near) with a far plane, else 1:
    // rows (f / aspect, 0, 0, 0), (0, f, 0, 0), (0, 0, q, 1), (0, 0, -q near, 0).
    // Orthographic (fov the width, aspect the height): rows (2 / w, 0, 0, 0),
    // (0, 2 / h, 0, 0), (0, 0, 1 / (far - near), 0), (0, 0, -near / (far - near), 1).
    // Parameters that give no finite invertible projection (a field of view of 0, a zero
    // width) keep the last valid one.
    const Matrix& GetProjection() const;
    // The rigid inverse of the camera matrix.
    Matrix GetViewMatrix() const;
    // View matrix x projection, and its inverse (computed with it).
    const Matrix& GetViewProjection() const;
    const Matrix& GetInverseViewProjection() const;
    // Left, right, bottom, top, near, far from the view-projection's columns, each divided
    // by the length of its normal (a zero normal gives the zero plane); the far plane is
    // zero without a far distance.
    const Vector* GetFrustumPlanes() const;
    // The camera's position (row 3) and look direction (row 2).
    Vector GetPosition() const;
    Vector GetDirection() const;
    // v x the inverse view-projection, divided by w when w is not 0.
    Vector Unproject(const Vector& v) const;
    // The corners where the four edge lines of the planes (left-bottom, left-top,
    // right-bottom, right-top) meet the near and then the far plane: (left-bottom near,
    // left-bottom far, left-top near, left-top far, right-bottom near, ...).
    static void GetFrustumCorners(const Vector* planes, Vector* corners);

    const Matrix& GetCameraMatrix() const { return m_cameraMatrix; }
    float GetFieldOfView() const { return m_fieldOfView; }
    float GetAspectRatio() const { return m_aspectRatio; }
    bool IsOrthographic() const { return m_orthographic != 0; }
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    const Vector& GetSpare() const { return m_spare; }

    // Each change clears the caches.
    void SetCameraMatrix(const Matrix& camera);
    void SetFieldOfView(float fieldOfView);
    void SetAspectRatio(float aspectRatio);
    // An orthographic view takes its width and height in place of the field of view and
    // the aspect ratio.
    void SetOrthographic(bool orthographic);
    void SetNear(float nearDistance);
    void SetFar(float farDistance);
    void SetSpare(const Vector& spare) { m_spare = spare; }
    void Invalidate();

private:
    // The projection of the current parameters; false when they give none.
    bool BuildProjection(Matrix& out) const;

    mutable Matrix m_projection;
    mutable Matrix m_viewProjection;
    mutable Matrix m_inverseViewProjection;
    mutable Vector m_planes[PlaneCount];
    mutable uint8_t m_projectionValid = 0;
    mutable uint8_t m_viewProjectionValid = 0;
    mutable uint8_t m_planesValid = 0;
    Matrix m_cameraMatrix;
    float m_fieldOfView = DefaultFieldOfView;
    float m_aspectRatio = 1.0f;
    int32_t m_orthographic = 0;
    float m_near = 1.0f;
    float m_far = -1.0f;
    Vector m_spare{0.0f, 0.0f, 0.0f, 0.0f};
};
