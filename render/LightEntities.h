#pragma once

#include "core/Matrix.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "render/Lights.h"

#include <cstdint>

struct LightEntityData;

// "DirectionalLightEntityChannel" under "EntityChannel", with "Interpolate".
class DirectionalLightEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// "KeyFillLightEntityChannel" under "EntityChannel", with no events of its own.
class KeyFillLightEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// What the four light entities share: the embedded light's set-up from the record, its
// registration with the scene while the entity is enabled, and the proposed matrix.
class LightEntity : public Entity {
public:
    virtual Light& GetLight() = 0;

    // The scene registration follows the enabled flag; nothing when it does not change.
    void Enable(bool on) override;
    // Unregistered when enabled, the light cleared, then the entity's own part.
    int32_t Uninitialize() override;
    Matrix& GetProposedWorldMatrix(Matrix& out) const override;
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_proposedWorldMatrix = matrix; }
    // The commit after each physics step.
    void PostTickPhysics() override { SyncFromPhysics(); }
    virtual void SyncFromPhysics() = 0;

    // Subscribes the handler of "Interpolate" on the directional light's class channel; the
    // light accepts the event and takes nothing from it.
    static void ListenInterpolate();

protected:
    // Entity::Initialize, then the light's id, colour, intensity, activation and filter and
    // the proposed matrix from the record.
    void InitializeLight(const LightEntityData& data);
    // The own handle, then the light registered with the scene.
    void RegisterLight(bool withOwnHandle);

    Matrix m_proposedWorldMatrix = Matrix::Identity;
};

class PointLightEntity : public LightEntity {
public:
    VR_ENTITY_TYPE_MEMBERS();
    Light& GetLight() override { return m_light; }

    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    Matrix& GetWorldMatrix(Matrix& out) const override;
    // Position = the proposed translation; world = proposed.
    void SyncFromPhysics() override;
    // Hanging on an attach point changes nothing but the commit of the proposed matrix: the
    // light follows its parent's attachment when it updates.
    void UpdateFromAttachPoint(const BoneAttachment* attachment) override;
    void SetColorAndIntensity(float r, float g, float b, float intensity);

    PointLight m_light;
    Matrix m_worldMatrix = Matrix::Identity;
};

class SpotLightEntity : public LightEntity {
public:
    VR_ENTITY_TYPE_MEMBERS();
    Light& GetLight() override { return m_light; }

    // The view: near max(NearAttenuation, 0.001), far FarAttenuation, field of view the
    // falloff angle, aspect 1, placed by the record's matrix; the cone cosines.
    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    // The view's camera matrix.
    Matrix& GetWorldMatrix(Matrix& out) const override;
    // The view's camera matrix rebuilt from the proposed matrix.
    void SyncFromPhysics() override;
    // As the point light's.
    void UpdateFromAttachPoint(const BoneAttachment* attachment) override;

    SpotLight m_light;
};

class DirectionalLightEntity : public LightEntity {
public:
    VR_ENTITY_TYPE_MEMBERS();
    const ChannelDefinition* GetChannelDefinition() const override;
    Light& GetLight() override { return m_light; }

    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    Matrix& GetWorldMatrix(Matrix& out) const override;
    void SyncFromPhysics() override { m_light.m_matrix = m_proposedWorldMatrix; }
    void SetColorAndIntensity(float r, float g, float b, float intensity);

    DirectionalLight m_light;
};

class KeyFillLightEntity : public LightEntity {
public:
    VR_ENTITY_TYPE_MEMBERS();
    const ChannelDefinition* GetChannelDefinition() const override;
    Light& GetLight() override { return m_light; }

    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    Matrix& GetWorldMatrix(Matrix& out) const override;
    void SyncFromPhysics() override { m_light.m_matrix = m_proposedWorldMatrix; }
    void SetKeyColorAndIntensity(float r, float g, float b, float intensity);
    void SetFillColorAndIntensity(float r, float g, float b, float intensity);

    KeyFillLight m_light;
};
