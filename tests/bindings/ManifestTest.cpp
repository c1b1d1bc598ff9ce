/*
 * Compares the tables of the engine's script module with text manifests, so that a command, type,
 * class member or constant that is lost, added or moved shows up as a failure. The fixture asks
 * the module to describe itself and reads classes.txt into a map by class name before each test.
 * The type, class record and inheritance tests use that map to tell which classes are present, a
 * state of "-" meaning absent. Commands, types and constants are compared in table order, class
 * records by name.
 */
#include "bindings/ModuleTables.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lines of a manifest file, each split at spaces; comments and empty lines left out.
std::vector<std::vector<std::string>> ReadManifest(const char* name)
{
    // A file that cannot be opened records a failure and yields no rows, so the callers' size
    // checks fail as well instead of passing on nothing.
    std::ifstream file(std::string(VR_BINDINGS_MANIFEST_DIR) + "/" + name);
    EXPECT_TRUE(file.good()) << name;
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(file, line)) {
        // Only a '#' in the first column starts a comment; after a space it would be read as data.
        // Callers index the fields directly, so a kept line must have as many as they use.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        lines.push_back(words);
    }
    return lines;
}

// Rebuilds a text that was split at its spaces: Join({"a", "b", "c"}, 1) gives "b c". Runs of
// spaces come back as one, and a start at or past the end gives an empty string.
std::string Join(const std::vector<std::string>& words, size_t from)
{
    std::string text;
    for (size_t i = from; i < words.size(); ++i)
        text += (i == from ? "" : " ") + words[i];
    return text;
}

// One row of classes.txt: state, name, base, number of methods, number of attributes, then the
// names. A base of "-" means none. Only the state "+" has its names divided by the two counts;
// with another state they are all kept as methods.
struct ClassRow
{
    std::string m_state;
    std::string m_base;
    std::vector<std::string> m_methods;
    std::vector<std::string> m_attributes;
};

class ManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DescribeEngineModule(m_module);
        for (const auto& row : ReadManifest("classes.txt")) {
            // Five fixed fields come before the names, and the code below reads or skips them
            // without further checks. A failure here ends SetUp(), and the test body is then not
            // run.
            ASSERT_GE(row.size(), 5u);
            ClassRow& entry = m_classes[row[1]];
            entry = {row[0], row[2], std::vector<std::string>(row.begin() + 5, row.end()), {}};
            if (row[0] != "+")
                continue;
            // A complete record lists every method, then every attribute.
            const size_t methods = std::stoul(row[3]);
            // A row "+ A - 2 1 x y z" has 8 words, 5 + 2 + 1. The methods first hold x, y and z;
            // the attributes are copied from word 7 on, giving z, and the methods are then cut to
            // x and y. The size check keeps the start of that copy inside the row.
            ASSERT_EQ(row.size(), 5 + methods + std::stoul(row[4])) << row[1];
            entry.m_attributes.assign(row.begin() + 5 + static_cast<std::ptrdiff_t>(methods), row.end());
            entry.m_methods.resize(methods);
        }
    }
    ModuleTablesView m_module;
    // Filled anew for each test, so an entry that operator[] adds during one test does not reach
    // another.
    std::map<std::string, ClassRow> m_classes;
};

TEST_F(ManifestTest, CommandTableFollowsTheManifestInOrder)
{
    const auto rows = ReadManifest("commands.txt");
    // Counts all the rows, also those not marked "+", which the module must not have. Removing a
    // row instead of changing its mark therefore fails here.
    EXPECT_EQ(rows.size(), 220u);
    std::vector<std::string> bound;
    for (const auto& row : rows) {
        if (row[0] == "+")
            bound.push_back(row[1]);
    }
    std::vector<std::string> generated(m_module.m_commands.begin(), m_module.m_commands.end());
    EXPECT_EQ(generated.size(), bound.size());
    // The first row out of place, by name.
    for (size_t i = 0; i < generated.size() && i < bound.size(); ++i) {
        if (generated[i] != bound[i]) {
            ADD_FAILURE() << "row " << i << ": " << generated[i] << " where the manifest has " << bound[i];
            break;
        }
    }
}

TEST_F(ManifestTest, TypeTableFollowsTheManifestInOrder)
{
    const auto rows = ReadManifest("types.txt");
    EXPECT_EQ(rows.size(), 107u);
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        if (row[0] != "+")
            continue;
        // The class name is expected only if the class itself is present. A type whose class has
        // the state "-" stays in the table, but with "-" in place of the name, just as a null
        // m_className is written below.
        const bool hasRecord = row[2] != "-" && m_classes[row[2]].m_state != "-";
        expected.push_back(row[1] + " " + (hasRecord ? row[2] : "-") + " " + Join(row, 3));
    }
    std::vector<std::string> generated;
    for (const ModuleTypeView& type : m_module.m_types)
        generated.push_back(std::string(type.m_mangledName) + " " + (type.m_className ? type.m_className : "-") + " " +
                            type.m_displayText);
    EXPECT_EQ(generated, expected);
}

// The module's whole type table, in its order.
const char* const FullTypeTable[] = {
    "_p_AchievementManager",
    "_p_AnimatedModelEntity",
    "_p_AnimatedModelEntityLookAtIKDesc",
    "_p_ArmorEntity",
    "_p_AssetHandle",
    "_p_AttachEntity",
    "_p_BOOL",
    "_p_BeamEffect",
    "_p_CameraBehaviorEntity",
    "_p_CameraSplineEntity",
    "_p_CharacterEntity",
    "_p_CharacterTuningEntity",
    "_p_CollisionEntity",
    "_p_DirectionalLightEntity",
    "_p_DroidInventoryItem",
    "_p_DroidInventoryItemEntity",
    "_p_Entity",
    "_p_EntityHandle",
    "_p_EntityID",
    "_p_FlightCharacterEntity",
    "_p_FlightCharacteristics",
    "_p_FlightEngineInventoryItem",
    "_p_FlightEngineInventoryItemEntity",
    "_p_GravityEntity",
    "_p_InputManager",
    "_p_InventoryDatabase",
    "_p_InventoryEntity",
    "_p_InventoryItem",
    "_p_InventoryItemEntity",
    "_p_InventoryItemPreRequisite",
    "_p_KeyFillLightEntity",
    "_p_LevelSelection",
    "_p_LevelStats",
    "_p_Link",
    "_p_LuaEventArgs",
    "_p_MarkerEntity",
    "_p_Matrix",
    "_p_ModelEntity",
    "_p_NetworkObject",
    "_p_NetworkServer",
    "_p_ParticleEmitterEntity",
    "_p_Player",
    "_p_PointLightEntity",
    "_p_ProgressionManager",
    "_p_Projectile",
    "_p_ProjectileManagerEntity",
    "_p_ProjectileTypeBoneAttachment",
    "_p_ProjectileTypeDesc",
    "_p_Registry",
    "_p_RegistryHandle",
    "_p_SaveDataManager",
    "_p_ScenarioManager",
    "_p_SceneManager",
    "_p_ScoreRankingManager",
    "_p_ScriptEntity",
    "_p_ScriptedAnimatedModelEntity",
    "_p_ShieldInventoryItem",
    "_p_ShieldInventoryItemEntity",
    "_p_SoundEmitterEntity",
    "_p_SpawnGroupId",
    "_p_SpawnPointEntity",
    "_p_State",
    "_p_StateMachine",
    "_p_StatsManager",
    "_p_TrailEffect",
    "_p_UICharacterStats",
    "_p_UIComponent",
    "_p_UIDirectionRadarComponent",
    "_p_UIEntityRadarComponent",
    "_p_UIFrame",
    "_p_UILocalize",
    "_p_UIManager",
    "_p_UIMaskableSprite",
    "_p_UINotification",
    "_p_UINotificationGroup",
    "_p_UINotificationSprite",
    "_p_UINotificationText",
    "_p_UIRadar",
    "_p_UIRadarComponent",
    "_p_UIReticle",
    "_p_UISelectable",
    "_p_UISelectableGroup",
    "_p_UISelectableRect",
    "_p_UISelectableSprite",
    "_p_UISelectableText",
    "_p_UISprite",
    "_p_UITextItem",
    "_p_UIVectorRadarComponent",
    "_p_UIVideo",
    "_p_VIDevice",
    "_p_VIForceEffect",
    "_p_VIImpulseData",
    "_p_VIInput",
    "_p_VIMotionSensorState",
    "_p_VRLevelSelection",
    "_p_VRLevelStats",
    "_p_VRScenarioManager",
    "_p_Vector",
    "_p_WeaponInventoryItem",
    "_p_WeaponInventoryItemEntity",
    "_p_WeaponSlotRestriction",
    "_p_char",
    "_p_float",
    "_p_int",
    "_p_p_EntityHandle",
    "_p_unsigned_int",
    "_p_wchar_t",
};

// Holds the table against a list in the code, so a wrong change made in both types.txt and the
// module still fails. Of the 107 entries 16 have no class, which leaves 91 with one, as many as
// classes.txt has rows.
TEST_F(ManifestTest, TypeTableHoldsEveryEntryOfTheFullTable)
{
    std::vector<std::string> generated;
    size_t bare = 0;
    for (const ModuleTypeView& type : m_module.m_types) {
        generated.push_back(type.m_mangledName);
        bare += type.m_className == nullptr ? 1 : 0;
    }
    EXPECT_EQ(generated, std::vector<std::string>(std::begin(FullTypeTable), std::end(FullTypeTable)));
    EXPECT_EQ(generated.size(), 107u);
    EXPECT_EQ(bare, 16u);
}

TEST_F(ManifestTest, ClassRecordsMatchTheManifest)
{
    EXPECT_EQ(m_classes.size(), 91u);
    std::set<std::string> seen;
    for (const ModuleClassView& record : m_module.m_classes) {
        SCOPED_TRACE(record.m_name);
        seen.insert(record.m_name);
        // Must come before the lookup: operator[] would add an empty row for an unknown class and
        // hide that the manifest lacks it.
        ASSERT_TRUE(m_classes.count(record.m_name));
        const ClassRow& row = m_classes[record.m_name];
        EXPECT_NE(row.m_state, "-");
        std::vector<std::string> methods(record.m_methods.begin(), record.m_methods.end());
        EXPECT_EQ(methods, row.m_methods);
        std::vector<std::string> attributes(record.m_attributes.begin(), record.m_attributes.end());
        EXPECT_EQ(attributes, row.m_attributes);
        std::vector<std::string> bases(record.m_baseNames.begin(), record.m_baseNames.end());
        // The module lists bases as pointer types, so a manifest base "B" is compared as "B *",
        // and "-" as an empty list. No record may have more than one base.
        EXPECT_EQ(bases, row.m_base == "-" ? std::vector<std::string>() : std::vector<std::string>{row.m_base + " *"});
        const std::string name = record.m_name;
        // Scripts can construct just these three classes. A new constructor, or a class without a
        // destructor besides the two on the next line, has to be entered here by hand.
        EXPECT_EQ(record.m_constructor != nullptr, name == "EntityID" || name == "Vector" || name == "Matrix");
        EXPECT_EQ(record.m_hasDestructor, name != "Registry" && name != "RegistryHandle");
        EXPECT_TRUE(record.m_statics.empty());
    }
    // The other direction: the loop above sees only what the module has, so a class missing from
    // it is found by going through the manifest.
    for (const auto& [name, row] : m_classes) {
        if (row.m_state != "-") {
            EXPECT_TRUE(seen.count(name)) << name << " is in the manifest but not in the module";
        }
    }
}

TEST_F(ManifestTest, DerivedTypesAreAcceptedForTheirBases)
{
    std::map<std::string, const ModuleTypeView*> byName;
    for (const ModuleTypeView& type : m_module.m_types)
        byName[type.m_mangledName] = &type;
    for (const auto& [name, row] : m_classes) {
        if (row.m_state == "-")
            continue;
        // Every present class down the chain from here is accepted in its place.
        std::set<std::string> accepted(byName.at("_p_" + name)->m_accepted.begin(),
                                       byName.at("_p_" + name)->m_accepted.end());
        for (const auto& [other, otherRow] : m_classes) {
            if (otherRow.m_state == "-")
                continue;
            // With C based on B and B on A, the walk for C in place of A tries B, then A, and
            // stops there. It also passes through absent classes, so they do not break a chain.
            // Each chain must end at "-" by way of classes the manifest lists. Both answers are
            // checked, so accepting an unrelated class fails too.
            bool derived = other == name;
            for (std::string base = otherRow.m_base; !derived && base != "-"; base = m_classes[base].m_base)
                derived = base == name;
            EXPECT_EQ(accepted.count("_p_" + other) == 1, derived) << other << " in place of " << name;
        }
    }
}

TEST_F(ManifestTest, ConstantsFollowTheManifestInOrder)
{
    std::vector<std::string> expected;
    // These rows have no state column: each one is expected. Values are compared as text, so the
    // manifest must write them as std::to_string does; "05" would not match 5.
    for (const auto& row : ReadManifest("constants.txt"))
        expected.push_back(row[0] + " " + row[1]);
    std::vector<std::string> generated;
    for (const ModuleConstantView& constant : m_module.m_constants)
        generated.push_back(std::string(constant.m_name) + " " + std::to_string(constant.m_value));
    EXPECT_EQ(expected.size(), 92u);
    EXPECT_EQ(generated, expected);
}

} // namespace
