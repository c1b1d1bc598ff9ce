/*
 * Fills the default assets of prototype characters and their attachments. Each constructor calls
 * its class's Reset, which first restores inherited defaults and then writes its own assets over
 * them, so that order must stay. The flight prototype also reads a shared flag that picks between
 * two sets of model, physics and prefix.
 */
#include "characters/CharacterPrototypeData.h"

#include "core/AssetReference.h"
#include "core/StringUtil.h"

namespace {

// Read when a flight prototype's data is reset, so a change affects later resets and leaves data
// already filled as it is.
bool g_levelFlag = false;

// The assets and prefix a prototype's reset names.
struct PrototypeAssets
{
    const char* model;
    const char* physics;
    const char* prefix;
    const char* stateMachine;
    const char* combatPhysics;
    const char* objectScript;
    const char* commandScript;
    const char* networkCommandScript;
    const char* aiDecisionScript;
};

AssetHandle Find(const char* reference)
{
    // An entry left null yields a null handle without a lookup, which lets a prototype leave out
    // an asset.
    return reference != nullptr ? FindAssetByReference(reference) : nullptr;
}

void Apply(CharacterEntityData& data, const PrototypeAssets& assets)
{
    data.m_modelAsset = Find(assets.model);
    data.m_physicsAsset = Find(assets.physics);
    StringCopy(data.m_characterPrefix, assets.prefix, sizeof(data.m_characterPrefix));
    data.m_stateMachineAsset = Find(assets.stateMachine);
    // Unlike the other entries, a null here keeps the value from the base Reset instead of
    // clearing it.
    if (assets.combatPhysics != nullptr)
        data.m_combatPhysicsAsset = Find(assets.combatPhysics);
    data.m_objectScriptAsset = Find(assets.objectScript);
    data.m_commandScriptAsset = Find(assets.commandScript);
    data.m_commandScriptAssetNetwork = Find(assets.networkCommandScript);
    data.m_aiDecisionScriptAsset = Find(assets.aiDecisionScript);
}

void ResetAttachment(AnimatedModelEntityData& data, const char* model)
{
    // The qualified call goes straight to ModelEntityData's version and passes over any Reset in
    // the classes derived from it, so the animation fields are set by hand below.
    data.ModelEntityData::Reset();
    data.m_animTreeAsset = nullptr;
    data.m_beginAnimated = 0;
    data.m_modelAsset = Find(model);
    data.m_physicsAsset = nullptr;
    data.m_renderType = 1;
}

} // namespace

TestCharacterPrototypeEntityData::TestCharacterPrototypeEntityData()
{
    TestCharacterPrototypeEntityData::Reset();
}

void TestCharacterPrototypeEntityData::Reset()
{
    CharacterEntityData::Reset();
    Apply(*this,
          {"TCP_LOD_01.Model", "TCP_Proxy.Physics", "TCP", "TCP.SMachine", "TCP_Combat.Physics",
           "TCP_CharacterEntity_Object.Lua", "TCP_Human_CommandScript.Lua", "TCP_Network_CommandScript.Lua",
           "TCP_AI_CommandScript.Lua"});
}

FlightCharacterPrototypeEntityData::FlightCharacterPrototypeEntityData()
{
    FlightCharacterPrototypeEntityData::Reset();
}

void FlightCharacterPrototypeEntityData::Reset()
{
    CharacterEntityData::Reset();
    const bool alternate = g_levelFlag;
    // Both variants share the state machine and scripts. The first null keeps the inherited combat
    // physics, and the last clears the AI decision script.
    Apply(*this,
          {alternate ? "VNX_Model.Model" : "FCP_Model.Model", alternate ? "VNX_Proxy.Physics" : "FCP_Proxy.Physics",
           alternate ? "VNX" : "FCP", "FCP.SMachine", nullptr, "FCP_CharacterEntity_Object.Lua",
           "FCP_Human_CommandScript.Lua", "FCP_Network_CommandScript.Lua", nullptr});
}

bool FlightCharacterPrototypeEntityData::GetLevelFlag()
{
    return g_levelFlag;
}

void FlightCharacterPrototypeEntityData::SetLevelFlag(bool on)
{
    g_levelFlag = on;
}

FCPAttachmentWeaponEntityData::FCPAttachmentWeaponEntityData()
{
    FCPAttachmentWeaponEntityData::Reset();
}

void FCPAttachmentWeaponEntityData::Reset()
{
    ResetAttachment(*this, "wpn_laser01.model");
}

FCPAttachmentEMPEntityData::FCPAttachmentEMPEntityData()
{
    FCPAttachmentEMPEntityData::Reset();
}

void FCPAttachmentEMPEntityData::Reset()
{
    ResetAttachment(*this, "wpn_emp01.model");
}
