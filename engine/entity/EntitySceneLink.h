#pragma once

#include "core/Array.h"
#include "engine/services/ServiceTable.h"

class EntityHandle;
struct EntityID;

// What entities need of the scene for their render registration. The scene manager installs
// one with Entity::SetSceneLink; without one, entities register nothing.
class EntitySceneLink {
public:
    virtual ~EntitySceneLink() = default;

    // The link in the service table, or null.
    static EntitySceneLink* Instance() { return ServicesOf<ServiceTable>().m_sceneLink; }

    // The handle of the id in the scene's id map, or null when the entity is not in the scene.
    virtual EntityHandle* FindSceneEntity(const EntityID& id) = 0;
    virtual void AddRenderInstances(const PointerArray& instances) = 0;
    virtual void RemoveRenderInstances(const PointerArray& instances) = 0;
    virtual void UpdateLightReceivers(EntityHandle* entity, const PointerArray& instances) = 0;
    virtual void RemoveLightReceivers(EntityHandle* entity, const PointerArray& instances) = 0;
    // Debug drawing of the bounds of render instances.
    virtual void DrawRenderInstanceBounds(const PointerArray& instances) = 0;
};
