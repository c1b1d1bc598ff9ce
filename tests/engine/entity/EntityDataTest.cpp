/*
 * Checks how an entity's data record gets its defaults and how it is read from a scene document.
 * The reading tests write a sample block into a document, load it, select the record and call
 * Read, then compare the fields. Blocks that are cut short, missing or held by another kind of
 * part show that fields which could not be read keep their defaults.
 */
#include "engine/entity/EntityData.h"

#include "core/EntityID.h"
#include "support/EntityRecordWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares the matrix byte by byte, so it has to be exactly the identity and not merely close to
// it.
void ExpectDefaults(const EntityData& data)
{
    EXPECT_EQ(std::memcmp(&data.m_worldMatrix, &Matrix::Identity, sizeof(Matrix)), 0);
    EXPECT_EQ(data.m_id, EntityID());
    EXPECT_EQ(data.m_lookupFlag, 0u);
    EXPECT_EQ(data.m_enabledAtStart, 1u);
    EXPECT_FLOAT_EQ(data.m_tickOrder, 1000.0f);
    EXPECT_EQ(data.m_interactable, 0u);
    EXPECT_EQ(data.m_extraValue, 0u);
    EXPECT_STREQ(data.m_name, "");
}

// Gives each field that ExpectDefaults checks a value other than its default, so a field that Read
// passes over shows up in the comparison.
EntityDataBlock SampleBlock()
{
    EntityDataBlock block;
    block.id = "0a1b2c3d-0001-0002-0003-00000000abcd";
    block.enabledAtStart = 0;
    block.tickOrder = 12.5f;
    // Elements 12 and 13 of the flat array are row 3, columns 0 and 1 of the matrix (3 * 4 + 0 and
    // 3 * 4 + 1), where the reading test looks for 3 and -4.
    block.worldMatrix[12] = 3.0f;
    block.worldMatrix[13] = -4.0f;
    block.name = "Hangar_Door";
    block.lookupFlag = 1;
    block.interactable = 1;
    // No field receives this word. A reader that took it for the extra value would give 0xDEADBEEF
    // instead of 77.
    block.skipped = 0xDEADBEEF;
    block.extraValue = 77;
    return block;
}

TEST(EntityDataTest, ResetGivesTheDefaults)
{
    EntityData data(EntityID(1, 2, 3, 4));
    EXPECT_EQ(data.m_id, EntityID(1, 2, 3, 4));
    data.m_tickOrder = 3.0f;
    data.m_name[0] = 'x';
    data.m_name[1] = '\0';
    data.Reset();
    ExpectDefaults(data);
    ExpectDefaults(EntityData());
}

TEST(EntityDataTest, ReadDecodesTheDataBlockOfTheEntityPart)
{
    DocumentWriter doc("Scene");
    AddEntityRecord(doc, doc.Root(), "Door", {"JX.Data.Level.TriggerEntityData"}, SampleBlock());
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Door"));
    const DocumentNode* record = loaded.doc.GetCurrentNode();

    EntityData data;
    data.Read(loaded.doc);
    // Read has to leave the document on the node it was called with, so that a caller can go on
    // reading the same record.
    EXPECT_EQ(loaded.doc.GetCurrentNode(), record);

    EntityID expected;
    expected.SetFromString("0a1b2c3d-0001-0002-0003-00000000abcd");
    EXPECT_EQ(data.m_id, expected);
    EXPECT_EQ(data.m_enabledAtStart, 0u);
    EXPECT_FLOAT_EQ(data.m_tickOrder, 12.5f);
    EXPECT_FLOAT_EQ(data.m_worldMatrix.m[3][0], 3.0f);
    EXPECT_FLOAT_EQ(data.m_worldMatrix.m[3][1], -4.0f);
    EXPECT_FLOAT_EQ(data.m_worldMatrix.m[1][1], 1.0f);
    EXPECT_STREQ(data.m_name, "Hangar_Door");
    EXPECT_EQ(data.m_lookupFlag, 1u);
    EXPECT_EQ(data.m_interactable, 1u);
    EXPECT_EQ(data.m_extraValue, 77u);
}

TEST(EntityDataTest, ShortBadOrMissingBlocksLeaveTheRestAlone)
{
    struct Case
    {
        const char* what;
        size_t keepBytes; // bytes of the sample block kept; 0 for no "Data" field
        bool entityPart; // the record has an entity part
        float tickOrder;
        const char* name;
        uint32_t extra;
    };
    const size_t full = SampleBlock().Bytes().size();
    // The id text has 36 characters; 37 bytes cover it and one byte more, and the next 8 reach the
    // end of the tick order. Cutting 2 bytes off the end leaves half of the last word, and the
    // extra value then stays 0 instead of taking a partial number.
    const Case cases[] = {
        {"whole block", full, true, 12.5f, "Hangar_Door", 77},
        {"cut after the tick order", 37 + 8, true, 12.5f, "", 0},
        {"cut inside the id", 20, true, 1000.0f, "", 0},
        {"cut before the last word", full - 2, true, 12.5f, "Hangar_Door", 0},
        {"no Data field", 0, true, 1000.0f, "", 0},
        {"no entity part", full, false, 1000.0f, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentWriter doc("Scene");
        if (c.entityPart) {
            DocumentWriter::NodeId part = doc.AddObject(doc.Root(), "Door", "JX.Data.Level.EntityData");
            if (c.keepBytes > 0) {
                std::vector<uint8_t> bytes = SampleBlock().Bytes();
                bytes.resize(c.keepBytes);
                doc.AddByteArray(part, "Data", bytes);
            }
        } else {
            // The block here is whole, but the part's type merely ends in "EntityData". Matching
            // the end of the type name would read it by mistake.
            DocumentWriter::NodeId part = doc.AddObject(doc.Root(), "Door", "JX.Data.Level.MarkerEntityData");
            doc.AddByteArray(part, "Data", SampleBlock().Bytes());
        }
        LoadedRecord loaded(doc);
        ASSERT_TRUE(loaded.Select("Door"));
        EntityData data;
        data.Read(loaded.doc);
        EXPECT_FLOAT_EQ(data.m_tickOrder, c.tickOrder);
        EXPECT_STREQ(data.m_name, c.name);
        EXPECT_EQ(data.m_extraValue, c.extra);
    }
}

TEST(EntityDataTest, NamesOfSixtyFourOrMoreCharactersKeepSixtyThree)
{
    EntityDataBlock block = SampleBlock();
    // 80 characters are more than the field holds: 63 are kept and the terminator takes the 64th
    // place.
    block.name = std::string(80, 'q');
    DocumentWriter doc("Scene");
    AddEntityRecord(doc, doc.Root(), "Long", {}, block);
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Long"));
    EntityData data;
    data.Read(loaded.doc);
    EXPECT_EQ(std::strlen(data.m_name), 63u);
    // The words after the name are read from where the stored name ends.
    EXPECT_EQ(data.m_extraValue, 77u);
}

} // namespace
