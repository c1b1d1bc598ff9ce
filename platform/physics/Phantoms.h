#pragma once

#include "platform/physics/Body.h"
#include "platform/physics/Math.h"
#include "platform/physics/Memory.h"

#include <cfloat>
#include <cstdint>
#include <memory>

class btCollisionObject;

namespace platform::kit {

class Shape;

// A point of a collision query: where, the normal from the other body towards the query's
// (w: the distance, or the fraction of the path for a linear cast), and the two collidables.
struct CdPoint
{
    Vector4 m_position;
    Vector4 m_normal;
    const Collidable* m_cdBodyA = nullptr;
    const Collidable* m_cdBodyB = nullptr;

    float GetDistance() const { return m_normal.w; }
};

// Receives the points of a collision query.
class CdPointCollector {
public:
    virtual ~CdPointCollector() = default;
    virtual void AddCdPoint(const CdPoint& point) = 0;
    // Whether the query tests the collidable at all: one refused here is left out at the
    // broad phase, so its shape costs nothing and it gives no point.
    virtual bool AcceptsCollidable(const Collidable& collidable) const
    {
        (void)collidable;
        return true;
    }
    // Points farther than this are not reported; the collector may lower it as it goes.
    float GetEarlyOutDistance() const { return m_earlyOutDistance; }

protected:
    float m_earlyOutDistance = FLT_MAX;
};

// Where a linear cast goes and how it treats the path's start.
struct LinearCastInput
{
    Vector4 m_to;
    float m_maxExtraPenetration = 0.0f;
    float m_startPointTolerance = 0.0f;
};

enum class PhantomType : int32_t {
    // A shape that finds what it touches when asked.
    SimpleShape,
    // The same, keeping its pair data between queries.
    CachingShape,
    // A box aligned with the world's axes that knows what its bounds overlap.
    Aabb,
};

// A world object that takes part in queries but never in the simulation: nothing collides
// with it, it makes no contact points and it does not move on its own.
class Phantom : public WorldObject {
public:
    PhantomType GetPhantomType() const { return m_phantomType; }
    uint32_t GetCollisionFilterInfo() const override { return m_filterInfo; }
    virtual void SetCollisionFilterInfo(uint32_t info) { m_filterInfo = info; }

    // The rigid-body library's object, or null for a phantom that has none.
    virtual btCollisionObject* GetNativeObject() const { return nullptr; }

protected:
    Phantom(PhantomType type, uint32_t filterInfo)
        : WorldObject(Collidable::TypePhantom), m_phantomType(type), m_filterInfo(filterInfo)
    { }

    PhantomType m_phantomType;
    uint32_t m_filterInfo;
};

// A shape at a transform: asked for what it touches now, or swept along a path.
class ShapePhantom final : public Phantom {
public:
    // Holds a reference on the shape; null without a shape or for the AABB type.
    static ShapePhantom* Create(PhantomType type, Shape* shape, const Transform& transform, uint32_t filterInfo);

    const Shape* GetShape() const override { return m_shape; }
    void SetCollisionFilterInfo(uint32_t info) override;
    btCollisionObject* GetNativeObject() const override { return m_object.get(); }

    Transform GetTransform() const;
    void SetTransform(const Transform& transform);
    void SetPosition(const Vector4& position);

    // One point for every collidable of the world whose shape touches or overlaps this one
    // and whose filter information collides with the phantom's; nothing outside a world.
    void GetPenetrations(CdPointCollector& collector) const;
    // The same points in the world's object order, which follows the order objects were
    // added and removed, never their positions: the same history gives the same order.
    void GetPenetrationsInWorldOrder(CdPointCollector& collector) const;
    // Moves the phantom to the position, then sweeps it (without turning) to the input's
    // target: the first point of each collidable on the way, its normal's w the fraction of
    // the path. The start collector, when given, receives the penetrations at the position.
    // Nothing outside a world or for a shape that is not convex.
    void SetPositionAndLinearCast(const Vector4& position, const LinearCastInput& input, CdPointCollector& collector,
                                  CdPointCollector* startCollector);

private:
    ShapePhantom(PhantomType type, uint32_t filterInfo);
    ~ShapePhantom() override;

    Shape* m_shape = nullptr;
    std::unique_ptr<btCollisionObject> m_object;
};

// A box aligned with the world's axes.
class AabbPhantom final : public Phantom {
public:
    static AabbPhantom* Create(const Vector4& min, const Vector4& max, uint32_t filterInfo);

    const Shape* GetShape() const override { return nullptr; }
    const Vector4& GetMin() const { return m_min; }
    const Vector4& GetMax() const { return m_max; }
    void SetAabb(const Vector4& min, const Vector4& max);

    // The collidables of the world (the phantom's own excluded) whose broad-phase bounds
    // overlap the box and whose filter information collides with the phantom's, as the broad
    // phase has them now; empty outside a world. The list stays valid until the next call.
    const Array<const Collidable*>& GetOverlappingCollidables();

private:
    AabbPhantom(uint32_t filterInfo) : Phantom(PhantomType::Aabb, filterInfo) { }

    Vector4 m_min;
    Vector4 m_max;
    Array<const Collidable*> m_overlaps;
};

} // namespace platform::kit
