#include "characters/CharacterEntityData.h"

#include "core/FieldReader.h"

namespace {

void ReadAsset(FieldReader& fields, const char* name, AssetHandle& destination)
{
    if (AssetHandle asset = fields.ReadAssetReference(name))
        destination = asset;
}

// A GUID field, left alone when absent.
void ReadID(FieldReader& fields, const char* name, EntityID& destination)
{
    EntityID id = destination;
    fields.ReadGuid(name, id);
    if (!id.IsNull())
        destination = id;
}

// A text field, left alone when absent.
void ReadText(FieldReader& fields, const char* name, char* destination, uint32_t size)
{
    if (fields.GetString(name, nullptr) != nullptr)
        fields.ReadString(name, destination, size);
}

} // namespace

CharacterEntityData::CharacterEntityData()
{
    CharacterEntityData::Reset();
}

void CharacterEntityData::Reset()
{
    ModelEntityData::Reset();
    m_respawnTime = 0.0f;
    m_enableRespawn = 0;
    m_stateMachineAsset = nullptr;
    m_aiDecisionScriptAsset = nullptr;
    m_scriptedModeScriptAsset = nullptr;
    m_objectScriptAsset = nullptr;
    m_combatPhysicsAsset = nullptr;
    m_commandScriptAsset = nullptr;
    m_commandScriptAssetNetwork = nullptr;
    m_characterProxyAsset = nullptr;
    m_mass = 80.0f;
    m_strength = 5.0f;
    m_initialAnimTree[0] = '\0';
    m_characterPrefix[0] = '\0';
    m_tuningObject = EntityID();
    m_tuningObjectEasy = EntityID();
    m_tuningObjectDeadly = EntityID();
    m_tuningObjectDifficulty3 = EntityID();
    m_tuningObjectDifficulty4 = EntityID();
    m_allowTargeting = 1;
    m_playerType = 2;
    m_proxyOffset = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    m_proxyVolume.m_shape = 4;
    m_proxyVolume.m_dimensions = Vector(1.386f, 1.0f, 1.0f, 0.0f);
    m_yPivotOffset = 0.0f;
    m_spineLength = 0.0f;
    m_roamPath = EntityID();
    m_fleePath = EntityID();
    m_beginInScriptedMode = 0;
    m_allowBreakout = 0;
    m_activationDistance = 100.0f;
    m_spawnPoints = EntityID();
    m_numberToSpawn = 0;
}

void CharacterEntityData::Read(DataReader& reader)
{
    ModelEntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadFloat("RespawnTime", m_respawnTime, m_respawnTime);
    fields.ReadBool("EnableRespawn", m_enableRespawn, m_enableRespawn);
    ReadAsset(fields, "StateMachineAsset", m_stateMachineAsset);
    ReadAsset(fields, "AIDecisionScriptAsset", m_aiDecisionScriptAsset);
    ReadAsset(fields, "ScriptedModeScriptAsset", m_scriptedModeScriptAsset);
    ReadAsset(fields, "ObjectScriptAsset", m_objectScriptAsset);
    ReadAsset(fields, "CombatPhysicsAsset", m_combatPhysicsAsset);
    ReadAsset(fields, "CommandScriptAsset", m_commandScriptAsset);
    ReadAsset(fields, "CommandScriptAssetNetwork", m_commandScriptAssetNetwork);
    ReadAsset(fields, "CharacterProxyAsset", m_characterProxyAsset);
    fields.ReadFloat("Mass", m_mass, m_mass);
    fields.ReadFloat("Strength", m_strength, m_strength);
    ReadText(fields, "InitialAnimTree", m_initialAnimTree, TextSize);
    ReadText(fields, "CharacterPrefix", m_characterPrefix, TextSize);
    ReadID(fields, "TuningObject", m_tuningObject);
    ReadID(fields, "TuningObjectEasy", m_tuningObjectEasy);
    ReadID(fields, "TuningObjectDeadly", m_tuningObjectDeadly);
    ReadID(fields, "TuningObjectDifficulty3", m_tuningObjectDifficulty3);
    ReadID(fields, "TuningObjectDifficulty4", m_tuningObjectDifficulty4);
    fields.ReadBool("AllowTargeting", m_allowTargeting, m_allowTargeting);
    fields.ReadVector("ProxyOffset", m_proxyOffset, m_proxyOffset);
    fields.ReadVolumeField("ProxyVolume", m_proxyVolume);
    fields.ReadFloat("YPivotOffset", m_yPivotOffset, m_yPivotOffset);
    fields.ReadFloat("SpineLength", m_spineLength, m_spineLength);
    ReadID(fields, "RoamPath", m_roamPath);
    ReadID(fields, "FleePath", m_fleePath);
    fields.ReadBool("BeginInScriptedMode", m_beginInScriptedMode, m_beginInScriptedMode);
    fields.ReadBool("AllowBreakout", m_allowBreakout, m_allowBreakout);
    fields.ReadFloat("ActivationDistance", m_activationDistance, m_activationDistance);
    ReadID(fields, "SpawnPoints", m_spawnPoints);
    fields.ReadInt("NumberToSpawn", m_numberToSpawn, m_numberToSpawn);
}
