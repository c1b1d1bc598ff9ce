#pragma once

#include "anim/AnimatedModelEntityData.h"
#include "anim/ModelEntity.h"

#include <cstdint>

// The class channel of animated models, "AnimatedModelEntityChannel" under "ModelEntityChannel".
class AnimatedModelEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A model entity driven by an anim tree.
class AnimatedModelEntity : public ModelEntity {
public:
    AnimatedModelEntity();
    ~AnimatedModelEntity() override;

    const ChannelDefinition* GetChannelDefinition() const override;
    const EntityTypeFactory* GetType() const override;
    // True for the animated-model and model descriptors.
    bool IsA(const EntityTypeFactory* type) const override;
    void ConstructDataInPlace(void* address) override;

    const AnimatedModelEntityData& GetAnimatedData() const { return m_animatedData; }

    // "JX.Data.Level.AnimatedModelEntityData".
    static const EntityTypeFactory* TypeDescriptor();

protected:
    AnimatedModelEntityData m_animatedData;
    uint32_t m_animationWords[4] = {};
};
