#pragma once

#include "core/Array.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"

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

protected:
    PointerArray m_renderInstances;
    PhysicsComponent* m_physicsComponent = nullptr;
};
