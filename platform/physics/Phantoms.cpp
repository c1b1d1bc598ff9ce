/*
 * Answers collision queries for objects that sit in a world without being simulated. Setters on a
 * shape phantom write to its Bullet object and then notify the world, if there is one; its queries
 * hand that object, or its convex shape, to Bullet together with a callback. The callbacks ask
 * Meets which objects count, from the owner and filter information kept in the native object's
 * user fields, and turn Bullet's results into points or collidables. The box phantom uses no
 * Bullet object and passes its bounds straight to the broad phase. Outside a world the queries
 * give no results.
 */
#include "platform/physics/Phantoms.h"

#include "platform/physics/Bullet.h"
#include "platform/physics/Filter.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <algorithm>
#include <cmath>

namespace platform::kit {

namespace {

const WorldObject* OwnerOf(const btCollisionObject* object)
{
    // The user pointer is untyped, so this cast holds only while whoever fills it stores a world
    // object.
    return static_cast<const WorldObject*>(object->getUserPointer());
}

uint32_t FilterInfoOf(const btCollisionObject* object)
{
    // Bullet's user index is a signed int; casting back restores the same 32 bits, so 0xFFFFFFFF
    // is stored as -1 and read as 0xFFFFFFFF.
    return static_cast<uint32_t>(object->getUserIndex());
}

// Whether a query of the phantom meets the object: not itself, and the filter lets them collide.
bool Meets(const World* world, const WorldObject* self, const btCollisionObject* object)
{
    // Objects without an owner are dropped here, which is why the callbacks can use OwnerOf's
    // result without a null test.
    if (OwnerOf(object) == nullptr || OwnerOf(object) == self)
        return false;
    const CollisionFilter* filter = world->GetCollisionFilter();
    // A world without a filter lets everything meet. The phantom's information comes from its own
    // field, the other's from the native object, so both copies must agree.
    return filter == nullptr || filter->IsCollisionEnabled(self->GetCollisionFilterInfo(), FilterInfoOf(object));
}

// The same, and the collector takes the object.
bool Meets(const World* world, const WorldObject* self, const btCollisionObject* object,
           const CdPointCollector& collector)
{
    // The first test has to come first: it rules out a null owner before the owner's collidable is
    // read.
    return Meets(world, self, object) && collector.AcceptsCollidable(*OwnerOf(object)->GetCollidable());
}

struct PenetrationCallback final : btCollisionWorld::ContactResultCallback
{
    PenetrationCallback(const World* world, const ShapePhantom* self, CdPointCollector& collector)
        : m_world(world), m_self(self), m_collector(collector)
    { }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        // Replaces Bullet's own group and mask test, so the world's filter and the collector alone
        // decide.
        return Meets(m_world, m_self, static_cast<const btCollisionObject*>(proxy->m_clientObject), m_collector);
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapA, int, int,
                             const btCollisionObjectWrapper* wrapB, int, int) override
    {
        // The phantom may be either side; the other's collidable goes second.
        const bool selfFirst = OwnerOf(wrapA->getCollisionObject()) == m_self;
        const btCollisionObject* other = selfFirst ? wrapB->getCollisionObject() : wrapA->getCollisionObject();
        const WorldObject* owner = OwnerOf(other);
        // One point per collidable.
        if (std::find(m_seen.begin(), m_seen.end(), owner) != m_seen.end())
            return 0.0f;
        // The first contact Bullet reports for an owner is the one kept, even if a later one is
        // deeper.
        m_seen.push_back(owner);
        CdPoint cd;
        // The point on the other object's surface, whichever side the phantom is on.
        cd.m_position = FromBullet(selfFirst ? point.m_positionWorldOnB : point.m_positionWorldOnA);
        // Bullet's normal points from B to A. With the phantom as A it already points at the
        // phantom; with the phantom as B it has to be turned round.
        const btVector3 normal = selfFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        // Bullet's distance is negative for an overlap: shapes 0.02 deep in each other give w =
        // -0.02.
        cd.m_normal = FromBullet(normal, point.getDistance());
        cd.m_cdBodyA = m_self->GetCollidable();
        cd.m_cdBodyB = owner->GetCollidable();
        if (m_ordered != nullptr)
            m_ordered->push_back({other->getWorldArrayIndex(), cd});
        else
            m_collector.AddCdPoint(cd);
        return 0.0f;
    }
    struct OrderedPoint
    {
        int m_worldIndex;
        CdPoint m_point;
    };
    const World* m_world;
    const ShapePhantom* m_self;
    CdPointCollector& m_collector;
    Array<const WorldObject*> m_seen;
    // When set, points wait here for the world's order instead of going to the collector.
    Array<OrderedPoint>* m_ordered = nullptr;
};

struct SweepCallback final : btCollisionWorld::ConvexResultCallback
{
    SweepCallback(const World* world, const ShapePhantom* self, CdPointCollector& collector)
        : m_world(world), m_self(self), m_collector(collector)
    { }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return Meets(m_world, m_self, static_cast<const btCollisionObject*>(proxy->m_clientObject), m_collector);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        // Bullet may give the normal in the hit object's space; only the rotation is applied,
        // since a direction has no position.
        const btVector3 normal = normalInWorldSpace
            ? result.m_hitNormalLocal
            : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        CdPoint cd;
        // Despite its name, Bullet fills this point in world space for a convex sweep, so it needs
        // no transform.
        cd.m_position = FromBullet(result.m_hitPointLocal);
        cd.m_normal = FromBullet(normal, result.m_hitFraction);
        cd.m_cdBodyA = m_self->GetCollidable();
        cd.m_cdBodyB = OwnerOf(result.m_hitCollisionObject)->GetCollidable();
        // The distance here is the fraction of the path, so the early-out distance is compared on
        // a scale of 0 to 1: once a collector lowers it to 0.4, a hit at 0.6 is dropped.
        if (cd.GetDistance() <= m_collector.GetEarlyOutDistance())
            m_collector.AddCdPoint(cd);
        // Every collidable on the way, not only the nearest.
        return m_closestHitFraction;
    }
    const World* m_world;
    const ShapePhantom* m_self;
    CdPointCollector& m_collector;
};

// The convex shape a sweep moves and its frame within the object: the shape itself, or the
// one convex child of a placed shape.
const btConvexShape* SweptShape(const btCollisionShape* shape, btTransform& outFrame)
{
    // Set before any return, so the caller gets a valid frame even with a null shape.
    outFrame.setIdentity();
    if (shape == nullptr)
        return nullptr;
    if (shape->isConvex())
        return static_cast<const btConvexShape*>(shape);
    if (shape->isCompound()) {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        // With several children there is no single convex shape to hand to Bullet's sweep, so such
        // a compound gives null.
        if (compound->getNumChildShapes() == 1 && compound->getChildShape(0)->isConvex()) {
            outFrame = compound->getChildTransform(0);
            return static_cast<const btConvexShape*>(compound->getChildShape(0));
        }
    }
    return nullptr;
}

struct AabbCallback final : btBroadphaseAabbCallback
{
    AabbCallback(const World* world, const AabbPhantom* self, Array<const Collidable*>& out)
        : m_world(world), m_self(self), m_out(out)
    { }
    bool process(const btBroadphaseProxy* proxy) override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (Meets(m_world, m_self, object))
            m_out.push_back(OwnerOf(object)->GetCollidable());
        return true;
    }
    const World* m_world;
    const AabbPhantom* m_self;
    Array<const Collidable*>& m_out;
};

} // namespace

ShapePhantom::ShapePhantom(PhantomType type, uint32_t filterInfo) : Phantom(type, filterInfo)
{ }

ShapePhantom* ShapePhantom::Create(PhantomType type, Shape* shape, const Transform& transform, uint32_t filterInfo)
{
    // The AABB type belongs to AabbPhantom, which has neither shape nor native object.
    if (shape == nullptr || type == PhantomType::Aabb)
        return nullptr;
    auto* phantom = new ShapePhantom(type, filterInfo);
    phantom->m_shape = shape;
    // The native shape belongs to the kit shape, so this reference keeps it alive for as long as
    // the native object points at it.
    shape->AddReference();
    phantom->m_object = std::make_unique<btCollisionObject>();
    btCollisionObject& object = *phantom->m_object;
    object.setCollisionShape(shape->GetNativeShape());
    // Bullet computes no push between this object and the bodies it overlaps.
    object.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // These two fields are what OwnerOf and FilterInfoOf read back in every query that comes
    // across this phantom.
    object.setUserPointer(phantom);
    object.setUserIndex(static_cast<int>(filterInfo));
    phantom->SetTransform(transform);
    return phantom;
}

ShapePhantom::~ShapePhantom()
{
    // The native object goes first, because it still points into the shape that is released next.
    m_object.reset();
    if (m_shape != nullptr)
        m_shape->RemoveReference();
}

void ShapePhantom::SetCollisionFilterInfo(uint32_t info)
{
    // The information is kept twice: the base's field is used when this phantom asks, the user
    // index when another object's query finds it. Changing only one would make the filter's answer
    // depend on who asks.
    Phantom::SetCollisionFilterInfo(info);
    m_object->setUserIndex(static_cast<int>(info));
    if (m_world != nullptr)
        m_world->OnPhantomMoved(this);
}

Transform ShapePhantom::GetTransform() const
{
    return FromBullet(m_object->getWorldTransform());
}

void ShapePhantom::SetTransform(const Transform& transform)
{
    // A translation that is not finite leaves the phantom where it was, and the world is not told.
    if (!IsFinite(transform.m_translation))
        return;
    m_object->setWorldTransform(ToBullet(transform));
    if (m_world != nullptr)
        m_world->OnPhantomMoved(this);
}

void ShapePhantom::SetPosition(const Vector4& position)
{
    if (!IsFinite(position))
        return;
    // Only the origin changes; the rotation stays, which the linear cast relies on.
    m_object->getWorldTransform().setOrigin(ToBullet(position));
    if (m_world != nullptr)
        m_world->OnPhantomMoved(this);
}

void ShapePhantom::GetPenetrations(CdPointCollector& collector) const
{
    if (m_world == nullptr)
        return;
    PenetrationCallback callback(m_world, this, collector);
    m_world->GetNativeWorld()->contactTest(m_object.get(), callback);
}

void ShapePhantom::GetPenetrationsInWorldOrder(CdPointCollector& collector) const
{
    if (m_world == nullptr)
        return;
    PenetrationCallback callback(m_world, this, collector);
    Array<PenetrationCallback::OrderedPoint> points;
    // Diverts the points into the local list, so the collector sees none until the test has
    // finished.
    callback.m_ordered = &points;
    m_world->GetNativeWorld()->contactTest(m_object.get(), callback);
    // Each owner gives one point, so the indices differ and an unstable sort still has one
    // possible result.
    std::sort(points.begin(), points.end(),
              [](const auto& a, const auto& b) { return a.m_worldIndex < b.m_worldIndex; });
    for (const auto& point : points)
        collector.AddCdPoint(point.m_point);
}

void ShapePhantom::SetPositionAndLinearCast(const Vector4& position, const LinearCastInput& input,
                                            CdPointCollector& collector, CdPointCollector* startCollector)
{
    // A position that is not finite is ignored, and the cast then starts from where the phantom
    // already is.
    SetPosition(position);
    if (m_world == nullptr || !IsFinite(input.m_to))
        return;
    // Done before the shape and the path are checked, so the start collector is served even when
    // no sweep follows.
    if (startCollector != nullptr)
        GetPenetrations(*startCollector);
    btTransform frame;
    const btConvexShape* shape = SweptShape(m_object->getCollisionShape(), frame);
    if (shape == nullptr)
        return;
    const btTransform from = m_object->getWorldTransform();
    btTransform to = from;
    to.setOrigin(ToBullet(input.m_to));
    // A path of no length is not swept; only the start collector can have received points.
    if (to.getOrigin() == from.getOrigin())
        return;
    SweepCallback callback(m_world, this, collector);
    // The frame multiplies on the right because it is local to the phantom: a child 1 above the
    // origin, cast from (0,0,0) to (5,0,0) unrotated, travels from (0,1,0) to (5,1,0).
    m_world->GetNativeWorld()->convexSweepTest(shape, from * frame, to * frame, callback, input.m_maxExtraPenetration);
}

AabbPhantom* AabbPhantom::Create(const Vector4& min, const Vector4& max, uint32_t filterInfo)
{
    auto* phantom = new AabbPhantom(filterInfo);
    phantom->m_min = min;
    phantom->m_max = max;
    return phantom;
}

void AabbPhantom::SetAabb(const Vector4& min, const Vector4& max)
{
    // One bad corner rejects both, so the box is never half updated.
    if (!IsFinite(min) || !IsFinite(max))
        return;
    // The world needs no notice, since the box is read only when the overlaps are next asked for.
    m_min = min;
    m_max = max;
}

const Array<const Collidable*>& AabbPhantom::GetOverlappingCollidables()
{
    // The list is a member that is refilled on each call, and clearing it first also empties it
    // for a phantom that has left its world.
    m_overlaps.clear();
    if (m_world == nullptr)
        return m_overlaps;
    AabbCallback callback(m_world, this, m_overlaps);
    m_world->GetNativeWorld()->getBroadphase()->aabbTest(ToBullet(m_min), ToBullet(m_max), callback);
    return m_overlaps;
}

} // namespace platform::kit
