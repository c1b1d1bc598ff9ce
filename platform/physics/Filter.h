#pragma once

#include "platform/physics/Memory.h"

#include <cstdint>

namespace platform::kit {

// Decides whether two filter informations collide. The world asks it for every pair its
// broad phase finds and every query asks it for every object it meets.
class CollisionFilter : public ReferencedObject {
public:
    virtual bool IsCollisionEnabled(uint32_t infoA, uint32_t infoB) const = 0;
};

// Filter information: bits 0-4 the layer, 5-9 the subsystem id, 10-14 the subsystem the
// object does not collide with, 16-31 the system group.
//
// Objects of different system groups (or of group 0) collide when the layer table lets their
// layers collide. Objects of the same nonzero group must pass the layer table and the
// subsystem rule: neither names the other's subsystem id as the one it does not collide with.
class GroupFilter final : public CollisionFilter {
public:
    static constexpr int32_t LayerCount = 32;

    // Every layer collides with every layer.
    static GroupFilter* Create();

    void EnableCollisionsBetween(int32_t layerA, int32_t layerB);
    void DisableCollisionsBetween(int32_t layerA, int32_t layerB);
    // The row of a layer: bit b set when it collides with layer b.
    uint32_t GetLayerMask(int32_t layer) const { return m_table[layer & 31]; }

    bool IsCollisionEnabled(uint32_t infoA, uint32_t infoB) const override
    {
        if (((infoA ^ infoB) & 0xFFFF0000u) == 0 && (infoA & 0xFFFF0000u) != 0) {
            const uint32_t idA = (infoA >> 5) & 31u;
            const uint32_t idB = (infoB >> 5) & 31u;
            if (idA == ((infoB >> 10) & 31u) || idB == ((infoA >> 10) & 31u))
                return false;
        }
        return (m_table[infoA & 31u] & (1u << (infoB & 31u))) != 0;
    }

    static uint32_t CalcFilterInfo(int32_t layer, int32_t systemGroup = 0, int32_t subSystemId = 0,
                                   int32_t subSystemDontCollideWith = 0)
    {
        return (static_cast<uint32_t>(systemGroup) << 16) |
            ((static_cast<uint32_t>(subSystemDontCollideWith) & 31u) << 10) |
            ((static_cast<uint32_t>(subSystemId) & 31u) << 5) | (static_cast<uint32_t>(layer) & 31u);
    }

private:
    GroupFilter();
    uint32_t m_table[LayerCount];
};

} // namespace platform::kit
