#pragma once

#include "core/AssetReference.h"
#include "core/Vector.h"
#include "core/Volume.h"
#include "engine/services/AudioServices.h"

#include <cstdint>

class DataReader;

enum ProjectileSimulationType : int32_t {
    ProjectileSimulationType_Linear = 0,
    ProjectileSimulationType_Hitscan = 1,
    ProjectileSimulationType_Simulated = 2,
    ProjectileSimulationType_Parabolic = 3,
};

enum ProjectileAOEType : int32_t {
    ProjectileAOEType_None = 0,
    ProjectileAOEType_Damage = 1,
    ProjectileAOEType_EMP = 2,
};

enum ProjectileTargetFilter : int32_t {
    ProjectileTargetFilter_Any = 0,
    ProjectileTargetFilter_Ground = 1,
    ProjectileTargetFilter_Air = 2,
};

// The index of a projectile manager's type and the slot of a weapon set.
enum ProjectileShotType : int32_t {
    ProjectileShotType_LightShot = 0,
    ProjectileShotType_HeavyShot = 1,
};

// Enumeration texts, compared case-sensitively; null or any other text gives the value 0.
ProjectileSimulationType ProjectileSimulationTypeFromName(const char* text);
ProjectileAOEType ProjectileAOETypeFromName(const char* text);
ProjectileTargetFilter ProjectileTargetFilterFromName(const char* text);
ProjectileShotType ProjectileShotTypeFromName(const char* text);

// One muzzle: a bone of the shooter (index -1) or of the model in one of its eight attachment
// slots (0..7).
struct ProjectileTypeBoneAttachment
{
    static constexpr uint32_t BoneNameSize = 64;

    char m_boneName[BoneNameSize] = {};
    int32_t m_attachmentIndex = -1;
};

// The impact sound of one collision surface material.
struct ProjectileHitSound
{
    int32_t m_surface = 1;
    SoundEmitterData m_sound;
};

// The whole description of one kind of shot: movement, damage, cost, effects and sounds of
// firing, flight and impact, and the muzzles it leaves from. A plain value record, copied whole.
struct ProjectileTypeDesc
{
    static constexpr int32_t MaxHitSounds = 4;
    static constexpr int32_t MaxBoneAttachments = 4;
    static constexpr uint32_t NameSize = 32;
    static constexpr float DegreesToRadians = 0.01745329f;
    static constexpr uint32_t DefaultBeamColor = 0xFF64FFFFu;
    static constexpr uint32_t DefaultTrailColor = 0xFFFFFFFFu;

    Vector m_centerOfMass = Vector::ZeroVector;
    Volume m_collisionVolume;
    int32_t m_numInstances = 0;
    float m_BaseDamage = 0.0f;
    float m_PoisonDamage = 0.0f;
    float m_PoisonDuration = 0.0f;
    float m_muzzleVelocity = 0.0f;
    ProjectileSimulationType m_simulationType = ProjectileSimulationType_Linear;
    float m_MaxTravelDistance = 0.0f;
    float m_maxLifetime = 0.0f;
    float m_Mass = 0.0f;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    float m_friction = 0.0f;
    float m_restitution = 0.0f;
    // Read and kept; no flight rule uses it.
    float m_timeScale = 0.0f;
    AssetHandle m_trailEffectsAsset = nullptr;
    AssetHandle m_fireEffectsAsset = nullptr;
    AssetHandle m_hitEffectsAsset = nullptr;
    SoundEmitterData m_trailSound;
    SoundEmitterData m_fireSound;
    SoundEmitterData m_fireOngoingSound;
    SoundEmitterData m_fireOngoingKOSound;
    int32_t m_numHitSounds = 0;
    ProjectileHitSound m_hitSounds[MaxHitSounds];
    bool m_removeEffectOnHit = false;
    bool m_alwaysPlayHitEffect = false;
    bool m_playHitEffectForNonChar = false;
    ProjectileAOEType m_aoeType = ProjectileAOEType_None;
    float m_fAOEDamage = 0.0f;
    float m_aoeRadius = 0.0f;
    // Read and kept; not part of the impact event.
    float m_aoeForce = 0.0f;
    float m_aimAssist = 1.0f;
    float m_cost = 1.0f;
    // Seconds between shots.
    float m_rateOfFire = 0.1f;
    // A 32-bit truth value: scripts read and write it as one.
    int32_t m_bBonePerTarget = 0;
    ProjectileTargetFilter m_targetFilter = ProjectileTargetFilter_Any;
    bool m_tracking = false;
    // Radians per second (degrees in the data).
    float m_trackingTurnRate = 150.0f * DegreesToRadians;
    float m_trackingActivationDelay = 0.3f;
    // The cosine of the cone's angle (degrees in the data).
    float m_trackingCone;
    bool m_chargeEffect = false;
    float m_costOnCharge = 0.0f;
    float m_buttonChargeTime = 0.0f;
    AssetHandle m_chargeEffectAsset = nullptr;
    SoundEmitterData m_chargeSound;
    AssetHandle m_chargeDoneEffectAsset = nullptr;
    SoundEmitterData m_chargeDoneSound;
    bool m_beam = false;
    float m_beamRadius = 2.0f;
    uint32_t m_beamColor = DefaultBeamColor;
    float m_beamIntensity = 1.0f;
    float m_beamScrollSpeed = 10.0f;
    float m_beamTextureTiling = 100.0f;
    // Spacing of the beam's segment effects; 0 for none.
    float m_beamSegmentLength = 35.0f;
    AssetHandle m_beamTextureAsset = nullptr;
    AssetHandle m_beamEffectAsset = nullptr;
    bool m_trail = false;
    float m_trailRadius = 1.0f;
    uint32_t m_trailColor = DefaultTrailColor;
    float m_trailIntensity = 1.0f;
    float m_trailScrollSpeed = 0.0f;
    float m_trailTextureTiling = 1.0f;
    float m_trailSegmentLength = 3.5f;
    AssetHandle m_trailTextureAsset = nullptr;
    float m_trailDuration = 1.0f;
    float m_trailFadeDuration = 1.0f;
    int32_t m_numBoneAttachments = 0;
    ProjectileTypeBoneAttachment m_boneAttachments[MaxBoneAttachments];
    // Lookups by name ignore case.
    char m_Name[NameSize] = {};

    ProjectileTypeDesc();

    // Every field back to its default.
    void Reset();
    // Fills the record from the type object that is the reader's current node (put back
    // afterwards); absent fields take their defaults, lists keep their first four entries.
    void Read(DataReader& reader);
    // Field by field; the two lists copy only their used entries.
    void CopyFrom(const ProjectileTypeDesc& other);

    int32_t GetNumBoneAttachments() const { return m_numBoneAttachments; }
    // The muzzle of the index; null outside 0..count-1.
    const ProjectileTypeBoneAttachment* GetBoneAttachment(int32_t index) const;
};
