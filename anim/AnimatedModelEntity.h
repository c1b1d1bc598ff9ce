#pragma once

#include "anim/AnimatedModelEntityData.h"
#include "anim/ModelEntity.h"
#include "engine/entity/EntityClass.h"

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
    // "JX.Data.Level.AnimatedModelEntityData".
    // IsA: true for the animated-model and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();

    const AnimatedModelEntityData& GetAnimatedData() const { return m_animatedData; }

protected:
    AnimatedModelEntityData m_animatedData;
    uint32_t m_animationWords[4] = {};
};
