#pragma once

#include "core/AssetReference.h"
#include "core/EntityID.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "render/Renderer.h"

#include <cstdint>

struct LevelInfoEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.LevelInfoEntityData";

    Vector m_ambientColor{0.0f, 0.0f, 0.0f, 0.0f};
    float m_ambientIntensity = 1.0f;
    float m_timeScale = 1.0f;
    Vector m_gravity{0.0f, 0.0f, 0.0f, 0.0f};
    float m_cascadeDistances[4] = {};
    float m_cascadeBiases[4] = {};
    float m_shadowFadeDistance = 0.0f;
    EntityID m_timeOfDayLight;
    uint32_t m_fogEnabled = 1;
    float m_fogSpacing = 375.0f;
    float m_fogSize = 25.0f;
    float m_fogIntensity = 1.0f;
    Vector m_fogColor{1.0f, 1.0f, 1.0f, 1.0f};
    Vector m_fogWind{0.0f, 0.0f, 0.0f, 0.0f};
    AssetHandle m_fogTexture = nullptr;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// The level's global look: ambient light, the time-of-day light, shadow cascades, gravity
// and the fog motes. The most recently initialised one is the current level info, which the lighting
// blocks, the renderer's cascades and the physics world take their settings from.
class LevelInfoEntity : public Entity {
public:
    LevelInfoEntity() = default;
    ~LevelInfoEntity() override;

    VR_ENTITY_TYPE_MEMBERS();

    // Ambient = AmbientColor x AmbientIntensity with alpha 1; the fog when enabled; gravity
    // into the physics world; then this becomes the current level info.
    void Initialize(const EntityData& data) override;
    // Stops being the current level info only when it is the current one, so that unloading
    // an older level info leaves the live level's look alone; stops its fog.
    int32_t Uninitialize() override;

    // The current level info, or null.
    static LevelInfoEntity* GetCurrent();
    // Tests only: no current level info.
    static void ResetForTests();

    Vector m_ambientColor{0.0f, 0.0f, 0.0f, 1.0f};
    Vector m_gravity{0.0f, 0.0f, 0.0f, 0.0f};
    EntityID m_timeOfDayLightId;
    // Kept; nothing in the engine reads it.
    float m_timeScale = 1.0f;
    LevelShadowSettings m_shadowSettings;
    // 0 when the level has no fog.
    int32_t m_fogEffect = 0;

private:
    // The scene's and renderer's view of the current level info: this one's, or none.
    static void Publish(LevelInfoEntity* current);
};
