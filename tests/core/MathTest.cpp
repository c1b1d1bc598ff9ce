/*
 * Checks the vector, matrix, quaternion, box and scalar helpers against values worked out by hand,
 * and against each other by round trips that must end where they began. Points count as row
 * vectors throughout. The comparison helpers go element by element, w included, so the w expected
 * of each result is as much a fixed rule as its x, y and z. Functions that write through an output
 * argument are also called with that argument as an input.
 */
#include "core/Aabb.h"
#include "core/MathUtil.h"
#include "core/Matrix.h"
#include "core/PackColor.h"
#include "core/Quaternion.h"
#include "core/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {
// An absolute tolerance. It suits results of about 1 to 10, as here; near 1000 neighbouring floats
// already lie further apart than this.
constexpr float kMathTolerance = 1e-5f;

void MathExpectVector(const Vector& actual, float x, float y, float z, float w)
{
    EXPECT_NEAR(actual.x, x, kMathTolerance);
    EXPECT_NEAR(actual.y, y, kMathTolerance);
    EXPECT_NEAR(actual.z, z, kMathTolerance);
    EXPECT_NEAR(actual.w, w, kMathTolerance);
}

void ExpectMatrix(const Matrix& actual, const Matrix& expected)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], kMathTolerance) << "row " << r << " column " << c;
    }
}

// A rotation plus a translation, so both the rigid and the general inverse apply to it. The axis
// is normalised first, as a longer one would bring in scale, and the translation comes after the
// rotation because MakeRotationAxis gives a whole new matrix.
Matrix SampleRigid()
{
    Matrix m = Matrix::MakeRotationAxis(Vector::Normalize(MakeVector(1.0f, 2.0f, 3.0f)), 0.7f);
    m.SetTranslationFromVector(MakeVector(4.0f, -5.0f, 6.0f));
    return m;
}
} // namespace

TEST(VectorTest, NormalizeGivesUnitLengthWithWZeroAndZeroForZero)
{
    MathExpectVector(Vector::Normalize(Vector(0.0f, 0.0f, 0.0f, 5.0f)), 0.0f, 0.0f, 0.0f, 0.0f);
    // The length is taken from x, y and z: sqrt(9 + 16) = 5 gives 0.6 and 0.8. The w of 7 neither
    // counts towards it nor survives.
    MathExpectVector(Vector::Normalize(Vector(3.0f, 0.0f, 4.0f, 7.0f)), 0.6f, 0.0f, 0.8f, 0.0f);
}

TEST(VectorTest, OperationsFollowTheirComponentRules)
{
    const Vector a(1.0f, 2.0f, 3.0f, 4.0f);
    const Vector b(-2.0f, 0.5f, 1.0f, 8.0f);
    // Works out to (0.5, -7, 4.5). The w expected is 4, the same as that of a, not the 0 one might
    // expect of a direction.
    MathExpectVector(Vector::Cross(a, b), 2.0f * 1.0f - 3.0f * 0.5f, 3.0f * -2.0f - 1.0f * 1.0f,
                     1.0f * 0.5f - 2.0f * -2.0f, 4.0f);
    EXPECT_FLOAT_EQ(Vector::Dot(a, b), -2.0f + 1.0f + 3.0f);
    // w is interpolated like the rest: 4 + (8 - 4) * 0.25 = 5. Min and Max below treat w as a
    // fourth component too.
    MathExpectVector(Vector::Lerp(a, b, 0.25f), 0.25f, 1.625f, 2.5f, 5.0f);
    MathExpectVector(Vector::Min(a, b), -2.0f, 0.5f, 1.0f, 4.0f);
    MathExpectVector(Vector::Max(a, b), 1.0f, 2.0f, 3.0f, 8.0f);
    MathExpectVector(MakeVector(1.0f, 2.0f, 3.0f), 1.0f, 2.0f, 3.0f, 0.0f);
    // Here w is left out: 99 is not the largest component, and the length is sqrt(0 + 9 + 16) = 5
    // without the 12.
    EXPECT_FLOAT_EQ(Vector(1.0f, 7.0f, 3.0f, 99.0f).GetMaxComponent(), 7.0f);
    EXPECT_FLOAT_EQ(Vector(0.0f, 3.0f, 4.0f, 12.0f).Length(), 5.0f);

    Vector sum = a;
    // AddAssign changes sum and also returns the new value, so both must hold a + b, with w added
    // as well (4 + 8 = 12).
    const Vector copy = sum.AddAssign(b);
    MathExpectVector(copy, -1.0f, 2.5f, 4.0f, 12.0f);
    MathExpectVector(sum, -1.0f, 2.5f, 4.0f, 12.0f);

    // The w values differ by 4 and still match, so w is not compared. The limit is a little over
    // 0.1 because 3.1f - 3.0f is not exactly 0.1.
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(a, Vector(1.0f, 2.0f, 3.1f, 0.0f), 0.1001f));
    EXPECT_FALSE(Vector::IsApproximatelyEqualTo(a, Vector(1.0f, 2.0f, 3.2f, 0.0f), 0.1f));

    // Packed A8R8G8B8: the red byte is x and alpha w, each scaled by the intensity.
    MathExpectVector(Vector::FromColor(0x80FF3300u, 2.0f), 2.0f, 0x33 * 2.0f / 255.0f, 0.0f, 0x80 * 2.0f / 255.0f);
}

TEST(MatrixTest, MultiplyIntoAnOperandMatchesAFreshResult)
{
    const Matrix a = SampleRigid();
    const Matrix b = Matrix::MakeRotationY(0.3f);
    Matrix fresh;
    Matrix::Multiply(fresh, a, b);
    // The output is the same object as an operand. A Multiply that stored elements while still
    // reading its inputs would compute the later ones from results instead of from the operand.
    Matrix intoA = a;
    Matrix::Multiply(intoA, intoA, b);
    Matrix intoB = b;
    Matrix::Multiply(intoB, a, intoB);
    ExpectMatrix(intoA, fresh);
    ExpectMatrix(intoB, fresh);
}

TEST(MatrixTest, InvertRigidOfRotationYWithTranslationUndoesIt)
{
    Matrix m = Matrix::MakeRotationY(kPi / 2.0f);
    m.SetTranslationFromVector(MakeVector(1.0f, 2.0f, 3.0f));
    Matrix inverse;
    Matrix::InvertRigid(inverse, m);
    Matrix product;
    // The inverse comes first here; the round trip test further down multiplies in the other
    // order, so both sides are covered.
    Matrix::Multiply(product, inverse, m);
    ExpectMatrix(product, Matrix::Identity);
    Matrix inPlace = m;
    Matrix::InvertRigid(inPlace, inPlace);
    ExpectMatrix(inPlace, inverse);
}

TEST(MatrixTest, GeneralInverseTransposeAndOrientationConstructor)
{
    // A projection-like matrix, not rigid: the general inverse undoes it.
    Matrix m{};
    // With the elements not set here at 0, the determinant is (2 * 3) * (0 * 1.25 + 2.5 * 1) = 15,
    // so an inverse exists although m[3][3] is 0.
    m.m[0][0] = 2.0f;
    m.m[1][1] = 3.0f;
    m.m[2][2] = 1.25f;
    m.m[2][3] = 1.0f;
    m.m[3][2] = -2.5f;
    m.m[1][0] = 0.5f;
    Matrix product;
    Matrix::Multiply(product, m, Inverse(m));
    ExpectMatrix(product, Matrix::Identity);
    Matrix::Multiply(product, Inverse(SampleRigid()), SampleRigid());
    ExpectMatrix(product, Matrix::Identity);
    // The determinant is 0. Inverse reports that through its values, not through a return code, so
    // a caller who may meet such a matrix has to check the result.
    Matrix singular{};
    EXPECT_FALSE(std::isfinite(Inverse(singular).m[0][0])) << "a singular matrix gives non-finite values";

    Matrix transposed;
    Matrix::Transpose(transposed, m);
    // Exact comparison is fine because transposing moves values without arithmetic: m[1][0] lands
    // in [0][1] and m[2][3] in [3][2].
    EXPECT_EQ(transposed.m[0][1], 0.5f);
    EXPECT_EQ(transposed.m[3][2], 1.0f);
    Matrix::Transpose(transposed, transposed);
    ExpectMatrix(transposed, m);

    // The second vector has length 2, yet the result is the identity, so the constructor
    // normalises its directions.
    const Matrix oriented(MakeVector(0.0f, 1.0f, 0.0f), MakeVector(0.0f, 0.0f, 2.0f));
    ExpectMatrix(oriented, Matrix::Identity);
}

TEST(ScalarHelpersTest, SegmentsFromPointsAndUnsignedMin)
{
    // Both points come in with w of 0. The segment's point gets w of 1 and its direction w of 0;
    // the direction is the plain difference (4 - 1, 0 - 2, 3 - 3) and is not normalised.
    const Segment s = Segment::FromPoints(Vector(1.0f, 2.0f, 3.0f, 0.0f), Vector(4.0f, 0.0f, 3.0f, 0.0f));
    MathExpectVector(s.m_point, 1.0f, 2.0f, 3.0f, 1.0f);
    MathExpectVector(s.m_direction, 3.0f, -2.0f, 0.0f, 0.0f);
    // Read as a signed number 0xFFFFFFFF would be -1 and win.
    EXPECT_EQ(UnsignedMin(7u, 0xFFFFFFFFu), 7u);
}

TEST(MatrixTest, TransformsTreatPointsAsRowVectors)
{
    Matrix m = Matrix::MakeRotationY(kPi / 2.0f);
    // TransformPoint adds the translation once whatever w is, giving 10 and not 70, and passes the
    // 7 through unchanged.
    m.SetTranslationFromVector(MakeVector(10.0f, 0.0f, 0.0f));
    // Row 0 of a quarter turn about Y is (0, 0, -1): x maps onto -z.
    MathExpectVector(Matrix::TransformPoint(m, Vector(1.0f, 0.0f, 0.0f, 7.0f)), 10.0f, 0.0f, -1.0f, 7.0f);

    Matrix projection = Matrix::Identity;
    // With these two elements the resulting w equals the input z, so a z of 2 halves (2, 4, 2) to
    // (1, 2, 1).
    projection.m[2][3] = 1.0f;
    projection.m[3][3] = 0.0f;
    MathExpectVector(Matrix::TransformProjected(projection, Vector(2.0f, 4.0f, 2.0f, 1.0f)), 1.0f, 2.0f, 1.0f, 1.0f);
    // w of 0 leaves the result undivided.
    MathExpectVector(Matrix::TransformProjected(projection, Vector(2.0f, 4.0f, 0.0f, 1.0f)), 2.0f, 4.0f, 0.0f, 0.0f);
}

TEST(MatrixTest, SetOrientationBuildsAnOrthonormalBasisAndKeepsTranslation)
{
    Matrix m = Matrix::Identity;
    m.SetTranslationFromVector(MakeVector(1.0f, 2.0f, 3.0f));
    // The first vector is a hint for up and need not be perpendicular: the look direction (0, 0,
    // 3) is kept and normalised, while up loses its part along it, (0, 2, 0.5) becoming (0, 1, 0).
    m.SetOrientation(MakeVector(0.0f, 2.0f, 0.5f), MakeVector(0.0f, 0.0f, 3.0f));
    MathExpectVector(m.GetLook(), 0.0f, 0.0f, 1.0f, 0.0f);
    MathExpectVector(m.GetRight(), 1.0f, 0.0f, 0.0f, 0.0f);
    MathExpectVector(m.GetUp(), 0.0f, 1.0f, 0.0f, 0.0f);
    MathExpectVector(m.GetTranslation(), 1.0f, 2.0f, 3.0f, 1.0f);
}

TEST(MatrixTest, GetQuaternionTakesTheBranchOfTheLargestDiagonal)
{
    const Quaternion identity = Matrix::Identity.GetQuaternion();
    EXPECT_NEAR(identity.x, 0.0f, kMathTolerance);
    EXPECT_NEAR(identity.y, 0.0f, kMathTolerance);
    EXPECT_NEAR(identity.z, 0.0f, kMathTolerance);
    EXPECT_NEAR(identity.w, 1.0f, kMathTolerance);

    // A half turn about Y: trace + 1 is 0 and m11 is the largest diagonal.
    const Quaternion half = Matrix::MakeRotationY(kPi).GetQuaternion();
    EXPECT_NEAR(half.x, 0.0f, kMathTolerance);
    // q and -q are the same rotation, so either sign of y is right.
    EXPECT_NEAR(std::fabs(half.y), 1.0f, kMathTolerance);
    EXPECT_NEAR(half.z, 0.0f, kMathTolerance);
    EXPECT_NEAR(half.w, 0.0f, 1e-3f);
}

TEST(MatrixTest, MakeRotationAxisAboutZTurnsXTowardsMinusY)
{
    // The sense of the turn is what counts here: by the right-hand rule x would go to +y.
    // MakeRotationY does follow that rule, its quarter turn taking x to -z.
    const Matrix m = Matrix::MakeRotationAxis(MakeVector(0.0f, 0.0f, 1.0f), kPi / 2.0f);
    MathExpectVector(m.GetRight(), 0.0f, -1.0f, 0.0f, 0.0f);
    MathExpectVector(m.GetUp(), 1.0f, 0.0f, 0.0f, 0.0f);
    MathExpectVector(m.GetTranslation(), 0.0f, 0.0f, 0.0f, 1.0f);
}

// Each case converts one way and back and expects where it started.
TEST(MathRoundTripTest, QuaternionEulerAndRigidInverse)
{
    struct Case
    {
        const char* what;
        float a, b, c;
    };
    // The y angles stay inside a quarter turn and x and z inside a half turn. Beyond that the same
    // rotation can be written with other angles, and the comparison with the input would fail.
    const Case cases[] = {
        {"zero", 0.0f, 0.0f, 0.0f},   {"x only", 0.5f, 0.0f, 0.0f}, {"y only", 0.0f, -1.2f, 0.0f},
        {"z only", 0.0f, 0.0f, 2.5f}, {"mixed", 0.3f, -0.7f, 1.1f}, {"large", -2.9f, 1.4f, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Euler angles through a quaternion and back.
        const Quaternion q = Quaternion::FromEulerXYZ(c.a, c.b, c.c);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, kMathTolerance);
        MathExpectVector(q.ToEulerXYZ(), c.a, c.b, c.c, 0.0f);

        // The quaternion through a matrix and back (either sign is the same rotation).
        Matrix m;
        // The three angles serve again as the translation, just to have non-zero numbers there.
        m.SetFromQuaternion(MakeVector(c.a, c.b, c.c), q.x, q.y, q.z, q.w);
        MathExpectVector(m.GetTranslation(), c.a, c.b, c.c, 1.0f);
        const Quaternion back = m.GetQuaternion();
        // A negative dot product means back is the negated form of q, so it is flipped before
        // comparing.
        const float sign = back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, kMathTolerance);
        EXPECT_NEAR(back.y * sign, q.y, kMathTolerance);
        EXPECT_NEAR(back.z * sign, q.z, kMathTolerance);
        EXPECT_NEAR(back.w * sign, q.w, kMathTolerance);

        // A rigid transform times its inverse.
        Matrix inverse;
        Matrix::InvertRigid(inverse, m);
        Matrix product;
        Matrix::Multiply(product, m, inverse);
        ExpectMatrix(product, Matrix::Identity);
    }
}

TEST(QuaternionTest, SlerpEndsShortArcAndNearFallback)
{
    const Quaternion a = Quaternion::FromEulerXYZ(0.0f, 0.0f, 0.0f);
    const Quaternion b = Quaternion::FromEulerXYZ(0.0f, 1.0f, 0.0f);
    const Quaternion atZero = Quaternion::Slerp(0.0f, a, b);
    EXPECT_NEAR(atZero.w, a.w, kMathTolerance);
    EXPECT_NEAR(atZero.y, a.y, kMathTolerance);

    const Quaternion halfway = Quaternion::Slerp(0.5f, a, b);
    // Half of a turn by 1 about Y is a turn by 0.5.
    const Quaternion expected = Quaternion::FromEulerXYZ(0.0f, 0.5f, 0.0f);
    EXPECT_NEAR(halfway.y, expected.y, kMathTolerance);
    EXPECT_NEAR(halfway.w, expected.w, kMathTolerance);

    // -b is the same rotation as b: the result heads towards -(-b) = b, not the long way.
    const Quaternion minusB(-b.x, -b.y, -b.z, -b.w);
    const Quaternion viaNegative = Quaternion::Slerp(0.5f, a, minusB);
    EXPECT_NEAR(viaNegative.y, expected.y, kMathTolerance);
    EXPECT_NEAR(viaNegative.w, expected.w, kMathTolerance);

    // Nearly equal inputs take the normalised lerp and stay unit length.
    const Quaternion close = Quaternion::FromEulerXYZ(0.0f, 0.001f, 0.0f);
    const Quaternion mid = Quaternion::Slerp(0.5f, a, close);
    EXPECT_NEAR(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w, 1.0f, kMathTolerance);
    // The turn is 0.001, half of it 0.0005, and a quaternion holds the sine of half the angle,
    // hence 0.00025.
    EXPECT_NEAR(std::fabs(mid.y), std::sin(0.00025f), kMathTolerance);
}

TEST(AabbTest, CornersAndTransformedBox)
{
    // Centre (1, 2, 3) and half extents (1, 2, 3), so the box runs from the origin to (2, 4, 6).
    // The bits of a corner's index choose the far side: 4 for x, 2 for y, 1 for z. Index 5 is thus
    // (2, 0, 6).
    const Aabb box{Vector(1.0f, 2.0f, 3.0f, 1.0f), Vector(1.0f, 2.0f, 3.0f, 0.0f)};
    MathExpectVector(Aabb::GetCorner(box, 0), 0.0f, 0.0f, 0.0f, 1.0f);
    MathExpectVector(Aabb::GetCorner(box, 7), 2.0f, 4.0f, 6.0f, 1.0f);
    MathExpectVector(Aabb::GetCorner(box, 5), 2.0f, 0.0f, 6.0f, 1.0f);
    MathExpectVector(Aabb::GetCorner(box, 4), 2.0f, 0.0f, 0.0f, 1.0f);
    MathExpectVector(Aabb::GetCorner(box, 1), 0.0f, 0.0f, 6.0f, 1.0f);
    // An index outside 0 to 7 gives a zero vector. Its w of 0 tells it from corner 0, which lies
    // at the origin here with w of 1.
    MathExpectVector(Aabb::GetCorner(box, 8), 0.0f, 0.0f, 0.0f, 0.0f);
    MathExpectVector(Aabb::GetCorner(box, -1), 0.0f, 0.0f, 0.0f, 0.0f);

    // A quarter turn about Y swaps the x and z extents; the translation moves the centre.
    Matrix m = Matrix::MakeRotationY(kPi / 2.0f);
    m.SetTranslationFromVector(MakeVector(10.0f, 0.0f, 0.0f));
    const Aabb moved = TransformBoundingBox(box, m);
    // The old z becomes x, 3 + 10 = 13, and the old x becomes -z. The extents must be taken by
    // size: a signed rotation would give a z extent of -1.
    MathExpectVector(moved.m_centre, 13.0f, 2.0f, -1.0f, 1.0f);
    MathExpectVector(moved.m_halfExtents, 3.0f, 2.0f, 1.0f, 0.0f);
}

TEST(ScalarHelpersTest, Table)
{
    // Angles are brought between -pi and pi: 4 becomes about -2.28, -4 about 2.28, and 7 about
    // 0.72.
    EXPECT_NEAR(WrapAngle(4.0f), 4.0f - kTwoPi, kMathTolerance);
    EXPECT_NEAR(WrapAngle(-4.0f), kTwoPi - 4.0f, kMathTolerance);
    EXPECT_NEAR(WrapAngle(1.0f), 1.0f, kMathTolerance);
    EXPECT_NEAR(WrapAngle(7.0f), 7.0f - kTwoPi, kMathTolerance);
    EXPECT_EQ(ClampFloat(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(ClampFloat(-1.0f, 0.0f, 1.0f), 0.0f);
    // With the first two arguments equal the third is chosen; with the first one smaller, the
    // fourth.
    EXPECT_EQ(SelectFloat(1.0f, 1.0f, 2.0f, 3.0f), 2.0f);
    EXPECT_EQ(SelectFloat(0.0f, 1.0f, 2.0f, 3.0f), 3.0f);
    // Outside [-1, 1] std::acos gives NaN, so the input is clamped first.
    EXPECT_NEAR(SafeAcos(1.5f), 0.0f, kMathTolerance);
    EXPECT_NEAR(SafeAcos(-3.0f), kPi, kMathTolerance);
    EXPECT_NEAR(ArcTangent2(1.0f, 0.0f), kPi / 2.0f, kMathTolerance);
    // The low word comes first in the pair.
    EXPECT_EQ((Int64Pair{0x89ABCDEFu, 0x01234567u}.Get()), 0x0123456789ABCDEFll);
}

// Each component's whole part of x 255, its low byte: a NaN component packs as 0, and one
// from a script far outside [0, 1] still gives a defined byte.
TEST(PackColorTest, ComponentsPackAsTheLowByteOfTheirWholePart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.5 * 255 = 127.5 packs as 0x7F, so nothing is rounded up. Values out of range wrap instead
    // of clamping: 2 gives 510 = 0x1FE, packed as 0xFE, and -1 gives -255, packed as 0x01. For
    // 1e30 and -1e30 the bytes are 0xFF and 0x00, the low bytes of the largest and smallest
    // int32_t.
    const struct
    {
        Vector color; // r, g, b, a
        uint32_t packed;
    } cases[] = {
        {Vector(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00u},       {Vector(0.2f, 0.4f, 0.6f, 0.8f), 0xCC336699u},
        {Vector(2.0f, -1.0f, -0.001f, 0.999f), 0xFEFE0100u}, {Vector(nan, 1.0f, nan, nan), 0x0000FF00u},
        {Vector(1e30f, -1e30f, 0.0f, 0.0f), 0x00FF0000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackColorARGB(c.color), c.packed) << c.color.x << " " << c.color.y << " " << c.color.z;
}

TEST(ScalarHelpersTest, NearestPointOnSegmentClampsToTheEnds)
{
    const Vector a = MakeVector(0.0f, 0.0f, 0.0f);
    const Vector b = MakeVector(10.0f, 0.0f, 0.0f);
    // The projection falls at 1.5, -0.5 and 0.4 of the segment's length in these three cases; the
    // first two are clamped to 1 and 0.
    MathExpectVector(NearestPointOnSegment(MakeVector(15.0f, 3.0f, 0.0f), a, b), 10.0f, 0.0f, 0.0f, 0.0f);
    MathExpectVector(NearestPointOnSegment(MakeVector(-5.0f, 3.0f, 0.0f), a, b), 0.0f, 0.0f, 0.0f, 0.0f);
    MathExpectVector(NearestPointOnSegment(MakeVector(4.0f, 3.0f, 1.0f), a, b), 4.0f, 0.0f, 0.0f, 0.0f);
    // A segment of no length gives its start.
    MathExpectVector(NearestPointOnSegment(MakeVector(4.0f, 3.0f, 1.0f), b, b), 10.0f, 0.0f, 0.0f, 0.0f);
}
