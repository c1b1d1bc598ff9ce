#pragma once

#include "core/Array.h"
#include "core/Vector.h"
#include "platform/physics/Phantoms.h"

#include <cstdint>

class EntityHandle;

// One entity a query met: where, the surface normal (both w 0) and the distance the query
// reported.
struct EntityHit
{
    EntityHandle* m_entity;
    Vector m_position;
    Vector m_normal;
    float m_distance;
};

// Collects the entities a query meets: the owner of each point's second body, except the
// ignored one and kit objects of no entity, once per entity when asked. The ignored entity is
// the one querying: a trigger volume the query touches counts it at its next update.
class EntityHitListCollector final : public platform::kit::CdPointCollector {
public:
    static constexpr int32_t HitCapacity = 25;
    static constexpr int32_t HitGrowBy = 25;

    // The hit list on the heap current now.
    EntityHitListCollector(EntityHandle* ignoredHandle = nullptr, bool uniqueEntities = false);

    void AddCdPoint(const platform::kit::CdPoint& point) override;
    // The ignored entity's own bodies are left out of the query: they would give no hit.
    bool AcceptsCollidable(const platform::kit::Collidable& collidable) const override;

    int32_t GetHitCount() const { return m_hits.GetSize(); }
    const EntityHit& GetHit(int32_t i) const { return m_hits[i]; }
    void Reset() { m_hits.Clear(); }

    Array<EntityHit> m_hits;
    EntityHandle* m_ignoredHandle;
    bool m_uniqueEntities;
};

namespace platform::kit {
class ShapePhantom;
}

// Under the lock protocol: moves the phantom to the position and sweeps it to the target,
// collecting what it meets; returns the collector's hit count afterwards.
int32_t LinearCastPhantom(const Vector& position, const Vector& target, platform::kit::ShapePhantom* phantom,
                          EntityHitListCollector& collector);
