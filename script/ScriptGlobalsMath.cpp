/*
 * Carries out the vector, matrix, noise, distance and screen-mapping arithmetic that scripts call.
 * Vectors are rows multiplied from the left, so a matrix keeps its axes in rows 0 to 2 and its
 * translation in row 3. Screen mapping starts at ViewportMapping and continues through
 * TransformFull, with Invert in between when going back from the screen. Distances and aiming read
 * entity positions through WorldTranslation. The noise tables are the one state kept between
 * calls; the first Noise1 fills them from the shared Random.
 */
#include "script/ScriptGlobalsMath.h"

#include "core/Quaternion.h"
#include "core/Random.h"
#include "engine/app/Engine.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Viewport.h"
#include "engine/services/RenderServices.h"

#include <cmath>
#include <utility>

namespace {

// Must stay a power of two: Noise1 wraps its cell numbers with the mask NoiseSize - 1.
constexpr int32_t NoiseSize = 256;
constexpr int32_t NoiseTableSize = NoiseSize + NoiseSize + 2;

// p is a shuffled list of 0 to 255 that picks a gradient for a cell; g1, g2 and g3 hold gradients
// of one, two and three dimensions. The entries from 256 on repeat the table from its start.
struct NoiseTables
{
    int32_t p[NoiseTableSize];
    float g1[NoiseTableSize];
    float g2[NoiseTableSize][2];
    float g3[NoiseTableSize][3];
    bool toBuild = true;
};

NoiseTables g_noise;

float NoiseGradient(Random& random)
{
    // The cast to float comes before the division, so fractions survive: a draw of 384 gives (384
    // - 256) / 256 = 0.5.
    return static_cast<float>((random.Next() % (NoiseSize + NoiseSize)) - NoiseSize) / NoiseSize;
}

// Takes 1 + 2 + 3 draws for each of the 256 entries and 255 more for the shuffle, 1791 in all,
// from the shared Random. Changing the number or order of draws changes the tables and also what
// later users of that generator receive.
void BuildNoiseTables()
{
    Random& random = Random::GetShared();
    for (int32_t i = 0; i < NoiseSize; ++i) {
        g_noise.p[i] = i;
        g_noise.g1[i] = NoiseGradient(random);
        float a = NoiseGradient(random);
        float b = NoiseGradient(random);
        float length = std::sqrt(a * a + b * b);
        // Two zero draws leave the gradient at (0, 0) instead of dividing by zero.
        if (length > 0.0f) {
            a /= length;
            b /= length;
        }
        g_noise.g2[i][0] = a;
        g_noise.g2[i][1] = b;
        // One draw per statement: the order of arguments' evaluation is unspecified.
        const float x = NoiseGradient(random);
        const float y = NoiseGradient(random);
        const float z = NoiseGradient(random);
        const Vector g = Vector::Normalize(Vector(x, y, z, 0.0f));
        g_noise.g3[i][0] = g.x;
        g_noise.g3[i][1] = g.y;
        g_noise.g3[i][2] = g.z;
    }
    // Only swaps touch p here, so it still holds each of 0 to 255 once.
    for (int32_t i = NoiseSize - 1; i > 0; --i)
        std::swap(g_noise.p[i], g_noise.p[random.Next() % NoiseSize]);
    // The order must ascend: the last two passes copy entries 256 and 257, which the first two
    // passes have just written from 0 and 1.
    for (int32_t i = 0; i < NoiseSize + 2; ++i) {
        g_noise.p[NoiseSize + i] = g_noise.p[i];
        g_noise.g1[NoiseSize + i] = g_noise.g1[i];
        g_noise.g2[NoiseSize + i][0] = g_noise.g2[i][0];
        g_noise.g2[NoiseSize + i][1] = g_noise.g2[i][1];
        for (int32_t k = 0; k < 3; ++k)
            g_noise.g3[NoiseSize + i][k] = g_noise.g3[i][k];
    }
    g_noise.toBuild = false;
}

Vector MakeRow(float a, float b, float c, float d)
{
    return Vector(a, b, c, d);
}

void SetRows(Matrix& out, const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3)
{
    const Vector* rows[4] = {&r0, &r1, &r2, &r3};
    for (int32_t i = 0; i < 4; ++i) {
        out.m[i][0] = rows[i]->x;
        out.m[i][1] = rows[i]->y;
        out.m[i][2] = rows[i]->z;
        out.m[i][3] = rows[i]->w;
    }
}

// General 4x4 inverse by Gauss-Jordan elimination with partial pivoting.
bool Invert(const Matrix& m, Matrix& out)
{
    // The left half starts as m and the right half as the identity. The row operations that turn
    // the left into the identity turn the right into the inverse. As m is copied first and out is
    // written last, a failed inversion leaves out untouched.
    double a[4][8];
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            a[r][c] = m.m[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int32_t c = 0; c < 4; ++c) {
        int32_t pivot = c;
        for (int32_t r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        // The largest candidate left in this column is practically zero, so the matrix counts as
        // singular.
        if (std::fabs(a[pivot][c]) < 1e-12)
            return false;
        if (pivot != c)
            for (int32_t k = 0; k < 8; ++k)
                std::swap(a[c][k], a[pivot][k]);
        const double scale = 1.0 / a[c][c];
        for (int32_t k = 0; k < 8; ++k)
            a[c][k] *= scale;
        for (int32_t r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            // Kept aside because the loop below sets a[r][c] to 0 while the factor is still
            // needed.
            const double f = a[r][c];
            for (int32_t k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            out.m[r][c] = static_cast<float>(a[r][c + 4]);
    return true;
}

// Uses v.w and the fourth column as well and does not divide, so the callers see w and decide
// about the division themselves.
Vector TransformFull(const Vector& v, const Matrix& m)
{
    Vector out;
    out.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
    out.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
    out.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
    out.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
    return out;
}

// The viewport's view-projection and pixel rectangle; false when either is missing.
bool ViewportMapping(int32_t index, Matrix& viewProjection, ViewportRect& rect)
{
    Viewport* viewport = SceneManager::Instance().GetViewport(index);
    RendererService* renderer = RendererService::Instance();
    if (viewport == nullptr || renderer == nullptr ||
        !renderer->GetViewProjectionOfView(viewport->GetView(), viewProjection))
        return false;
    viewport->GetRect(rect);
    return true;
}

// The entity must not be null; the distance and aiming functions check that first.
Vector WorldTranslation(const Entity* entity)
{
    Matrix world;
    return entity->GetWorldMatrix(world).GetTranslation();
}

} // namespace

namespace ScriptGlobals {

void Add(Vector& out, const Vector& a, const Vector& b)
{
    out = Vector(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

// a.w is read before out is assigned, so out may be the same vector as a or b.
void CrossProduct(Vector& out, const Vector& a, const Vector& b)
{
    const Vector c = Vector::Cross(a, b);
    out = Vector(c.x, c.y, c.z, a.w);
}

// Row 3 is added whatever v.w is, so a vector with w = 0 is moved too.
void Transform(Vector& out, const Vector& v, const Matrix& m)
{
    Rotate(out, v, m);
    out.x += m.m[3][0];
    out.y += m.m[3][1];
    out.z += m.m[3][2];
}

void Rotate(Vector& out, const Vector& v, const Matrix& m)
{
    // Collected in a local first, so out may be v itself.
    const Vector r(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                   v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                   v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], v.w);
    out = r;
}

// With rows as axes, an angle of pi/2 turns +y into -z, apart from rounding.
void RotationX(Matrix& out, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    SetRows(out, MakeRow(1, 0, 0, 0), MakeRow(0, c, -s, 0), MakeRow(0, s, c, 0), MakeRow(0, 0, 0, 1));
}

// An angle of pi/2 turns +x into -z.
void RotationY(Matrix& out, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    SetRows(out, MakeRow(c, 0, -s, 0), MakeRow(0, 1, 0, 0), MakeRow(s, 0, c, 0), MakeRow(0, 0, 0, 1));
}

// An angle of pi/2 turns +x into -y.
void RotationZ(Matrix& out, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    SetRows(out, MakeRow(c, -s, 0, 0), MakeRow(s, c, 0, 0), MakeRow(0, 0, 1, 0), MakeRow(0, 0, 0, 1));
}

// Only rotation and translation are handed to out. Both are computed before out is written, so out
// may be a or b.
void SlerpMatrices(Matrix& out, const Matrix& a, const Matrix& b, float t)
{
    const Quaternion q = Quaternion::Slerp(t, a.GetQuaternion(), b.GetQuaternion());
    const Vector translation = Vector::Lerp(a.GetTranslation(), b.GetTranslation(), t);
    out.SetFromQuaternion(translation, q.x, q.y, q.z, q.w);
}

// Blends the slopes of the two whole numbers around x. For x = 0.5 the cells are 0 and 1, s is
// 0.5, and the result is a quarter of the difference between their gradients. The pattern repeats
// every 256 units.
float Noise1(float x)
{
    if (g_noise.toBuild)
        BuildNoiseTables();
    // The shift is sixteen table lengths, so it does not change the cell. It makes t positive for
    // x above -4096, where the cast rounds down: -0.25 becomes 4095.75, cell 255 with remainder
    // 0.75.
    const float t = x + 4096.0f;
    // From 2^24 on every float is whole, where the noise is 0; converting such values (or a
    // NaN) to int32 would be undefined.
    if (!(std::fabs(t) < 16777216.0f))
        return 0.0f;
    const int32_t whole = static_cast<int32_t>(t);
    const int32_t b0 = whole & (NoiseSize - 1);
    const int32_t b1 = (b0 + 1) & (NoiseSize - 1);
    const float r0 = t - static_cast<float>(whole);
    const float r1 = r0 - 1.0f;
    // Runs from 0 to 1 with no slope at either end, so neighbouring cells join without a kink.
    const float s = r0 * r0 * (3.0f - 2.0f * r0);
    const float u = r0 * g_noise.g1[g_noise.p[b0]];
    const float w = r1 * g_noise.g1[g_noise.p[b1]];
    // On a whole number u and s are zeros, signed by the gradients: the noise there is 0, not
    // a -0 that depends on the table.
    const float noise = u + s * (w - u);
    return noise == 0.0f ? 0.0f : noise;
}

void GetNoiseVector(Vector& out, const Vector& v)
{
    out = Vector(Noise1(v.x), Noise1(v.y), Noise1(v.z), 0.0f);
}

// Separating axis test with m carrying the segment into the space of the box axes. Touching counts
// as a hit, because the comparisons are strict.
bool RayIntersectsOBB(const Vector& start, const Vector& end, const Vector& centre, const Vector& e, const Matrix& m)
{
    Vector s0;
    Vector s1;
    Transform(s0, start, m);
    Transform(s1, end, m);
    s0 = Vector::Subtract(s0, centre);
    s1 = Vector::Subtract(s1, centre);
    // The segment becomes its midpoint c and half its length as a vector w, with a holding the
    // absolute values of w.
    const Vector c((s0.x + s1.x) * 0.5f, (s0.y + s1.y) * 0.5f, (s0.z + s1.z) * 0.5f, 0.0f);
    const Vector w(c.x - s0.x, c.y - s0.y, c.z - s0.z, 0.0f);
    const Vector a(std::fabs(w.x), std::fabs(w.y), std::fabs(w.z), 0.0f);
    // One separating box axis is enough to miss.
    if (std::fabs(c.x) - e.x - a.x > 0.0f || std::fabs(c.y) - e.y - a.y > 0.0f || std::fabs(c.z) - e.z - a.z > 0.0f)
        return false;
    // The remaining three axes are the cross products of the segment with the box's x, y and z
    // axes.
    if (std::fabs(c.y * w.z - c.z * w.y) > e.y * a.z + e.z * a.y)
        return false;
    if (std::fabs(c.x * w.z - c.z * w.x) > e.x * a.z + e.z * a.x)
        return false;
    // For half extents of 1, the segment from (0, 3, 0) to (3, 0, 0) passes the face tests but
    // gives 4.5 against 3 here, a miss.
    if (std::fabs(c.x * w.y - c.y * w.x) > e.x * a.y + e.y * a.x)
        return false;
    return true;
}

bool UnprojectWith(const Matrix& viewProjection, const Vector& v, Vector& out)
{
    Matrix inverse;
    if (!Invert(viewProjection, inverse))
        return false;
    Vector p = TransformFull(v, inverse);
    if (p.w != 0.0f) {
        p.x /= p.w;
        p.y /= p.w;
        p.z /= p.w;
        p.w = 1.0f;
    }
    out = p;
    return true;
}

// v is taken as already in clip space, so the rectangle is not used for scaling. A matrix that
// cannot be inverted leaves out as it was.
void Unproject(Vector& out, const Vector& v, int32_t viewportIndex)
{
    Matrix viewProjection;
    ViewportRect rect;
    if (ViewportMapping(viewportIndex, viewProjection, rect))
        UnprojectWith(viewProjection, v, out);
}

// Unprojects the top left and bottom right corners at depth 0 and interpolates between them, with
// x and y counted in pixels from the rectangle's own corner. Only out.x and out.y are written.
void UnprojectScreenCoords(Vector& out, float x, float y, int32_t viewportIndex)
{
    Matrix viewProjection;
    ViewportRect rect;
    if (!ViewportMapping(viewportIndex, viewProjection, rect))
        return;
    Vector a;
    Vector b;
    const float width = static_cast<float>(rect.right - rect.left);
    const float height = static_cast<float>(rect.bottom - rect.top);
    if (width == 0.0f || height == 0.0f || !UnprojectWith(viewProjection, Vector(-1, 1, 0, 1), a) ||
        !UnprojectWith(viewProjection, Vector(1, -1, 0, 1), b))
        return;
    out.x = a.x + (b.x - a.x) * x / width;
    out.y = a.y + (b.y - a.y) * y / height;
}

void ProjectToScreenCoords(Vector& out, const Vector& v, int32_t viewportIndex)
{
    Matrix viewProjection;
    ViewportRect rect;
    if (!ViewportMapping(viewportIndex, viewProjection, rect))
        return;
    // v.w takes part in the product, so a point needs w = 1 to receive the matrix's translation.
    Vector p = TransformFull(v, viewProjection);
    if (p.w != 0.0f) {
        p.x /= p.w;
        p.y /= p.w;
    }
    // Maps -1..1 to pixels with y turned over: in a rectangle of 800 by 600 at 0, 0 the point (0,
    // 0) lands on (400, 300) and (-1, 1) on (0, 0).
    out.x = (p.x * 0.5f + 0.5f) * static_cast<float>(rect.right - rect.left) + rect.left;
    out.y = (1.0f - (p.y * 0.5f + 0.5f)) * static_cast<float>(rect.bottom - rect.top) + rect.top;
}

// A missing entity and two entities in the same place both give 0, so the result alone cannot tell
// them apart.
float GetDistanceSquaredBetween(const Entity* a, const Entity* b)
{
    if (a == nullptr || b == nullptr)
        return 0.0f;
    return Vector::Subtract(WorldTranslation(a), WorldTranslation(b)).LengthSquared();
}

float GetDistanceBetween(const Entity* a, const Entity* b)
{
    return std::sqrt(GetDistanceSquaredBetween(a, b));
}

float GetDistanceSquaredToPoint(const Entity* entity, const Vector& point)
{
    if (entity == nullptr)
        return 0.0f;
    const Vector p = WorldTranslation(entity);
    // w is set to 0 so that the caller's point.w has no part in the length.
    const Vector d(p.x - point.x, p.y - point.y, p.z - point.z, 0.0f);
    return d.LengthSquared();
}

float GetDistanceToPoint(const Entity* entity, const Vector& point)
{
    return std::sqrt(GetDistanceSquaredToPoint(entity, point));
}

Matrix& GetMatrixPointingAtEntity(Matrix& out, const Entity* target, const Entity* source)
{
    if (target == nullptr || source == nullptr)
        return out;
    Matrix world;
    source->GetWorldMatrix(world);
    // The position is read once and used both for the direction and as the translation of out.
    const Vector from = world.GetTranslation();
    const Vector look = Vector::Normalize(Vector::Subtract(WorldTranslation(target), from));
    out.SetOrientation(world.GetUp(), look);
    out.SetTranslationFromVector(from);
    return out;
}

Vector GetFacingDirection(const EntityHandle* handle, const Vector& v)
{
    const Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    if (entity == nullptr)
        return Vector::ZeroVector;
    Matrix world;
    entity->GetWorldMatrix(world);
    Vector out;
    // Rotate leaves out row 3, so the entity's position has no influence: v = (0, 0, 1) gives row
    // 2 of the matrix.
    Rotate(out, v, world);
    return out;
}

} // namespace ScriptGlobals
