/*
 * Checks how shapes are created, bounded and nested, without stepping a world. Tables of factory
 * functions cover the limits on the convex radius and the arguments for which Create returns null.
 * The remaining tests read back bounds, children and placements.
 */
#include "KitRef.h"

#include "platform/physics/Body.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace platform::kit;

TEST(KitShapesTest, TheConvexRadiusStaysWithinTheShapesExtents)
{
    struct Case
    {
        const char* name;
        // Each case makes its own shape, because SetRadius changes the shape it is called on.
        std::function<ConvexShape*()> make;
        float asked;
        float kept;
    };
    const Case cases[] = {
        {"box, radius inside",
         [] {
             return BoxShape::Create({1.0f, 2.0f, 3.0f, 0.0f}, 0.05f);
         },
         0.2f, 0.2f},
        {"box, radius past its thinnest side",
         [] {
             // The sides are half extents, so the radius is held to the smallest of them: 5
             // becomes 1.
             return BoxShape::Create({1.0f, 2.0f, 3.0f, 0.0f}, 0.05f);
         },
         5.0f, 1.0f},
        {"box, negative radius",
         [] {
             // A negative radius is raised to 0 instead of being refused.
             return BoxShape::Create({1.0f, 1.0f, 1.0f, 0.0f}, 0.05f);
         },
         -1.0f, 0.0f},
        {"sphere keeps its size", [] { return SphereShape::Create(2.0f); }, 5.0f, 2.0f},
        {"capsule keeps its size",
         [] {
             // For a capsule, as for a sphere, the radius is the geometry itself, so asking for
             // another one has no effect.
             return CapsuleShape::Create({0.0f, -1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.5f);
         },
         5.0f, 0.5f},
        {"cylinder, capped by its radius",
         [] {
             return CylinderShape::Create({0.0f, 0.0f, -2.0f, 0.0f}, {0.0f, 0.0f, 2.0f, 0.0f}, 0.5f, 0.05f);
         },
         5.0f, 0.5f},
        {"translated box: the child's radius",
         [] {
             // The local reference on the box ends with this function, so the wrapper has to keep
             // its child alive. The limit of 0.5 comes from the child's half extents.
             KitRef<BoxShape> box(BoxShape::Create({0.5f, 0.5f, 0.5f, 0.0f}, 0.05f));
             return ConvexTranslateShape::Create(box.Get(), {0.0f, 3.0f, 0.0f, 0.0f});
         },
         5.0f, 0.5f},
    };
    for (const Case& c : cases) {
        KitRef<ConvexShape> shape(c.make());
        ASSERT_TRUE(shape) << c.name;
        EXPECT_TRUE(shape->IsConvex()) << c.name;
        shape->SetRadius(c.asked);
        EXPECT_FLOAT_EQ(shape->GetRadius(), c.kept) << c.name;
    }
}

TEST(KitShapesTest, AShapesBoundsKeepItsExtentsAndPlacement)
{
    KitRef<BoxShape> box(BoxShape::Create({1.0f, 2.0f, 3.0f, 0.0f}, 0.05f));
    // Held to 1, the thinnest half extent. The rounding has to lie inside the box: added outside,
    // it would push the bounds from 1, 2, 3 to 2, 3, 4.
    box->SetRadius(5.0f);
    Vector4 min, max;
    box->GetAabb(Transform{}, min, max);
    EXPECT_NEAR(max.x, 1.0f, 0.05f);
    EXPECT_NEAR(max.y, 2.0f, 0.05f);
    EXPECT_NEAR(max.z, 3.0f, 0.05f);

    // A capsule along x from (2, 0, 0) to (6, 0, 0) with radius 1.
    KitRef<CapsuleShape> capsule(CapsuleShape::Create({2.0f, 0.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f, 0.0f}, 1.0f));
    capsule->GetAabb(Transform{}, min, max);
    EXPECT_NEAR(min.x, 1.0f, 0.05f);
    EXPECT_NEAR(max.x, 7.0f, 0.05f);
    EXPECT_NEAR(max.y, 1.0f, 0.05f);
}

TEST(KitShapesTest, ContainersTellTheirChildrenAndWrappersTheirPlacement)
{
    KitRef<BoxShape> box(BoxShape::Create({0.5f, 0.5f, 0.5f, 0.0f}, 0.05f));
    KitRef<SphereShape> sphere(SphereShape::Create(1.0f));
    Shape* children[] = {box.Get(), sphere.Get()};
    KitRef<ListShape> list(ListShape::Create(children, 2));
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->IsConvex());
    EXPECT_EQ(list->GetType(), ShapeType::List);
    EXPECT_EQ(list->GetNumChildShapes(), 2);
    EXPECT_EQ(list->GetChildShape(1), sphere.Get());
    // One reference is the KitRef's, the other the list's.
    EXPECT_EQ(sphere->GetReferenceCount(), 2) << "the list holds its children";

    Transform placement;
    // A quarter turn about y: the sine and cosine of the half angle, 45 degrees, are both the
    // square root of 0.5.
    placement.SetRotation({0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)});
    placement.m_translation = {1.0f, 2.0f, 3.0f, 0.0f};
    KitRef<ConvexTransformShape> moved(ConvexTransformShape::Create(box.Get(), placement));
    EXPECT_EQ(moved->GetType(), ShapeType::ConvexTransform);
    EXPECT_EQ(moved->GetChildShape(), box.Get());
    EXPECT_FLOAT_EQ(moved->GetTransform().m_translation.z, 3.0f);

    // Three vertices of three floats each, with no padding between them.
    const float vertices[] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const uint32_t triangle[] = {0, 1, 2};
    KitRef<TriangleMeshShape> mesh(TriangleMeshShape::Create(vertices, 3, triangle, 1, 0.0f));
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->IsConvex());
    EXPECT_EQ(mesh->GetNumTriangles(), 1);
}

TEST(KitShapesTest, ShapesThatCannotBeAreRefused)
{
    const float vertices[] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // With three vertices the valid indices are 0 to 2, so 3 points past the end.
    const uint32_t badTriangle[] = {0, 1, 3};
    // Each maker is expected to give null, so there is no reference to release.
    const std::vector<std::function<Shape*()>> makers = {
        [] { return SphereShape::Create(0.0f); },
        [] { return SphereShape::Create(NAN); },
        [] {
            return BoxShape::Create({1.0f, -1.0f, 1.0f, 0.0f}, 0.05f);
        },
        [] {
            return BoxShape::Create({INFINITY, 1.0f, 1.0f, 0.0f}, 0.05f);
        },
        [] {
            // Both ends are the same point, which leaves the cylinder without an axis.
            return CylinderShape::Create({1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, 1.0f, 0.05f);
        },
        [] { return ConvexTranslateShape::Create(nullptr, {}); },
        [] { return ListShape::Create(nullptr, 0); },
        [&] { return TriangleMeshShape::Create(vertices, 3, badTriangle, 1, 0.0f); },
    };
    // The index goes into the message because the makers have no names.
    for (size_t i = 0; i < makers.size(); ++i)
        EXPECT_EQ(makers[i](), nullptr) << i;
}

} // namespace
