/*
 * Wraps Bullet's collision shapes in reference-counted kit shapes. Each Create checks its input,
 * returns null if it cannot be used, and otherwise builds the native shape that the kit object
 * then owns. Bullet's capsules and cylinders are centred and run along y, so those given by two
 * end points are put into a one-child compound when they lie elsewhere. Translate, transform and
 * list shapes borrow their children's native shapes and hold references to keep them alive.
 * Destruction follows that split: owned cores are deleted with their compound, borrowed ones are
 * left to the child.
 */
#include "platform/physics/Shapes.h"

#include "platform/physics/Bullet.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <algorithm>
#include <cmath>

namespace platform::kit {

namespace {

// A frame whose y axis runs from a to b, centred between them; the half length in out.
btTransform SegmentFrame(const Vector4& a, const Vector4& b, float& outHalfLength)
{
    const btVector3 pa = ToBullet(a);
    const btVector3 pb = ToBullet(b);
    const btVector3 axis = pb - pa;
    // From (0,0,0) to (4,0,0) the half length is 2, the origin (2,0,0), and the rotation takes y
    // onto x.
    outHalfLength = axis.length() * 0.5f;
    btTransform frame;
    frame.setIdentity();
    frame.setOrigin((pa + pb) * 0.5f);
    // Coincident points have no direction, and dividing by the length would fail; the frame keeps
    // its identity rotation and sits on the point.
    if (outHalfLength > 0.0f) {
        const btVector3 up(0.0f, 1.0f, 0.0f);
        const btVector3 direction = axis / (outHalfLength * 2.0f);
        const btScalar dot = up.dot(direction);
        // Near the exact opposite of y the shortest arc has no definite axis, so a half turn about
        // x is used. Near y itself the rotation stays the identity.
        if (dot < -0.9999f)
            frame.setRotation(btQuaternion(btVector3(1.0f, 0.0f, 0.0f), SIMD_PI));
        else if (dot < 0.9999f)
            frame.setRotation(shortestArcQuat(up, direction));
    }
    return frame;
}

bool IsIdentity(const btTransform& t)
{
    // The w of a rotation is the cosine of half its angle, so turns below about half a degree
    // count as none.
    return t.getOrigin().fuzzyZero() && t.getRotation().getW() > 0.99999f;
}

// The native shape itself when the frame is the identity, else a one-child compound.
btCollisionShape* Placed(btCollisionShape* core, const btTransform& frame)
{
    if (IsIdentity(frame))
        return core;
    // One child needs no bounding tree, hence the false. A Bullet compound does not own its
    // children, so DeletePlaced has to delete the core as well.
    auto* compound = new btCompoundShape(false, 1);
    compound->addChildShape(frame, core);
    return compound;
}

// The core of a placed shape.
btCollisionShape* CoreOf(btCollisionShape* native)
{
    if (native->getShapeType() == COMPOUND_SHAPE_PROXYTYPE)
        return static_cast<btCompoundShape*>(native)->getChildShape(0);
    return native;
}

void DeletePlaced(btCollisionShape* native)
{
    if (native == nullptr)
        return;
    if (native->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
        auto* compound = static_cast<btCompoundShape*>(native);
        // Fetched while the compound still exists, since the child pointer is lost with it.
        btCollisionShape* core = compound->getChildShape(0);
        delete compound;
        delete core;
        return;
    }
    delete native;
}

void RefreshCompound(btCollisionShape* native)
{
    // A compound caches bounds built from its child's, so they go stale when the child's margin
    // changes. A bare core has no such cache.
    if (native != nullptr && native->getShapeType() == COMPOUND_SHAPE_PROXYTYPE)
        static_cast<btCompoundShape*>(native)->recalculateLocalAabb();
}

} // namespace

Shape::~Shape()
{
    // Capsules and cylinders own a core that may sit in a compound. For the others only the outer
    // native shape is deleted, because a wrapper's inner shape belongs to its child.
    switch (m_type) {
    case ShapeType::Capsule:
    case ShapeType::Cylinder:
        DeletePlaced(m_native);
        break;
    default:
        delete m_native;
        break;
    }
}

bool Shape::IsConvex() const
{
    switch (m_type) {
    case ShapeType::Sphere:
    case ShapeType::Box:
    case ShapeType::Capsule:
    case ShapeType::Cylinder:
    case ShapeType::ConvexTranslate:
    case ShapeType::ConvexTransform:
        return true;
    default:
        return false;
    }
}

void Shape::GetAabb(const Transform& transform, Vector4& outMin, Vector4& outMax) const
{
    btVector3 min, max;
    m_native->getAabb(ToBullet(transform), min, max);
    outMin = FromBullet(min);
    outMax = FromBullet(max);
}

float ConvexShape::GetRadius() const
{
    // Wrappers pass the question to their child, so a translated capsule of radius 0.3 answers
    // 0.3. The default case reads the margin from the core, where SetRadius puts it for boxes and
    // cylinders.
    switch (m_type) {
    case ShapeType::Sphere:
        return static_cast<const SphereShape*>(this)->GetSphereRadius();
    case ShapeType::Capsule:
        return static_cast<const CapsuleShape*>(this)->GetCapsuleRadius();
    case ShapeType::ConvexTranslate:
        return static_cast<const ConvexTranslateShape*>(this)->GetChildShape()->GetRadius();
    case ShapeType::ConvexTransform:
        return static_cast<const ConvexTransformShape*>(this)->GetChildShape()->GetRadius();
    default:
        return CoreOf(m_native)->getMargin();
    }
}

// Does nothing by default; shapes whose radius can change override it.
void ConvexShape::SetRadius(float radius)
{
    (void)radius;
}

SphereShape* SphereShape::Create(float radius)
{
    // The negated test refuses NaN along with zero and negative values; infinity needs the second
    // test.
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return nullptr;
    return new SphereShape(radius, new btSphereShape(radius));
}

BoxShape* BoxShape::Create(const Vector4& halfExtents, float radius)
{
    if (!IsFinite(halfExtents) || !(halfExtents.x > 0.0f && halfExtents.y > 0.0f && halfExtents.z > 0.0f))
        return nullptr;
    auto* box = new BoxShape(halfExtents, new btBoxShape(ToBullet(halfExtents)));
    // The margin is set through SetRadius so that the clamp applies from the start; a radius that
    // is not finite leaves Bullet's default.
    box->SetRadius(radius);
    return box;
}

void BoxShape::SetRadius(float radius)
{
    // Needed before the clamp, which would let NaN through.
    if (!std::isfinite(radius))
        return;
    // The margin may not exceed the thinnest half extent: for (2, 1, 0.5) a radius of 0.8 becomes
    // 0.5 and -1 becomes 0. Bullet's box keeps its outer size when its margin changes.
    const float limit = std::min({m_halfExtents.x, m_halfExtents.y, m_halfExtents.z});
    m_native->setMargin(std::clamp(radius, 0.0f, limit));
}

CapsuleShape::CapsuleShape(const Vector4& a, const Vector4& b, float radius, btCollisionShape* native)
    : ConvexShape(ShapeType::Capsule, native), m_vertices{a, b}, m_radius(radius)
{ }

CapsuleShape* CapsuleShape::Create(const Vector4& vertexA, const Vector4& vertexB, float radius)
{
    if (!(radius > 0.0f) || !std::isfinite(radius) || !IsFinite(vertexA) || !IsFinite(vertexB))
        return nullptr;
    float halfLength = 0.0f;
    const btTransform frame = SegmentFrame(vertexA, vertexB, halfLength);
    // Coincident vertices make a sphere. Otherwise Bullet wants the distance between the cap
    // centres, without the caps: vertices 2 apart with radius 0.5 pass 2 and stand 3 tall.
    btCollisionShape* core = halfLength > 0.0f
        ? static_cast<btCollisionShape*>(new btCapsuleShape(radius, halfLength * 2.0f))
        : new btSphereShape(radius);
    return new CapsuleShape(vertexA, vertexB, radius, Placed(core, frame));
}

CylinderShape::CylinderShape(const Vector4& a, const Vector4& b, float cylinderRadius, btCollisionShape* native)
    : ConvexShape(ShapeType::Cylinder, native), m_vertices{a, b}, m_cylinderRadius(cylinderRadius)
{ }

CylinderShape* CylinderShape::Create(const Vector4& vertexA, const Vector4& vertexB, float cylinderRadius, float radius)
{
    if (!(cylinderRadius > 0.0f) || !std::isfinite(cylinderRadius) || !IsFinite(vertexA) || !IsFinite(vertexB))
        return nullptr;
    float halfLength = 0.0f;
    const btTransform frame = SegmentFrame(vertexA, vertexB, halfLength);
    // Unlike a capsule, a cylinder of no length has no simpler form to fall back on.
    if (!(halfLength > 0.0f))
        return nullptr;
    // Bullet takes half extents here, with the half length on y to match SegmentFrame.
    auto* core = new btCylinderShape(btVector3(cylinderRadius, halfLength, cylinderRadius));
    auto* cylinder = new CylinderShape(vertexA, vertexB, cylinderRadius, Placed(core, frame));
    cylinder->SetRadius(radius);
    return cylinder;
}

btCollisionShape* CylinderShape::GetCore() const
{
    return CoreOf(m_native);
}

void CylinderShape::SetRadius(float radius)
{
    if (!std::isfinite(radius))
        return;
    float halfLength = 0.0f;
    // Run again only for the half length, which is not stored; the frame is thrown away.
    SegmentFrame(m_vertices[0], m_vertices[1], halfLength);
    // A cylinder of radius 0.5 and length 0.4 has half length 0.2, so a radius of 0.3 is cut to
    // 0.2.
    const float limit = std::min(m_cylinderRadius, halfLength);
    // The margin belongs on the core, not on the compound that may surround it, and the compound's
    // bounds are refreshed only afterwards.
    GetCore()->setMargin(std::clamp(radius, 0.0f, limit));
    RefreshCompound(m_native);
}

ConvexTranslateShape::ConvexTranslateShape(ConvexShape* child, const Vector4& translation, btCollisionShape* native)
    : ConvexShape(ShapeType::ConvexTranslate, native), m_child(child), m_translation(translation)
{
    // The native compound points at the child's native shape, so the child has to be held until
    // the destructor.
    m_child->AddReference();
}

ConvexTranslateShape::~ConvexTranslateShape()
{
    m_child->RemoveReference();
}

ConvexTranslateShape* ConvexTranslateShape::Create(ConvexShape* child, const Vector4& translation)
{
    if (child == nullptr || !IsFinite(translation))
        return nullptr;
    btTransform frame;
    frame.setIdentity();
    frame.setOrigin(ToBullet(translation));
    // Always a compound, even for a zero translation, because returning the child's own native
    // shape would give it two owners.
    auto* compound = new btCompoundShape(false, 1);
    compound->addChildShape(frame, child->GetNativeShape());
    return new ConvexTranslateShape(child, translation, compound);
}

void ConvexTranslateShape::SetRadius(float radius)
{
    // This changes the child itself, so whoever shares the child sees the new radius too.
    m_child->SetRadius(radius);
    RefreshCompound(m_native);
}

ConvexTransformShape::ConvexTransformShape(ConvexShape* child, const Transform& transform, btCollisionShape* native)
    : ConvexShape(ShapeType::ConvexTransform, native), m_child(child), m_transform(transform)
{
    m_child->AddReference();
}

ConvexTransformShape::~ConvexTransformShape()
{
    m_child->RemoveReference();
}

ConvexTransformShape* ConvexTransformShape::Create(ConvexShape* child, const Transform& transform)
{
    if (child == nullptr || !IsFinite(transform.m_translation))
        return nullptr;
    auto* compound = new btCompoundShape(false, 1);
    compound->addChildShape(ToBullet(transform), child->GetNativeShape());
    return new ConvexTransformShape(child, transform, compound);
}

void ConvexTransformShape::SetRadius(float radius)
{
    // The child goes first, as the refresh reads the bounds that its new margin gives.
    m_child->SetRadius(radius);
    RefreshCompound(m_native);
}

ListShape* ListShape::Create(Shape* const* children, int32_t count)
{
    if (children == nullptr || count <= 0)
        return nullptr;
    // All children are checked before any reference is taken, so a null at the end of the array
    // leaves nothing to undo.
    for (int32_t i = 0; i < count; ++i)
        if (children[i] == nullptr)
            return nullptr;
    // True asks Bullet for a bounding tree over the children, so a query need not test each of
    // them.
    auto* compound = new btCompoundShape(true, count);
    btTransform identity;
    identity.setIdentity();
    auto* list = new ListShape(compound);
    list->m_children.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // A child listed twice is referenced twice, and the destructor releases it twice.
        children[i]->AddReference();
        list->m_children.push_back(children[i]);
        // The identity is enough, because a child placed elsewhere carries its frame inside its
        // own native shape.
        compound->addChildShape(identity, children[i]->GetNativeShape());
    }
    return list;
}

ListShape::~ListShape()
{
    // The compound goes before the children it points into. Clearing the pointer keeps the base
    // destructor from deleting it again.
    delete m_native;
    m_native = nullptr;
    for (Shape* child : m_children)
        child->RemoveReference();
}

TriangleMeshShape* TriangleMeshShape::Create(const float* vertices, int32_t vertexCount, const uint32_t* indices,
                                             int32_t triangleCount, float radius)
{
    if (vertices == nullptr || indices == nullptr || vertexCount <= 0 || triangleCount <= 0)
        return nullptr;
    // Counted in 64 bits because three times the count can pass the int32 limit: 1,000,000,000
    // triangles have 3,000,000,000 indices. An index equal to the vertex count is already out of
    // range.
    for (int64_t i = 0; i < int64_t{triangleCount} * 3; ++i)
        if (indices[i] >= static_cast<uint32_t>(vertexCount))
            return nullptr;
    for (int64_t i = 0; i < int64_t{vertexCount} * 3; ++i)
        if (!std::isfinite(vertices[i]))
            return nullptr;
    auto* mesh = new TriangleMeshShape();
    // Bullet's array keeps pointers, not copies, so the mesh holds its own data; these arrays must
    // not be resized once the native shape exists.
    mesh->m_vertices.assign(vertices, vertices + int64_t{vertexCount} * 3);
    mesh->m_indices.resize(static_cast<size_t>(triangleCount) * 3);
    // No value changes in the cast, as each index was found to be below an int32 count.
    for (size_t i = 0; i < mesh->m_indices.size(); ++i)
        mesh->m_indices[i] = static_cast<int32_t>(indices[i]);
    auto* array = new btTriangleIndexVertexArray(triangleCount, mesh->m_indices.data(), 3 * sizeof(int32_t),
                                                 vertexCount, mesh->m_vertices.data(), 3 * sizeof(float));
    mesh->m_meshInterface = array;
    // The constructor builds the bounding tree from the arrays, so they must be filled by now;
    // true asks for its compressed form.
    mesh->m_native = new btBvhTriangleMeshShape(array, true);
    // A negative radius or one that is not finite does not fail the mesh; Bullet's default margin
    // stays.
    if (std::isfinite(radius) && radius >= 0.0f)
        mesh->m_native->setMargin(radius);
    return mesh;
}

TriangleMeshShape::~TriangleMeshShape()
{
    // The native shape refers to the mesh interface, so it is deleted before it.
    delete m_native;
    m_native = nullptr;
    delete static_cast<btTriangleIndexVertexArray*>(m_meshInterface);
}

} // namespace platform::kit
