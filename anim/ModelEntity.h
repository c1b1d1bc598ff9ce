#pragma once

#include "core/Array.h"
#include "engine/entity/Entity.h"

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
    const EntityTypeFactory* GetType() const override;
    // True for the model descriptor only.
    bool IsA(const EntityTypeFactory* type) const override;
    // Appends the model's render instances.
    void GetRenderInstances(PointerArray& list) override;
    PhysicsComponent* GetPhysicsComponent() override { return m_physicsComponent; }
    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.ModelEntityData".
    static const EntityTypeFactory* TypeDescriptor();

protected:
    PointerArray m_renderInstances;
    PhysicsComponent* m_physicsComponent = nullptr;
};
