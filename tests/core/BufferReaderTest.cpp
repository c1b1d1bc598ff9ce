/*
 * Reads small hand-built byte blocks through BufferReader and checks both the values and the
 * position left behind. The reader walks forward through one block, each read starting where the
 * last one stopped, so the order of reads has to match the order of the packed fields. The cases
 * cover mixed fields, data in the opposite byte order, and reads that ask for more than the block
 * holds.
 */
#include "core/BufferReader.h"
#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
std::vector<uint8_t> Block(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The size is passed in, because stopping at the first zero would lose the terminators the packed
// texts need.
std::vector<uint8_t> Bytes(const char* text, size_t size)
{
    return std::vector<uint8_t>(text, text + size);
}
} // namespace

TEST(BufferReaderTest, ReadsTheFieldsOfAPackedBlockInOrder)
{
    const char id[] = "01234567-89ab-cdef-0123-456789abcdef";
    // 36 characters and the terminator: an id takes 37 bytes of the block.
    static_assert(sizeof(id) == 37);
    const std::vector<uint8_t> block = Block(
        {Bytes(id, 37), {1, 0, 0, 0}, Bytes("name\0", 5), Bytes("longer text\0", 12), {0x11, 0x22, 0x33, 0x44, 0x55}});
    BufferReader reader(block.data(), static_cast<uint32_t>(block.size()));
    EntityID entity;
    reader.ReadEntityIDs(&entity, 1);
    EntityID expected;
    expected.SetFromString(id);
    EXPECT_EQ(entity, expected);
    EXPECT_FALSE(entity.IsNull());
    uint32_t flag = 0;
    reader.ReadDwords(&flag, 1);
    EXPECT_EQ(flag, 1u);
    EXPECT_STREQ(reader.ReadString(), "name");
    char small[5];
    // Only four characters and a terminator fit. The reader must still step over the whole text,
    // or the tail read next would start inside it.
    reader.ReadStringInto(small, sizeof(small));
    EXPECT_STREQ(small, "long");
    uint8_t tail[5] = {};
    EXPECT_EQ(reader.ReadBytes(tail, 5), block.size());
    EXPECT_EQ(tail[4], 0x55);
}

TEST(BufferReaderTest, ForeignOrderSwapsEveryWord)
{
    const std::vector<uint8_t> block = {0x11, 0x22, 0x33, 0x44, 0x3F, 0x80, 0x00, 0x00};
    uint32_t words[2] = {};
    BufferReader native(block.data(), 8);
    // The native read takes the bytes as they lie, so the expected word holds on a little-endian
    // machine.
    native.ReadDwords2(words, 2);
    EXPECT_EQ(words[0], 0x44332211u);
    // The false marks the data as being in the other byte order. 3F 80 00 00 then reads as
    // 0x3F800000, which is 1.0 as a float.
    BufferReader foreign(block.data(), 8, false);
    foreign.ReadDwords3(words, 2);
    EXPECT_EQ(words[0], 0x11223344u);
    float f;
    std::memcpy(&f, &words[1], 4);
    EXPECT_EQ(f, 1.0f);

    std::vector<uint8_t> vectors(32);
    // Each byte holds its own index, so the last word, bytes 28 to 31, must read as 0x1C1D1E1F
    // once swapped.
    for (size_t i = 0; i < vectors.size(); ++i)
        vectors[i] = static_cast<uint8_t>(i);
    Vector v[2];
    BufferReader(vectors.data(), 32, false).ReadVectors(v, 2);
    uint32_t last;
    std::memcpy(&last, &v[1].w, 4);
    EXPECT_EQ(last, 0x1C1D1E1Fu);
}

TEST(BufferReaderTest, ReadsPastTheEndCopyNothingAndStayAtTheEnd)
{
    const std::vector<uint8_t> block = {'a', 'b', 'c', 1, 2, 3, 4, 5};
    BufferReader reader(block.data(), static_cast<uint32_t>(block.size()));
    Matrix m;
    m.m[0][0] = -1.0f;
    // A matrix of sixteen floats needs 64 bytes and the block has 8. Nothing is copied, not even
    // the part that would fit.
    reader.ReadMatrices(&m, 1);
    EXPECT_EQ(m.m[0][0], -1.0f);
    EXPECT_EQ(reader.GetOffset(), block.size());
    uint8_t byte = 0xEE;
    EXPECT_EQ(reader.ReadBytes(&byte, 1), block.size());
    EXPECT_EQ(byte, 0xEE);

    // A text without a terminator inside the block reads as the empty text.
    BufferReader unterminated(block.data(), 3);
    EXPECT_STREQ(unterminated.ReadString(), "");
    EXPECT_EQ(unterminated.GetOffset(), 3u);
    char text[4] = "xyz";
    unterminated.ReadStringInto(text, sizeof(text));
    EXPECT_STREQ(text, "");

    EntityID ids[2] = {EntityID(1, 2, 3, 4), EntityID(1, 2, 3, 4)};
    BufferReader shortIds(block.data(), static_cast<uint32_t>(block.size()));
    // Two ids would take 74 bytes, so the array keeps what it held.
    shortIds.ReadEntityIDs(ids, 2);
    EXPECT_EQ(ids[0], EntityID(1, 2, 3, 4));
}
