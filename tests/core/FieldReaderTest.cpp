/*
 * Builds documents with DocumentWriter, loads them back and checks what FieldReader makes of their
 * fields. A field is an object node found by name and declared type below the document's current
 * node, so the tests first select a node and then read. Three outcomes are kept apart throughout:
 * a field that is found, one that is absent or of another type, and one whose declared type fits
 * but whose stored value does not. Lists, asset references, base class lookup and geometric
 * records build on the same search. The last tests cover two neighbours, the nearest segment
 * search of PointArray and the serials of dynamic entity ids.
 */
#include "core/FieldReader.h"
#include "core/ActionDataRegistry.h"
#include "core/AssetReference.h"
#include "core/DataReader.h"
#include "core/DynamicEntityID.h"
#include "core/EntityID.h"
#include "core/IntermediateDocument.h"
#include "core/Matrix.h"
#include "core/MemoryReadStream.h"
#include "core/PointArray.h"
#include "core/StringHashNoCase.h"
#include "core/Vector.h"
#include "core/Volume.h"
#include "support/DocumentWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {
using NodeId = DocumentWriter::NodeId;

// A writer-made document loaded with its root as the current node.
struct Loaded
{
    // The order of the members matters: fields is built from doc, so doc has to be declared before
    // it. The bytes are kept here so that they live as long as the stream opened on them.
    std::vector<uint8_t> bytes;
    MemoryReadStream stream;
    IntermediateDocument doc;
    FieldReader fields{doc};

    explicit Loaded(const DocumentWriter& writer) : bytes(writer.Write())
    {
        stream.Open(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(doc.Load(&stream));
        doc.SelectRoot();
    }
};

void ExpectVector(const Vector& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// The asset database stand-in: answers the keys it holds and records every key asked.
class FakeAssets : public AssetKeyLookup {
public:
    // Installs itself as the process-wide lookup and remembers the one before, which the
    // destructor puts back. Instances must therefore end in the reverse order of their creation.
    FakeAssets() { m_previous = SetAssetKeyLookup(this); }
    ~FakeAssets() override { SetAssetKeyLookup(m_previous); }

    AssetHandle FindAssetByKey(uint32_t key) override
    {
        // Recorded before the search, so keys without an asset are seen as well.
        asked.push_back(key);
        auto found = assets.find(key);
        return found != assets.end() ? found->second : nullptr;
    }

    std::map<uint32_t, AssetHandle> assets;
    std::vector<uint32_t> asked;

private:
    AssetKeyLookup* m_previous = nullptr;
};

// Builds the expected key: the hash of the name, ignoring case, with the type number added as a
// final byte. The same name under two types thus gives two keys.
uint32_t Key(uint32_t type, const char* name)
{
    return StringHashAddByte(static_cast<uint8_t>(type), StringHashNoCase(name));
}
} // namespace

TEST(FieldReaderTest, ScalarFieldsNeedTheirTypeAndElseGiveTheDefault)
{
    DocumentWriter w("Record");
    w.AddInt32(w.Root(), "Count", 7);
    w.AddSingle(w.Root(), "Mass", 2.5f);
    w.AddInt32(w.Root(), "IntTyped", 5);
    // Declared as a float but storing an integer. The search finds it, so no default applies, yet
    // there is no float to copy.
    w.SetInts(w.AddObject(w.Root(), "IntStored", "System.Single"), {3});
    w.SetInts(w.AddObject(w.Root(), "EmptyInt", "System.Int32"), {});
    w.AddUInt32(w.Root(), "Mask", 0xF0F0F0F0u);
    w.SetBools(w.AddObject(w.Root(), "Flag", "System.Boolean"), {2});
    Loaded l(w);
    const DocumentNode* record = l.doc.GetCurrentNode();

    struct FloatCase
    {
        const char* field;
        float expected;
    };
    // Destination starts at -1; the default is 9.
    const FloatCase floats[] = {{"Mass", 2.5f}, {"Missing", 9.0f}, {"IntTyped", 9.0f}, {"IntStored", -1.0f}};
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(c.field);
        // Set again for each case, since -1 is what tells an untouched destination from one given
        // the default 9.
        float value = -1.0f;
        l.fields.ReadFloat(c.field, value, 9.0f);
        EXPECT_EQ(value, c.expected);
        // A read steps into the field's node and must come back, or the next field would be
        // searched below the wrong parent.
        EXPECT_EQ(l.doc.GetCurrentNode(), record);
    }

    struct IntCase
    {
        const char* field;
        int32_t expected;
    };
    // "Mass" has another declared type and counts as absent, giving 9. "EmptyInt" has the right
    // type but no value, so the destination keeps its -1.
    const IntCase ints[] = {{"Count", 7}, {"Missing", 9}, {"Mass", 9}, {"EmptyInt", -1}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.field);
        int32_t value = -1;
        l.fields.ReadInt(c.field, value, 9);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(l.doc.GetCurrentNode(), record);
    }

    uint32_t mask = 0;
    l.fields.ReadUInt("Mask", mask, 1);
    EXPECT_EQ(mask, 0xF0F0F0F0u);
    uint32_t flag = 0;
    l.fields.ReadBool("Flag", flag, 0);
    EXPECT_EQ(flag, 2u) << "the stored word as it is";
    l.fields.ReadBool("Missing", flag, 1);
    EXPECT_EQ(flag, 1u);

    // Without a current node nothing is found.
    l.doc.SetCurrentNode(nullptr);
    EXPECT_EQ(l.fields.FindObject("Count", "System.Int32"), nullptr);
}

TEST(FieldReaderTest, ObjectSearchMatchesNameAndTypeExactly)
{
    // Builds near matches: one name under two types, the same name on a plain node, and the name
    // in lower case. Only the first three nodes count as objects called "Item".
    DocumentWriter w("Record");
    w.AddInt32(w.Root(), "Item", 1);
    w.AddSingle(w.Root(), "Item", 2.0f);
    w.AddInt32(w.Root(), "Item", 3);
    w.SetInts(w.AddNode(w.Root(), "Item"), {4}); // not an "_Object"
    w.AddInt32(w.Root(), "item", 5);
    Loaded l(w);

    EXPECT_EQ(l.fields.CountObjectsByName("Item"), 3);
    EXPECT_EQ(l.fields.CountObjectsByName("Nothing"), 0);
    int32_t value = 0;
    // The index starts at 0 and counts matching names in document order, whatever their type, so 2
    // is the object holding 3.
    ASSERT_NE(l.fields.FindObjectByName("Item", 2), nullptr);
    l.doc.CopyNodeInts(l.fields.FindObjectByName("Item", 2), &value, 1);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(l.fields.FindObjectByName("Item", 3), nullptr);
    // A search by type passes over the integer object in front and lands on the second "Item". The
    // type is compared with case, as the next line shows.
    EXPECT_EQ(l.fields.FindObject("Item", "System.Single"), l.fields.FindObjectByName("Item", 1));
    EXPECT_EQ(l.fields.FindObject("Item", "system.single"), nullptr);
    l.fields.ReadInt("item", value, 0);
    EXPECT_EQ(value, 5);
}

// Counts the "name" attributes looked up: one per child the object search visits.
class CountingDocument : public IntermediateDocument {
public:
    const DocumentAttribute* FindAttribute(const DocumentNode* node, const char* name) const override
    {
        if (std::string(name) == "name")
            ++visits;
        return IntermediateDocument::FindAttribute(node, name);
    }
    // Mutable because the overridden method is const and still has to count.
    mutable uint64_t visits = 0;
};

TEST(FieldReaderTest, ALoopOverElementsWalksTheChildrenOnce)
{
    constexpr int32_t Count = 3000;
    DocumentWriter w("Record");
    const NodeId list = w.AddEnumerable(w.Root(), "Entities");
    const NodeId other = w.AddEnumerable(w.Root(), "Other");
    // The spacers put a non-matching child after each element, so the first list has 6000 children
    // for 3000 matches.
    for (int32_t i = 0; i < Count; ++i) {
        w.AddInt32(list, "Element", i);
        w.AddInt32(list, "Spacer", -i);
        w.AddInt32(other, "Element", 100000 + i);
    }
    const std::vector<uint8_t> bytes = w.Write();
    MemoryReadStream stream;
    stream.Open(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CountingDocument doc;
    ASSERT_TRUE(doc.Load(&stream));
    FieldReader fields(doc);
    doc.SelectRoot();
    const DocumentNode* listNode = fields.FindObject("Entities", FieldReader::EnumerableType);
    const DocumentNode* otherNode = fields.FindObject("Other", FieldReader::EnumerableType);
    ASSERT_NE(listNode, nullptr);

    // Makes the parent current, because the search covers the children of the current node, and
    // returns -1 when there is no such element. The parent stays current afterwards.
    auto valueOf = [&](const DocumentNode* parent, const char* name, int32_t n) {
        doc.SetCurrentNode(parent);
        int32_t value = -1;
        const DocumentNode* node = fields.FindObjectByName(name, n);
        if (node == nullptr)
            return -1;
        doc.CopyNodeInts(node, &value, 1);
        return value;
    };
    // The two searches for the lists have already counted some visits.
    doc.visits = 0;
    for (int32_t i = 0; i < Count; ++i)
        ASSERT_EQ(valueOf(listNode, "Element", i), i);
    // The limit is 6002 visits. A search that began at the first child each time would need 1 + 3
    // + 5 and so on up to 5999, which adds up to 9,000,000.
    EXPECT_LE(doc.visits, static_cast<uint64_t>(2 * Count + 2)) << "each child is visited once";
    EXPECT_EQ(valueOf(listNode, "Element", Count), -1);

    // Searches elsewhere, backwards or under another name in between give the right nodes.
    struct Step
    {
        const DocumentNode* parent;
        const char* name;
        int32_t n;
        int32_t value;
    };
    // Going on from the last find is right only for the same parent, the same name and an index
    // that has not gone back. The steps break these conditions in turn: 11 in the other list, 5
    // after 12, a different name, 7 asked twice, a name that does not exist, and a long jump to
    // the last element.
    const Step steps[] = {
        {listNode, "Element", 10, 10},     {otherNode, "Element", 11, 100011}, {listNode, "Element", 12, 12},
        {listNode, "Element", 5, 5},       {listNode, "Spacer", 6, -6},        {listNode, "Element", 7, 7},
        {listNode, "Element", 7, 7},       {otherNode, "Element", 0, 100000},  {listNode, "Nothing", 0, -1},
        {listNode, "Element", 2999, 2999},
    };
    for (const Step& step : steps)
        EXPECT_EQ(valueOf(step.parent, step.name, step.n), step.value) << step.name << " " << step.n;
}

TEST(FieldReaderTest, TextFields)
{
    DocumentWriter w("Record");
    w.AddString(w.Root(), "Name", "Voidrunner");
    // Declared as text but storing an integer. GetString answers this with the default, while
    // ReadString leaves the caller's buffer alone.
    w.SetInts(w.AddObject(w.Root(), "NotText", "System.String"), {1});
    w.AddEnum(w.Root(), "Shape", "Sphere");
    w.AddObject(w.Root(), "NoValue", "System.Enum");
    w.AddGuid(w.Root(), "Id", "00000001-0002-0003-0004-000500000006");
    Loaded l(w);

    EXPECT_STREQ(l.fields.GetString("Name", "default"), "Voidrunner");
    EXPECT_STREQ(l.fields.GetString("Missing", "default"), "default");
    EXPECT_STREQ(l.fields.GetString("NotText", "default"), "default");

    // The buffer takes four characters and the terminator, so "Voidrunner" is cut to "Void".
    char small[5] = "xxxx";
    l.fields.ReadString("Name", small, sizeof(small));
    EXPECT_STREQ(small, "Void");
    l.fields.ReadString("NotText", small, sizeof(small));
    EXPECT_STREQ(small, "Void") << "another stored type leaves the buffer";
    // An absent field does write to the buffer: it becomes the empty text, unlike the case just
    // above.
    l.fields.ReadString("Missing", small, sizeof(small));
    EXPECT_STREQ(small, "");

    EXPECT_STREQ(l.fields.ReadEnum("Shape", "Box"), "Sphere");
    EXPECT_STREQ(l.fields.ReadEnum("NoValue", "Box"), "Box");
    EXPECT_STREQ(l.fields.ReadEnum("Missing", "Box"), "Box");

    // The start value is not null, so the missing field read below has to clear it. For the
    // present field the groups pack into four words: 0002 and 0003 become 0x20003, 0004 and 0005
    // become 0x40005, and the last eight digits give 6.
    EntityID id(9, 9, 9, 9);
    l.fields.ReadGuid("Id", id);
    EXPECT_EQ(id, EntityID(1, 0x20003, 0x40005, 6));
    l.fields.ReadGuid("Missing", id);
    EXPECT_TRUE(id.IsNull());
}

TEST(FieldReaderTest, VectorsWidenAndColoursUnpack)
{
    DocumentWriter w("Record");
    w.AddVector4(w.Root(), "Four", 1.0f, 2.0f, 3.0f, 4.0f);
    w.AddVector3(w.Root(), "Three", 5.0f, 6.0f, 7.0f);
    // Two floats under a three-float type, and on the next line three floats under a four-float
    // type: here declared and stored width disagree.
    w.SetFloat2s(w.AddObject(w.Root(), "Two", "Microsoft.DirectX.Vector3"), {8.0f, 9.0f});
    w.SetFloat3s(w.AddObject(w.Root(), "FourAsThree", "Microsoft.DirectX.Vector4"), {1.0f, 2.0f, 3.0f});
    w.SetInts(w.AddObject(w.Root(), "Ints", "Microsoft.DirectX.Vector3"), {1, 2, 3});
    w.AddColor(w.Root(), "Tint", 0x80FF4020u);
    Loaded l(w);

    struct Case
    {
        const char* field;
        Vector expected;
    };
    const Vector start(-1.0f, -1.0f, -1.0f, -1.0f);
    const Vector fallback(0.5f, 0.5f, 0.5f, 0.5f);
    // The stored width decides how many components are read, and the rest become 0. Integers are
    // not converted, so "Ints" leaves the start value; only the missing field takes the fallback.
    const Case cases[] = {
        {"Four", {1.0f, 2.0f, 3.0f, 4.0f}},
        {"Three", {5.0f, 6.0f, 7.0f, 0.0f}},
        {"Two", {8.0f, 9.0f, 0.0f, 0.0f}},
        {"FourAsThree", {1.0f, 2.0f, 3.0f, 0.0f}},
        {"Ints", start},
        {"Missing", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Vector v = start;
        l.fields.ReadVector(c.field, v, fallback);
        ExpectVector(v, c.expected.x, c.expected.y, c.expected.z, c.expected.w);
    }

    Vector colour = start;
    // The packed word holds alpha, red, green and blue from the top byte down. 0x80FF4020 gives x
    // = 255 / 255, y = 64 / 255, z = 32 / 255 and, from the alpha byte, w = 128 / 255.
    l.fields.ReadColor("Tint", colour, fallback);
    ExpectVector(colour, 1.0f, 64.0f / 255.0f, 32.0f / 255.0f, 128.0f / 255.0f);
    uint32_t packed = 1;
    l.fields.ReadColorPacked("Tint", packed);
    EXPECT_EQ(packed, 0x80FF4020u);
    // There is no default argument here; a missing field sets the word to 0.
    l.fields.ReadColorPacked("Missing", packed);
    EXPECT_EQ(packed, 0u);
}

TEST(FieldReaderTest, ArraysStopAtTheElementsTheFieldHolds)
{
    DocumentWriter w("Record");
    w.AddVector3Array(w.Root(), "Points", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Twelve floats stored as four-float elements although the type says three. Counting by the
    // declared type would give 48 / 12 = 4, by the stored elements it gives 48 / 16 = 3.
    w.SetFloat4s(w.AddObject(w.Root(), "Quads", "Microsoft.DirectX.Vector3[]"), std::vector<float>(12, 1.0f));
    w.AddInt32Array(w.Root(), "Ints", {10, 20});
    // CountEnabledHotBones takes no field name, so the array has to be called exactly this.
    w.AddInt32Array(w.Root(), "EnabledHotBones", {1, 2, 3, 4, 5});
    w.AddUInt32Array(w.Root(), "Pair", {7, 8});
    w.AddSingleArray(w.Root(), "Floats", {1.0f, 2.0f, 3.0f});
    w.AddByteArray(w.Root(), "Data", {1, 2, 3});
    w.AddMatrix(w.Root(), "Matrix", std::vector<float>(16, 2.0f));
    Loaded l(w);

    EXPECT_EQ(l.fields.CountVectorArray("Points"), 3u) << "36 bytes of three-float elements";
    EXPECT_EQ(l.fields.CountVectorArray("Quads"), 3u) << "48 bytes of four-float elements";
    EXPECT_EQ(l.fields.CountVectorArray("Missing"), 0u);
    EXPECT_EQ(l.fields.CountEnabledHotBones(), 5u);

    // Filled with -1 to show which parts the read writes, the w of each point included.
    Vector points[4];
    for (Vector& p : points)
        p = Vector(-1.0f, -1.0f, -1.0f, -1.0f);
    // Four points are asked for and three are stored. The fourth is set to zero, so a caller gets
    // no leftovers from its own buffer.
    l.fields.ReadVectorArray("Points", points, 4);
    ExpectVector(points[2], 7.0f, 8.0f, 9.0f, 0.0f);
    ExpectVector(points[3], 0.0f, 0.0f, 0.0f, 0.0f);

    int32_t ints[4] = {-1, -1, -1, -1};
    l.fields.ReadIntArray("Ints", ints, 4);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{10, 20, 0, 0}));
    // A missing array clears all the elements asked for, including the 10 and 20 from the read
    // before.
    l.fields.ReadIntArray("Missing", ints, 4);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{0, 0, 0, 0}));

    uint32_t pair[2] = {0, 0};
    l.fields.ReadUIntPair("Pair", pair);
    EXPECT_EQ(pair[1], 8u);
    float four[4] = {-1, -1, -1, -1};
    // The same rule for a fixed group of four: three stored floats, then a 0.
    l.fields.ReadFloat4("Floats", four);
    EXPECT_EQ(std::vector<float>(four, four + 4), (std::vector<float>{1, 2, 3, 0}));

    const void* bytes = nullptr;
    uint32_t size = 0;
    // Takes no field name and hands back a pointer and a size, so the caller provides no buffer of
    // its own.
    l.fields.ReadBytes(bytes, size);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(static_cast<const uint8_t*>(bytes)[2], 3);

    Matrix m = Matrix::Identity;
    l.fields.ReadMatrix(m);
    EXPECT_EQ(m.m[0][0], 2.0f);

    // An empty record. The pointer, the size and the matrix still hold the values read above, so
    // the checks show that they are reset: null, 0 and the identity.
    DocumentWriter bare("Record");
    Loaded none(bare);
    none.fields.ReadBytes(bytes, size);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    none.fields.ReadMatrix(m);
    EXPECT_EQ(m.m[0][0], 1.0f);
    EXPECT_EQ(m.m[0][1], 0.0f);
}

TEST(FieldReaderTest, AssetReferencesResolveByTypeAndName)
{
    FakeAssets assets;
    // Only the address matters; it stands for a loaded asset.
    int model = 0;
    assets.assets[Key(9, "Ship")] = &model;

    struct Case
    {
        std::string text;
        uint32_t key;
    };
    // With ".Model" the text is 66 characters long, so the cut at 63 leaves the whole name and
    // three characters of the ending.
    const std::string longName(60, 'a');
    // The last dot separates the name from the type, so "Pack.Ship.Lua" asks for "Pack.Ship" with
    // type 7. Case matters in neither part. An unknown type becomes 0 and the key is still looked
    // up.
    const Case cases[] = {
        {"Ship.Model", Key(9, "Ship")},
        {"sHIP.mODEL", Key(9, "Ship")},
        {"Ship.Unknown", Key(0, "Ship")},
        {"Pack.Ship.Lua", Key(7, "Pack.Ship")},
        {"Level.Registry", Key(11, "Level")},
        // Cut to 63 characters first: the type part becomes "Mo".
        {longName + ".Model", Key(0, longName.c_str())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        assets.asked.clear();
        FindAssetByReference(c.text.c_str());
        // Comparing the whole list also proves that a reference leads to exactly one lookup.
        EXPECT_EQ(assets.asked, std::vector<uint32_t>{c.key});
    }
    EXPECT_EQ(FindAssetByReference("Ship.Model"), &model);
    EXPECT_EQ(FindAssetByReference("SHIP.model"), &model);

    // A text that is empty, null or without a dot cannot be split, so the lookup must not be asked
    // at all.
    assets.asked.clear();
    EXPECT_EQ(FindAssetByReference(""), nullptr);
    EXPECT_EQ(FindAssetByReference(nullptr), nullptr);
    EXPECT_EQ(FindAssetByReference("NoDot"), nullptr);
    EXPECT_TRUE(assets.asked.empty());

    EXPECT_EQ(AssetTypeFromName("prteff"), 20u);
    EXPECT_EQ(AssetTypeFromName("None"), 0u);
    EXPECT_EQ(AssetTypeFromName(nullptr), 0u);

    DocumentWriter w("Record");
    w.AddAssetReference(w.Root(), "ModelAsset", "Ship.Model");
    const NodeId list = w.AddEnumerable(w.Root(), "Models");
    // The first and third entries name the same asset. Both are kept, so the count of 2 also shows
    // that the list does not drop duplicates.
    for (const char* text : {"Ship.Model", "Gone.Model", "Ship.Model"})
        w.AddAssetReference(list, "Element", text);
    Loaded l(w);
    EXPECT_EQ(l.fields.ReadAssetReference("ModelAsset"), &model);
    EXPECT_EQ(l.fields.ReadAssetReference("Missing"), nullptr);
    PointerArray found(1);
    l.fields.ReadAssetReferenceList("Models", found);
    EXPECT_EQ(found.GetSize(), 2) << "the unloaded one is skipped";
}

TEST(FieldReaderTest, IsOfTypeFollowsBaseClassObjects)
{
    DocumentWriter w("Element");
    w.AddAttribute(w.Root(), "type", "JX.Data.Level.TriggerEntityData");
    // The bases form a small tree: the root has two direct base objects, and the first of them
    // holds a further one with the field "TickOrder".
    const NodeId first = w.AddObject(w.Root(), "BaseClass", "JX.Data.Level.ModelEntityData");
    w.AddObject(w.Root(), "BaseClass", "JX.Data.Level.Other");
    const NodeId second = w.AddObject(first, "BaseClass", "JX.Data.Level.EntityData");
    w.AddInt32(second, "TickOrder", 4);
    Loaded l(w);
    const DocumentNode* root = l.doc.GetCurrentNode();

    EXPECT_EQ(l.fields.IsOfType("JX.Data.Level.TriggerEntityData"), root);
    EXPECT_EQ(l.doc.GetCurrentNode(), root);

    const DocumentNode* direct = l.fields.IsOfType("JX.Data.Level.Other");
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct, l.fields.FindObjectByName("BaseClass", 1));
    EXPECT_EQ(l.doc.GetCurrentNode(), root) << "a direct base leaves the current node";

    const DocumentNode* firstBase = l.fields.FindObjectByName("BaseClass", 0);
    // A base found below the first level moves the current node, unlike a direct one. A caller
    // that goes on reading has to select the node it wants, as is done here with the returned one.
    const DocumentNode* deep = l.fields.IsOfType("JX.Data.Level.EntityData");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(l.doc.GetCurrentNode(), firstBase) << "left on the first-level base object";
    l.doc.SetCurrentNode(deep);
    int32_t order = 0;
    l.fields.ReadInt("TickOrder", order, 0);
    EXPECT_EQ(order, 4);

    // Put back by hand after the deep search; a search that fails must then leave it where it is.
    l.doc.SetCurrentNode(root);
    EXPECT_EQ(l.fields.IsOfType("JX.Data.Level.Missing"), nullptr);
    EXPECT_EQ(l.doc.GetCurrentNode(), root);
}

namespace {
// The smallest action that shows whether its fields were read: a present speed replaces the 0, an
// absent one gives -1.
struct SpeedAction : ActionData
{
    // Counts calls of the factory below, not constructions, so a clone would not add to it.
    static int created;
    float speed = 0.0f;
    // Wraps the reader it is given in a FieldReader of its own; the speed is searched below the
    // node that is current at that moment, which must be the action's element.
    void Read(DataReader& reader) override { FieldReader(reader).ReadFloat("Speed", speed, -1.0f); }
    int32_t GetTypeId() const override { return 0; }
    ActionData* Clone() const override { return new SpeedAction(*this); }
};
int SpeedAction::created = 0;

// The factory registered under a type name; the list reader calls it for each element of that
// type.
ActionData* CreateSpeedAction()
{
    ++SpeedAction::created;
    return new SpeedAction;
}
} // namespace

TEST(FieldReaderTest, ListsReadTheirElementsInOrder)
{
    DocumentWriter w("Record");
    const NodeId ids = w.AddEnumerable(w.Root(), "Targets");
    w.AddGuid(ids, "Element", "00000001-0000-0000-0000-000000000000");
    w.AddInt32(ids, "Element", 5); // no text: skipped
    // A dynamic id is stored as a word and a decimal serial instead of a guid, and must give the
    // same value as EntityID::Dynamic(104).
    w.AddGuid(ids, "Element", "DynamicEntity 104");
    const NodeId actions = w.AddEnumerable(w.Root(), "Actions");
    w.AddSingle(w.AddObject(actions, "Element", "Test.SpeedActionData"), "Speed", 3.0f);
    w.AddSingle(w.AddObject(actions, "Element", "Test.UnknownActionData"), "Speed", 4.0f);
    // No speed field, so this action must end up with the default of -1.
    w.AddObject(actions, "Element", "Test.SpeedActionData");
    Loaded l(w);

    EntityIDArray found(1);
    l.fields.ReadEntityIDList("Targets", found);
    ASSERT_EQ(found.GetSize(), 2);
    EXPECT_EQ(found[0], EntityID(1, 0, 0, 0));
    EXPECT_EQ(found[1], EntityID::Dynamic(104));
    // A missing list leaves the array as it was, where a missing plain array field clears its
    // destination.
    l.fields.ReadEntityIDList("Missing", found);
    EXPECT_EQ(found.GetSize(), 2);

    SpeedAction::created = 0;
    // Registration has to come before the read, since an element without a factory is passed over.
    ActionDataRegistry::Register("Test.SpeedActionData", CreateSpeedAction);
    PointerArray list(1);
    l.fields.ReadActionList(list);
    // Cleared before the first ASSERT, so that a failure cannot leave the factory registered for
    // later tests.
    ActionDataRegistry::Clear();
    ASSERT_EQ(list.GetSize(), 2) << "the unregistered type is skipped";
    EXPECT_EQ(SpeedAction::created, 2);
    EXPECT_EQ(static_cast<SpeedAction*>(list[0])->speed, 3.0f);
    EXPECT_EQ(static_cast<SpeedAction*>(list[1])->speed, -1.0f);
    // The objects belong to the caller. The array holds untyped pointers, so the cast is needed
    // for delete to run the destructor.
    for (int32_t i = 0; i < list.GetSize(); ++i)
        delete static_cast<ActionData*>(list[i]);
}

TEST(FieldReaderTest, ShapeNamesAreCaseSensitive)
{
    struct Case
    {
        const char* name;
        int32_t shape;
    };
    // A name in the wrong case, an empty one and null all give the cube. This differs from a
    // volume record without a "Shape" field, which keeps its box.
    const Case cases[] = {
        {"Cube", ShapeCube},         {"Box", ShapeBox}, {"Sphere", ShapeSphere}, {"Capsule", ShapeCapsule},
        {"Cylinder", ShapeCylinder}, {"Pie", ShapePie}, {"sphere", ShapeCube},   {"", ShapeCube},
        {nullptr, ShapeCube}};
    for (const Case& c : cases)
        EXPECT_EQ(ShapeFromName(c.name), c.shape) << (c.name != nullptr ? c.name : "(null)");
}

TEST(FieldReaderTest, GeometricRecords)
{
    DocumentWriter w("Record");
    const NodeId gate = w.AddObject(w.Root(), "TriggerGate", "JX.Data.Common.TriggerGate");
    // Each matrix is filled with one number, so any single element tells which matrix was read: 3
    // for the gate, 4 for the first volume.
    w.AddMatrix(gate, "Matrix", std::vector<float>(16, 3.0f));
    const NodeId a = w.AddObject(gate, "TriggerVolumeA", "JX.Data.Common.TriggerVolume");
    w.AddMatrix(a, "Matrix", std::vector<float>(16, 4.0f));
    const NodeId volumeA = w.AddObject(a, "Volume", "JX.Data.Common.Volume");
    w.AddEnum(volumeA, "Shape", "Capsule");
    w.AddVector3(volumeA, "Dimensions", 1.0f, 2.0f, 3.0f);
    const NodeId b = w.AddObject(gate, "TriggerVolumeB", "JX.Data.Common.TriggerVolume");
    // No "Shape": the volume stays a Box.
    w.AddVector3(w.AddObject(b, "Volume", "JX.Data.Common.Volume"), "Dimensions", 5.0f, 5.0f, 5.0f);

    // The vertices lie on the record itself and the bounds in an object of their own; one
    // ReadBoundingVolume call collects both into the point array.
    w.AddVector3Array(w.Root(), "Vertices", {0, 0, 0, 1, 0, 0, 2, 0, 0});
    const NodeId bounds = w.AddObject(w.Root(), "BoundingVolume", "JX.Data.Common.BoundingVolume");
    w.AddVector3(bounds, "Center", 1.0f, 0.0f, 0.0f);
    Loaded l(w);

    TriggerGate record;
    l.fields.ReadTriggerGate(record);
    EXPECT_EQ(record.m_matrix.m[1][1], 3.0f);
    EXPECT_EQ(record.m_volumeA.m_matrix.m[2][2], 4.0f);
    EXPECT_EQ(record.m_volumeA.m_volume.m_shape, ShapeCapsule);
    ExpectVector(record.m_volumeA.m_volume.m_dimensions, 1.0f, 2.0f, 3.0f, 0.0f);
    EXPECT_EQ(record.m_volumeB.m_matrix.m[0][1], 0.0f) << "no matrix: the identity";
    EXPECT_EQ(record.m_volumeB.m_volume.m_shape, ShapeBox);
    EXPECT_EQ(record.m_volumeB.m_volume.m_dimensions.x, 5.0f);

    PointArray points;
    l.fields.ReadBoundingVolume(points);
    ASSERT_EQ(points.GetCount(), 3);
    EXPECT_EQ(points.GetPoints()[2].x, 2.0f);
    EXPECT_EQ(points.GetBoundingVolume().m_center.x, 1.0f);

    PointArray copy;
    copy.Assign(points);
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetPoints()[1].x, 1.0f);
    EXPECT_EQ(copy.GetBoundingVolume().m_center.x, 1.0f);
    // The y translation sits in row 3, column 1. Only the copy is moved, and the original's y
    // staying 0 proves that the two arrays do not share their points.
    Matrix shift = Matrix::Identity;
    shift.m[3][1] = 10.0f;
    copy.Transform(shift);
    EXPECT_EQ(copy.GetPoints()[2].y, 10.0f);
    EXPECT_EQ(points.GetPoints()[2].y, 0.0f);
}

TEST(PointArrayTest, FindNearestSegmentTestsEveryThirdSpan)
{
    // Control points along x: segments run 1-4 (x 1..4) and 4-7 (x 4..7).
    PointArray points;
    ASSERT_TRUE(points.Resize(8));
    for (int32_t i = 0; i < 8; ++i)
        points.GetPoints()[i] = Vector(static_cast<float>(i), 0.0f, 0.0f, 0.0f);

    struct Case
    {
        Vector query;
        int32_t index;
        float nearestX;
    };
    // The result is clamped to the ends of the segments: x = 20 gives 7 on the second, x = -5
    // gives 1 on the first, not the control point at 0. The query at 4 touches both segments
    // equally.
    const Case cases[] = {
        {{2.0f, 1.0f, 0.0f, 0.0f}, 0, 2.0f},  {{6.5f, -2.0f, 0.0f, 0.0f}, 1, 6.5f},
        {{4.0f, 3.0f, 0.0f, 0.0f}, 0, 4.0f}, // a tie keeps the earlier segment
        {{20.0f, 0.0f, 0.0f, 0.0f}, 1, 7.0f}, {{-5.0f, 0.0f, 0.0f, 9.0f}, 0, 1.0f}, // w plays no part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.x);
        int32_t index = -1;
        const Vector nearest = points.FindNearestSegment(c.query, index);
        EXPECT_EQ(index, c.index);
        EXPECT_FLOAT_EQ(nearest.x, c.nearestX);
    }

    PointArray few;
    // Four points end at index 3, so not even the first segment, 1 to 4, is complete.
    ASSERT_TRUE(few.Resize(4));
    int32_t index = -1;
    few.FindNearestSegment(Vector(1.0f, 1.0f, 1.0f, 0.0f), index);
    EXPECT_EQ(index, 0);
    PointArray none;
    index = -1;
    // With no points the query itself comes back. The index is set to 0 here too, so an index of 0
    // does not prove that a segment was found.
    const Vector query(3.0f, 2.0f, 1.0f, 0.0f);
    EXPECT_EQ(none.FindNearestSegment(query, index).x, 3.0f);
    EXPECT_EQ(index, 0);
}

TEST(DynamicEntityIDTest, SerialsStartAt100AfterAReset)
{
    // The counter is shared by the whole process, so without the reset the serials would depend on
    // which tests ran before.
    DynamicEntityID::ResetDynamicCounter();
    EntityID first;
    EntityID second;
    DynamicEntityID::MakeDynamic(first);
    DynamicEntityID::MakeDynamic(second);
    // The serial goes into the first word and the other three have all bits set; the next id takes
    // serial 101.
    EXPECT_EQ(first, EntityID(100, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_EQ(second, EntityID::Dynamic(101));
    EXPECT_TRUE(second.IsDynamic());
}
