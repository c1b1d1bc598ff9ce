#pragma once

#include "core/Array.h"
#include "core/EntityID.h"
#include "core/Geometry.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

class EntityHandle;
class Light;

// A light of the level, as the scene keeps it: where it applies, the render instances it
// lights and the entity that owns it.
class Light {
public:
    // Kind 0 lights interior and exterior space, 1 interior only, 2 exterior only; other
    // kinds apply nowhere.
    static constexpr int32_t KindInteriorAndExterior = 0;
    static constexpr int32_t KindInterior = 1;
    static constexpr int32_t KindExterior = 2;
    static constexpr int32_t ReceiverCapacity = 32;

    Light();
    virtual ~Light() = default;
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    // Takes the listed render instances out of the receivers.
    void RemoveReceivers(const PointerArray& instances);
    // Empties the receivers, then adds those of every entity in the scene's tick list.
    void RebuildReceivers();
    // Adds the instances of the entity that this light lights (without duplicates); the
    // base lights every instance that takes lights.
    virtual void AddReceivers(EntityHandle* entity, const PointerArray& instances);
    // Refreshes the shader vectors and enters the light into the lighting of the render
    // instances it touches; called by the renderer once per frame for each light of the
    // list chosen for the camera. The base does nothing.
    virtual void Update() { }

    // The four vectors the mesh shaders read for this light; a directional light's first
    // one points from the scene towards the light.
    Vector m_shaderVectors[4] = {};
    int32_t m_kind = KindInteriorAndExterior;
    PointerArray m_receivers;
    EntityHandle* m_entity = nullptr;
    // Compared with the level's time-of-day light id.
    EntityID m_entityId;
};

// The shape of a model volume: its box, then its convex hull as a plane tree (a shape without
// hull nodes is its box).
struct ModelVolumeShape
{
    Vector m_centre;
    Vector m_halfExtents;
    PlaneTree m_hull;
};

// A model volume as a model render instance holds it: the shape and its world matrix.
struct ModelVolumeRecord
{
    const ModelVolumeShape* m_shape;
    Matrix m_world;
};
