/*
 * Checks how a checkpoint gets its values from a record and how the entity built from that record
 * then behaves. One helper writes a record into a document, loads it and reads it back, so each
 * test supplies just the fields it cares about and leaves the rest to their defaults. The
 * character type travels as text and ends as a three-letter code, which the entity hands on
 * unchanged. The entity test resets the process-wide event channels before it builds anything,
 * because it later looks a channel up by name.
 */
#include "gameplay/CheckpointEntity.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "support/EntityRecordWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Written into the record and parsed again for the expected ID, so both sides of the comparison
// start from the same text.
constexpr const char* SectorText = "11111111-2222-3333-4444-555555555555";

// A checkpoint record read from a document whose own part holds the fields add writes.
CheckpointEntityData CheckpointEntityReadRecord(const std::function<void(DocumentWriter&, DocumentWriter::NodeId)>& add)
{
    DocumentWriter doc("Scene");
    EntityDataBlock block;
    block.name = "Objective1_Spawn";
    // The last row holds the translation, so the entity built from this record stands at x 5, y 6,
    // z 7.
    block.worldMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    auto parts = AddEntityRecord(doc, doc.Root(), "Checkpoint", {CheckpointEntityData::TypeName}, block);
    // The fields have to be in the document before it is loaded below, or Read would see the
    // defaults instead.
    add(doc, parts[0]);
    LoadedRecord loaded(doc);
    EXPECT_TRUE(loaded.Select("Checkpoint"));
    CheckpointEntityData data;
    data.Read(loaded.doc);
    return data;
}

// The match is exact: "fixedcamera" gives no code although "FixedCamera" gives FIX. RangerMale and
// BrawlerMale share RMA, so a code can't be turned back into one text.
TEST(CheckpointEntityTest, CharacterTypeTextsMapToTheirCodesAndAnyOtherToEmpty)
{
    const struct
    {
        const char* text;
        const char* code;
    } cases[] = {
        {"RangerMale", "RMA"},
        {"RangerFemale", "RFA"},
        {"TestCharacterPrototype", "TCP"},
        {"NonPlayerCharacter", "NPC"},
        {"TestFemalePrototype", "TFP"},
        {"BrawlerMale", "RMA"},
        {"TrapperMale", "TMA"},
        {"FlightCharacterPrototype", "FCP"},
        {"ControlCamera", "CAM"},
        {"FixedCamera", "FIX"},
        {"fixedcamera", ""},
        {"Dragon", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CheckpointEntityData::CodeOf(c.text), c.code) << c.text;
    // Null yields an empty string and not null, so the result can be compared as text without a
    // check.
    EXPECT_STREQ(CheckpointEntityData::CodeOf(nullptr), "");
}

TEST(CheckpointEntityTest, TheRecordReadsItsFieldsAndTheirDefaults)
{
    const CheckpointEntityData full = CheckpointEntityReadRecord([](DocumentWriter& doc, DocumentWriter::NodeId part) {
        doc.AddEnum(part, "CharacterType", "FixedCamera");
        doc.AddGuid(part, "Sector1", SectorText);
        doc.AddBoolean(part, "ChapterEnd", true);
        doc.AddInt32(part, "ChapterToLoad", 3);
        doc.AddInt32(part, "CompletionPercent", 40);
    });
    EXPECT_STREQ(full.m_characterCode, "FIX");
    EntityID sector;
    sector.SetFromString(SectorText);
    EXPECT_EQ(full.m_sector1, sector);
    // Sector2 was never written, so this is the default beside a field that was set.
    EXPECT_TRUE(full.m_sector2.IsNull());
    EXPECT_EQ(full.m_chapterEnd, 1u);
    EXPECT_EQ(full.m_chapterToLoad, 3);
    EXPECT_EQ(full.m_completionPercent, 40);
    EXPECT_STREQ(full.m_name, "Objective1_Spawn");

    // Nothing is added to the checkpoint's own part; the name and matrix still come from the
    // helper's block.
    const CheckpointEntityData bare = CheckpointEntityReadRecord([](DocumentWriter&, DocumentWriter::NodeId) {});
    EXPECT_STREQ(bare.m_characterCode, "");
    EXPECT_TRUE(bare.m_sector1.IsNull());
    EXPECT_EQ(bare.m_chapterEnd, 0u);
    EXPECT_EQ(bare.m_chapterToLoad, 0);
}

TEST(CheckpointEntityTest, TheEntityTakesTheRecordsPlaceAndValuesAndKeepsItsVolumeWhenMoved)
{
    // The class channels made by earlier tests go with the event system's channels.
    EventSystem::ResetForTests();
    EntityClassChannel::ForgetAllForTests();
    CheckpointEntityData data = CheckpointEntityReadRecord([](DocumentWriter& doc, DocumentWriter::NodeId part) {
        doc.AddEnum(part, "CharacterType", "FlightCharacterPrototype");
        doc.AddBoolean(part, "ChapterEnd", true);
    });
    CheckpointEntity checkpoint;
    checkpoint.Initialize(data);
    Matrix world;
    checkpoint.GetWorldMatrix(world);
    EXPECT_FLOAT_EQ(world.GetTranslation().x, 5.0f);
    EXPECT_FLOAT_EQ(world.GetTranslation().z, 7.0f);
    EXPECT_STREQ(checkpoint.GetCharacterCode(), "FCP");
    EXPECT_EQ(checkpoint.GetChapterEnd(), 1);
    EXPECT_EQ(checkpoint.IsEnabledCheckpoint(), 1);

    // Identity has its translation at 0, so x would read 0 here if the proposal took effect at
    // once.
    Matrix moved = Matrix::Identity;
    checkpoint.SetProposedWorldMatrix(moved);
    checkpoint.GetWorldMatrix(world);
    EXPECT_FLOAT_EQ(world.GetTranslation().x, 5.0f) << "only the commit moves it";

    checkpoint.Enable(false);
    EXPECT_EQ(checkpoint.IsEnabledCheckpoint(), 0);
    // Disabling the checkpoint also disables it as an entity, not just its own flag.
    EXPECT_FALSE(checkpoint.IsEnabled());

    EventChannel* channel = EventSystem::Instance().FindChannel("CheckpointEntityChannel");
    ASSERT_NE(channel, nullptr);
    EXPECT_NE(channel->FindEvent("Entered"), nullptr);
    EXPECT_NE(channel->FindEvent("Exited"), nullptr);
    checkpoint.Uninitialize();
}

} // namespace
