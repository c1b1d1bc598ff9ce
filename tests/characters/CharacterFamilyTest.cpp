/*
 * Checks how the character, attachment, tuning and camera classes relate to one another through
 * the IsA and GetType answers, the chain of class event channels, and the data records. The type
 * and channel tests build entities directly and query them without initializing them, so they see
 * what the class alone provides. The record test writes a document in memory, loads it, selects a
 * record by name and reads it into a data object. The fixture resets the shared event and channel
 * state before each test, so no test may count on channels left by an earlier one.
 */
#include "anim/AnimatedModelEntity.h"
#include "characters/CharacterEntity.h"
#include "characters/CharacterEntityData.h"
#include "characters/CharacterEntityTypes.h"
#include "characters/CharacterTuningEntity.h"
#include "characters/FCPAttachmentEMPEntity.h"
#include "characters/FCPAttachmentWeaponEntity.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/FlightCharacterPrototypeEntity.h"
#include "characters/FlightCharacterPrototypeTuningEntity.h"
#include "characters/FlightCharacterTuningEntity.h"
#include "characters/GroundCharacterEntity.h"
#include "characters/TestCharacterPrototypeEntity.h"
#include "characters/TestCharacterPrototypeTuningEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "support/EntityRecordWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class CharacterFamilyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Event system and class channels outlive a single test, so both are cleared first. The
        // catalogue is asked for last, so that nothing it sets up is cleared again.
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        CharacterEntityTypes::Catalogue();
    }
};

// The short names of the descriptors, in one order for every row of the table.
struct Named
{
    // Key that Row::isA and Row::type are matched against. A new row has to use exactly these
    // spellings, otherwise its expected answer comes out as false.
    const char* name;
    // Compared by address with what GetType returns, so each class has to hand out the same
    // descriptor object on every call.
    const EntityTypeFactory* type;
};

std::vector<Named> Descriptors()
{
    return {
        {"Entity", Entity::TypeDescriptor()},
        {"Model", ModelEntity::TypeDescriptor()},
        {"AnimatedModel", AnimatedModelEntity::TypeDescriptor()},
        {"Character", CharacterEntity::TypeDescriptor()},
        {"Ground", GroundCharacterEntity::TypeDescriptor()},
        {"Flight", FlightCharacterEntity::TypeDescriptor()},
        {"TestPrototype", TestCharacterPrototypeEntity::TypeDescriptor()},
        {"FlightPrototype", FlightCharacterPrototypeEntity::TypeDescriptor()},
        {"FCPWeapon", FCPAttachmentWeaponEntity::TypeDescriptor()},
        {"FCPEMP", FCPAttachmentEMPEntity::TypeDescriptor()},
        {"Tuning", CharacterTuningEntity::TypeDescriptor()},
        {"FlightTuning", FlightCharacterTuningEntity::TypeDescriptor()},
        {"TestPrototypeTuning", TestCharacterPrototypeTuningEntity::TypeDescriptor()},
        {"FlightPrototypeTuning", FlightCharacterPrototypeTuningEntity::TypeDescriptor()},
        {"CameraBehavior", CameraBehaviorEntity::TypeDescriptor()},
    };
}

// Tries each of the 12 entities against all 15 descriptors, so the wrong answers are tested as
// well as the right ones. No row lists "Entity", which means IsA has to answer false for the root
// descriptor too.
TEST_F(CharacterFamilyTest, IsAAnswersAcrossTheFamilies)
{
    struct Row
    {
        std::unique_ptr<Entity> entity;
        const char* type; // short name of GetType
        // The complete list of descriptors IsA accepts: a name left out is not skipped but
        // expected to answer false.
        std::vector<std::string> isA;
    };
    std::vector<Row> rows;
    rows.push_back({std::make_unique<CharacterEntity>(), "Character", {"Model", "Character"}});
    rows.push_back({std::make_unique<GroundCharacterEntity>(), "Ground", {"Model", "Character", "Ground"}});
    rows.push_back({std::make_unique<FlightCharacterEntity>(), "Flight", {"Model", "Character", "Flight"}});
    // The ground prototype descends through Ground while the flight prototype below descends
    // through Flight; neither may answer for the other's branch.
    rows.push_back({std::make_unique<TestCharacterPrototypeEntity>(),
                    "TestPrototype",
                    {"Model", "Character", "Ground", "TestPrototype"}});
    rows.push_back({std::make_unique<FlightCharacterPrototypeEntity>(),
                    "FlightPrototype",
                    {"Model", "Character", "Flight", "FlightPrototype"}});
    // Both attachments report the type of their base, so FCPWeapon and FCPEMP are missing from
    // their lists and IsA has to reject those two descriptors.
    rows.push_back({std::make_unique<FCPAttachmentWeaponEntity>(), "AnimatedModel", {"Model", "AnimatedModel"}});
    rows.push_back({std::make_unique<FCPAttachmentEMPEntity>(), "AnimatedModel", {"Model", "AnimatedModel"}});
    rows.push_back({std::make_unique<CharacterTuningEntity>(), "Tuning", {"Tuning"}});
    rows.push_back({std::make_unique<FlightCharacterTuningEntity>(), "FlightTuning", {"Tuning", "FlightTuning"}});
    // The tuning types do not mirror the characters exactly: this one sits directly under Tuning,
    // while the flight prototype's tuning has FlightTuning in between.
    rows.push_back({std::make_unique<TestCharacterPrototypeTuningEntity>(),
                    "TestPrototypeTuning",
                    {"Tuning", "TestPrototypeTuning"}});
    rows.push_back({std::make_unique<FlightCharacterPrototypeTuningEntity>(),
                    "FlightPrototypeTuning",
                    {"Tuning", "FlightTuning", "FlightPrototypeTuning"}});
    rows.push_back({std::make_unique<CameraBehaviorEntity>(), "CameraBehavior", {"CameraBehavior"}});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        for (const Named& d : Descriptors()) {
            // The list holds std::string, so std::find compares text here and not pointers.
            const bool expected = std::find(row.isA.begin(), row.isA.end(), d.name) != row.isA.end();
            EXPECT_EQ(row.entity->IsA(d.type), expected) << d.name;
            // Both sides are plain char pointers, hence strcmp; == would compare addresses. Just
            // one descriptor per row matches, and GetType has to return that one.
            if (std::strcmp(row.type, d.name) == 0) {
                EXPECT_EQ(row.entity->GetType(), d.type);
            }
        }
        // The family lights filter receivers by.
        const auto has = [&row](const char* name) {
            return std::find(row.isA.begin(), row.isA.end(), name) != row.isA.end();
        };
        // Being a light receiver is not visible in the Entity type, so the cast asks the object
        // itself. It has to succeed exactly for the rows that list "Model"; the tuning and camera
        // rows must give null.
        const auto* receiver = dynamic_cast<const LightReceiverEntity*>(row.entity.get());
        EXPECT_EQ(receiver != nullptr, has("Model"));
        if (receiver != nullptr) {
            // The most specific family decides: a character row lists "Model" too but has to
            // report ReceiverCharacter, and an attachment reports ReceiverAnimatedModel.
            EXPECT_EQ(receiver->GetLightReceiverClass(),
                      has("Character")           ? LightReceiverEntity::ReceiverCharacter
                          : has("AnimatedModel") ? LightReceiverEntity::ReceiverAnimatedModel
                                                 : LightReceiverEntity::ReceiverModel);
        }
    }
    // The attachments' own descriptors create them, but a type test by GetType does not find them.
    std::unique_ptr<Entity> weapon(FCPAttachmentWeaponEntity::TypeDescriptor()->CreateEntity());
    // Stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(weapon, nullptr);
    EXPECT_NE(weapon->GetType(), FCPAttachmentWeaponEntity::TypeDescriptor());
    // The object really is of the attachment's C++ class even though GetType names another
    // descriptor, so dynamic_cast is the test that finds it.
    EXPECT_NE(dynamic_cast<FCPAttachmentWeaponEntity*>(weapon.get()), nullptr);
}

// Walks from the channel of each class up to the root and compares the names in order. The channel
// tree is a separate hierarchy from the one IsA answers for, and the two differ in places.
TEST_F(CharacterFamilyTest, ClassChannelsDescendAsTheFamiliesDo)
{
    struct Case
    {
        std::unique_ptr<Entity> entity;
        // Nearest channel first, root last; the whole vector is compared, so an extra or missing
        // link fails as well as a wrong order.
        std::vector<std::string> chain;
    };
    std::vector<Case> cases;
    cases.push_back(
        {std::make_unique<CharacterEntity>(), {"CharacterEntityChannel", "ModelEntityChannel", "EntityChannel"}});
    cases.push_back(
        {std::make_unique<GroundCharacterEntity>(),
         {"GroundCharacterEntityChannel", "CharacterEntityChannel", "ModelEntityChannel", "EntityChannel"}});
    // GroundCharacterEntityChannel is absent although IsA answers true for Ground: the prototype's
    // channel hangs directly below the character's. A handler on the ground class channel is
    // therefore not on this path.
    cases.push_back(
        {std::make_unique<TestCharacterPrototypeEntity>(),
         {"TestCharacterPrototypeEntityChannel", "CharacterEntityChannel", "ModelEntityChannel", "EntityChannel"}});
    cases.push_back({std::make_unique<FlightCharacterPrototypeEntity>(),
                     {"FlightCharacterPrototypeEntityChannel", "FlightCharacterEntityChannel", "CharacterEntityChannel",
                      "ModelEntityChannel", "EntityChannel"}});
    // An attachment has no channel of its own and starts at that of the animated model.
    cases.push_back({std::make_unique<FCPAttachmentEMPEntity>(),
                     {"AnimatedModelEntityChannel", "ModelEntityChannel", "EntityChannel"}});
    // Tuning entities add no class channel at all, so the root is the whole chain.
    cases.push_back({std::make_unique<TestCharacterPrototypeTuningEntity>(), {"EntityChannel"}});
    cases.push_back({std::make_unique<CameraBehaviorEntity>(), {"CameraBehaviorEntityChannel", "EntityChannel"}});
    for (const Case& c : cases) {
        std::vector<std::string> chain;
        // The root is recognized by its null parent, which ends the walk.
        for (EventChannel* channel = c.entity->GetChannelDefinition()->GetChannel(); channel != nullptr;
             channel = channel->GetParent())
            chain.push_back(channel->GetName());
        EXPECT_EQ(chain, c.chain);
    }
}

// Reads a sparse flight record and a sparse character record. Some absent fields become zero,
// empty or null, while others still receive a non-zero default.
TEST_F(CharacterFamilyTest, CharacterDataDefaultsWhenFieldsAreAbsent)
{
    DocumentWriter doc("Scene");
    EntityDataBlock block;
    block.name = "Pilot";
    // One part is returned per type name, in the order given: parts[0] is the flight part,
    // parts[1] the character part and parts[2] the model part. Fields have to be added to the part
    // of the class that reads them.
    auto parts = AddEntityRecord(doc, doc.Root(), "Pilot",
                                 {"JX.Data.Level.FlightCharacterEntityData", "JX.Data.Level.CharacterEntityData",
                                  "JX.Data.Level.ModelEntityData"},
                                 block);
    doc.AddSingle(parts[1], "Strength", 9.0f);
    doc.AddInt32(parts[1], "NumberToSpawn", 3);
    doc.AddString(parts[1], "CharacterPrefix", "PLT");
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Pilot"));

    FlightCharacterEntityData data;
    data.Read(loaded.doc);
    EXPECT_STREQ(data.m_name, "Pilot");
    EXPECT_FLOAT_EQ(data.m_strength, 9.0f);
    EXPECT_EQ(data.m_numberToSpawn, 3);
    EXPECT_STREQ(data.m_characterPrefix, "PLT");
    // A read record lacks what the document lacks; only a reset one has the build defaults.
    EXPECT_FLOAT_EQ(data.m_mass, 0.0f);
    EXPECT_FLOAT_EQ(data.m_activationDistance, 0.0f);
    // These four members are the exceptions: without a field they read as 1, 2, shape 4 and the
    // dimensions 1.386 by 1.0, not as zero.
    EXPECT_EQ(data.m_allowTargeting, 1u);
    EXPECT_EQ(data.m_playerType, 2u);
    EXPECT_EQ(data.m_proxyVolume.m_shape, 4);
    EXPECT_FLOAT_EQ(data.m_proxyVolume.m_dimensions.x, 1.386f);
    EXPECT_FLOAT_EQ(data.m_proxyVolume.m_dimensions.y, 1.0f);
    EXPECT_EQ(data.m_tuningObject, EntityID());
    EXPECT_EQ(data.m_spawnPoints, EntityID());
    EXPECT_STREQ(data.m_initialAnimTree, "");
    EXPECT_FLOAT_EQ(data.m_gravity.y, 0.0f) << "a model part without Gravity reads the zero vector";

    DocumentWriter heavy("Scene");
    // Only two type names are passed here, so the character part is heavyParts[0] and no longer
    // index 1. The block is reused and still says "Pilot"; the record is selected as "Tank", the
    // name given in this call.
    auto heavyParts = AddEntityRecord(heavy, heavy.Root(), "Tank",
                                      {"JX.Data.Level.CharacterEntityData", "JX.Data.Level.ModelEntityData"}, block);
    heavy.AddSingle(heavyParts[0], "Mass", 250.0f);
    heavy.AddGuid(heavyParts[0], "TuningObject", "00000001-0002-0003-0004-000000000005");
    LoadedRecord loadedHeavy(heavy);
    ASSERT_TRUE(loadedHeavy.Select("Tank"));
    CharacterEntityData tank;
    tank.Read(loadedHeavy.doc);
    EXPECT_FLOAT_EQ(tank.m_mass, 250.0f);
    EXPECT_FALSE(tank.m_tuningObject.IsNull());
}

// Looks at what a character offers right after Initialize, with no scene and no document behind
// it.
TEST_F(CharacterFamilyTest, CharacterFrameMembers)
{
    CharacterEntity character;
    EntityData data(EntityID(0x51, 1, 2, 3));
    character.Initialize(data);
    ASSERT_NE(character.GetTriggerMatrix(), nullptr);
    // A bytewise comparison, stricter than a float one: even a negative zero in the matrix would
    // fail.
    EXPECT_EQ(std::memcmp(character.GetTriggerMatrix(), &Matrix::Identity, sizeof(Matrix)), 0);
    ASSERT_NE(character.GetPlayer(), nullptr);
    // The repeated true matters: a toggle that flipped the bit would clear it on the second call,
    // while setting the bit to the argument leaves it on.
    for (bool on : {true, false, true, true, false}) {
        character.ToggleWallTraversable(on);
        EXPECT_EQ((character.GetTraversableFlags() & CharacterEntity::TraversableWall) != 0, on);
        // Compared with the full mask and not merely with zero, so losing a single ground kind to
        // a wall toggle is noticed.
        EXPECT_EQ(character.GetTraversableFlags() & CharacterEntity::TraversableGroundKinds,
                  CharacterEntity::TraversableGroundKinds);
    }
    character.Uninitialize();

    std::unique_ptr<EntityData> record(TestCharacterPrototypeEntity::TypeDescriptor()->CreateEntityData());
    ASSERT_NE(record, nullptr);
    // A record made through the descriptor is a built one and starts with a mass of 80, unlike a
    // read record without the field, which has 0. The cast relies on the prototype's record
    // deriving from CharacterEntityData.
    EXPECT_FLOAT_EQ(static_cast<CharacterEntityData*>(record.get())->m_mass, 80.0f);
}

// Pins the state of a camera entity that has been constructed but never initialized, and the
// defaults of the record its descriptor makes.
TEST_F(CharacterFamilyTest, CameraManagerFrame)
{
    CameraBehaviorEntity camera;
    EXPECT_STREQ(CameraBehaviorEntity::TypeDescriptor()->GetTypeName(), "CameraBehaviorEntity");
    EXPECT_EQ(camera.GetCurrentBehavior(), 0);
    EXPECT_EQ(camera.GetCurrentCamera(), nullptr);
    // The cast to const Matrix& picks out exactly the matrix part of whatever GetWorldMatrix
    // returns, so that memcmp covers sizeof(Matrix) bytes of it and nothing else.
    EXPECT_EQ(std::memcmp(&static_cast<const Matrix&>(camera.GetWorldMatrix()), &Matrix::Identity, sizeof(Matrix)), 0);

    std::unique_ptr<EntityData> record(CameraBehaviorEntity::TypeDescriptor()->CreateEntityData());
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->m_tickOrder, 1000.0f);
    EXPECT_EQ(static_cast<CameraBehaviorEntityData*>(record.get())->m_view, nullptr);
}

} // namespace
