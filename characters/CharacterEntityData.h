#pragma once

#include "anim/ModelEntityData.h"
#include "core/EntityID.h"
#include "core/Volume.h"

#include <cstdint>

// The record of a character: the model's, then respawn, scripts, physical build, tuning
// objects, targeting, proxy shape, paths and spawning.
struct CharacterEntityData : public ModelEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CharacterEntityData";
    static constexpr uint32_t TextSize = 64;
    // A prefix has at most three characters.
    static constexpr uint32_t PrefixSize = 4;
    // "PlayerType" values.
    static constexpr uint32_t PlayerTypeHuman = 1;
    static constexpr uint32_t PlayerTypeAI = 2;

    float m_respawnTime = 0.0f;
    uint32_t m_enableRespawn = 0;
    AssetHandle m_stateMachineAsset = nullptr;
    AssetHandle m_aiDecisionScriptAsset = nullptr;
    AssetHandle m_scriptedModeScriptAsset = nullptr;
    AssetHandle m_objectScriptAsset = nullptr;
    AssetHandle m_combatPhysicsAsset = nullptr;
    AssetHandle m_commandScriptAsset = nullptr;
    AssetHandle m_commandScriptAssetNetwork = nullptr;
    AssetHandle m_characterProxyAsset = nullptr;
    float m_mass = 80.0f;
    float m_strength = 5.0f;
    char m_initialAnimTree[TextSize] = {};
    char m_characterPrefix[PrefixSize] = {};
    EntityID m_tuningObject;
    EntityID m_tuningObjectEasy;
    EntityID m_tuningObjectDeadly;
    EntityID m_tuningObjectDifficulty3;
    EntityID m_tuningObjectDifficulty4;
    uint32_t m_allowTargeting = 1;
    uint32_t m_playerType = 2;
    Vector m_proxyOffset;
    Volume m_proxyVolume;
    float m_yPivotOffset = 0.0f;
    float m_spineLength = 0.0f;
    EntityID m_roamPath;
    EntityID m_fleePath;
    uint32_t m_beginInScriptedMode = 0;
    uint32_t m_allowBreakout = 0;
    float m_activationDistance = 100.0f;
    EntityID m_spawnPoints;
    int32_t m_numberToSpawn = 0;

    CharacterEntityData();

    // The values of a record built in code: mass 80, strength 5, activation distance 100,
    // targeting allowed, an AI player, the default proxy capsule.
    void Reset() override;
    // The model parts, then the fields of the character part. An absent field reads as 0,
    // false, empty or none, except AllowTargeting (true), PlayerType (AI) and ProxyVolume
    // (left as it is). PlayerType is Human only for the exact text "Human".
    void Read(DataReader& reader) override;
};

// Flight and ground characters use the character record as it is.
using GroundCharacterEntityData = CharacterEntityData;
using FlightCharacterEntityData = CharacterEntityData;
