#pragma once

#include "core/Aabb.h"
#include "core/TokenedObject.h"
#include "engine/scene/RenderInstance.h"
#include "render/Effect.h"

#include <cstdint>

// The base of the effects that are their own render instance (fog, beams, trails): a render
// instance that is also an Effect, with bounds set from a box in the space of its world
// matrix. Made with the heap "Effects" current, outside the pools; Release takes it out of
// the scene's octree and deletes it.
class RenderEffect : public RenderInstance, public Effect, public TokenedObject {
public:
    explicit RenderEffect(int32_t renderType) : RenderInstance(renderType) { }

    // In the space of the world matrix.
    Aabb GetBounds() const override { return m_bounds; }
    // Half extents = (maximum - minimum) x 0.5 and centre = minimum + half extents, all four
    // components.
    void SetBounds(const Vector& minimum, const Vector& maximum);

    void Release() override;

protected:
    Aabb m_bounds{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
};
