/*
 * Turns the points a kit query reports into a list of entity hits. AcceptsCollidable screens
 * collidables, AddCdPoint maps a point to its owner's handle and stores it, and LinearCastPhantom
 * runs one sweep with the collector. Hits pile up in m_hits over successive queries until Reset
 * empties it.
 */
#include "physics/EntityHitListCollector.h"

#include "physics/ContactListener.h"
#include "physics/PhysicsWorldManager.h"
#include "physics/TriggerPhantom.h"

EntityHitListCollector::EntityHitListCollector(EntityHandle* ignoredHandle, bool uniqueEntities)
    : m_ignoredHandle(ignoredHandle), m_uniqueEntities(uniqueEntities)
{
    m_hits.Init(HitCapacity, HitGrowBy);
}

// Trigger volumes are told first, before the filters below can return, so a trigger is notified
// even when its point yields no hit.
void EntityHitListCollector::AddCdPoint(const platform::kit::CdPoint& point)
{
    // A trigger volume the query touched counts the querying entity at its next update.
    if (m_ignoredHandle != nullptr && point.m_cdBodyB != nullptr)
        if (TriggerPhantom* trigger = TriggerPhantom::FromObject(point.m_cdBodyB->GetRootCollidable()->GetOwner()))
            trigger->AddPending(m_ignoredHandle);
    EntityHandle* handle = GetCollidableOwnerHandle(point.m_cdBodyB);
    if (handle == nullptr || handle == m_ignoredHandle)
        return;
    // The first point reported for an entity wins: for one entity at distance 5 and then 2, the
    // hit at 5 stays.
    if (m_uniqueEntities)
        for (int32_t i = 0; i < m_hits.GetSize(); ++i)
            if (m_hits[i].m_entity == handle)
                return;
    const platform::kit::Vector4& p = point.m_position;
    const platform::kit::Vector4& n = point.m_normal;
    // The kit packs the distance into the normal's w, so it moves to its own field and the stored
    // normal gets w 0.
    m_hits.Add(EntityHit{handle, Vector(p.x, p.y, p.z, 0.0f), Vector(n.x, n.y, n.z, 0.0f), n.w});
}

bool EntityHitListCollector::AcceptsCollidable(const platform::kit::Collidable& collidable) const
{
    if (m_ignoredHandle == nullptr || GetCollidableOwnerHandle(&collidable) != m_ignoredHandle)
        return true;
    // A trigger volume is still told of the query.
    return TriggerPhantom::FromObject(collidable.GetRootCollidable()->GetOwner()) != nullptr;
}

int32_t LinearCastPhantom(const Vector& position, const Vector& target, platform::kit::ShapePhantom* phantom,
                          EntityHitListCollector& collector)
{
    if (phantom != nullptr) {
        ScopedPhysicsLock lock;
        platform::kit::LinearCastInput input;
        input.m_to = {target.x, target.y, target.z, 0.0f};
        input.m_maxExtraPenetration = 0.0f;
        input.m_startPointTolerance = 0.0f;
        phantom->SetPositionAndLinearCast({position.x, position.y, position.z, 0.0f}, input, collector, nullptr);
    }
    // Hits gathered before this call count too, and a null phantom returns just those.
    return collector.GetHitCount();
}
