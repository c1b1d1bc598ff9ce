/*
 * Checks what a reader gets from well-formed documents. DocumentWriter builds a tree and
 * serializes it for a chosen version, IntermediateDocumentLoaded loads the bytes, and the tests
 * query the result by node, attribute or cursor. Two pieces of state inside the document run
 * through many tests: the current node, which child searches move and attribute iteration leaves
 * alone, and the cursors, which are a limited supply and must be handed back with the matching end
 * call. Typed reads report a mismatch by returning false and leave the destination as it was.
 */
#include "core/IntermediateDocument.h"
#include "core/Matrix.h"
#include "core/MemoryReadStream.h"
#include "core/Vector.h"
#include "support/DocumentWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
using IntermediateDocumentNodeId = DocumentWriter::NodeId;

// Root { Item "first" [kind=alpha, label=one, count=int 5]; Other ints (7, -8);
//        Item "second" [kind=beta] { Leaf float 1.5 } }
DocumentWriter MakeSample()
{
    // The two Items are separated by Other, so a search by name has to skip a sibling to reach the
    // second one. Other has no children, and Leaf is a grandchild of Root, which the searches
    // limited to direct children depend on.
    DocumentWriter doc("Root");
    const IntermediateDocumentNodeId first = doc.AddNode(doc.Root(), "Item");
    doc.SetString(first, "first");
    doc.AddAttribute(first, "kind", "alpha");
    doc.AddAttribute(first, "label", "one");
    doc.AddAttributeInts(first, "count", {5});
    doc.SetInts(doc.AddNode(doc.Root(), "Other"), {7, -8});
    const IntermediateDocumentNodeId second = doc.AddNode(doc.Root(), "Item");
    doc.SetString(second, "second");
    doc.AddAttribute(second, "kind", "beta");
    doc.SetFloats(doc.AddNode(second, "Leaf"), {1.5f});
    return doc;
}

// A document loaded from writer bytes, kept alive with them.
struct IntermediateDocumentLoaded
{
    // Declared ahead of the stream and the document so that it is destroyed after both.
    std::vector<uint8_t> bytes;
    MemoryReadStream stream;
    IntermediateDocument doc;
    // Result of Load. The constructor does not stop on failure, so a test has to check this
    // itself.
    bool ok = false;

    explicit IntermediateDocumentLoaded(std::vector<uint8_t> data) : bytes(std::move(data))
    {
        // Opens on the member, because the parameter has been moved from and is empty by now.
        stream.Open(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ok = doc.Load(&stream);
    }
};

// Building a std::string from a null pointer is undefined, so null becomes a visible text and a
// missing value shows up as a failed comparison. The value must be zero-terminated.
std::string Text(const void* value)
{
    return value != nullptr ? static_cast<const char*>(value) : "(null)";
}
} // namespace

TEST(IntermediateDocumentTest, EveryVersionPlainAndCompressedReadsTheSameTree)
{
    // Twelve loads, six versions each plain and compressed, must give the same tree. The one
    // permitted difference is in the attributes below 1002.
    for (int16_t version = 1001; version <= 1006; ++version) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << version << (compressed ? " compressed" : " plain"));
            IntermediateDocumentLoaded loaded(MakeSample().Write(version, compressed));
            ASSERT_TRUE(loaded.ok);
            // The queries go through the DataReader base, so this test also covers the interface
            // that callers share.
            DataReader& doc = loaded.doc;
            const DocumentNode* root = doc.SelectRoot();
            ASSERT_NE(root, nullptr);
            // SelectRoot does more than return the root: it also makes it the current node.
            EXPECT_EQ(doc.GetCurrentNode(), root);
            EXPECT_EQ(doc.GetParent(root), nullptr);
            EXPECT_EQ(doc.GetChildCount(root), 3u);
            char name[8];
            EXPECT_TRUE(doc.CopyName(root, name, sizeof(name)));
            EXPECT_STREQ(name, "Root");

            const DocumentNode* first = doc.FindChild(root, "Item");
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(Text(doc.GetValue(first)), "first");
            const DocumentNode* other = doc.FindChild(root, "Other");
            int32_t ints[2] = {};
            EXPECT_TRUE(doc.CopyNodeInts(other, ints, 2));
            EXPECT_EQ(ints[0], 7);
            EXPECT_EQ(ints[1], -8);

            int32_t cursor = DataReader::kNoCursor;
            // FindChild returns the first match, so the second Item is reached by starting a named
            // iteration and stepping once.
            doc.FindFirstChild(root, "Item", cursor);
            const DocumentNode* second = doc.NextChild(cursor);
            // Ending the iteration gives back the cursor, not the node: second is still used
            // below.
            doc.EndIteration(cursor);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(Text(doc.GetValue(second)), "second");
            const DocumentNode* leaf = doc.FindChild(second, "Leaf");
            EXPECT_EQ(doc.GetParent(leaf), second);
            EXPECT_EQ(doc.GetParent(second), root);
            float value = 0.0f;
            EXPECT_TRUE(doc.CopyNodeFloats(leaf, &value, 1));
            // 1.5 has an exact binary form, so comparing with == is sound here.
            EXPECT_EQ(value, 1.5f);

            const DocumentAttribute* kind = doc.FindAttribute(first, "kind");
            EXPECT_STREQ(doc.GetAttributeString(kind), "alpha");
            EXPECT_STREQ(doc.GetAttributeString(doc.FindAttribute(second, "kind")), "beta");
            EXPECT_TRUE(doc.IsAttributeString(kind));
            const DocumentAttribute* count = doc.FindAttribute(first, "count");
            ASSERT_NE(count, nullptr);
            int32_t n = 0;
            // From 1002 on a string's element count is its bytes with the terminator, so "alpha"
            // gives 6. Below that the count is 0, and the int attribute reads as a string and
            // refuses an int read.
            if (version < 1002) {
                // Records of these versions carry strings only, with no size.
                EXPECT_EQ(doc.GetAttributeElementCount(kind), 0u);
                EXPECT_TRUE(doc.IsAttributeString(count));
                EXPECT_FALSE(doc.CopyAttributeInts(count, &n, 1));
            } else {
                EXPECT_EQ(doc.GetAttributeElementCount(kind), 6u);
                EXPECT_TRUE(doc.CopyAttributeInts(count, &n, 1));
                EXPECT_EQ(n, 5);
            }
        }
    }
}

// Attribute records below 1002 carry a string index only, whatever the attribute held; the
// blob in front must not push that index past the strings.
TEST(IntermediateDocumentTest, Version1001AttributesOfEveryTypeAreStrings)
{
    DocumentWriter writer;
    // With 200 bytes in the blob first, the offset of the int 5 cannot be below 200, far more than
    // the number of strings here. Stored as a string index it would be out of range.
    writer.SetBytes(writer.Root(), std::vector<uint8_t>(200, 7));
    writer.AddAttributeInts(writer.Root(), "count", {5});
    writer.AddAttribute(writer.Root(), "kind", "alpha");
    IntermediateDocumentLoaded loaded(writer.Write(1001));
    ASSERT_TRUE(loaded.ok);
    DataReader& doc = loaded.doc;
    const DocumentNode* root = doc.SelectRoot();
    const DocumentAttribute* count = doc.FindAttribute(root, "count");
    EXPECT_TRUE(doc.IsAttributeString(count));
    // The int itself is lost in this version: the attribute keeps its name and reads as empty
    // text.
    EXPECT_STREQ(doc.GetAttributeString(count), "");
    EXPECT_EQ(doc.GetAttributeElementCount(count), 0u);
    EXPECT_STREQ(doc.GetAttributeString(doc.FindAttribute(root, "kind")), "alpha");
}

TEST(IntermediateDocumentTest, ExtraBlockOfVersions1003And1004)
{
    for (int16_t version : {1003, 1004}) {
        DocumentWriter doc = MakeSample();
        doc.SetExtraBlock(0, {});
        const std::vector<uint8_t> empty = doc.Write(version);
        // With a zero count only the count is there.
        const int16_t sameRecords = version == 1003 ? 1002 : 1005;
        EXPECT_EQ(empty.size(), MakeSample().Write(sameRecords).size() + 4);
        EXPECT_TRUE(IntermediateDocumentLoaded(empty).ok) << version;
        // Seven bytes is not a multiple of four, so a reader that rounded the block's size would
        // start the following data at the wrong place and not find "first" below.
        doc.SetExtraBlock(2, {1, 2, 3, 4, 5, 6, 7});
        for (bool compressed : {false, true}) {
            IntermediateDocumentLoaded loaded(doc.Write(version, compressed));
            ASSERT_TRUE(loaded.ok) << version;
            EXPECT_EQ(Text(loaded.doc.GetValue(loaded.doc.FindChild(loaded.doc.SelectRoot(), "Item"))), "first");
        }
    }
}

TEST(IntermediateDocumentTest, CompressedBodiesBelow1006SkipFourBytes)
{
    const std::vector<uint8_t> v1005 = MakeSample().Write(1005, true);
    const std::vector<uint8_t> v1006 = MakeSample().Write(1006, true);
    // Must stop the test on failure: std::equal below takes no end for its second range and relies
    // on v1005 being long enough.
    ASSERT_EQ(v1005.size(), v1006.size() + 4);
    // The bodies after the skipped word are the same stream.
    EXPECT_TRUE(std::equal(v1006.begin() + 32, v1006.end(), v1005.begin() + 36));
    EXPECT_TRUE(IntermediateDocumentLoaded(v1005).ok);
    EXPECT_TRUE(IntermediateDocumentLoaded(v1006).ok);
}

TEST(IntermediateDocumentTest, FindChildAndFindAttributeWithAndWithoutNames)
{
    IntermediateDocumentLoaded loaded(MakeSample().Write());
    IntermediateDocument& doc = loaded.doc;
    const DocumentNode* root = doc.SelectRoot();
    // A null name matches anything, so this is the first child, and likewise the first attribute
    // further down.
    const DocumentNode* first = doc.FindChild(root, nullptr);
    EXPECT_EQ(Text(doc.GetValue(first)), "first");
    // A successful FindChild moves the current node to what it found.
    EXPECT_EQ(doc.GetCurrentNode(), first);
    EXPECT_STREQ(doc.GetAttributeString(doc.FindAttribute(first, nullptr)), "alpha");

    // Names the document does not hold match nothing: "Missing" is not in its strings, and
    // "alpha" is a string but no node's name.
    for (const char* name : {"Missing", "alpha", "item"}) {
        // Reset on each pass, so the null seen below comes from this search and not from the
        // previous one. A failed search clears the current node instead of leaving it.
        doc.SetCurrentNode(root);
        EXPECT_EQ(doc.FindChild(root, name), nullptr) << name;
        EXPECT_EQ(doc.GetCurrentNode(), nullptr) << name;
        EXPECT_EQ(doc.FindAttribute(first, name), nullptr) << name;
    }
    // Other has no children, so even the match-anything search returns null, and that null is then
    // accepted as the node of an attribute search.
    const DocumentNode* leaf = doc.FindChild(doc.FindChild(root, "Other"), nullptr);
    EXPECT_EQ(leaf, nullptr);
    EXPECT_EQ(doc.FindAttribute(leaf, nullptr), nullptr);
}

TEST(IntermediateDocumentTest, CountChildrenAndTheCurrentNode)
{
    IntermediateDocumentLoaded loaded(MakeSample().Write());
    IntermediateDocument& doc = loaded.doc;
    const DocumentNode* root = doc.SelectRoot();
    // Here a null name does not mean any child, unlike in FindChild: the count is 0 and the
    // current node stays.
    EXPECT_EQ(doc.CountChildren(root, nullptr), 0u);
    EXPECT_EQ(doc.GetCurrentNode(), root);
    EXPECT_EQ(doc.CountChildren(root, "Item"), 2u);
    // Counting by name leaves no current node, as an iteration run to its end does. Code that
    // needs its place must set it again.
    EXPECT_EQ(doc.GetCurrentNode(), nullptr);
    // Leaf exists in the document, but below the second Item, and counting looks at direct
    // children alone.
    EXPECT_EQ(doc.CountChildren(root, "Leaf"), 0u);
    doc.SetCurrentNode(root);
    EXPECT_EQ(doc.CountChildren(doc.FindChild(root, "Other"), "Leaf"), 0u);
}

TEST(IntermediateDocumentTest, ChildIterationStopsAtBothEnds)
{
    IntermediateDocumentLoaded loaded(MakeSample().Write());
    IntermediateDocument& doc = loaded.doc;
    const DocumentNode* root = doc.SelectRoot();
    int32_t cursor = DataReader::kNoCursor;
    const DocumentNode* first = doc.FindFirstChild(root, "Item", cursor);
    ASSERT_NE(cursor, DataReader::kNoCursor);
    // Stepping back from the first match parks the cursor before the start, and the next step
    // forward returns the first match again.
    EXPECT_EQ(doc.PrevChild(cursor), nullptr);
    EXPECT_EQ(doc.GetCurrentNode(), nullptr);
    EXPECT_EQ(doc.NextChild(cursor), first);
    const DocumentNode* second = doc.NextChild(cursor);
    EXPECT_EQ(Text(doc.GetValue(second)), "second");
    EXPECT_EQ(doc.GetCurrentNode(), second);
    EXPECT_EQ(doc.NextChild(cursor), nullptr);
    // A second step past the end does not move the cursor further, so one step back is enough to
    // return to the last match.
    EXPECT_EQ(doc.NextChild(cursor), nullptr);
    EXPECT_EQ(doc.PrevChild(cursor), second);
    EXPECT_EQ(doc.PrevChild(cursor), first);
    EXPECT_EQ(doc.PrevChild(cursor), nullptr);
    doc.EndIteration(cursor);

    // Without a name every child comes, in order.
    std::vector<std::string> names;
    for (const DocumentNode* n = doc.FindFirstChild(root, nullptr, cursor); n != nullptr; n = doc.NextChild(cursor)) {
        char name[16];
        doc.CopyName(n, name, sizeof(name));
        names.push_back(name);
    }
    // Reaching the end does not release the cursor, so it is ended here as well.
    doc.EndIteration(cursor);
    EXPECT_EQ(names, (std::vector<std::string>{"Item", "Other", "Item"}));

    // The variable still holds the number of the ended iteration, so the check below shows that a
    // failed search overwrites it.
    EXPECT_EQ(doc.FindFirstChild(root, "Missing", cursor), nullptr);
    EXPECT_EQ(cursor, DataReader::kNoCursor);
    // Both calls must accept kNoCursor, so a caller may step or end without checking whether the
    // search found anything.
    EXPECT_EQ(doc.NextChild(DataReader::kNoCursor), nullptr);
    doc.EndIteration(DataReader::kNoCursor);
}

TEST(IntermediateDocumentTest, CursorsAreSharedAndLimitedToTwentyOfEachKind)
{
    IntermediateDocumentLoaded loaded(MakeSample().Write());
    IntermediateDocument& doc = loaded.doc;
    const DocumentNode* root = doc.SelectRoot();
    const DocumentNode* first = doc.FindChild(root, "Item");
    std::vector<int32_t> nodeCursors;
    std::vector<int32_t> attributeCursors;
    // Each pass takes one cursor of each kind and keeps both. The two kinds have separate
    // supplies, and kAttributeCursorBit in the number tells them apart.
    for (int i = 0; i < IntermediateDocument::kCursorCount; ++i) {
        int32_t k = DataReader::kNoCursor;
        ASSERT_NE(doc.FindFirstChild(root, nullptr, k), nullptr);
        EXPECT_EQ(k & DataReader::kAttributeCursorBit, 0);
        nodeCursors.push_back(k);
        ASSERT_NE(doc.FindFirstAttribute(first, nullptr, k), nullptr);
        EXPECT_NE(k & DataReader::kAttributeCursorBit, 0);
        attributeCursors.push_back(k);
    }
    // Any value other than kNoCursor would do; it shows that the refused call writes to the
    // variable.
    int32_t k = 5;
    EXPECT_EQ(doc.FindFirstChild(root, nullptr, k), nullptr);
    EXPECT_EQ(k, DataReader::kNoCursor);
    k = 5;
    EXPECT_EQ(doc.FindFirstAttribute(first, nullptr, k), nullptr);
    EXPECT_EQ(k, DataReader::kNoCursor);

    // Ending one twice frees it only once.
    doc.EndIteration(nodeCursors[3]);
    doc.EndIteration(nodeCursors[3]);
    // One search succeeds and gets the freed number back, and the next one fails. Had the second
    // end call released something more, that one would succeed too.
    ASSERT_NE(doc.FindFirstChild(root, nullptr, k), nullptr);
    EXPECT_EQ(k, nodeCursors[3]);
    EXPECT_EQ(doc.FindFirstChild(root, nullptr, k), nullptr);

    doc.EndAttributeIteration(attributeCursors[7]);
    // A cursor that has been ended is refused until a new search hands out its number again.
    EXPECT_EQ(doc.NextAttribute(attributeCursors[7]), nullptr);
    ASSERT_NE(doc.FindFirstAttribute(first, nullptr, k), nullptr);
    EXPECT_EQ(k, attributeCursors[7]);
}

TEST(IntermediateDocumentTest, AttributeIterationLeavesTheCurrentNode)
{
    IntermediateDocumentLoaded loaded(MakeSample().Write());
    IntermediateDocument& doc = loaded.doc;
    const DocumentNode* root = doc.SelectRoot();
    const DocumentNode* first = doc.FindChild(root, "Item");
    // FindChild has just moved the current node to the Item, so it is put back to give the later
    // checks a known value.
    doc.SetCurrentNode(root);
    int32_t k = DataReader::kNoCursor;
    const DocumentAttribute* a = doc.FindFirstAttribute(first, nullptr, k);
    std::vector<std::string> names;
    for (; a != nullptr; a = doc.NextAttribute(k)) {
        // Room for two characters and the terminator: "kind" is cut to "ki", and the copy still
        // counts as a success.
        char name[3];
        EXPECT_TRUE(doc.CopyAttributeName(a, name, sizeof(name)));
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ki", "la", "co"}));
    // The loop left the cursor past the end. The backward steps share its position and give count,
    // then label through the masked number, then kind with the value "alpha", and then null.
    EXPECT_NE(doc.PrevAttribute(k), nullptr);
    // Only the low 31 bits pick the cursor.
    EXPECT_NE(doc.PrevAttribute(k & 0x7FFFFFFF), nullptr);
    EXPECT_STREQ(doc.GetAttributeString(doc.PrevAttribute(k)), "alpha");
    EXPECT_EQ(doc.PrevAttribute(k), nullptr);
    doc.EndAttributeIteration(k);
    EXPECT_EQ(doc.GetCurrentNode(), root);

    EXPECT_NE(doc.FindFirstAttribute(first, "kind", k), nullptr);
    EXPECT_EQ(doc.NextAttribute(k), nullptr);
    doc.EndAttributeIteration(k);
    EXPECT_EQ(doc.GetCurrentNode(), root);
}

TEST(IntermediateDocumentTest, WideningReadsFillMissingComponentsWithZero)
{
    DocumentWriter writer;
    const IntermediateDocumentNodeId two = writer.AddNode(writer.Root(), "Two");
    writer.SetFloat2s(two, {1.0f, 2.0f});
    const IntermediateDocumentNodeId three = writer.AddNode(writer.Root(), "Three");
    // Six floats are two elements of three. When widened, the second element starts at the fourth
    // float, so pair[1] becomes 4, 5, 6, 0.
    writer.SetFloat3s(three, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
    const IntermediateDocumentNodeId four = writer.AddNode(writer.Root(), "Four");
    writer.SetFloat4s(four, {1.0f, 2.0f, 3.0f, 4.0f});
    writer.SetFloats(writer.AddNode(writer.Root(), "Scalar"), {9.0f});
    writer.AddAttributeFloat2s(writer.Root(), "a2", {5.0f, 6.0f});
    writer.AddAttributeFloat3s(writer.Root(), "a3", {5.0f, 6.0f, 7.0f});
    IntermediateDocumentLoaded loaded(writer.Write());
    ASSERT_TRUE(loaded.ok);
    IntermediateDocument& doc = loaded.doc;
    const DocumentNode* root = doc.SelectRoot();

    // Filled with -1 so that a component the read skips can be told from one it sets to zero.
    Vector v(-1.0f, -1.0f, -1.0f, -1.0f);
    EXPECT_TRUE(doc.CopyNodeAsVector(doc.FindChild(root, "Two"), &v, 1));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 0.0f);
    Vector pair[2];
    EXPECT_TRUE(doc.CopyNodeAsVector(doc.FindChild(root, "Three"), pair, 2));
    EXPECT_EQ(pair[1].x, 4.0f);
    EXPECT_EQ(pair[1].z, 6.0f);
    EXPECT_EQ(pair[1].w, 0.0f);
    EXPECT_TRUE(doc.CopyNodeAsVector(doc.FindChild(root, "Four"), &v, 1));
    EXPECT_EQ(v.w, 4.0f);
    v = Vector(-1.0f, -1.0f, -1.0f, -1.0f);
    // A single float is not widened. The refused read leaves the vector as it was, at -1.
    EXPECT_FALSE(doc.CopyNodeAsVector(doc.FindChild(root, "Scalar"), &v, 1));
    EXPECT_EQ(v.x, -1.0f);
    EXPECT_EQ(v.w, -1.0f);

    float xyz[3] = {-1.0f, -1.0f, -1.0f};
    EXPECT_TRUE(doc.CopyNodeAsFloat3(doc.FindChild(root, "Two"), xyz, 1));
    EXPECT_EQ(xyz[2], 0.0f);
    // Widening goes one way: four components are refused as a float3 and not cut down.
    EXPECT_FALSE(doc.CopyNodeAsFloat3(doc.FindChild(root, "Four"), xyz, 1));
    EXPECT_TRUE(doc.CopyAttributeAsFloat3(doc.FindAttribute(root, "a2"), xyz, 1));
    EXPECT_EQ(xyz[0], 5.0f);
    EXPECT_EQ(xyz[2], 0.0f);
    EXPECT_TRUE(doc.CopyAttributeAsVector(doc.FindAttribute(root, "a3"), &v, 1));
    EXPECT_EQ(v.z, 7.0f);
    EXPECT_EQ(v.w, 0.0f);
}

// One node per value type; every read accepts only its own type.
TEST(IntermediateDocumentTest, TypedReadsAndTestsMatchOnlyTheirType)
{
    std::vector<uint8_t> sixteen(16);
    for (int i = 0; i < 16; ++i)
        sixteen[i] = static_cast<uint8_t>(i + 1);
    std::vector<float> matrix(16);
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    DocumentWriter writer;
    writer.SetInts(writer.AddNode(writer.Root(), "Int"), {-3});
    // Above 2147483647, the largest int32_t, so the value survives only if it is read as unsigned.
    writer.SetUInts(writer.AddNode(writer.Root(), "UInt"), {4000000000u});
    writer.SetFloats(writer.AddNode(writer.Root(), "Float"), {2.5f});
    writer.SetValue64s(writer.AddNode(writer.Root(), "Value64"), {1, 2, 3, 4, 5, 6, 7, 8});
    writer.SetValue128s(writer.AddNode(writer.Root(), "Value128"), sixteen);
    writer.SetMatrices(writer.AddNode(writer.Root(), "Matrix"), matrix);
    writer.SetFloat2s(writer.AddNode(writer.Root(), "Float2"), {1.0f, 2.0f});
    writer.SetBools(writer.AddNode(writer.Root(), "Bool"), {1});
    writer.SetBytes(writer.AddNode(writer.Root(), "Bytes"), {9, 8, 7});
    writer.SetString(writer.AddNode(writer.Root(), "String"), "abc");
    writer.AddNode(writer.Root(), "None");
    writer.AddAttributeUInts(writer.Root(), "u", {17});
    writer.AddAttributeBools(writer.Root(), "b", {0});
    writer.AddAttributeMatrices(writer.Root(), "m", matrix);
    writer.AddAttributeNone(writer.Root(), "none");
    IntermediateDocumentLoaded loaded(writer.Write(1004, true));
    ASSERT_TRUE(loaded.ok);
    IntermediateDocument& doc = loaded.doc;
    const DocumentNode* root = doc.SelectRoot();
    // Each lookup moves the current node, which does not matter here because the reads get their
    // node passed in.
    auto node = [&](const char* name) { return doc.FindChild(root, name); };

    int32_t i = 0;
    uint32_t u = 0;
    float f = 0.0f;
    uint8_t bytes[16] = {};
    Matrix m;
    EXPECT_TRUE(doc.CopyNodeInts(node("Int"), &i, 1));
    EXPECT_EQ(i, -3);
    EXPECT_TRUE(doc.CopyNodeUInts(node("UInt"), &u, 1));
    EXPECT_EQ(u, 4000000000u);
    EXPECT_TRUE(doc.CopyNodeFloats(node("Float"), &f, 1));
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(doc.CopyNodeValues64(node("Value64"), bytes, 1));
    EXPECT_EQ(bytes[7], 8);
    EXPECT_TRUE(doc.CopyNodeValues128(node("Value128"), bytes, 1));
    EXPECT_EQ(bytes[15], 16);
    EXPECT_TRUE(doc.CopyNodeMatrices(node("Matrix"), &m, 1));
    // The floats were stored as their own index, so row 3, column 2 must hold 3 * 4 + 2 = 14.
    EXPECT_EQ(m.m[3][2], 14.0f);
    float two[2] = {};
    EXPECT_TRUE(doc.CopyNodeFloat2s(node("Float2"), two, 1));
    EXPECT_EQ(two[1], 2.0f);
    // Bools are read into 32-bit words, not into single bytes.
    EXPECT_TRUE(doc.CopyNodeBools(node("Bool"), &u, 1));
    EXPECT_EQ(u, 1u);
    EXPECT_TRUE(doc.IsNodeBool(node("Bool")));
    EXPECT_TRUE(doc.IsNodeMatrix(node("Matrix")));
    EXPECT_TRUE(doc.IsNodeValue64(node("Value64")));
    EXPECT_TRUE(doc.IsNodeValue128(node("Value128")));
    EXPECT_TRUE(doc.IsNodeFloat2(node("Float2")));

    // Same-sized types do not stand in for each other, and the tests agree.
    i = 99;
    EXPECT_FALSE(doc.CopyNodeInts(node("UInt"), &i, 1));
    EXPECT_FALSE(doc.CopyNodeInts(node("Float"), &i, 1));
    EXPECT_FALSE(doc.CopyNodeInts(node("Bool"), &i, 1));
    EXPECT_EQ(i, 99);
    EXPECT_FALSE(doc.IsNodeInt(node("UInt")));
    EXPECT_FALSE(doc.IsNodeFloat(node("Int")));
    EXPECT_FALSE(doc.CopyNodeMatrices(node("Value128"), &m, 1));
    // Both types take 8 bytes, so the refusal has to come from the type and not from the size.
    EXPECT_FALSE(doc.CopyNodeValues64(node("Float2"), bytes, 1));
    // Reads that would run past the document's data are refused.
    EXPECT_FALSE(doc.CopyNodeMatrices(node("Matrix"), &m, 1000));

    // The byte size counts a string's terminator, 4 for "abc", while GetStringLength leaves it out
    // and gives 3.
    EXPECT_EQ(doc.GetValueByteSize(node("String")), 4u);
    EXPECT_EQ(doc.GetValueByteSize(node("Matrix")), 64u);
    EXPECT_EQ(doc.GetValueByteSize(node("Bytes")), 3u);
    EXPECT_EQ(doc.GetValueByteSize(node("None")), 0u);
    EXPECT_EQ(doc.GetStringLength(node("String")), 3u);
    EXPECT_EQ(doc.GetStringLength(node("Int")), 0u);
    EXPECT_FALSE(doc.HasValue(node("None")));
    EXPECT_TRUE(doc.HasValue(node("Bytes")));
    EXPECT_EQ(doc.GetValue(node("None")), nullptr);

    char text[3];
    EXPECT_TRUE(doc.CopyString(node("String"), text, sizeof(text)));
    EXPECT_STREQ(text, "ab");
    EXPECT_FALSE(doc.CopyString(node("Bytes"), text, sizeof(text)));
    uint8_t copied[8] = {};
    // Asking for fewer bytes than the node holds is allowed: two of the three are copied, and the
    // third place keeps its 0.
    EXPECT_TRUE(doc.CopyBytes(node("Bytes"), copied, 2));
    EXPECT_EQ(copied[1], 8);
    EXPECT_EQ(copied[2], 0);
    const void* raw = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(doc.GetBytes(node("Bytes"), raw, size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(static_cast<const uint8_t*>(raw)[2], 7);
    EXPECT_FALSE(doc.GetBytes(node("String"), raw, size));

    EXPECT_TRUE(doc.CopyAttributeUInts(doc.FindAttribute(root, "u"), &u, 1));
    EXPECT_EQ(u, 17u);
    EXPECT_TRUE(doc.CopyAttributeBools(doc.FindAttribute(root, "b"), &u, 1));
    // The previous read left 17 here, so the 0 comes from the bool.
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(doc.CopyAttributeMatrices(doc.FindAttribute(root, "m"), &m, 1));
    EXPECT_EQ(m.m[0][1], 1.0f);
    EXPECT_FALSE(doc.CopyAttributeFloats(doc.FindAttribute(root, "u"), &f, 1));
    EXPECT_TRUE(doc.IsAttributeUInt(doc.FindAttribute(root, "u")));
    const DocumentAttribute* none = doc.FindAttribute(root, "none");
    EXPECT_EQ(doc.GetAttributeElementCount(none), 0u);
    // String reads of attributes of other types see the empty text.
    EXPECT_STREQ(doc.GetAttributeString(doc.FindAttribute(root, "u")), "");
    EXPECT_EQ(doc.GetAttributeStringLength(none), 0u);
    // Copying the text of an attribute without a value succeeds and writes an empty string,
    // replacing the "ab" left in the buffer.
    EXPECT_TRUE(doc.CopyAttributeString(none, text, sizeof(text)));
    EXPECT_STREQ(text, "");
}

TEST(IntermediateDocumentTest, ValueByteSizeByType)
{
    DocumentWriter writer;
    // Six floats make two elements of 12 bytes, which gives the size 24 and the count 2 checked
    // below.
    writer.SetFloat3s(writer.AddNode(writer.Root(), "Pair"), {1, 2, 3, 4, 5, 6});
    writer.SetString(writer.AddNode(writer.Root(), "Text"), "abc");
    // Two vectors' bytes that say they are a million, and a million matrices (whose size
    // does not fit in 32 bits either).
    writer.SetRaw(writer.AddNode(writer.Root(), "Claimed"), DataReader::kTypeFloat3, std::vector<uint8_t>(24, 0),
                  1000000);
    // 0x4000001 matrices of 64 bytes come to 0x100000040 bytes. Cut to 32 bits that is 0x40,
    // exactly the 64 bytes present, so the size has to be worked out in a wider type.
    writer.SetRaw(writer.AddNode(writer.Root(), "Matrices"), DataReader::kTypeMatrix, std::vector<uint8_t>(64, 0),
                  0x4000001);
    IntermediateDocumentLoaded loaded(writer.Write());
    const DocumentNode* root = loaded.doc.SelectRoot();
    EXPECT_EQ(loaded.doc.GetValueByteSize(loaded.doc.FindChild(root, "Pair")), 24u);
    EXPECT_EQ(loaded.doc.GetElementCount(loaded.doc.FindChild(root, "Pair")), 2u);
    EXPECT_EQ(loaded.doc.GetValueByteSize(loaded.doc.FindChild(root, "Text")), 4u);
    for (const char* name : {"Claimed", "Matrices"}) {
        const DocumentNode* node = loaded.doc.FindChild(root, name);
        // The node must exist, as otherwise the size 0 could come from a failed search. It also
        // shows that such a count does not make the load fail; the size query is what rejects it.
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(loaded.doc.GetValueByteSize(node), 0u) << name << ": past the data";
    }
}

TEST(IntermediateDocumentTest, LoadReplacesEarlierContentAndClearEmpties)
{
    IntermediateDocumentLoaded loaded(MakeSample().Write());
    DocumentWriter other("Other");
    other.AddNode(other.Root(), "Only");
    const std::vector<uint8_t> bytes = other.Write();
    MemoryReadStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Loads over the sample without a Clear in between, so Load itself has to drop the old tree
    // and its strings.
    ASSERT_TRUE(loaded.doc.Load(&stream));
    const DocumentNode* root = loaded.doc.SelectRoot();
    EXPECT_EQ(loaded.doc.GetChildCount(root), 1u);
    EXPECT_EQ(loaded.doc.FindChild(root, "Item"), nullptr);
    loaded.doc.Clear();
    EXPECT_EQ(loaded.doc.SelectRoot(), nullptr);
    EXPECT_EQ(loaded.doc.GetCurrentNode(), nullptr);
    // On an empty document SelectRoot gives null, and passing that on as the parent must yield
    // null or 0, even when the name is null too.
    EXPECT_EQ(loaded.doc.FindChild(nullptr, nullptr), nullptr);
    EXPECT_EQ(loaded.doc.CountChildren(nullptr, "Only"), 0u);
}
