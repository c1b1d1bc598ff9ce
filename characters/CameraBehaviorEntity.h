#pragma once

#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"

#include <cstdint>

class CameraBehavior;

// "CameraBehaviorEntityChannel" under "EntityChannel".
class CameraBehaviorEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// The camera manager: the scene entity "MainCamera" that switches between camera behaviours.
class CameraBehaviorEntity : public Entity {
public:
    CameraBehaviorEntity();
    ~CameraBehaviorEntity() override;

    const ChannelDefinition* GetChannelDefinition() const override;
    // "CameraBehaviorEntity".
    // IsA: true for its own descriptor only.
    VR_ENTITY_TYPE_MEMBERS();

    using Entity::GetWorldMatrix;
    // Slot 46: the current camera's world matrix; the identity without a current camera.
    virtual Matrix GetWorldMatrix() const;
    // Slots 47 and 48.
    virtual void SetValueWord(uint32_t value) { m_valueWord = value; }
    virtual uint32_t GetValueWord() const { return m_valueWord; }
    // Slot 51.
    virtual int32_t GetCurrentBehavior() const { return m_currentBehavior; }
    // Slots 52 and 53.
    virtual void SetCurrentCamera(CameraBehavior* camera) { m_currentCamera = camera; }
    virtual CameraBehavior* GetCurrentCamera() const { return m_currentCamera; }
    // Slots 57 and 58: the current camera's position (zero without a current camera).
    virtual Vector GetCameraPosition() const;
    virtual Vector GetCameraViewPosition() const;

    int32_t GetPreviousBehavior() const { return m_previousBehavior; }

protected:
    int32_t m_currentBehavior = 0;
    int32_t m_previousBehavior = 0;
    CameraBehavior* m_currentCamera = nullptr;
    uint32_t m_valueWord = 0;
    void* m_behaviorList = nullptr;
    uint32_t m_behaviorCount = 0;
};
