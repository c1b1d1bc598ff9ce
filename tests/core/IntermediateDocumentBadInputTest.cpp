/*
 * Feeds damaged input to IntermediateDocument::Load and checks that the load is refused.
 * MakeFixture builds a small tree, DocumentWriter turns it into bytes and reports where the
 * sections start, and the tests then overwrite fields with Put32, cut the bytes short or flip
 * bits. Loads wraps the result in a stream and runs the load. The table of field cases uses
 * uncompressed output, because the offsets made by Node would not point at records inside a
 * compressed body. A document with no nodes is the edge that must still load.
 */
#include "core/IntermediateDocument.h"
#include "core/MemoryReadStream.h"
#include "support/DocumentWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
using Sections = DocumentWriter::Sections;

// Strides of the written records. Node multiplies by the first, while attribute offsets are added
// to s.attributes directly, as the fixture has a single attribute.
constexpr size_t kNodeSize = 32;
constexpr size_t kAttributeSize = 16;

// Root [k = "v"] { Bytes (2 bytes) { Ints (3, 4) }, Name "text" }: nodes 0 to 3 breadth first.
DocumentWriter MakeFixture()
{
    // The cases address nodes by number: Root 0, Bytes 1, Name 2, Ints 3. Root's children are the
    // range 1 to 2 and Bytes has the one child 3, so a node added here can shift the numbers the
    // cases rely on.
    DocumentWriter doc("Root");
    doc.AddAttribute(doc.Root(), "k", "v");
    const DocumentWriter::NodeId bytes = doc.AddNode(doc.Root(), "Bytes");
    doc.SetBytes(bytes, {1, 2});
    doc.SetString(doc.AddNode(doc.Root(), "Name"), "text");
    doc.SetInts(doc.AddNode(bytes, "Ints"), {3, 4});
    return doc;
}

// Writes the low byte first, at an offset that need not be aligned: 9999 (0x270F) becomes 0F 27 00
// 00. The four bytes must already exist, since operator[] neither checks nor grows the vector.
void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t offset)
{
    // The top byte is made unsigned before its shift, because as an int a value of 0x80 or more
    // would be shifted into the sign bit.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
        static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// The stream is gone when this returns and tests query the document afterwards, so Load must have
// read all it needs by then.
bool Loads(const std::vector<uint8_t>& bytes, IntermediateDocument& doc)
{
    MemoryReadStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return doc.Load(&stream);
}

// Node 2, field 4 gives s.nodes + 2 * 32 + 4 = s.nodes + 68.
size_t Node(const Sections& s, size_t index, size_t field)
{
    return s.nodes + index * kNodeSize + field;
}
} // namespace

// If the intact fixture did not load, the failure cases would pass without proving anything. This
// also ties header offset 24 to the node count, which later tests overwrite.
TEST(IntermediateDocumentBadInputTest, FixtureLoads)
{
    Sections s;
    const std::vector<uint8_t> bytes = MakeFixture().Write(1006, false, &s);
    IntermediateDocument doc;
    ASSERT_TRUE(Loads(bytes, doc));
    EXPECT_EQ(s.end, bytes.size());
    EXPECT_EQ(Get32(bytes, 24), 4u);
}

// Each case breaks one count, index, offset or range; the document must refuse to load
// and be left empty.
TEST(IntermediateDocumentBadInputTest, MalformedFieldsMakeLoadFail)
{
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&, const Sections&)> breakIt;
    };
    // Some values would slip past 32-bit arithmetic: 0x10000000 attributes of 16 bytes and
    // 0x08000000 nodes of 32 bytes both come to 2^32, which truncates to 0. First child 0xFFFFFFFF
    // plus Root's two children wraps to 1, which is below the node count of 4.
    const Case cases[] = {
        {"more strings than terminators", [](auto& b, auto&) { Put32(b, 8, Get32(b, 8) + 1); }},
        {"string count above the table size", [](auto& b, auto&) { Put32(b, 8, 0xFFFFFFFFu); }},
        {"string table beyond the data", [](auto& b, auto&) { Put32(b, 12, 0x7FFFFFFFu); }},
        {"blob beyond the data", [](auto& b, auto&) { Put32(b, 16, 0xFFFFFFF0u); }},
        {"attribute count beyond the data", [](auto& b, auto&) { Put32(b, 20, 0x10000000u); }},
        {"node count beyond the data", [](auto& b, auto&) { Put32(b, 24, 0x08000000u); }},
        {"node name index", [](auto& b, auto& s) { Put32(b, Node(s, 0, 0), 9999); }},
        {"string value index", [](auto& b, auto& s) { Put32(b, Node(s, 2, 4), 9999); }},
        {"byte offset past the blob", [](auto& b, auto& s) { Put32(b, Node(s, 1, 4), 1000); }},
        {"byte count past the blob", [](auto& b, auto& s) { Put32(b, Node(s, 1, 8), 1000); }},
        {"int offset past the blob", [](auto& b, auto& s) { Put32(b, Node(s, 3, 4), 0xFFFFFFF0u); }},
        {"child range past the nodes", [](auto& b, auto& s) { Put32(b, Node(s, 0, 20), 10); }},
        {"first child wraps around", [](auto& b, auto& s) { Put32(b, Node(s, 0, 16), 0xFFFFFFFFu); }},
        {"node is its own child", [](auto& b, auto& s) { Put32(b, Node(s, 1, 16), 1); }},
        {"root is a child",
         [](auto& b, auto& s) {
             // Ints takes Root as its child, which closes the loop Root, Bytes, Ints, Root.
             Put32(b, Node(s, 3, 16), 0);
             Put32(b, Node(s, 3, 20), 1);
         }},
        {"node with two parents",
         [](auto& b, auto& s) {
             // Node 3 is already the child of Bytes, so there is no loop here, but its parent
             // would be ambiguous.
             Put32(b, Node(s, 2, 16), 3);
             Put32(b, Node(s, 2, 20), 1);
         }},
        {"node out of the root's reach is its own child",
         [](auto& b, auto& s) {
             // Bytes gives up its child first, so Ints has exactly one parent: itself. Looking for
             // second parents finds nothing, and a walk down from Root does not meet the loop.
             Put32(b, Node(s, 1, 20), 0);
             Put32(b, Node(s, 3, 16), 3);
             Put32(b, Node(s, 3, 20), 1);
         }},
        {"nodes out of the root's reach are each other's child",
         [](auto& b, auto& s) {
             // Root keeps node 1 alone, while nodes 2 and 3 point at each other. Both have one
             // parent, so again neither a parent count nor a walk from Root shows the loop.
             Put32(b, Node(s, 0, 20), 1);
             Put32(b, Node(s, 1, 20), 0);
             Put32(b, Node(s, 2, 16), 3);
             Put32(b, Node(s, 2, 20), 1);
             Put32(b, Node(s, 3, 16), 2);
             Put32(b, Node(s, 3, 20), 1);
         }},
        {"attribute range past the attributes", [](auto& b, auto& s) { Put32(b, Node(s, 0, 28), 5); }},
        {"attribute name index", [](auto& b, auto& s) { Put32(b, s.attributes, 777); }},
        {"attribute string value index", [](auto& b, auto& s) { Put32(b, s.attributes + 4, 777); }},
        {"attribute byte count past the blob",
         [](auto& b, auto& s) {
             Put32(b, s.attributes + 8, 500);
             b[s.attributes + 12] = 2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sections s;
        std::vector<uint8_t> bytes = MakeFixture().Write(1006, false, &s);
        static_assert(kAttributeSize == 16);
        c.breakIt(bytes, s);
        IntermediateDocument doc;
        EXPECT_FALSE(Loads(bytes, doc));
        EXPECT_EQ(doc.SelectRoot(), nullptr);
        EXPECT_EQ(doc.FindChild(doc.SelectRoot(), "Bytes"), nullptr);
    }
}

TEST(IntermediateDocumentBadInputTest, EveryTruncationFails)
{
    for (int16_t version : {1001, 1003, 1005, 1006}) {
        for (bool compressed : {false, true}) {
            DocumentWriter writer = MakeFixture();
            writer.SetExtraBlock(1, {9, 9, 9});
            const std::vector<uint8_t> whole = writer.Write(version, compressed);
            IntermediateDocument doc;
            ASSERT_TRUE(Loads(whole, doc));
            // Size 0 is included. The same document takes all the cuts, so each load starts from
            // whatever the previous one left.
            for (size_t size = 0; size < whole.size(); ++size) {
                SCOPED_TRACE(testing::Message()
                             << "version " << version << " compressed " << compressed << " size " << size);
                const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
                if (!compressed) {
                    EXPECT_FALSE(Loads(cut, doc));
                    continue;
                }
                // The last bytes of a zlib stream (end code, checksum) can go missing after the
                // whole body has come out; then the document must be the complete one.
                if (Loads(cut, doc)) {
                    // The checksum takes 4 bytes, which leaves 4 more for the end of the
                    // compressed data.
                    EXPECT_GE(size, whole.size() - 8);
                    int32_t ints[2] = {};
                    EXPECT_TRUE(
                        doc.CopyNodeInts(doc.FindChild(doc.FindChild(doc.SelectRoot(), "Bytes"), "Ints"), ints, 2));
                    EXPECT_EQ(ints[1], 4);
                }
            }
        }
    }
}

TEST(IntermediateDocumentBadInputTest, NegativeExtraBlockSizeFails)
{
    DocumentWriter writer = MakeFixture();
    writer.SetExtraBlock(1, {1, 2, 3, 4});
    std::vector<uint8_t> bytes = writer.Write(1003);
    IntermediateDocument doc;
    ASSERT_TRUE(Loads(bytes, doc));
    // The block's size word is at 36, after its count at 32. Taken as a signed skip from offset
    // 40, -40 would lead back to offset 0, the start of the file.
    Put32(bytes, 36, static_cast<uint32_t>(-40));
    EXPECT_FALSE(Loads(bytes, doc));
}

TEST(IntermediateDocumentBadInputTest, CorruptCompressedBodyFails)
{
    std::vector<uint8_t> bytes = MakeFixture().Write(1006, true);
    // Starting at 40 leaves the 32-byte header and the first 8 bytes of the body intact, so
    // decompression starts normally and meets the damage later. XOR with a nonzero value changes
    // each byte it touches.
    for (size_t i = 40; i < bytes.size(); i += 3)
        bytes[i] ^= 0x5A;
    IntermediateDocument doc;
    EXPECT_FALSE(Loads(bytes, doc));
    // The document's codec is free again for the next load.
    EXPECT_TRUE(Loads(MakeFixture().Write(1006, true), doc));
}

TEST(IntermediateDocumentBadInputTest, NullStreamAndEmptyDocument)
{
    IntermediateDocument doc;
    EXPECT_FALSE(doc.Load(nullptr));
    // A document without nodes loads, with no root.
    DocumentWriter::Sections s;
    std::vector<uint8_t> bytes = MakeFixture().Write(1006, false, &s);
    Put32(bytes, 24, 0);
    // The node records come last, so cutting at s.nodes removes just them, in step with the zero
    // count. The attribute record stays, with no node to own it.
    bytes.resize(s.nodes);
    ASSERT_TRUE(Loads(bytes, doc));
    EXPECT_EQ(doc.SelectRoot(), nullptr);
    // Starts at 0 so that the check below shows the failed search wrote kNoCursor.
    int32_t cursor = 0;
    EXPECT_EQ(doc.FindFirstChild(doc.SelectRoot(), nullptr, cursor), nullptr);
    EXPECT_EQ(cursor, DataReader::kNoCursor);
}
