/*
 * Tests a byte ring that carries length-prefixed records from Push to Peek and Pop. Each record
 * takes a stride of header plus payload, rounded up to 16 bytes, and stays contiguous: one that
 * does not fit at the end goes to the start, and the wrap offset tells the reader where to follow.
 * Equal read and write offsets mean empty, so a wrapped writer must stop short of the reader. The
 * queue is initialized before use.
 */
#include "engine/entity/NetMessageQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A record: big-endian header {length, magic 0x9A35, type, 12 bytes of tag}, then the
// payload filled with the tag byte.
std::vector<uint8_t> Record(uint16_t payloadLength, uint8_t tag, uint32_t type = 7)
{
    // The tag fills everything first and only the first eight bytes are overwritten, so header
    // bytes 8 to 19 keep the tag.
    std::vector<uint8_t> bytes(20u + payloadLength, tag);
    bytes[0] = static_cast<uint8_t>(payloadLength >> 8);
    bytes[1] = static_cast<uint8_t>(payloadLength);
    bytes[2] = 0x9A;
    bytes[3] = 0x35;
    bytes[4] = static_cast<uint8_t>(type >> 24);
    bytes[5] = static_cast<uint8_t>(type >> 16);
    bytes[6] = static_cast<uint8_t>(type >> 8);
    bytes[7] = static_cast<uint8_t>(type);
    return bytes;
}

// Compares header and payload only; stride padding after them is not looked at.
bool SameRecord(const uint8_t* stored, const std::vector<uint8_t>& expected)
{
    return stored != nullptr && std::equal(expected.begin(), expected.end(), stored);
}

class NetMessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override { m_queue->Initialize(); }
    std::unique_ptr<NetMessageQueue> m_queue = std::make_unique<NetMessageQueue>();
};

TEST_F(NetMessageQueueTest, AnEmptyRingHasNothingToPeekOrPop)
{
    EXPECT_EQ(m_queue->Peek(), nullptr);
    EXPECT_FALSE(m_queue->Pop());
    auto small = std::make_unique<SmallNetMessageQueue>();
    small->Initialize();
    EXPECT_EQ(small->Peek(), nullptr);
    EXPECT_FALSE(small->Pop());
    EXPECT_EQ(small->GetWrapOffset(), 8192u);
}

TEST_F(NetMessageQueueTest, ARecordTakesItsSizeRoundedUpToSixteen)
{
    struct StrideCase
    {
        uint16_t length;
        uint32_t stride;
    };
    for (const StrideCase& c :
         {StrideCase{0, 32}, StrideCase{12, 32}, StrideCase{13, 48}, StrideCase{28, 48}, StrideCase{29, 64}}) {
        // Starting again from offset 0 makes the write offset equal the stride. Length 12 gives 20
        // + 12 = 32, which fits exactly; length 13 gives 33, which rounds up to 48.
        m_queue->Initialize();
        ASSERT_TRUE(m_queue->Push(Record(c.length, 1).data()));
        EXPECT_EQ(m_queue->GetWriteOffset(), c.stride) << c.length;
    }
}

TEST_F(NetMessageQueueTest, RecordsComeOutInArrivalOrderAndPopMarksTheirHeaders)
{
    const auto first = Record(3, 0x11, 1);
    const auto second = Record(40, 0x22, 18);
    ASSERT_TRUE(m_queue->Push(first.data()));
    ASSERT_TRUE(m_queue->Push(second.data()));
    // This pointer into the ring is kept across Pop, which marks the 20 header bytes in place.
    const uint8_t* oldest = m_queue->Peek();
    EXPECT_TRUE(SameRecord(oldest, first));
    ASSERT_TRUE(m_queue->Pop());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(oldest[i], 0xFE) << i;
    EXPECT_EQ(oldest[20], 0x11) << "the payload stays as it was";
    EXPECT_TRUE(SameRecord(m_queue->Peek(), second));
    ASSERT_TRUE(m_queue->Pop());
    EXPECT_EQ(m_queue->Peek(), nullptr);
    EXPECT_EQ(m_queue->GetReadOffset(), m_queue->GetWriteOffset());
}

TEST_F(NetMessageQueueTest, APushThatWouldReachTheReaderIsRefused)
{
    // Records of 1024 bytes (L 1004): 32 fill the ring exactly.
    const auto big = Record(1004, 0x33);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(m_queue->Push(big.data())) << i;
    // The writer is at the end, the reader at the start: no wrap is possible.
    EXPECT_FALSE(m_queue->Push(Record(0, 0x44).data()));
    // Two records read: the writer wraps, but may not end on the reader.
    ASSERT_TRUE(m_queue->Pop());
    ASSERT_TRUE(m_queue->Pop());
    // The reader stands at 2048. This record ends at 1024, and another of its size would end at
    // 2048, on the reader.
    ASSERT_TRUE(m_queue->Push(big.data()));
    EXPECT_EQ(m_queue->GetWrapOffset(), 32768u);
    EXPECT_EQ(m_queue->GetWriteOffset(), 1024u);
    EXPECT_FALSE(m_queue->Push(big.data())) << "ending exactly at the reader would read as empty";
    // 20 + 988 = 1008 is already a multiple of 16, so the writer stops at 2032, 16 bytes short of
    // the reader.
    ASSERT_TRUE(m_queue->Push(Record(1004 - 16, 0x55).data()));
    EXPECT_NE(m_queue->Peek(), nullptr);

    // The writer wrapped from the very end: the reader follows once it reaches the end.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(m_queue->Pop()) << i;
    EXPECT_EQ(m_queue->GetReadOffset(), 32768u);
    EXPECT_EQ(m_queue->Peek(), m_queue->GetStorage());
    EXPECT_TRUE(SameRecord(m_queue->Peek(), big));
    ASSERT_TRUE(m_queue->Pop());
    EXPECT_EQ(m_queue->Peek()[20], 0x55);
    ASSERT_TRUE(m_queue->Pop());
    EXPECT_EQ(m_queue->Peek(), nullptr);
    EXPECT_FALSE(m_queue->Pop());
}

TEST_F(NetMessageQueueTest, ARecordThatDoesNotFitAtTheEndGoesToTheStart)
{
    // 31 records of 1024 bytes and one of 512 leave 512 bytes at the end.
    const auto big = Record(1004, 0x33);
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(m_queue->Push(big.data()));
    ASSERT_TRUE(m_queue->Push(Record(492, 0x66).data()));
    const auto wrapped = Record(1004, 0x77);
    EXPECT_FALSE(m_queue->Push(wrapped.data())) << "the reader has not moved past its stride";

    // This puts the reader at 1024, exactly where the wrapped record would end; the next Pop moves
    // it to 2048 and makes room.
    ASSERT_TRUE(m_queue->Pop());
    EXPECT_FALSE(m_queue->Push(wrapped.data())) << "the start plus its stride would end on the reader";
    ASSERT_TRUE(m_queue->Pop());
    ASSERT_TRUE(m_queue->Push(wrapped.data()));
    EXPECT_EQ(m_queue->GetWrapOffset(), 32768u - 512u);
    EXPECT_EQ(m_queue->GetWriteOffset(), 1024u);

    // The reader reads up to the wrap position, then finds the record at the start.
    for (int i = 0; i < 29; ++i)
        ASSERT_TRUE(m_queue->Pop());
    EXPECT_EQ(m_queue->Peek()[20], 0x66);
    ASSERT_TRUE(m_queue->Pop());
    EXPECT_EQ(m_queue->GetReadOffset(), 32768u - 512u);
    EXPECT_EQ(m_queue->Peek(), m_queue->GetStorage());
    EXPECT_TRUE(SameRecord(m_queue->Peek(), wrapped));
    ASSERT_TRUE(m_queue->Pop());
    // Reading past the wrap position restores the wrap offset to the full ring size.
    EXPECT_EQ(m_queue->GetWrapOffset(), 32768u);
    EXPECT_EQ(m_queue->GetReadOffset(), 1024u);
    EXPECT_EQ(m_queue->Peek(), nullptr);
}

TEST_F(NetMessageQueueTest, ARecordLargerThanTheRingIsRefused)
{
    const auto huge = Record(65535, 0x88);
    EXPECT_FALSE(m_queue->Push(huge.data()));
    ASSERT_TRUE(m_queue->Push(Record(8, 1).data()));
    ASSERT_TRUE(m_queue->Pop());
    // The second attempt starts with both offsets at 32 instead of 0, so the refusal does not
    // depend on an untouched ring. The record needs 20 + 65535 = 65555 bytes and the ring has
    // 32768.
    EXPECT_FALSE(m_queue->Push(huge.data()));
    EXPECT_EQ(m_queue->Peek(), nullptr);
}

} // namespace
