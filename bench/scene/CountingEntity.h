#pragma once

#include "engine/entity/Entity.h"

#include <cstdint>

// The entity both sides of the scene benchmark tick: it counts the call and sums dt.
class CountingEntity final : public Entity {
public:
    void Tick(float dt) override;

    uint32_t m_ticks = 0;
    float m_total = 0.0f;
};
