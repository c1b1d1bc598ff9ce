/*
 * Checks how a graph is read from its byte form and what a failed read leaves behind. The writer
 * builds a blob of strings, node and kind counts, node records and connections; LoadBytes turns it
 * into nodes linked by id, with texts shared through the system's string table. Two results matter
 * after a refusal: the graph has no nodes and the string table is empty, so nothing half-read
 * stays. The same graph object can then be loaded again.
 */
#include "VScriptTestSupport.h"

#include "core/AssetReference.h"
#include "core/StringTable.h"
#include "engine/database/AssetTypeTable.h"

#include <map>

namespace {

// Serves as the asset lookup for as long as it lives and puts the previous one back when it goes,
// so such objects must be destroyed in the reverse order of their making.
class VScriptLoadFakeAssets : public AssetKeyLookup {
public:
    VScriptLoadFakeAssets() { m_previous = SetAssetKeyLookup(this); }
    ~VScriptLoadFakeAssets() override { SetAssetKeyLookup(m_previous); }
    // A key that is not in the map gives null, and the port's asset is then null too.
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        auto it = assets.find(key);
        return it != assets.end() ? it->second : nullptr;
    }
    std::map<uint32_t, AssetHandle> assets;

private:
    AssetKeyLookup* m_previous;
};

using VScriptLoadTest = VScriptTest;

// One node of every kind, connections, and strings used more than once.
VScriptWriter EveryKind()
{
    VScriptWriter w;
    w.AddCondition(30, 3, w.LiteralString(1, "same"), w.LiteralString(2, "same"));
    // Port 2 names node 40, which is written later, so links can be resolved only after the nodes
    // are read.
    w.AddAction(10, "PlaySound", {w.LiteralInt(1, 7), w.Connected(2, VScriptWriter::Int, 40, 1)}, true);
    w.AddEvent(20, "", "TriggerEntity", "Entered", {w.LiteralEntityID(1, "")});
    w.AddSendEvent(11, "00000005-0000-0000-0000-000000000001", "Open", {}, true);
    w.AddOperation(40, 1, w.LiteralInt(1, 0), w.Connected(2, VScriptWriter::Int, 99, 1), w.LiteralInt(3, 2));
    w.AddAction(12, "Wait", {});
    w.Connect(20, "Out", 30, "In");
    w.Connect(30, "True", 10, "In");
    return w;
}

TEST_F(VScriptLoadTest, EightZeroWordsMakeAnEmptyGraph)
{
    // The words are the string count, the node count, five kind counts and the connection count.
    const std::vector<uint8_t> blob(32, 0);
    VScript graph;
    EXPECT_TRUE(VScript::LoadBytes(blob.data(), 32, &graph));
    EXPECT_EQ(graph.GetNodeCount(), 0);
    EXPECT_EQ(graph.GetConnectionCount(), 0);
    EXPECT_FALSE(graph.IsActive());
    EXPECT_EQ(graph.GetOwner(), nullptr);
}

TEST_F(VScriptLoadTest, RecordsFillTheirKindsArraysInFileOrder)
{
    VScript& graph = Load(EveryKind());
    ASSERT_EQ(graph.GetNodeCount(), 6);
    const int32_t ids[] = {30, 10, 20, 11, 40, 12};
    const VScriptNode::Kind kinds[] = {VScriptNode::KindCondition, VScriptNode::KindAction,    VScriptNode::KindEvent,
                                       VScriptNode::KindSendEvent, VScriptNode::KindOperation, VScriptNode::KindAction};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(graph.GetNode(i)->GetID(), ids[i]);
        EXPECT_EQ(graph.GetNode(i)->GetKind(), kinds[i]);
        EXPECT_EQ(graph.GetNode(i)->GetGraph(), &graph);
    }
    EXPECT_EQ(graph.GetKindCount(VScriptNode::KindAction), 2);
    // The two actions sit next to each other in their array, in file order.
    EXPECT_EQ(static_cast<VScriptActionNode*>(graph.GetNode(5)), static_cast<VScriptActionNode*>(graph.GetNode(1)) + 1);

    auto* action = static_cast<VScriptActionNode*>(graph.FindNode(10));
    EXPECT_STREQ(action->GetActionName(), "PlaySound");
    EXPECT_TRUE(action->GetFlag());
    ASSERT_EQ(action->GetPortCount(), 2);
    EXPECT_EQ(action->GetPort(0)->GetInt(), 7);
    EXPECT_EQ(action->GetPort(1)->GetSourceNode(), graph.FindNode(40));
    auto* event = static_cast<VScriptEventNode*>(graph.FindNode(20));
    EXPECT_STREQ(event->GetChannelTypeName(), "TriggerEntity");
    EXPECT_STREQ(event->GetEventName(), "Entered");
    auto* send = static_cast<VScriptSendEventNode*>(graph.FindNode(11));
    EXPECT_EQ(send->GetTarget(), ID("00000005-0000-0000-0000-000000000001"));
    EXPECT_TRUE(send->IsConditional());
    // A source node id that names no node links to null.
    EXPECT_EQ(static_cast<VScriptOperationNode*>(graph.FindNode(40))->GetA().GetSourceNode(), nullptr);

    ASSERT_EQ(graph.GetConnectionCount(), 2);
    // A connection keeps the node ids themselves, not positions: node 30 stands at index 0 and
    // node 10 at index 1.
    EXPECT_EQ(graph.GetConnection(1)->m_sourceNode, 30);
    EXPECT_STREQ(VScriptText(graph.GetConnection(1)->m_outputName), "True");
    EXPECT_STREQ(VScriptText(graph.GetConnection(1)->m_inputName), "In");
    EXPECT_EQ(graph.GetConnection(1)->m_targetNode, 10);
}

TEST_F(VScriptLoadTest, EveryUseOfAStringHoldsOneReferenceUntilTheGraphGoes)
{
    VScript& graph = Load(EveryKind());
    auto* condition = static_cast<VScriptConditionNode*>(graph.FindNode(30));
    const InternedString* a = condition->GetA().GetLiteralString();
    ASSERT_NE(a, nullptr);
    // Equal text means the same pointer, so the two inputs share one entry with a count of 2
    // rather than two entries of 1.
    EXPECT_EQ(a, condition->GetB().GetLiteralString());
    EXPECT_EQ(a->m_refCount, 2);
    // "In" is the input name of both connections.
    EXPECT_EQ(graph.GetConnection(0)->m_inputName->m_refCount, 2);
    VScript::Destroy(&graph);
    // Destroy empties the graph but leaves the object, so its node count can still be read.
    EXPECT_EQ(graph.GetNodeCount(), 0);
    EXPECT_EQ(VScriptSystem::Instance().GetStrings().GetCount(), 0);
}

TEST_F(VScriptLoadTest, LiteralAssetReferencesSplitAtTheLastDot)
{
    VScriptLoadFakeAssets assets;
    // Only the addresses of these two matter, as distinct assets to find.
    int ship = 0;
    int dotted = 0;
    assets.assets[MakeAssetKey(AssetTypeFromName("Model"), "Ship")] = &ship;
    assets.assets[MakeAssetKey(AssetTypeFromName("Texture"), "hull.v2")] = &dotted;
    const struct
    {
        // Split at the last dot, "hull.v2.Texture" gives the name "hull.v2" and the type
        // "Texture"; a split at the first dot would look for the type "v2.Texture". "Ship" has no
        // dot, and the map holds no key for "Spaceship" or "Other".
        const char* reference;
        void* asset;
    } cases[] = {
        {"Ship.Model", &ship},       {"hull.v2.Texture", &dotted}, {"Ship", nullptr},
        {"Ship.Spaceship", nullptr}, {"Other.Model", nullptr},     {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        VScriptWriter w;
        w.AddAction(1, "Use", {w.LiteralAsset(1, c.reference)});
        VScript& graph = Load(w);
        EXPECT_EQ(static_cast<VScriptActionNode*>(graph.FindNode(1))->GetPort(0)->GetAsset(), c.asset);
    }
}

TEST_F(VScriptLoadTest, RegistryPathsFindExistingValuesAndCreateNone)
{
    ScopedRegistryValue value("VScriptLoadTest\\Existing");
    value->SetInt(12);
    const int32_t before = GetRegistry().GetValueCount();
    VScriptWriter w;
    w.AddAction(1, "Use",
                {w.RegistryValue(1, VScriptWriter::Int, "VScriptLoadTest\\Existing"),
                 w.RegistryValue(2, VScriptWriter::Int, "VScriptLoadTest\\Missing")});
    VScript& graph = Load(w);
    auto* action = static_cast<VScriptActionNode*>(graph.FindNode(1));
    EXPECT_EQ(action->GetPort(0)->GetRegistryValue(), value.Get());
    EXPECT_EQ(action->GetPort(0)->GetInt(), 12);
    EXPECT_EQ(action->GetPort(1)->GetRegistryValue(), nullptr);
    EXPECT_EQ(GetRegistry().GetValueCount(), before);
}

TEST_F(VScriptLoadTest, EveryTruncatedBlobIsRefusedAndLeavesAnEmptyGraph)
{
    VScriptWriter w = EveryKind();
    // These two nodes add ports that the other records lack, such as entity registry paths, a
    // matrix and a vector, so that cuts fall inside them as well.
    w.AddOperation(41, 4, w.EntityRegistry(1, VScriptWriter::Float, "00000001-0000-0000-0000-000000000001", "a\\b"),
                   w.EntityRegistryFromPort(2, VScriptWriter::Float, 20, 1, "a\\c"),
                   w.LiteralMatrix(3, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    w.AddCondition(42, 3, w.LiteralVector(1, 1, 2, 3, 4), w.LiteralBool(2, true));
    const std::vector<uint8_t> blob = w.Write();
    VScript graph;
    for (size_t size = 0; size < blob.size(); ++size) {
        // The copy has exactly the cut size, so a read past the end leaves the allocation and a
        // memory checker can see it.
        std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(size));
        // The one graph is used for each size, so a refusal must leave it fit for the next load.
        ASSERT_FALSE(VScript::LoadBytes(cut.data(), static_cast<uint32_t>(size), &graph)) << size;
        ASSERT_EQ(graph.GetNodeCount(), 0) << size;
        ASSERT_EQ(VScriptSystem::Instance().GetStrings().GetCount(), 0) << size;
    }
    EXPECT_TRUE(VScript::LoadBytes(blob.data(), static_cast<uint32_t>(blob.size()), &graph));
    EXPECT_EQ(graph.GetNodeCount(), 8);
    VScript::Destroy(&graph);
}

TEST_F(VScriptLoadTest, MalformedCountsAndKindsAreRefused)
{
    // The change comes after the two good nodes and before Write, so each case spoils one thing in
    // a blob that is otherwise well formed.
    const auto build = [](auto change) {
        VScriptWriter w;
        w.AddAction(1, "A", {});
        w.AddCondition(2, 1, w.LiteralInt(1, 1), w.LiteralInt(2, 2));
        change(w);
        return w.Write();
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> blob;
    } cases[] = {
        {"kind outside 0-4", build([](VScriptWriter& w) {
             w.AddRawNode(5, {3, 0, 0, 0});
         })},
        {"more records of a kind than counted", build([](VScriptWriter& w) {
             w.SetKindCounts({0, 0, 0, 2, 0});
         })},
        {"negative kind count", build([](VScriptWriter& w) {
             w.SetKindCounts({1, 0, 0, 1, -1});
         })},
        {"kind count above the node count", build([](VScriptWriter& w) {
             w.SetKindCounts({1, 0, 0, 1, 1000});
         })},
        {"kind counts that add up past the node count", build([](VScriptWriter& w) {
             // Each count of 2 fits the two nodes, but together they claim 10, so checking them
             // one by one is not enough.
             w.SetKindCounts({2, 2, 2, 2, 2});
         })},
        {"counted records that the bytes cannot hold", build([](VScriptWriter& w) {
             // Here the sum agrees with the two nodes, so the totals alone look right.
             w.SetKindCounts({0, 0, 0, 0, 2});
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VScript graph;
        EXPECT_FALSE(VScript::LoadBytes(c.blob.data(), static_cast<uint32_t>(c.blob.size()), &graph));
        EXPECT_EQ(graph.GetNodeCount(), 0);
        EXPECT_EQ(VScriptSystem::Instance().GetStrings().GetCount(), 0);
    }

    // Counts far beyond the blob are refused before anything is allocated.
    std::vector<uint8_t> huge;
    // No strings, 2,147,483,647 nodes and nothing else, in a blob of 32 bytes.
    for (uint32_t word : {0u, 0x7FFFFFFFu, 0u, 0u, 0u, 0u, 0u, 0u})
        VScriptWriter::Put32(huge, word);
    VScript graph;
    EXPECT_FALSE(VScript::LoadBytes(huge.data(), static_cast<uint32_t>(huge.size()), &graph));
    // 20,000 nodes fit 160 KB at 8 bytes each, but not 20,000 records of every kind.
    std::vector<uint8_t> wide;
    // No strings, 20,000 nodes and 20,000 of each of the five kinds, so the kinds claim 100,000
    // records.
    for (uint32_t word : {0u, 20000u, 20000u, 20000u, 20000u, 20000u, 20000u})
        VScriptWriter::Put32(wide, word);
    wide.resize(wide.size() + 20000 * 8, 0);
    EXPECT_FALSE(VScript::LoadBytes(wide.data(), static_cast<uint32_t>(wide.size()), &graph));
    EXPECT_EQ(graph.GetNodeCount(), 0);
    // An unterminated last string.
    std::vector<uint8_t> unterminated;
    // One string is announced and the blob ends after its first letter, with no closing zero.
    VScriptWriter::Put32(unterminated, 1);
    unterminated.push_back('x');
    EXPECT_FALSE(VScript::LoadBytes(unterminated.data(), static_cast<uint32_t>(unterminated.size()), &graph));
}

TEST_F(VScriptLoadTest, StringIndicesThatNameNoStringReadAsTheEmptyText)
{
    VScriptWriter w;
    w.AddAction(1, "A", {w.LiteralString(1, "kept")});
    std::vector<uint8_t> blob = w.Write();
    // The action's name index (after S, two strings, six counts, kind and id) becomes 77.
    const size_t nameAt = 4 + 2 + 5 + 24 + 8;
    // 4 + 2 + 5 + 24 + 8 is 43, the low byte of the index. The blob has two strings, so 77 is past
    // the end, yet the load succeeds and the port's own text is untouched.
    blob[nameAt] = 77;
    VScript graph;
    ASSERT_TRUE(VScript::LoadBytes(blob.data(), static_cast<uint32_t>(blob.size()), &graph));
    auto* action = static_cast<VScriptActionNode*>(graph.FindNode(1));
    EXPECT_STREQ(action->GetActionName(), "");
    EXPECT_STREQ(action->GetPort(0)->GetString(), "kept");
    VScript::Destroy(&graph);
}

TEST_F(VScriptLoadTest, LoadReadsTheVScriptBytesOfTheReadersNode)
{
    VScriptWriter w;
    w.AddAction(3, "A", {});
    DocumentWriter doc("Record");
    doc.AddByteArray(doc.Root(), "VScript", w.Write());
    LoadedRecord loaded(doc);
    loaded.doc.SelectRoot();
    VScript graph;
    ASSERT_TRUE(VScript::Load(loaded.doc, &graph));
    EXPECT_EQ(graph.GetNodeCount(), 1);
    EXPECT_EQ(loaded.doc.GetCurrentNode(), loaded.doc.SelectRoot());

    DocumentWriter empty("Record");
    LoadedRecord none(empty);
    none.doc.SelectRoot();
    // The graph still holds the node of the first load, so this also shows that a failed Load
    // empties it.
    EXPECT_FALSE(VScript::Load(none.doc, &graph));
    EXPECT_EQ(graph.GetNodeCount(), 0);
}

} // namespace
