/*
 * Sets a character record to its defaults and fills it from level data. The constructor and Reset
 * supply the values of a record made in code, while Read first lets the model read its fields and
 * then takes the character's from their own part. Reset and Read do not share their fallback
 * values, so a change to a default usually has to be considered in both.
 */
#include "characters/CharacterEntityData.h"

#include "core/FieldReader.h"

#include <cstring>

namespace {

AssetHandle ReadAsset(FieldReader& fields, const char* name)
{
    return fields.ReadAssetReference(name);
}

} // namespace

CharacterEntityData::CharacterEntityData()
{
    // Virtual dispatch in a constructor stops at this class, and the qualified name makes that
    // visible: a derived record's Reset does not run from here.
    CharacterEntityData::Reset();
}

void CharacterEntityData::Reset()
{
    // The qualified call runs the model's version; without the qualifier the function would call
    // itself without end.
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
    // Writing the terminator is enough to make the text empty. Bytes after it may remain from
    // earlier use, so the buffer must be read as a string and not compared as a whole.
    m_initialAnimTree[0] = '\0';
    m_characterPrefix[0] = '\0';
    m_tuningObject = EntityID();
    m_tuningObjectEasy = EntityID();
    m_tuningObjectDeadly = EntityID();
    m_tuningObjectDifficulty3 = EntityID();
    m_tuningObjectDifficulty4 = EntityID();
    m_allowTargeting = 1;
    m_playerType = PlayerTypeAI;
    m_proxyOffset = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // ReadVolumeField is given no fallback, so this shape and its dimensions must be set here for
    // records whose data has no proxy volume.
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
    // Without a character part the fields keep what they held, so a fresh record stays at mass 80.
    if (!part.Found())
        return;
    FieldReader fields(reader);
    m_stateMachineAsset = ReadAsset(fields, "StateMachineAsset");
    m_aiDecisionScriptAsset = ReadAsset(fields, "AIDecisionScriptAsset");
    m_scriptedModeScriptAsset = ReadAsset(fields, "ScriptedModeScriptAsset");
    m_objectScriptAsset = ReadAsset(fields, "ObjectScriptAsset");
    m_combatPhysicsAsset = ReadAsset(fields, "CombatPhysicsAsset");
    m_commandScriptAsset = ReadAsset(fields, "CommandScriptAsset");
    m_commandScriptAssetNetwork = ReadAsset(fields, "CommandScriptAssetNetwork");
    m_characterProxyAsset = ReadAsset(fields, "CharacterProxyAsset");
    // The last argument is the value for an absent field, and it is not the default from Reset: a
    // part without "Mass" gives 0, not 80, just as one without "ActivationDistance" gives 0, not
    // 100.
    fields.ReadFloat("Mass", m_mass, 0.0f);
    fields.ReadFloat("Strength", m_strength, 0.0f);
    // The sizes passed along, 64 and 4 bytes, must stay those of the arrays they go with.
    fields.ReadString("InitialAnimTree", m_initialAnimTree, TextSize);
    fields.ReadString("CharacterPrefix", m_characterPrefix, PrefixSize);
    // An absent field comes back as null, which must be tested before strcmp. The comparison is
    // case sensitive, so "human" gives an AI player.
    const char* playerType = fields.ReadEnum("PlayerType", nullptr);
    m_playerType = playerType != nullptr && std::strcmp(playerType, "Human") == 0 ? PlayerTypeHuman : PlayerTypeAI;
    fields.ReadFloat("RespawnTime", m_respawnTime, 0.0f);
    fields.ReadBool("EnableRespawn", m_enableRespawn, 0);
    fields.ReadBool("AllowTargeting", m_allowTargeting, 1);
    fields.ReadVector("ProxyOffset", m_proxyOffset, Vector(0.0f, 0.0f, 0.0f, 0.0f));
    fields.ReadVolumeField("ProxyVolume", m_proxyVolume);
    fields.ReadFloat("YPivotOffset", m_yPivotOffset, 0.0f);
    fields.ReadFloat("SpineLength", m_spineLength, 0.0f);
    fields.ReadGuid("TuningObject", m_tuningObject);
    fields.ReadGuid("TuningObjectEasy", m_tuningObjectEasy);
    fields.ReadGuid("TuningObjectDeadly", m_tuningObjectDeadly);
    fields.ReadGuid("TuningObjectDifficulty3", m_tuningObjectDifficulty3);
    fields.ReadGuid("TuningObjectDifficulty4", m_tuningObjectDifficulty4);
    fields.ReadGuid("RoamPath", m_roamPath);
    fields.ReadGuid("FleePath", m_fleePath);
    fields.ReadBool("BeginInScriptedMode", m_beginInScriptedMode, 0);
    fields.ReadBool("AllowBreakout", m_allowBreakout, 0);
    fields.ReadFloat("ActivationDistance", m_activationDistance, 0.0f);
    fields.ReadGuid("SpawnPoints", m_spawnPoints);
    fields.ReadInt("NumberToSpawn", m_numberToSpawn, 0);
}
