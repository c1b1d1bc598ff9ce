#pragma once

#include "core/Array.h"
#include "core/EntityID.h"
#include "core/Geometry.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

class Entity;
class EntityHandle;
class Light;

// What a light asks of the model entities of the scene: which family the entity belongs to
// (the cast-light filter tests it) and, when a light hangs on one, where the attachment
// puts the light. Entities that do not implement it are no models.
class LightReceiverEntity {
public:
    enum ReceiverClass : int32_t {
        // A model that is neither a character nor an animated model.
        ReceiverModel = 0,
        ReceiverCharacter = 1,
        ReceiverAnimatedModel = 2,
    };

    virtual ~LightReceiverEntity() = default;
    virtual int32_t GetLightReceiverClass() const = 0;
    // The world matrix of the child's attachment; out untouched when it is not attached.
    virtual void GetAttachmentMatrix(EntityHandle* child, Matrix& out) = 0;
};

// A light of the level, as the scene keeps it and the light entities embed it: the four
// vectors the mesh shaders read, the filter that decides which entities it may light, where
// it applies, the render instances it lights, its colour and the id of its entity.
class Light {
public:
    // Which of the scene's lists hold the light: both, interior only, exterior only; other
    // values apply nowhere.
    static constexpr int32_t ActivationBoth = 0;
    static constexpr int32_t ActivationInterior = 1;
    static constexpr int32_t ActivationExterior = 2;
    // The entity families a light may light.
    static constexpr int32_t CastLightNone = 0;
    static constexpr int32_t CastLightModelsOnly = 1;
    static constexpr int32_t CastLightCharactersOnly = 2;
    static constexpr int32_t CastLightDynamicObjectsOnly = 3;
    static constexpr int32_t CastLightAll = 4;
    // Search types: by type only; listed only; listed whatever their type, others by type;
    // all but the listed. Other values accept nothing.
    static constexpr int32_t SearchByType = 0;
    static constexpr int32_t SearchListedOnly = 1;
    static constexpr int32_t SearchListedOrByType = 2;
    static constexpr int32_t SearchAllButListed = 3;
    // GetKind.
    static constexpr int32_t KindPoint = 0;
    static constexpr int32_t KindSpot = 1;
    static constexpr int32_t KindDirectional = 2;
    static constexpr int32_t KindKeyFill = 3;
    static constexpr int32_t ReceiverCapacity = 16;
    static constexpr int32_t ReceiverGrowBy = 16;

    Light();
    virtual ~Light() = default;
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    // The kind of light; -1 for a light of no kind (the base).
    virtual int32_t GetKind() const { return -1; }
    // Receiver count 0 and the listed ids freed.
    virtual void Clear();
    // Refreshes the shader vectors and enters the light into the lighting of the render
    // instances it touches; called by the renderer once per frame for each light of the
    // list chosen for the camera. The base does nothing.
    virtual void Update() { }

    // Stores the cast-light and search type; keeps a copy of the listed ids except in the
    // spatial mode (cast-light "All" with search type 0), which needs none.
    void InitReceiverFilter(int32_t castLight, int32_t searchType, const EntityIDArray& listed);
    // Spatial lights find what they light in the scene each frame and keep no receivers.
    bool IsSpatial() const { return m_castLight == CastLightAll && m_searchType == SearchByType; }
    // Whether the filter lets the light touch the entity: it must be shown, of the family
    // the cast-light names (a listed entity passes for search type 2), and pass the search
    // type's list test.
    static bool Accepts(EntityHandle* entity, const Light& filter);
    // Takes the listed render instances out of the receivers.
    void RemoveReceivers(const PointerArray& instances);
    // Empties the receivers, then adds those of every entity in the scene's tick list.
    void RebuildReceivers();
    // Adds the instances that take lights (without duplicates) of an entity the filter
    // accepts; nothing in the spatial mode.
    void AddReceivers(EntityHandle* entity, const PointerArray& instances);

    // The four vectors the mesh shaders read for this light; a directional light's first
    // one points from the scene towards the light.
    Vector m_shaderVectors[4] = {};
    EntityIDArray m_listedIds;
    int32_t m_searchType = SearchListedOnly;
    int32_t m_castLight = CastLightNone;
    int32_t m_activation = ActivationBoth;
    PointerArray m_receivers;
    float m_color[3] = {};
    float m_intensity = 0.0f;
    // The light's own entity; compared with the level's time-of-day light id.
    EntityID m_entityId;
    EntityHandle* m_entity = nullptr;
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
