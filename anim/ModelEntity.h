#pragma once

#include "core/Array.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"

struct ProxyModelEntry;

// The class channel of model entities, "ModelEntityChannel" under "EntityChannel".
class ModelEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// An entity shown by a model, with an optional physics body.
class ModelEntity : public Entity {
public:
    ModelEntity();
    ~ModelEntity() override;

    const ChannelDefinition* GetChannelDefinition() const override;
    // "JX.Data.Level.ModelEntityData".
    // IsA: true for the model descriptor only.
    VR_ENTITY_TYPE_MEMBERS();
    // Appends the model's render instances.
    void GetRenderInstances(PointerArray& list) override;
    PhysicsComponent* GetPhysicsComponent() override { return m_physicsComponent; }

    // Sets the proxy model to the first proxy entry bound to the physics asset of the
    // model's physics component; null without a component or a matching entry.
    void FindProxyModel();
    // False until FindProxyModel has run; callers look the proxy up once.
    bool HasLookedUpProxyModel() const { return m_proxyModelLookedUp; }
    // The proxy found, or null (also before the look-up).
    ProxyModelEntry* GetProxyModel() const { return m_proxyModel; }

protected:
    PointerArray m_renderInstances;
    PhysicsComponent* m_physicsComponent = nullptr;
    ProxyModelEntry* m_proxyModel = nullptr;
    bool m_proxyModelLookedUp = false;
};
