/*
 * Checks the matrices, frustum planes and corners that a view derives from its field of view,
 * aspect ratio, near and far distances and camera matrix. Tests set parameters first and then ask
 * for a result, which the view works out and caches, so several of them change a parameter after a
 * read to see that the old result goes. Points are row vectors: translation sits in row 3, and a
 * perspective projection copies z into w.
 */
#include "engine/scene/View.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectRow(const Matrix& m, int r, float a, float b, float c, float d)
{
    SCOPED_TRACE(r);
    EXPECT_NEAR(m.m[r][0], a, 1e-5f);
    EXPECT_NEAR(m.m[r][1], b, 1e-5f);
    EXPECT_NEAR(m.m[r][2], c, 1e-5f);
    EXPECT_NEAR(m.m[r][3], d, 1e-5f);
}

void ExpectVector(const Vector& v, float x, float y, float z, float w, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
    EXPECT_NEAR(v.w, w, tolerance);
}

// The signed distance of a point from a plane whose normal has length 1. It is positive on the
// side the normal points to, which for frustum planes is the inside.
float Side(const Vector& plane, const Vector& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// An orthographic view from the origin along +z: x within +-w / 2, y within +-h / 2.
View Orthographic(float width, float height, float nearDistance, float farDistance)
{
    View view;
    view.SetOrthographic(true);
    // In orthographic mode the field of view carries the width and the aspect ratio carries the
    // height, not a quotient.
    view.SetFieldOfView(width);
    view.SetAspectRatio(height);
    view.SetNear(nearDistance);
    view.SetFar(farDistance);
    return view;
}

TEST(ViewTest, TheDefaultViewIsAQuarterTurnWithoutAFarPlane)
{
    const View view;
    const Matrix& p = view.GetProjection();
    ExpectRow(p, 0, 1, 0, 0, 0);
    ExpectRow(p, 1, 0, 1, 0, 0);
    // With no far plane the depth is (z - 1) / z: 0 at the near distance of 1, and approaching 1
    // with growing z.
    ExpectRow(p, 2, 0, 0, 1, 1);
    ExpectRow(p, 3, 0, 0, -1, 0);
    const Vector* planes = view.GetFrustumPlanes();
    // An all-zero plane gives 0 for every point, so a test for negative sides never rejects
    // anything by it.
    ExpectVector(planes[View::Far], 0, 0, 0, 0);
    ExpectVector(planes[View::Near], 0, 0, 1, -1);
    ExpectVector(planes[View::Left], 0.7071068f, 0, 0.7071068f, 0);
    ExpectVector(view.GetPosition(), 0, 0, 0, 1);
    ExpectVector(view.GetDirection(), 0, 0, 1, 0);
}

TEST(ViewTest, PerspectiveAndOrthographicProjections)
{
    View perspective;
    perspective.SetFieldOfView(1.0f);
    perspective.SetAspectRatio(2.0f);
    perspective.SetNear(2.0f);
    perspective.SetFar(10.0f);
    // The field of view is the full vertical angle, so its half goes into the tangent, and only
    // the x scale is divided by the aspect ratio. Depth scales by 10 / (10 - 2) = 1.25 and shifts
    // by -2 * 1.25 = -2.5, which gives 0 at z = 2 and (12.5 - 2.5) / 10 = 1 at z = 10.
    const float f = 1.0f / std::tan(0.5f);
    const Matrix& p = perspective.GetProjection();
    ExpectRow(p, 0, f / 2.0f, 0, 0, 0);
    ExpectRow(p, 1, 0, f, 0, 0);
    ExpectRow(p, 2, 0, 0, 1.25f, 1);
    ExpectRow(p, 3, 0, 0, -2.5f, 0);

    // The scales are 2 / 4 and 2 / 8 for x and y and 1 / (5 - 1) for z, and the shift is -1 *
    // 0.25. Row 2 ends in 0, so w stays 1 and nothing shrinks with distance.
    const View ortho = Orthographic(4.0f, 8.0f, 1.0f, 5.0f);
    const Matrix& o = ortho.GetProjection();
    ExpectRow(o, 0, 0.5f, 0, 0, 0);
    ExpectRow(o, 1, 0, 0.25f, 0, 0);
    ExpectRow(o, 2, 0, 0, 0.25f, 0);
    ExpectRow(o, 3, 0, 0, -0.25f, 1);
}

TEST(ViewTest, PlanesFollowTheCameraAndPointInwards)
{
    View view = Orthographic(100.0f, 100.0f, 0.0f, 100.0f);
    Matrix camera = Matrix::Identity;
    camera.SetTranslationFromVector(Vector(1000.0f, 0.0f, 0.0f, 1.0f));
    view.SetCameraMatrix(camera);
    const Vector* planes = view.GetFrustumPlanes();
    // With a width of 100 around x = 1000 the left wall stands at 950. This point is 60 inside it,
    // and the one at x = 900 is 50 outside.
    const Vector inside(1010.0f, 10.0f, 50.0f, 1.0f);
    const Vector outside(900.0f, 0.0f, 50.0f, 1.0f);
    for (int i = 0; i < View::PlaneCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(Side(planes[i], inside), 0.0f);
        EXPECT_NEAR(Vector(planes[i].x, planes[i].y, planes[i].z, 0.0f).Length(), 1.0f, 1e-5f);
    }
    EXPECT_LT(Side(planes[View::Left], outside), 0.0f);
    ExpectVector(planes[View::Left], 1, 0, 0, -950);
    ExpectVector(planes[View::Far], 0, 0, -1, 100);

    // A change of the camera clears the cached planes.
    view.SetCameraMatrix(Matrix::Identity);
    // Back at the origin the left wall is at x = -50, hence the distance of 50 in the plane.
    ExpectVector(view.GetFrustumPlanes()[View::Left], 1, 0, 0, 50);
}

TEST(ViewTest, UnprojectUndoesTheViewProjection)
{
    View view;
    view.SetFieldOfView(1.2f);
    view.SetAspectRatio(1.5f);
    view.SetNear(1.0f);
    view.SetFar(500.0f);
    Matrix camera = Matrix::MakeRotationY(0.7f);
    camera.SetTranslationFromVector(Vector(3.0f, -2.0f, 8.0f, 1.0f));
    view.SetCameraMatrix(camera);
    const Vector point(10.0f, 4.0f, 60.0f, 1.0f);
    const Vector projected = Matrix::TransformProjected(view.GetViewProjection(), point);
    // The tolerance is wider than elsewhere because the point goes through a division by w and an
    // inverted matrix, which both lose float precision.
    ExpectVector(view.Unproject(projected), point.x, point.y, point.z, 1.0f, 1e-2f);
    Matrix product;
    Matrix::Multiply(product, view.GetViewProjection(), view.GetInverseViewProjection());
    for (int r = 0; r < 4; ++r)
        ExpectRow(product, r, r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f, r == 3 ? 1.0f : 0.0f);
}

// The index can be read as bits: 1 is far, 2 is the upper edge, 4 is the right side. Corner 5 is
// right, lower and far, (2, -1, 9).
TEST(ViewTest, FrustumCornersComeEdgeByEdgeNearThenFar)
{
    const View view = Orthographic(4.0f, 2.0f, 1.0f, 9.0f);
    Vector corners[View::CornerCount];
    View::GetFrustumCorners(view.GetFrustumPlanes(), corners);
    const float expected[8][3] = {{-2, -1, 1}, {-2, -1, 9}, {-2, 1, 1}, {-2, 1, 9},
                                  {2, -1, 1},  {2, -1, 9},  {2, 1, 1},  {2, 1, 9}};
    for (int i = 0; i < View::CornerCount; ++i) {
        SCOPED_TRACE(i);
        ExpectVector(corners[i], expected[i][0], expected[i][1], expected[i][2], 1.0f);
    }
}

// A field of view of 0 (a camera whose "FOV" is absent) or an orthographic view without a
// width makes no projection: the view keeps the last valid one.
TEST(ViewTest, ParametersWithoutAProjectionKeepTheLastValidOne)
{
    View view;
    view.SetFieldOfView(1.0f);
    const Matrix valid = view.GetProjection();
    struct Case
    {
        const char* name;
        float fieldOfView;
        float aspect;
        bool orthographic;
    };
    const Case cases[] = {
        {"no field of view", 0.0f, 1.0f, false},
        {"negative field of view", -1.0f, 1.0f, false},
        {"no aspect", 1.0f, 0.0f, false},
        {"orthographic without a width", 0.0f, 5.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View changed;
        changed.CopyFrom(view);
        // This read makes the copy work out a valid projection of its own before the bad
        // parameters arrive; it is the one that must be kept.
        changed.GetProjection();
        changed.SetOrthographic(c.orthographic);
        changed.SetFieldOfView(c.fieldOfView);
        changed.SetAspectRatio(c.aspect);
        const Matrix& kept = changed.GetProjection();
        for (int r = 0; r < 4; ++r)
            ExpectRow(kept, r, valid.m[r][0], valid.m[r][1], valid.m[r][2], valid.m[r][3]);
        // A division by a zero width or angle would show up here as an infinity or a NaN in the
        // inverse.
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_TRUE(std::isfinite(changed.GetInverseViewProjection().m[r][col]));
    }
}

TEST(ViewTest, CopyFromTakesTheParametersAndRecomputes)
{
    View source = Orthographic(10.0f, 20.0f, 0.0f, 30.0f);
    source.SetSpare(Vector(1, 2, 3, 4));
    View copy;
    // Fills the copy's cache with the default matrices, so that CopyFrom has something stale to
    // replace. The new x scale is 2 / 10 = 0.2.
    copy.GetViewProjection();
    copy.CopyFrom(source);
    EXPECT_TRUE(copy.IsOrthographic());
    EXPECT_EQ(copy.GetFar(), 30.0f);
    ExpectVector(copy.GetSpare(), 1, 2, 3, 4);
    ExpectRow(copy.GetProjection(), 0, 0.2f, 0, 0, 0);
}

} // namespace
