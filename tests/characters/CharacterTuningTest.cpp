/*
 * Tests how tuning entities publish their record's values in the registry and how characters read
 * them back. Adding a tuning entity stores its values under a key path built from its type and a
 * running number, and the getters look them up there by name. A character reaches the same values
 * through the handle of a tuning entity, named in its record, set later or taken from its
 * prototype's default. The numbers in the expected paths therefore depend on the order in which a
 * test adds its tunings.
 */
#include "CharacterTestSupport.h"

#include "characters/CharacterPrototypeData.h"
#include "characters/CharacterTuningEntityData.h"
#include "characters/FlightCharacterPrototypeEntity.h"
#include "characters/TestCharacterPrototypeEntity.h"

#include <string>
#include <vector>

namespace {

// Entities are registered by these ids, so two that live at the same time in one test need
// different ones.
const char* const FirstId = "00000023-0000-0000-0000-000000000001";
const char* const SecondId = "00000023-0000-0000-0000-000000000002";
const char* const CharacterTuningCharacterId = "00000023-0000-0000-0000-000000000003";

// The chains run from the most derived type to the base, and the parts given to a fields callback
// have the same order. The CharacterTuningEntityData part is therefore parts[0] here, parts[1] in
// TestTuningChain and parts[2] in FlightTuningChain.
const std::vector<std::string> CharacterTuningTuningChain = {CharacterTuningEntityData::TypeName,
                                                             "JX.Data.Level.EntityData"};
const std::vector<std::string> TestTuningChain = {TestCharacterPrototypeTuningEntityData::TypeName,
                                                  CharacterTuningEntityData::TypeName, "JX.Data.Level.EntityData"};
const std::vector<std::string> FlightTuningChain = {FlightCharacterPrototypeTuningEntityData::TypeName,
                                                    FlightCharacterTuningEntityData::TypeName,
                                                    CharacterTuningEntityData::TypeName, "JX.Data.Level.EntityData"};

class CharacterTuningTest : public CharacterTest {
protected:
    // Looks without creating, so a null result shows that the registry holds no such value.
    RegistryValue* Value(const char* keyPath, const char* name) { return GetRegistry().FindValue(keyPath, name); }
};

TEST_F(CharacterTuningTest, EveryValueIsMirroredUnderItsOwnKey)
{
    auto* first =
        Add<CharacterTuningEntity>("First", CharacterTuningTuningChain, FirstId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                   [](DocumentWriter& doc, const Parts& parts) {
                                       const auto part = parts[0];
                                       // Each number depends on its index, so a value stored under
                                       // a neighbour's name would show: index 3 is written as 3.5
                                       // and index 4 as 4.5.
                                       for (int32_t i = 0; i < CharacterTuningEntityData::ValueCount; ++i) {
                                           const char* name = CharacterTuningEntityData::ValueNames[i];
                                           if (CharacterTuningEntityData::IsFlagValue(i))
                                               doc.AddBoolean(part, name, true);
                                           else
                                               doc.AddSingle(part, name, static_cast<float>(i) + 0.5f);
                                       }
                                   });
    // Nothing is written for this one, so its values must exist and read as zero, untouched by
    // those of the first.
    auto* second = Add<CharacterTuningEntity>("Second", CharacterTuningTuningChain, SecondId,
                                              Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // SetUp resets the instance counter, which is why the numbering starts at 0 in each test.
    EXPECT_STREQ(first->GetKeyPath(), "CharacterTunings\\CharacterTuning_0");
    EXPECT_STREQ(second->GetKeyPath(), "CharacterTunings\\CharacterTuning_1");

    for (int32_t i = 0; i < CharacterTuningEntityData::ValueCount; ++i) {
        const char* name = CharacterTuningEntityData::ValueNames[i];
        SCOPED_TRACE(name);
        RegistryValue* mine = Value(first->GetKeyPath(), name);
        RegistryValue* other = Value(second->GetKeyPath(), name);
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(other, nullptr);
        if (CharacterTuningEntityData::IsFlagValue(i)) {
            // A flag can be read both as an integer and as a boolean.
            EXPECT_EQ(first->GetTuningVarInt(name), 1);
            EXPECT_TRUE(first->GetTuningVarBool(name));
            EXPECT_EQ(other->GetInt(), 0);
        } else {
            EXPECT_FLOAT_EQ(first->GetTuningVarFloat(name), static_cast<float>(i) + 0.5f);
            EXPECT_FLOAT_EQ(other->GetFloat(), 0.0f);
        }
    }
    // Setting the listed flags to true does not turn the entity into a default tuning.
    EXPECT_FALSE(first->HasDefaultTunings());
}

TEST_F(CharacterTuningTest, AValueSetBeforehandIsSharedThenOverwritten)
{
    // This is the path the first tuning entity of the test will get, so the value is there before
    // the entity looks for it.
    RegistryValue* early = GetRegistry().FindOrCreateValue("CharacterTunings\\CharacterTuning_0", "MaxHitPoints");
    early->SetFloat(999.0f);
    auto* tuning =
        Add<CharacterTuningEntity>("First", CharacterTuningTuningChain, FirstId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                   [](DocumentWriter& doc, const Parts& parts) {
                                       const auto part = parts[0];
                                       doc.AddSingle(part, "MaxHitPoints", 40.0f);
                                   });
    EXPECT_EQ(tuning->GetTuningVarHandle("MaxHitPoints"), early) << "shared, not replaced";
    EXPECT_FLOAT_EQ(early->GetFloat(), 40.0f);
    // One reference belongs to the test, from FindOrCreateValue, and one to the entity.
    EXPECT_EQ(early->GetRefCount(), 2);

    // The values outlive the scene's use of the entity until it is destroyed.
    RemoveEntity(tuning);
    // Removing the entity drops its reference, from 2 to 1, and the value lives on through the
    // test's own. "Stamina" was held by the entity alone and disappears with it.
    EXPECT_EQ(early->GetRefCount(), 1);
    EXPECT_EQ(Value("CharacterTunings\\CharacterTuning_0", "Stamina"), nullptr);
    // Gives back the test's reference, which would otherwise keep the value in the registry.
    GetRegistry().ReleaseValue(early);
}

TEST_F(CharacterTuningTest, MissingValuesReadAsNothing)
{
    auto* tuning = Add<CharacterTuningEntity>("First", CharacterTuningTuningChain, FirstId,
                                              Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
    EXPECT_EQ(tuning->GetTuningVarHandle("NoSuchValue"), nullptr);
    // Asking for an unknown name must leave the registry as it was, so this is checked straight
    // after the failed lookup.
    EXPECT_EQ(GetRegistry().FindValue(tuning->GetKeyPath(), "NoSuchValue"), nullptr) << "nothing created";
    EXPECT_EQ(tuning->GetTuningVarInt("NoSuchValue"), 0);
    EXPECT_FLOAT_EQ(tuning->GetTuningVarFloat("NoSuchValue"), 0.0f);
    EXPECT_FALSE(tuning->GetTuningVarBool("NoSuchValue"));
    EXPECT_EQ(tuning->GetTuningVarString("NoSuchValue"), nullptr);
    EXPECT_FLOAT_EQ(tuning->GetTuningVarVector("NoSuchValue").x, 0.0f);

    // A character whose tuning id names nothing, and one whose tuning left the scene.
    CharacterEntity* lost = AddCharacter("Lost", CharacterTuningCharacterId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                         [](DocumentWriter& doc, const Parts& parts) {
                                             const auto part = parts[0];
                                             doc.AddGuid(part, "TuningObject", "00000023-0000-0000-0000-0000000000ff");
                                         });
    // An id that matches no entity still yields a handle, but an empty one. Code that reads
    // tunings has to check the entity behind the handle as well as the handle itself.
    ASSERT_NE(lost->GetTuningEntity(), nullptr);
    EXPECT_EQ(lost->GetTuningEntity()->GetEntity(), nullptr);
    EXPECT_EQ(lost->GetTuningVarHandle("Stamina"), nullptr);
    EXPECT_FLOAT_EQ(lost->GetTuningVarFloat("Stamina"), 0.0f);
    EXPECT_EQ(lost->GetTuningVarString("Stamina"), nullptr);
    lost->SetTuningEntity(HandleOf(tuning));
    // The handle is compared rather than the number, because this tuning leaves "Stamina" unset
    // and it would read 0 with or without a tuning.
    EXPECT_NE(lost->GetTuningVarHandle("Stamina"), nullptr);
    // The character keeps the handle it was given while the entity behind it goes away, so the
    // next read must find the handle empty and return 0.
    RemoveEntity(tuning);
    EXPECT_EQ(lost->GetTuningVarInt("Stamina"), 0);
}

TEST_F(CharacterTuningTest, TheFacingWindowIsReadOutOfTurnButStoredInPlace)
{
    auto* tuning =
        Add<CharacterTuningEntity>("First", CharacterTuningTuningChain, FirstId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                   [](DocumentWriter& doc, const Parts& parts) {
                                       const auto part = parts[0];
                                       // Three different numbers, so that a mix-up between
                                       // neighbours fails: if the window were taken for the
                                       // proximity, that would read 0.25 instead of 3.
                                       doc.AddSingle(part, "DefaultAttackTranslateMaxRate", 2.0f);
                                       doc.AddSingle(part, "StrikeAutoFaceWindow", 0.25f);
                                       doc.AddSingle(part, "DefaultAttackTranslateProximity", 3.0f);
                                   });
    EXPECT_FLOAT_EQ(tuning->GetTuningVarFloat("StrikeAutoFaceWindow"), 0.25f);
    EXPECT_FLOAT_EQ(tuning->GetTuningVarFloat("DefaultAttackTranslateProximity"), 3.0f);
    EXPECT_FLOAT_EQ(tuning->GetTuningVarFloat("DefaultAttackTranslateMaxRate"), 2.0f);
}

TEST_F(CharacterTuningTest, PrototypeTuningsAddTheirValuesAndTheLastDefaultWins)
{
    // SetUp cleared the default, so one left by an earlier test can't show up here.
    EXPECT_EQ(TestCharacterPrototypeTuningEntity::GetDefaultTuning(), nullptr);
    auto* bites = Add<TestCharacterPrototypeTuningEntity>(
        "Bites", TestTuningChain, FirstId, Vector(0.0f, 0.0f, 0.0f, 1.0f), [](DocumentWriter& doc, const Parts& parts) {
            const auto part = parts[0];
            doc.AddSingle(part, "StrikeProbability", 0.75f);
            doc.AddBoolean(part, "IsStationary", true);
            // The record and the registry use different names for these two: the 12 written as
            // "Damage_TB1_Bite" is read back as "Damage_TCP_Bite", and the record's name finds
            // nothing.
            doc.AddSingle(part, "Damage_TB1_Bite", 12.0f);
            doc.AddSingle(part, "Damage_TB1_RangedShot", 4.0f);
        });
    ASSERT_NE(bites, nullptr);
    EXPECT_STREQ(bites->GetKeyPath(), "CharacterTunings\\TestCharacterPrototypeTuning_0");
    EXPECT_FLOAT_EQ(bites->GetTuningVarFloat("StrikeProbability"), 0.75f);
    EXPECT_EQ(bites->GetTuningVarInt("IsStationary"), 1);
    EXPECT_FLOAT_EQ(bites->GetTuningVarFloat("Damage_TCP_Bite"), 12.0f);
    EXPECT_FLOAT_EQ(bites->GetTuningVarFloat("Damage_TCP_RangedShot"), 4.0f);
    EXPECT_EQ(bites->GetTuningVarHandle("Damage_TB1_Bite"), nullptr) << "stored under the prototype's name";
    EXPECT_NE(bites->GetTuningVarHandle("MaxHitPoints"), nullptr) << "the base values too";
    // Being added is not enough to become the default; the record has to set "DefaultTunings", as
    // the next ones do.
    EXPECT_EQ(TestCharacterPrototypeTuningEntity::GetDefaultTuning(), nullptr) << "not a default";

    struct Case
    {
        const char* id;
    } defaults[] = {{SecondId}, {CharacterTuningCharacterId}};
    for (const Case& c : defaults) {
        auto* tuning = Add<TestCharacterPrototypeTuningEntity>(
            "Default", TestTuningChain, c.id, Vector(0.0f, 0.0f, 0.0f, 1.0f),
            [](DocumentWriter& doc, const Parts& parts) { doc.AddBoolean(parts[1], "DefaultTunings", true); });
        // On the second pass the first default is still in the scene, so this also shows that a
        // later one replaces it.
        EXPECT_EQ(TestCharacterPrototypeTuningEntity::GetDefaultTuning(), HandleOf(tuning));
    }
    EXPECT_EQ(FlightCharacterPrototypeTuningEntity::GetDefaultTuning(), nullptr) << "each prototype its own";

    auto* flight = Add<FlightCharacterPrototypeTuningEntity>(
        "FlightDefault", FlightTuningChain, "00000023-0000-0000-0000-000000000004", Vector(0.0f, 0.0f, 0.0f, 1.0f),
        [](DocumentWriter& doc, const Parts& parts) { doc.AddBoolean(parts[2], "DefaultTunings", true); });
    ASSERT_NE(flight, nullptr);
    // The types share one running number: "Bites" took 0, the two defaults 1 and 2, so the flight
    // tuning gets 3 although it is the first of its type.
    EXPECT_STREQ(flight->GetKeyPath(), "CharacterTunings\\FlightCharacterPrototypeTuning_3");
    EXPECT_EQ(FlightCharacterPrototypeTuningEntity::GetDefaultTuning(), HandleOf(flight));
}

TEST_F(CharacterTuningTest, PrototypesFallBackOnTheirDefaultTuning)
{
    const std::vector<std::string> chain = {TestCharacterPrototypeEntityData::TypeName, CharacterEntityData::TypeName,
                                            "JX.Data.Level.ModelEntityData"};
    auto* early = Add<TestCharacterPrototypeEntity>("Early", chain, CharacterTuningCharacterId,
                                                    Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
    ASSERT_NE(early, nullptr);
    // With no tuning in the record and no default set, there is no handle at all, unlike an
    // unknown id, which gives an empty handle. The getters must cope with both.
    EXPECT_EQ(early->GetTuningEntity(), nullptr);
    EXPECT_FLOAT_EQ(early->GetTuningVarFloat("Stamina"), 0.0f);
    // The later character uses the same id, so this one has to leave first.
    RemoveEntity(early);

    auto* tuning =
        Add<TestCharacterPrototypeTuningEntity>("Default", TestTuningChain, FirstId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                                [](DocumentWriter& doc, const Parts& parts) {
                                                    doc.AddBoolean(parts[1], "DefaultTunings", true);
                                                    // "Stamina" is a base value and so goes on the same
                                                    // part as the flag. The 6 must reach a character
                                                    // whose record names no tuning.
                                                    doc.AddSingle(parts[1], "Stamina", 6.0f);
                                                });
    auto* late = Add<TestCharacterPrototypeEntity>("Late", chain, CharacterTuningCharacterId,
                                                   Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
    // The record is as bare as the earlier one; the difference is that a default exists by the
    // time this character is added.
    EXPECT_EQ(late->GetTuningEntity(), HandleOf(tuning));
    EXPECT_FLOAT_EQ(late->GetTuningVarFloat("Stamina"), 6.0f);
}

} // namespace
