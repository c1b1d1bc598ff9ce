/*
 * Pins the values character data records end up with, whether built by a constructor or read from
 * a document. Tests register fake assets first, then build or read a record, and compare its
 * handles with the addresses of the fakes; a name that was not registered has to come out as null.
 * The last test initializes the two prototype entities and checks their wall flag and class
 * channels. The level flag of the flight prototype's data is static, so a test that changes it has
 * to put it back.
 */
#include "CharacterTestSupport.h"

#include "characters/CharacterPrototypeData.h"
#include "characters/FCPAttachmentEMPEntity.h"
#include "characters/FCPAttachmentWeaponEntity.h"
#include "characters/FlightCharacterPrototypeEntity.h"
#include "characters/TestCharacterPrototypeEntity.h"
#include "engine/events/ChannelDefinition.h"

#include <map>
#include <string>
#include <vector>

namespace {

const char* const CharacterId = "00000026-0000-0000-0000-000000000001";

class CharacterRecordTest : public CharacterTest {
protected:
    // A stand-in asset of the type under the name; its address is what references resolve to.
    AssetHandle Asset(const char* type, const char* name)
    {
        // Asking again for the same type and name gives the same slot. A std::map never moves its
        // elements, so addresses handed out earlier stay valid while more fakes are added.
        auto& slot = m_fakes[std::string(type) + "/" + name];
        m_lookup.m_assets[MakeAssetKey(AssetTypeFromName(type), name)] = &slot;
        return &slot;
    }

    // Writes, loads and reads one record with two parts: parts[0] in the callback is the character
    // part, parts[1] the model part. Passing null for fields gives a record with no extra fields.
    std::unique_ptr<EntityData> Read(const Fields& fields)
    {
        return ReadRecord("Record", {CharacterEntityData::TypeName, "JX.Data.Level.ModelEntityData"}, CharacterId,
                          Vector(0.0f, 0.0f, 0.0f, 1.0f), fields);
    }

    // Only the addresses matter; the int values are never looked at.
    std::map<std::string, int> m_fakes;
};

// Puts the two sources of defaults side by side. Mass, strength and activation distance differ,
// for example 80 when built and 0 when read, while targeting, player type and proxy volume are the
// same either way.
TEST_F(CharacterRecordTest, AReadRecordTakesReadDefaultsAndABuiltOneItsResetValues)
{
    const CharacterEntityData built;
    std::unique_ptr<EntityData> read = Read(nullptr);
    const auto& record = *static_cast<const CharacterEntityData*>(read.get());
    struct Case
    {
        const char* field;
        // The first pair holds the expected numbers and the second pair the actual ones. Integer
        // members are cast to float to share the table; values this small convert exactly.
        float built;
        float read;
        float builtValue;
        float readValue;
    } cases[] = {
        {"Mass", 80.0f, 0.0f, built.m_mass, record.m_mass},
        {"Strength", 5.0f, 0.0f, built.m_strength, record.m_strength},
        {"ActivationDistance", 100.0f, 0.0f, built.m_activationDistance, record.m_activationDistance},
        {"AllowTargeting", 1.0f, 1.0f, static_cast<float>(built.m_allowTargeting),
         static_cast<float>(record.m_allowTargeting)},
        {"PlayerType", 2.0f, 2.0f, static_cast<float>(built.m_playerType), static_cast<float>(record.m_playerType)},
        {"ProxyVolume shape", 4.0f, 4.0f, static_cast<float>(built.m_proxyVolume.m_shape),
         static_cast<float>(record.m_proxyVolume.m_shape)},
        {"ProxyVolume x", 1.386f, 1.386f, built.m_proxyVolume.m_dimensions.x, record.m_proxyVolume.m_dimensions.x},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_FLOAT_EQ(c.builtValue, c.built);
        EXPECT_FLOAT_EQ(c.readValue, c.read);
    }
}

// The comparison is case sensitive, and an unknown text is not an error: it gives 2, the same kind
// as a missing field.
TEST_F(CharacterRecordTest, OnlyTheExactTextHumanMakesAHuman)
{
    struct Case
    {
        const char* text; // null: no field
        uint32_t kind;
    } cases[] = {{"Human", 1}, {"human", 2}, {"HUMAN", 2}, {"AI", 2}, {"", 2}, {nullptr, 2}};
    for (const Case& c : cases) {
        // A null text cannot be printed as a string, so the trace uses a substitute for the row
        // without a field.
        SCOPED_TRACE(c.text != nullptr ? c.text : "(none)");
        std::unique_ptr<EntityData> data = Read([&](DocumentWriter& doc, const Parts& parts) {
            if (c.text != nullptr)
                doc.AddEnum(parts[0], "PlayerType", c.text);
        });
        EXPECT_EQ(static_cast<CharacterEntityData*>(data.get())->m_playerType, c.kind);
    }
}

TEST_F(CharacterRecordTest, FieldsAreReadIntoTheirPlaces)
{
    // Registered before the read, since the reference has to resolve to this address while the
    // record is read. "Brain.Lua" below is matched by the name "Brain" and the type "Lua".
    AssetHandle brain = Asset("Lua", "Brain");
    std::unique_ptr<EntityData> data = Read([&](DocumentWriter& doc, const Parts& parts) {
        doc.AddString(parts[0], "CharacterPrefix", "ABCDEF");
        doc.AddAssetReference(parts[0], "ObjectScriptAsset", "Brain.Lua");
        // Nothing is registered under this name; the read still succeeds and leaves the handle
        // null.
        doc.AddAssetReference(parts[0], "CommandScriptAsset", "Missing.Lua");
        doc.AddSingle(parts[0], "SpineLength", 1.25f);
        // Set to the opposite of its default of 1, so a reader that ignored the field would be
        // caught.
        doc.AddBoolean(parts[0], "AllowTargeting", false);
        doc.AddBoolean(parts[0], "BeginInScriptedMode", true);
        doc.AddGuid(parts[0], "RoamPath", "00000026-0000-0000-0000-0000000000aa");
        doc.AddInt32(parts[0], "NumberToSpawn", 4);
    });
    const auto& record = *static_cast<const CharacterEntityData*>(data.get());
    EXPECT_STREQ(record.m_characterPrefix, "ABC") << "three characters at most";
    EXPECT_EQ(record.m_objectScriptAsset, brain);
    EXPECT_EQ(record.m_commandScriptAsset, nullptr);
    EXPECT_FLOAT_EQ(record.m_spineLength, 1.25f);
    EXPECT_EQ(record.m_allowTargeting, 0u);
    EXPECT_EQ(record.m_beginInScriptedMode, 1u);
    EXPECT_EQ(record.m_roamPath, MakeEntityID("00000026-0000-0000-0000-0000000000aa"));
    EXPECT_EQ(record.m_numberToSpawn, 4);
}

// Prototype records find their assets by fixed names in their constructors, so all the fakes have
// to exist before the first record is built.
TEST_F(CharacterRecordTest, PrototypeRecordsNameTheirAssets)
{
    AssetHandle tcpModel = Asset("Model", "TCP_LOD_01");
    AssetHandle tcpProxy = Asset("Physics", "TCP_Proxy");
    AssetHandle tcpMachine = Asset("SMachine", "TCP");
    AssetHandle tcpCombat = Asset("Physics", "TCP_Combat");
    AssetHandle tcpAI = Asset("Lua", "TCP_AI_CommandScript");
    AssetHandle fcpModel = Asset("Model", "FCP_Model");
    AssetHandle vnxModel = Asset("Model", "VNX_Model");
    AssetHandle vnxProxy = Asset("Physics", "VNX_Proxy");
    AssetHandle fcpMachine = Asset("SMachine", "FCP");
    AssetHandle fcpObject = Asset("Lua", "FCP_CharacterEntity_Object");
    AssetHandle laser = Asset("Model", "wpn_laser01");
    AssetHandle emp = Asset("Model", "wpn_emp01");

    const TestCharacterPrototypeEntityData ground;
    EXPECT_EQ(ground.m_modelAsset, tcpModel);
    EXPECT_EQ(ground.m_physicsAsset, tcpProxy);
    EXPECT_EQ(ground.m_stateMachineAsset, tcpMachine);
    EXPECT_EQ(ground.m_combatPhysicsAsset, tcpCombat);
    EXPECT_EQ(ground.m_aiDecisionScriptAsset, tcpAI);
    // The constructor leaves the handle null when the lookup has no such asset, and the other
    // members are still filled in.
    EXPECT_EQ(ground.m_objectScriptAsset, nullptr) << "not loaded";
    EXPECT_STREQ(ground.m_characterPrefix, "TCP");
    EXPECT_FLOAT_EQ(ground.m_mass, 80.0f);

    struct Case
    {
        // Chooses between two sets: false gives the FCP model without a proxy, true the VNX model
        // with one. The state machine and object script are the FCP ones in both cases.
        bool levelFlag;
        AssetHandle model;
        AssetHandle proxy;
        const char* prefix;
    } cases[] = {{false, fcpModel, nullptr, "FCP"}, {true, vnxModel, vnxProxy, "VNX"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        // Has to come before the construction, because the record picks its assets while it is
        // being built; changing the flag later does not alter a finished record.
        FlightCharacterPrototypeEntityData::SetLevelFlag(c.levelFlag);
        const FlightCharacterPrototypeEntityData flight;
        EXPECT_EQ(flight.m_modelAsset, c.model);
        EXPECT_EQ(flight.m_physicsAsset, c.proxy);
        EXPECT_STREQ(flight.m_characterPrefix, c.prefix);
        EXPECT_EQ(flight.m_stateMachineAsset, fcpMachine);
        EXPECT_EQ(flight.m_objectScriptAsset, fcpObject);
        EXPECT_EQ(flight.m_aiDecisionScriptAsset, nullptr);
    }
    // Static state outlives the test, so the flag is put back to false for whatever builds a
    // flight record next.
    FlightCharacterPrototypeEntityData::SetLevelFlag(false);

    const FCPAttachmentWeaponEntityData weapon;
    const FCPAttachmentEMPEntityData pulse;
    EXPECT_EQ(weapon.m_modelAsset, laser);
    EXPECT_EQ(pulse.m_modelAsset, emp);
    EXPECT_EQ(weapon.m_renderType, 1u);
    EXPECT_EQ(pulse.m_physicsAsset, nullptr);
    // A record made through the descriptor has to resolve the same model as one constructed
    // directly.
    std::unique_ptr<EntityData> made(FCPAttachmentWeaponEntity::TypeDescriptor()->CreateEntityData());
    EXPECT_EQ(static_cast<ModelEntityData*>(made.get())->m_modelAsset, laser);
}

// Both prototypes start with the wall bit clear and gain it only through the toggle. The same loop
// checks that each one's channel hangs below the right class channel.
TEST_F(CharacterRecordTest, PrototypesDoNotWalkOnWallsUntilToldTo)
{
    std::vector<std::unique_ptr<CharacterEntity>> prototypes;
    prototypes.push_back(std::make_unique<TestCharacterPrototypeEntity>());
    prototypes.push_back(std::make_unique<FlightCharacterPrototypeEntity>());
    // The two arrays run parallel to prototypes; an entry added to one needs its partner at the
    // same index in the others.
    const char* channels[] = {"TestCharacterPrototypeEntityChannel", "FlightCharacterPrototypeEntityChannel"};
    const char* events[] = {"RangedShotCompleted", "TransformShip"};
    for (size_t i = 0; i < prototypes.size(); ++i) {
        CharacterEntity& prototype = *prototypes[i];
        SCOPED_TRACE(channels[i]);
        // A plain character record is enough to initialize either prototype. Both use the same id,
        // which works because the first is uninitialized before the second is initialized.
        CharacterEntityData data;
        data.m_id = MakeEntityID(CharacterId);
        prototype.Initialize(data);
        EXPECT_EQ(prototype.GetTraversableFlags() & CharacterEntity::TraversableWall, 0u);
        prototype.ToggleWallTraversable(true);
        EXPECT_NE(prototype.GetTraversableFlags() & CharacterEntity::TraversableWall, 0u);
        // An initialized entity has a channel of its own, and the class channel is that channel's
        // parent.
        EventChannel* classChannel = prototype.GetChannel()->GetParent();
        EXPECT_STREQ(classChannel->GetName(), channels[i]);
        EXPECT_NE(classChannel->FindEvent(events[i]), nullptr);
        EXPECT_NE(classChannel->FindEvent("SpeedUp"), nullptr);
        EXPECT_EQ(prototype.GetDefaultTuningEntity(), nullptr);
        prototype.Uninitialize();
    }
}

} // namespace
