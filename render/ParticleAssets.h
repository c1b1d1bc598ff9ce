#pragma once

#include "core/AssetReference.h"
#include "core/Vector.h"
#include "engine/database/AssetTypeTable.h"

#include <cstdint>

class DataReader;

// A keyframe track of a particle effect (render/ParticleTrack.h).
class ParticleTrack;

// The tracks of an effect, by their "KeyframeType" texts.
enum ParticleTrackKind : int32_t {
    ParticleTrackSize = 0, // "SizeKeyframeData"
    ParticleTrackColor = 1, // "ColorKeyframeData"
    ParticleTrackUV = 2, // "UVKeyframeData"
    ParticleTrackUVGrid = 3, // "UVGridKeyframeData" (the grid form)
    ParticleTrackTexture = 4, // "TextureKeyframeData"
    ParticleTrackSpawnEmitter = 5, // "SpawnEmitterKeyframeData"
    ParticleTrackVelocity = 6, // "VelocityKeyframeData"
    ParticleTrackRotationSpeed = 7, // "RotationSpeedKeyframeData"
    ParticleTrackKindCount = 8,
};

// Makes an empty track of a kind (the grid form for ParticleTrackUVGrid); null when it cannot.
// ParticleTrack::Create unless tests set another.
using ParticleTrackFactory = ParticleTrack* (*)(ParticleTrackKind kind);

// The run-time object of a "PrtEmit" document asset.
struct ParticleEmitterAsset
{
    static constexpr float DefaultLodDistance = 10000.0f;

    AssetHandle* m_effects;
    int32_t m_effectCount;
    float m_lodDistance;
    float m_lodDistanceSquared;
    float m_minDistance;
    float m_minDistanceSquared;

    // Under heap "Engine"; a damaged asset stays empty.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);
    static const ParticleEmitterAsset* Get(const void* asset);
};

// The run-time object of a "PrtEff" document asset; zero-filled before it is read.
struct ParticleSystemAsset
{
    // Largest particle count an effect may ask for (the particle pool's size).
    static constexpr int32_t MaxParticleCount = 4096;

    enum EffectType : int32_t {
        Billboard = 0,
        Model = 1,
        Triboard = 2,
    };
    enum EffectAlignment : int32_t {
        Screen = 0,
        Ground = 1,
        Normal = 2,
    };

    AssetHandle m_shaderParameters;
    AssetHandle m_model;
    ParticleTrack* m_tracks[ParticleTrackKindCount];
    Vector m_initialVelocity;
    Vector m_randomVelocity;
    Vector m_randomPosition;
    Vector m_randomRotationMin;
    Vector m_randomRotation;
    int32_t m_startPositionCount;
    Vector* m_startPositions;
    uint32_t m_randomStartFrame[2];
    float m_birthRate;
    float m_particleLifetime;
    float m_weight;
    float m_velocityScaleWidth;
    float m_velocityScaleLength;
    int32_t m_effectType;
    int32_t m_effectAlignment;
    Vector m_normal;
    Vector m_offset;
    Vector m_gravity;
    int32_t m_maxParticleCount;
    float m_effectLifetime;
    float m_startTime;
    float m_minimumDistance;
    uint32_t m_localNormal;
    uint32_t m_localOffset;
    uint32_t m_localVelocity;
    uint32_t m_localSimulation;
    uint32_t m_cameraRelative;
    uint32_t m_enabled;

    // Registers the maker of tracks (null: tracks are skipped); returns the one it replaces.
    // Tests only.
    static ParticleTrackFactory SetTrackFactory(ParticleTrackFactory factory);

    // Under heap "Engine"; a damaged asset stays empty.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);
    static const ParticleSystemAsset* Get(const void* asset);

    // The largest particle count of a birth rate and the two lifetimes (each already made
    // the largest float when it was 0 or less), within 0 .. MaxParticleCount.
    static int32_t ComputeMaxParticleCount(float birthRate, float effectLifetime, float particleLifetime);

    // Evaluates each present track of the effect at time t.
    static void UpdateEmitters(const ParticleSystemAsset* asset, float t);
};
