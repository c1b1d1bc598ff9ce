#pragma once

#include "core/Vector.h"

#include <cstdint>

class EntityHandle;

// One entity along a segment cast by SceneManager::CastRayToEntityList: its handle, the
// distance of its nearest hit from the start and that hit's point.
struct SceneRayHit
{
    EntityHandle* m_entity;
    float m_distance;
    Vector m_hitPoint;
};

// The ray-cast constants of the scene.
struct SceneRayCast
{
    // The user ray-cast layer: casts on it also name the layers they may hit.
    static constexpr int16_t UserRaycastLayer = 11;
    // The distance a missed cast along a direction reports: the float 0x7F7FFFEE, just below
    // FLT_MAX, so it compares greater than any real distance.
    static constexpr uint32_t MissDistanceBits = 0x7F7FFFEEu;
    static constexpr int32_t HitListCapacity = 16;
};
