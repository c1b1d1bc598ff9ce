/*
 * Checks the box, plane, occluder and rotation maths of the core library, partly with worked cases
 * and partly with seeded random rounds. The helpers in the unnamed namespace build points,
 * placements and random samples, and give slow but simple answers that the library's results are
 * held against. The longest test builds a shadow volume in world space, works out the expected
 * answer in the occluder's local space, and compares the two for points and boxes. Throughout, w
 * tells positions (1) from directions (0), and a point is on the inner side of a plane when the
 * plane's value there is zero or more.
 */
#include "core/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr float kTolerance = 1e-4f;

// Compares w as well, so a result with the right x, y and z still fails if it confuses a point
// with a direction.
void GeometryExpectVector(const Vector& actual, const Vector& expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

Vector Point(float x, float y, float z)
{
    return Vector(x, y, z, 1.0f);
}

// Takes p's w as 1 whatever it holds, so p must be a position. With a unit normal the result is
// the signed distance from the plane.
float PlaneValue(const Vector& plane, const Vector& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// Normalizes the axis, so callers may pass one of any length but zero, such as (1, 2, 3). The
// rotation is made first and the translation then set on it, so the matrix turns about the local
// origin and moves afterwards, with no scale.
Matrix Placement(const Vector& axis, float angle, const Vector& translation)
{
    Matrix m = Matrix::MakeRotationAxis(Vector::Normalize(axis), angle);
    m.SetTranslationFromVector(translation);
    return m;
}

// Random source with a fixed seed, so a failing round comes up again on the next run. All draws
// share one engine: adding or dropping a draw shifts everything drawn after it. The library's
// distributions, and the order in which arguments are evaluated, may differ between toolchains, so
// no check should lean on one exact sequence.
class Dice {
public:
    explicit Dice(uint32_t seed) : m_engine(seed) { }
    float Range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_engine); }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_engine); }
    // Draws from a cube and keeps what falls inside the unit ball, since normalizing the cube's
    // corners too would favour the diagonals. Vectors shorter than 0.1 (squared, 0.01) are drawn
    // again, because normalizing a vector near zero is unreliable.
    Vector Direction()
    {
        for (;;) {
            const Vector v(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), 0.0f);
            if (v.LengthSquared() > 0.01f && v.LengthSquared() <= 1.0f)
                return Vector::Normalize(v);
        }
    }
    Matrix RigidPlacement()
    {
        return Placement(Direction(), Range(-3.1f, 3.1f),
                         Point(Range(-30.0f, 30.0f), Range(-30.0f, 30.0f), Range(-30.0f, 30.0f)));
    }

private:
    std::mt19937 m_engine;
};

// Whether the segment from a to b meets the box [lo, hi] (slab clipping).
bool SegmentHitsBox(const Vector& a, const Vector& b, const Vector& lo, const Vector& hi)
{
    // Starting at 0 and 1 limits the clipping to the segment itself; wider limits would also count
    // boxes before a or past b.
    float enter = 0.0f;
    float leave = 1.0f;
    const float from[3] = {a.x, a.y, a.z};
    const float delta[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float low[3] = {lo.x, lo.y, lo.z};
    const float high[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        // A segment parallel to this pair of faces would divide by zero. It either lies outside
        // them for good or is not limited by them at all.
        if (delta[i] == 0.0f) {
            if (from[i] < low[i] || from[i] > high[i])
                return false;
            continue;
        }
        float t0 = (low[i] - from[i]) / delta[i];
        float t1 = (high[i] - from[i]) / delta[i];
        // Going in the negative direction meets the high face first. From x = 10 to x = 0 with a
        // box 4..7, t0 is 0.6 and t1 is 0.3, so they are swapped.
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        // The stretches inside the three slabs must overlap. Equal values pass, so a segment that
        // just touches the box counts as a hit.
        if (enter > leave)
            return false;
    }
    return true;
}

// A local point is hidden when the way from it to the eye (a point, or a direction towards an
// eye far away) passes through the box. Near the shadow's border the answer is left open.
enum class Shadow { Hidden, Seen, Unsure };

// Tries the segment against a box shrunk by the margin and then one grown by it. Hitting the small
// one is surely hidden, missing the large one is surely seen, and anything between is too close to
// call. A point inside the shrunk box counts as hidden, since the segment ends there. The margin
// must stay below the smallest half extent, or the shrunk box turns inside out.
Shadow BruteForceShadow(const Vector& eye, const Vector& p, const Vector& lo, const Vector& hi, float margin)
{
    const Vector toward = eye.w != 0.0f ? eye : Vector::Sum(p, Vector::Scale(eye, 1.0e4f));
    const Vector inset(margin, margin, margin, 0.0f);
    if (SegmentHitsBox(toward, p, Vector::Sum(lo, inset), Vector::Subtract(hi, inset)))
        return Shadow::Hidden;
    if (!SegmentHitsBox(toward, p, Vector::Subtract(lo, inset), Vector::Sum(hi, inset)))
        return Shadow::Seen;
    return Shadow::Unsure;
}

// Packs the eye's region into two bits per axis, z lowest, then y, then x: 1 for below the low
// face, 2 for above the high face, 0 for between. For a box of -1..1 and an eye at (9, 0, -9), z
// gives 1, y gives 0 and x gives 2 << 4, so the result is 33. Scaling the bounds by w turns them
// into 0 for a direction, which leaves just the sign of each component to decide. The eye's w must
// be 0 or 1.
int FaceFlags(const Vector& eye, const Vector& lo, const Vector& hi)
{
    const float e[3] = {eye.z, eye.y, eye.x};
    const float l[3] = {lo.z, lo.y, lo.x};
    const float h[3] = {hi.z, hi.y, hi.x};
    int flags = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (l[axis] * eye.w > e[axis])
            flags |= 1 << (axis * 2);
        else if (e[axis] > h[axis] * eye.w)
            flags |= 2 << (axis * 2);
    }
    return flags;
}

// Compares exactly, because it looks for planes that were left at zero, not for planes that come
// out small.
bool IsZero(const Vector& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f;
}

// A box with no size, so that the box tests can be asked about a single point.
Aabb PointBox(const Vector& p)
{
    return Aabb{Point(p.x, p.y, p.z), Vector::ZeroVector};
}

} // namespace

TEST(GeometryTest, ContainmentComparesEveryComponentItIsGiven)
{
    struct Case
    {
        Vector halfExtents;
        Vector v;
        bool inside;
    };
    // The first row lies exactly on the faces, which count as inside. The third and fourth differ
    // just in the w of the half extents, which shows that w is compared like the other components.
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f, 0.0f}, {-1.0f, 2.0f, -3.0f, 0.0f}, true},
        {{1.0f, 2.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 3.01f, 0.0f}, false},
        {{1.0f, 2.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, false},
        {{1.0f, 2.0f, 3.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, true},
        {{1.0f, 2.0f, 3.0f, 0.0f}, {-1.5f, 0.0f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::IsInsideHalfExtents(c.halfExtents, c.v), c.inside) << c.v.x << " " << c.v.z << " " << c.v.w;

    // A point's w does not count, nor does the centre's.
    const Vector centre = Point(10.0f, 0.0f, 0.0f);
    const Vector half(1.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_TRUE(Geometry::PointInBox(centre, half, Vector(10.5f, -1.0f, 1.0f, 7.0f)));
    EXPECT_FALSE(Geometry::PointInBox(centre, half, Point(8.9f, 0.0f, 0.0f)));

    // A box turned a quarter about y and moved to x = 5: half extents (10, 2, 2) span x 3..7
    // and z -10..10 in the world.
    const Matrix box = Placement(MakeVector(0.0f, 1.0f, 0.0f), 1.5707964f, Point(5.0f, 0.0f, 0.0f));
    const Vector boxHalf(10.0f, 2.0f, 2.0f, 0.0f);
    EXPECT_TRUE(Geometry::PointInOrientedBox(boxHalf, box, Point(5.0f, 1.9f, -9.5f)));
    EXPECT_TRUE(Geometry::PointInOrientedBox(boxHalf, box, Point(3.1f, 0.0f, 9.5f)));
    EXPECT_FALSE(Geometry::PointInOrientedBox(boxHalf, box, Point(8.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(Geometry::PointInOrientedBox(boxHalf, box, Point(5.0f, 0.0f, 10.5f)));
}

TEST(GeometryTest, PlaneTreeWalksToTheLeafOfThePointsSide)
{
    // Inside x <= 2 and y >= -3: node 0 tests x, node 1 tests y.
    const Vector planes[] = {{-1.0f, 0.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.0f, 3.0f}};
    // The first number picks the plane and the second the node to go to when the point is on the
    // plane's inner side; 0 there ends the walk inside. The origin has the value 2 on plane 0,
    // goes to node 1, has the value 3 on plane 1 and ends inside. The point (2, -3) has the value
    // 0 on both and still counts as inside.
    const PlaneTreeNode nodes[] = {{0, 1, 0}, {1, 0, 0}};
    const PlaneTree tree{planes, 2, nodes, 2};
    struct Case
    {
        Vector point;
        bool inside;
    };
    const Case cases[] = {
        {Point(0.0f, 0.0f, 0.0f), true},   {Point(2.0f, -3.0f, 0.0f), true},  {Point(2.1f, 0.0f, 0.0f), false},
        {Point(0.0f, -3.1f, 0.0f), false}, {Point(5.0f, -5.0f, 9.0f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::PointInPlaneTree(tree, c.point), c.inside) << c.point.x << " " << c.point.y;

    // A tree whose indices leave it, or whose walk would go round forever, holds nothing.
    const PlaneTreeNode badPlane[] = {{2, 0, 0}};
    // The origin is on the inner side of both planes, so the walk follows the second number: here
    // to node 5 of a tree with one node, and in the loop from node 1 back to itself.
    const PlaneTreeNode badChild[] = {{0, 5, 0}};
    const PlaneTreeNode loop[] = {{0, 1, 0}, {1, 1, 0}};
    for (const PlaneTree& bad : {PlaneTree{planes, 2, badPlane, 1}, PlaneTree{planes, 2, badChild, 1},
                                 PlaneTree{planes, 2, loop, 2}, PlaneTree{planes, 2, nodes, 0}, PlaneTree{}})
        EXPECT_FALSE(Geometry::PointInPlaneTree(bad, Point(0.0f, 0.0f, 0.0f)));
}

TEST(GeometryTest, OrientedBoxesBoundAndMeasureLikeTheirCorners)
{
    Dice dice(7);
    for (int round = 0; round < 200; ++round) {
        const Matrix m = dice.RigidPlacement();
        const Vector centre = Point(dice.Range(-3.0f, 3.0f), dice.Range(-3.0f, 3.0f), dice.Range(-3.0f, 3.0f));
        const Vector half(dice.Range(0.1f, 5.0f), dice.Range(0.1f, 5.0f), dice.Range(0.1f, 5.0f), 0.0f);

        const Aabb world = Geometry::OrientedBoxToAabb(centre, half, m);
        EXPECT_EQ(world.m_centre.w, 1.0f);
        EXPECT_EQ(world.m_halfExtents.w, 0.0f);
        // Starts far beyond any corner the ranges above can give, so the first corner replaces
        // both limits.
        Vector lo(1e9f, 1e9f, 1e9f, 0.0f);
        Vector hi(-1e9f, -1e9f, -1e9f, 0.0f);
        const Vector boxLo = Vector::Subtract(centre, half);
        const Vector boxHi = Vector::Sum(centre, half);
        for (int i = 0; i < 8; ++i) {
            const Vector c = Matrix::TransformPoint(m, Geometry::BoxCorner(boxHi, boxLo, i));
            lo = Vector::Min(lo, c);
            hi = Vector::Max(hi, c);
        }
        // The centre has w = 1 and the half extents w = 0, so both their difference and their sum
        // have w = 1, which is why the expected corners do too.
        GeometryExpectVector(Vector::Subtract(world.m_centre, world.m_halfExtents), Vector(lo.x, lo.y, lo.z, 1.0f),
                             1e-3f);
        GeometryExpectVector(Vector::Sum(world.m_centre, world.m_halfExtents), Vector(hi.x, hi.y, hi.z, 1.0f), 1e-3f);

        // A point at a known offset outside one face, and one inside.
        const Vector outside(half.x + 2.0f, half.y + 1.0f, 0.0f, 0.0f);
        const Vector p = Matrix::TransformPoint(m, Vector::Sum(centre, outside));
        EXPECT_NEAR(Geometry::DistanceSquaredToBox(m, p, centre, half), 5.0f, 1e-3f);
        // Zero is expected exactly: a point well inside must not pick up a small distance from the
        // rounding of the transform.
        EXPECT_EQ(Geometry::DistanceSquaredToBox(m, Matrix::TransformPoint(m, centre), centre, half), 0.0f);
    }
}

TEST(GeometryTest, CornersFollowTheirIndexBits)
{
    const Vector hi = Point(1.0f, 2.0f, 3.0f);
    const Vector lo = Point(-1.0f, -2.0f, -3.0f);
    // Bit 2 of the index picks x, bit 1 picks y and bit 0 picks z, with a set bit taking the high
    // side. Index 5 is binary 101, which gives (1, -2, 3).
    const Vector expected[8] = {Point(-1, -2, -3), Point(-1, -2, 3), Point(-1, 2, -3), Point(-1, 2, 3),
                                Point(1, -2, -3),  Point(1, -2, 3),  Point(1, 2, -3),  Point(1, 2, 3)};
    for (int i = 0; i < 8; ++i)
        GeometryExpectVector(Geometry::BoxCorner(hi, lo, i), expected[i]);
    // An index past the last corner gives all zeros, w included, which cannot be mistaken for a
    // corner with w = 1.
    EXPECT_TRUE(IsZero(Geometry::BoxCorner(hi, lo, 8)));
}

TEST(GeometryTest, PlanesMeetInALineUnlessNearlyParallel)
{
    const Vector ground(0.0f, 1.0f, 0.0f, -2.0f); // y = 2
    struct Case
    {
        float degrees;
        bool meets;
    };
    // The limit for nearly parallel lies between 3 and 5 degrees. At 177 degrees the normals point
    // almost opposite ways, which is again 3 degrees from parallel and must be refused as well.
    for (const Case& c : {Case{3.0f, false}, Case{5.0f, true}, Case{90.0f, true}, Case{177.0f, false}}) {
        const float a = c.degrees * 3.1415927f / 180.0f;
        const Vector tilted(std::sin(a), std::cos(a), 0.0f, 4.0f);
        // Filled with nines so that the checks for w = 1 and w = 0 below fail if the call answers
        // true without writing its results.
        Vector point(9.0f, 9.0f, 9.0f, 9.0f);
        Vector direction = point;
        ASSERT_EQ(Plane::IntersectPlane(ground, tilted, &point, &direction), c.meets) << c.degrees;
        EXPECT_EQ(Plane::IntersectPlane(ground, tilted, &point, nullptr), c.meets) << c.degrees;
        if (!c.meets)
            continue;
        EXPECT_NEAR(PlaneValue(ground, point), 0.0f, kTolerance) << c.degrees;
        EXPECT_NEAR(PlaneValue(tilted, point), 0.0f, kTolerance) << c.degrees;
        EXPECT_EQ(point.w, 1.0f);
        EXPECT_NEAR(Vector::Dot(direction, ground), 0.0f, kTolerance);
        EXPECT_NEAR(Vector::Dot(direction, tilted), 0.0f, kTolerance);
        EXPECT_EQ(direction.w, 0.0f);
    }
    // Null outs are left alone: the answer alone is given.
    Vector untouched(1.0f, 2.0f, 3.0f, 4.0f);
    // The point is passed here, yet it must stay as it was: leaving out the direction means that
    // neither result is written.
    EXPECT_TRUE(Plane::IntersectPlane(ground, Vector(1.0f, 0.0f, 0.0f, 0.0f), &untouched, nullptr));
    GeometryExpectVector(untouched, Vector(1.0f, 2.0f, 3.0f, 4.0f));

    Vector hit;
    // The line has to fall from y = 10 to y = 2 at 2 per step, which takes 4 steps and moves x
    // from 1 to 5. The last case below runs level with the ground and never meets it.
    ASSERT_TRUE(Plane::IntersectLine(Point(1.0f, 10.0f, 0.0f), Vector(1.0f, -2.0f, 0.0f, 0.0f), ground, &hit));
    GeometryExpectVector(hit, Point(5.0f, 2.0f, 0.0f));
    EXPECT_TRUE(Plane::IntersectLine(Point(1.0f, 10.0f, 0.0f), Vector(1.0f, -2.0f, 0.0f, 0.0f), ground, nullptr));
    EXPECT_FALSE(Plane::IntersectLine(Point(1.0f, 10.0f, 0.0f), Vector(1.0f, 0.0f, 5.0f, 0.0f), ground, &hit));
}

TEST(GeometryTest, ATransformedPlaneKeepsItsPointsAndSides)
{
    Dice dice(11);
    for (int round = 0; round < 100; ++round) {
        const Vector n = dice.Direction();
        const Vector plane(n.x, n.y, n.z, dice.Range(-10.0f, 10.0f));
        const Matrix m = dice.RigidPlacement();
        const Vector moved = Plane::Transform(m, plane);
        for (int i = 0; i < 5; ++i) {
            const Vector p = Point(dice.Range(-20.0f, 20.0f), dice.Range(-20.0f, 20.0f), dice.Range(-20.0f, 20.0f));
            // Moving the plane and the point together must keep the signed distance, so a flipped
            // normal fails as well. This holds because the placement has no scale. The tolerance
            // is wider because the terms are tens of units in size.
            EXPECT_NEAR(PlaneValue(moved, Matrix::TransformPoint(m, p)), PlaneValue(plane, p), 1e-3f);
        }
    }
}

TEST(GeometryTest, AnEdgePlaneHoldsTheEdgeAndTheEye)
{
    const Vector a = Point(1.0f, 0.0f, 5.0f);
    const Vector b = Point(1.0f, 1.0f, 5.0f);
    // The third eye is a direction. None of the eyes is in line with the edge, since edge and eye
    // would then not fix one plane.
    for (const Vector& eye : {Point(0.0f, 0.0f, 0.0f), Point(-3.0f, 2.0f, 1.0f), Vector(0.0f, 0.0f, -1.0f, 0.0f)}) {
        const Vector plane = Geometry::PlaneThroughEdge(a, b, eye);
        EXPECT_NEAR(Vector(plane.x, plane.y, plane.z, 0.0f).Length(), 1.0f, kTolerance);
        EXPECT_NEAR(PlaneValue(plane, a), 0.0f, kTolerance);
        EXPECT_NEAR(PlaneValue(plane, b), 0.0f, kTolerance);
        // For a direction, the plane must run along it, so a step from the edge in that direction
        // has to stay on the plane.
        const Vector towardEye = eye.w != 0.0f ? eye : Vector::Sum(a, eye);
        EXPECT_NEAR(PlaneValue(plane, towardEye), 0.0f, kTolerance);
    }
}

// Every silhouette row against the shadow a brute-force segment test finds: random boxes at
// random placements, eyes around them in each of the 26 regions, random points and boxes.
TEST(GeometryTest, OccluderVolumesHoldExactlyTheShadowOfTheBox)
{
    Dice dice(20240611);
    int rowsSeen[Geometry::SilhouetteRowCount] = {};
    int hiddenPoints = 0;
    int seenPoints = 0;
    int hiddenBoxes = 0;
    for (int round = 0; round < 3000; ++round) {
        const Matrix placement = dice.RigidPlacement();
        const Vector centre = Point(dice.Range(-2.0f, 2.0f), dice.Range(-2.0f, 2.0f), dice.Range(-2.0f, 2.0f));
        const Vector half(dice.Range(0.5f, 5.0f), dice.Range(0.5f, 5.0f), dice.Range(0.5f, 5.0f), 0.0f);
        const Vector lo = Vector::Subtract(centre, half);
        const Vector hi = Vector::Sum(centre, half);

        // Every fourth eye is a direction; the others are points in a region chosen per axis.
        Vector eye;
        // A random direction hardly ever has a component of exactly zero, so these rounds fall
        // almost entirely into the eight regions that see three faces. The other regions are
        // filled by the point eyes.
        if (round % 4 == 3) {
            eye = dice.Direction();
        } else {
            float c[3];
            const float l[3] = {lo.x, lo.y, lo.z};
            const float h[3] = {hi.x, hi.y, hi.z};
            int regions[3];
            // Draws again when the eye would be between the faces on all three axes, that is,
            // inside the box, where there is no silhouette. This leaves 27 - 1 = 26 regions.
            do {
                for (int& r : regions)
                    r = dice.Int(0, 2);
            } while (regions[0] == 1 && regions[1] == 1 && regions[2] == 1);
            // Keeps the eye at least 0.2 outside or 0.05 inside each face plane, so that rounding
            // on the way through world space does not put it in another region than the one
            // FaceFlags finds. The smallest box is 1 wide, so the middle range is never empty.
            for (int i = 0; i < 3; ++i) {
                if (regions[i] == 0)
                    c[i] = l[i] - dice.Range(0.2f, 25.0f);
                else if (regions[i] == 1)
                    c[i] = dice.Range(l[i] + 0.05f, h[i] - 0.05f);
                else
                    c[i] = h[i] + dice.Range(0.2f, 25.0f);
            }
            eye = Point(c[0], c[1], c[2]);
        }
        Vector worldEye = eye;
        if (eye.w != 0.0f) {
            worldEye = Matrix::TransformPoint(placement, eye);
        } else {
            worldEye = Matrix::TransformPoint(placement, eye);
            // A direction must be turned but not moved, so the translation that the transform
            // added is taken off again and w is set back to 0.
            worldEye = Vector::Subtract(worldEye, placement.GetTranslation());
            worldEye.w = 0.0f;
        }

        // The volume is built from the world eye, while the flags come from the local one, so a
        // wrong way back into local space shows up as a mismatch.
        const OccluderVolume volume = Geometry::BuildOccluderPlanes(centre, half, placement, worldEye);
        const int flags = FaceFlags(eye, lo, hi);
        ASSERT_LT(flags, Geometry::SilhouetteRowCount);
        const Geometry::SilhouetteRow& row = Geometry::SilhouetteTable[flags];
        // Counts the faces the eye sees. The outline of a box has 4 edges when one face is seen
        // and 6 when two or three are. At least one is seen here, as the eye is never inside the
        // box.
        const int faces = ((flags & 3) != 0) + ((flags & 12) != 0) + ((flags & 48) != 0);
        ASSERT_EQ(row.m_count, faces == 1 ? 4 : 6) << "flags " << flags;
        ++rowsSeen[flags];

        // One face plane per face the eye is beyond; the planes past the silhouette are zero.
        const bool facing[3] = {(flags & 3) != 0, (flags & 12) != 0, (flags & 48) != 0};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(IsZero(volume.m_planes[i]), !facing[i]) << "flags " << flags << " plane " << i;
        for (int i = 3; i < OccluderVolume::PlaneCount; ++i)
            EXPECT_EQ(IsZero(volume.m_planes[i]), i >= 3 + row.m_count) << "flags " << flags << " plane " << i;

        // Odd samples lie on a ray from the eye through the box, before or beyond it.
        const auto sampleNear = [&](float spread) {
            if (dice.Int(0, 1) == 0)
                return Point(dice.Range(lo.x - spread, hi.x + spread), dice.Range(lo.y - spread, hi.y + spread),
                             dice.Range(lo.z - spread, hi.z + spread));
            const Vector q = Point(dice.Range(lo.x, hi.x), dice.Range(lo.y, hi.y), dice.Range(lo.z, hi.z));
            Vector p = eye.w != 0.0f ? Vector::Sum(eye, Vector::Scale(Vector::Subtract(q, eye), dice.Range(0.3f, 4.0f)))
                                     : Vector::Subtract(q, Vector::Scale(eye, dice.Range(-10.0f, 40.0f)));
            p.w = 1.0f;
            return p;
        };
        for (int sample = 0; sample < 40; ++sample) {
            const Vector local = sampleNear(40.0f);
            const Shadow expected = BruteForceShadow(eye, local, lo, hi, 0.02f);
            // Within the margin of the border, rounding may tip the plane test and the segment
            // test to different sides, so those samples prove nothing.
            if (expected == Shadow::Unsure)
                continue;
            const bool hidden = Geometry::AabbInOccluder(volume, PointBox(Matrix::TransformPoint(placement, local)));
            ASSERT_EQ(hidden, expected == Shadow::Hidden)
                << "flags " << flags << " round " << round << " sample " << sample;
            ++(hidden ? hiddenPoints : seenPoints);
        }

        // A world box is hidden when all its corners are.
        for (int sample = 0; sample < 10; ++sample) {
            const Vector at = Matrix::TransformPoint(placement, sampleNear(30.0f));
            const Aabb box{at, Vector(dice.Range(0.0f, 2.0f), dice.Range(0.0f, 2.0f), dice.Range(0.0f, 2.0f), 0.0f)};
            Matrix inverse;
            // The box is aligned with the world, but the brute-force test works in the occluder's
            // space, so its corners are brought back first. The rigid inverse will do because the
            // placement is a rotation and a translation.
            Matrix::InvertRigid(inverse, placement);
            int hiddenCorners = 0;
            bool unsure = false;
            // Eight corners are enough because the shadow is bounded by planes and so is convex:
            // with all corners inside, the whole box is.
            for (int i = 0; i < 8; ++i) {
                const Vector corner =
                    Matrix::TransformPoint(inverse,
                                           Geometry::BoxCorner(Vector::Sum(box.m_centre, box.m_halfExtents),
                                                               Vector::Subtract(box.m_centre, box.m_halfExtents), i));
                const Shadow s = BruteForceShadow(eye, corner, lo, hi, 0.02f);
                unsure = unsure || s == Shadow::Unsure;
                hiddenCorners += s == Shadow::Hidden;
            }
            if (unsure)
                continue;
            EXPECT_EQ(Geometry::AabbInOccluder(volume, box), hiddenCorners == 8) << "flags " << flags;
            hiddenBoxes += hiddenCorners == 8;
        }
    }

    for (int flags = 0; flags < Geometry::SilhouetteRowCount; ++flags) {
        // A valid row has at most one bit set per axis and at least one bit in all, which leaves
        // 26. About 2250 point eyes spread over them give some 86 each, well above the limit of
        // 20. The other rows must be empty in the table.
        const bool valid = (flags & 3) != 3 && (flags & 12) != 12 && (flags & 48) != 48 && flags != 0;
        if (valid)
            EXPECT_GT(rowsSeen[flags], 20) << "row " << flags << " was hardly tried";
        else
            EXPECT_EQ(Geometry::SilhouetteTable[flags].m_count, 0) << "row " << flags;
    }
    // Guards against a test that passes because nearly all samples were skipped or fell on one
    // side. The most there could be is 120000 points and 30000 boxes.
    EXPECT_GT(hiddenPoints, 20000);
    EXPECT_GT(seenPoints, 20000);
    EXPECT_GT(hiddenBoxes, 3000);
}

TEST(GeometryTest, AnEyeInsideTheOccluderHidesNothing)
{
    const Vector half(2.0f, 2.0f, 2.0f, 0.0f);
    // The eye at (1, 1, 1) is within the half extents of 2, so it is beyond no face. The points
    // tried are inside the box, far past it and off to the side.
    const OccluderVolume volume = Geometry::BuildOccluderPlanes(Point(0, 0, 0), half, Matrix::Identity, Point(1, 1, 1));
    for (const Vector& p : {Point(0, 0, 0), Point(0, 0, 50), Point(-30, 5, 2)})
        EXPECT_FALSE(Geometry::AabbInOccluder(volume, PointBox(p)));
}

TEST(GeometryTest, VisibilityTakesTheFrustumThenTheOccludersInOrder)
{
    // From the origin along +z: x and y within +-50, z from 0 to 100.
    const Vector frustum[Geometry::FrustumPlaneCount] = {{1, 0, 0, 50},  {-1, 0, 0, 50}, {0, 1, 0, 50},
                                                         {0, -1, 0, 50}, {0, 0, 1, 0},   {0, 0, -1, 100}};
    const Vector eye = Point(0, 0, 0);
    Array<OccluderVolume> occluders;
    occluders.Init(2, 1);
    Matrix far = Matrix::Identity;
    far.SetTranslationFromVector(Point(30.0f, 0.0f, 20.0f));
    Matrix near = Matrix::Identity;
    near.SetTranslationFromVector(Point(0.0f, 0.0f, 10.0f));
    // This wall is added first, so the boxes hidden by the low wall also show that the search goes
    // on past an occluder that does not hide them.
    occluders.Add(Geometry::BuildOccluderPlanes(Point(0, 0, 0), Vector(10, 10, 1, 0), far, eye));
    // A low wall: its shadow spans |x| <= 10 z / 9 and |y| <= 2 z / 9.
    occluders.Add(Geometry::BuildOccluderPlanes(Point(0, 0, 0), Vector(10, 2, 1, 0), near, eye));

    struct Case
    {
        Vector centre;
        float half;
        bool visible;
    };
    // The fifth box shows that the first wall counts too: at z from 29 to 31 the low wall's shadow
    // reaches x of about 32 to 34, short of the box's 44. The last box is still in the frustum, as
    // it starts at z = 99.5, so it is the wall that hides it.
    const Case cases[] = {
        {Point(0, 0, 50), 1.0f, false}, // behind the low wall
        {Point(0, 0, 50), 30.0f, true}, // sticks out around it
        {Point(0, 0, 5), 1.0f, true}, // in front of it
        {Point(0, 40, 50), 1.0f, true}, // above its shadow
        {Point(45, 0, 30), 1.0f, false}, // behind the other wall
        {Point(0, 0, -5), 1.0f, false}, // behind the eye
        {Point(0, 40, 101.5f), 1.0f, false}, // beyond the far plane
        {Point(0, 0, 100.5f), 1.0f, false}, // straddles the far plane, but behind the wall
    };
    for (const Case& c : cases) {
        const Aabb box{c.centre, Vector(c.half, c.half, c.half, 0.0f)};
        EXPECT_EQ(Geometry::AabbVisible(frustum, box, &occluders), c.visible) << c.centre.y << " " << c.centre.z;
        const bool inFrustum = Geometry::AabbInFrustum(frustum, box);
        // Without a list of occluders, the frustum alone must decide.
        EXPECT_EQ(Geometry::AabbVisible(frustum, box, nullptr), inFrustum);

        // The same box in oriented form, with its centre at the local origin and the position held
        // by the placement. With no rotation, it must give the same answers as the aligned box.
        OrientedBox oriented;
        oriented.m_centre = Point(0, 0, 0);
        oriented.m_halfExtents = box.m_halfExtents;
        oriented.m_placement = Matrix::Identity;
        oriented.m_placement.SetTranslationFromVector(c.centre);
        oriented.m_placementCopy = oriented.m_placement;
        EXPECT_EQ(Geometry::OrientedBoxVisible(frustum, oriented, &occluders), c.visible);
        EXPECT_EQ(
            Geometry::OrientedBoxInFrustum(frustum, oriented.m_centre, oriented.m_halfExtents, oriented.m_placement),
            inFrustum);
    }

    // A beam lying along x stays in the low wall's shadow; turned about z it reaches out of it.
    OrientedBox beam;
    beam.m_centre = Point(0, 0, 0);
    beam.m_halfExtents = Vector(7.0f, 0.5f, 0.5f, 0.0f);
    beam.m_placement = Matrix::Identity;
    beam.m_placement.SetTranslationFromVector(Point(0, 0, 20));
    EXPECT_TRUE(Geometry::OrientedBoxInOccluder(occluders[1], beam));
    // At z = 19.5 the shadow reaches y of about 4.3. Lying along x, the beam is just 0.5 high;
    // turned by 1.2 radians, its ends reach about 7 * sin(1.2) = 6.5 and stick out.
    beam.m_placement = Placement(MakeVector(0, 0, 1), 1.2f, Point(0, 0, 20));
    EXPECT_FALSE(Geometry::OrientedBoxInOccluder(occluders[1], beam));

    // A frustum of zero planes holds everything.
    const Vector none[Geometry::FrustumPlaneCount] = {};
    EXPECT_TRUE(Geometry::AabbInFrustum(none, Aabb{Point(1e6f, 0, 0), Vector(1, 1, 1, 0)}));
}

TEST(GeometryTest, ABoxRecordGivesItsPlacementTwice)
{
    float record[Geometry::OrientedBoxRecordWords];
    // Each word holds half its own index, so a value tells where it was read from. A centre of
    // (0.5, 1, 1.5) comes from words 1 to 3, the half extents from 4 to 6, and the placement's
    // rows from 7 to 18, three words each. The w values are not in the record and have to be
    // filled in.
    for (int i = 0; i < Geometry::OrientedBoxRecordWords; ++i)
        record[i] = static_cast<float>(i) * 0.5f;
    const OrientedBox box = Geometry::ReadOrientedBox(record);
    GeometryExpectVector(box.m_centre, Vector(0.5f, 1.0f, 1.5f, 1.0f));
    GeometryExpectVector(box.m_halfExtents, Vector(2.0f, 2.5f, 3.0f, 0.0f));
    GeometryExpectVector(box.m_placement.GetRight(), Vector(3.5f, 4.0f, 4.5f, 0.0f));
    GeometryExpectVector(box.m_placement.GetUp(), Vector(5.0f, 5.5f, 6.0f, 0.0f));
    GeometryExpectVector(box.m_placement.GetLook(), Vector(6.5f, 7.0f, 7.5f, 0.0f));
    GeometryExpectVector(box.m_placement.GetTranslation(), Vector(8.0f, 8.5f, 9.0f, 1.0f));
    EXPECT_EQ(std::memcmp(&box.m_placement, &box.m_placementCopy, sizeof(Matrix)), 0);
}

TEST(GeometryTest, AffineInverseUndoesScaleAndShear)
{
    Dice dice(5);
    for (int round = 0; round < 50; ++round) {
        Matrix m;
        // Adding 3 to the diagonal puts it between 1 and 5, which makes a matrix too close to
        // singular to invert well less likely. The axes are neither unit length nor at right
        // angles, so an inverse that just transposes the rotation would fail.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m.m[r][c] = dice.Range(-2.0f, 2.0f) + (r == c ? 3.0f : 0.0f);
            m.m[r][3] = 0.0f;
        }
        m.SetTranslationFromVector(Point(dice.Range(-9, 9), dice.Range(-9, 9), dice.Range(-9, 9)));
        const Matrix inverse = Matrix::InvertAffine(m);
        Matrix product;
        Matrix::Multiply(product, m, inverse);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-3f) << "row " << r << " column " << c;
        }
        // The last column is held to exact values, unlike the product, so that rounding cannot
        // creep into what marks the matrix as affine.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(inverse.m[r][3], 0.0f);
        EXPECT_EQ(inverse.m[3][3], 1.0f);
    }
}

TEST(GeometryTest, EulerAnglesBecomeAxisTimesAngleInTheFrame)
{
    struct Case
    {
        Vector angles;
        Vector expected;
    };
    // The result points along the axis and is as long as the angle, so a negative angle flips it.
    // The limit below which a turn counts as none lies between 0.05 and 0.5, and 3.0, just short
    // of half a turn, must come back unchanged.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {{0.05f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}, // too small to have an axis
        {{0.5f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f, 0.0f}},
        {{0.0f, -1.2f, 0.0f, 0.0f}, {0.0f, -1.2f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 3.0f, 0.0f}},
    };
    for (const Case& c : cases)
        GeometryExpectVector(EulerToRotationVector(c.angles, Matrix::Identity), c.expected);

    // In a turned frame the axis is given along the frame's rows.
    const Matrix frame = Placement(MakeVector(1, 2, 3), 0.8f, Point(7, 7, 7));
    const Vector rows[3] = {frame.GetRight(), frame.GetUp(), frame.GetLook()};
    for (int axis = 0; axis < 3; ++axis) {
        Vector angles = Vector::ZeroVector;
        (axis == 0 ? angles.x : axis == 1 ? angles.y : angles.z) = 0.5f;
        Vector expected = Vector::Scale(rows[axis], 0.5f);
        expected.w = 0.0f;
        GeometryExpectVector(EulerToRotationVector(angles, frame), expected);
    }
}
