#include "physics/ViewGeometry.h"

#include "engine/scene/SceneOctree.h"
#include "engine/scene/View.h"

#include <gtest/gtest.h>

namespace {

// A long box off its instance's origin, placed by the instance's matrix.
struct Rod : RenderInstance
{
    Aabb GetBounds() const override { return m_bounds; }
    Matrix GetWorldMatrix() const override { return m_world; }

    Aabb m_bounds{{20.0f, 0.0f, 0.0f, 1.0f}, {10.0f, 1.0f, 1.0f, 0.0f}};
    Matrix m_world = Matrix::Identity;
};

} // namespace

TEST(ViewGeometryTest, ARenderObjectIsTestedByItsPlacedBounds)
{
    // From the origin along +z: x and y within +-50, z from 0 to 100.
    View view;
    view.SetOrthographic(true);
    view.SetFieldOfView(100.0f);
    view.SetAspectRatio(100.0f);
    view.SetNear(0.0f);
    view.SetFar(100.0f);
    struct Case
    {
        float turn;
        bool inside;
    };
    // A quarter turn about y carries local +x to world -z.
    for (const Case& c : {Case{0.0f, true}, Case{1.5707964f, false}, Case{-1.5707964f, true}}) {
        Rod rod;
        rod.m_world = Matrix::MakeRotationY(c.turn);
        EXPECT_EQ(Geometry::RenderObjectInFrustum(rod, view), c.inside) << c.turn;
    }
}
