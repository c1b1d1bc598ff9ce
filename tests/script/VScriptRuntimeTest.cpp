/*
 * Checks what a loaded graph does when it runs. A test either calls Execute on a node or makes the
 * graph active and fires an event on an entity; an event node then copies the arguments into its
 * ports and passes the run along its connections, with a flag that tells whether the local player
 * took part. Ports can take their values from other nodes, registry values or entity registries.
 * Results are read from a counter node, a recording event handler or an action handler. The
 * handler, the player query and the argument pool belong to the shared VScriptSystem, not to a
 * graph.
 */
#include "VScriptTestSupport.h"

#include "core/RegistryValue.h"
#include "engine/entity/EntityChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/LuaEventArgs.h"

#include <climits>
#include <cstring>

namespace {

using VScriptRuntimeW = VScriptWriter;
using PortMaker = VScriptRuntimeW::Port (*)(VScriptRuntimeW&);

// TriggerA and TriggerB are used for entities on the test trigger channel. The player id counts as
// the player only while g_localPlayer holds it; a test that adds no entity for it uses it as an id
// that resolves to nothing.
const std::string TriggerA = "00000007-0000-0000-0000-00000000000a";
const std::string TriggerB = "00000007-0000-0000-0000-00000000000b";
const std::string VScriptRuntimePlayerId = "00000008-0000-0000-0000-000000000001";
const std::string OtherId = "00000008-0000-0000-0000-000000000002";

// "TriggerEntityChannel" under "EntityChannel" with the events the tests fire.
class TestTriggerChannel : public ChannelDefinition {
public:
    TestTriggerChannel() : ChannelDefinition("TriggerEntityChannel", EntityChannel::Instance())
    {
        if (m_channel == nullptr)
            return;
        for (const char* name : {"Entered", "Exited", "Open"})
            m_channel->AddEvent(name);
    }
    // Both triggers answer with the definition from here, which is why one class listener hears
    // events fired on either.
    static const ChannelDefinition* Instance()
    {
        static ChannelDefinition* s_definition = nullptr;
        return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* { return new TestTriggerChannel(); });
    }
};

class TestTrigger : public Entity {
public:
    const ChannelDefinition* GetChannelDefinition() const override { return TestTriggerChannel::Instance(); }
};

// Keeps a copy of every payload the event delivers.
class VScriptRuntimeRecordingHandler : public EventHandler {
public:
    explicit VScriptRuntimeRecordingHandler(std::vector<std::vector<uint8_t>>& out) : m_out(out) { }
    // The block belongs to the sender and may be filled again after the call, so keeping the
    // pointer would not do.
    void Invoke(const EventPayload& payload) override
    {
        const auto* bytes = static_cast<const uint8_t*>(payload.m_block);
        m_out.emplace_back(bytes, bytes + payload.m_size);
    }
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }

private:
    std::vector<std::vector<uint8_t>>& m_out;
};

EntityID g_localPlayer;

// The result tells whether there is a player, so a null id gives false; out is written in both
// cases.
bool LocalPlayer(EntityID& out)
{
    out = g_localPlayer;
    return !out.IsNull();
}

class VScriptRuntimeTest : public VScriptTest {
protected:
    // Out (port 1) of an operation node after it ran.
    static VScriptPort& Out(VScript& graph, int32_t node) { return *graph.FindNode(node)->FindPort(1); }

    // Adds an operation node that adds 1 to its own Out each time it runs.
    static void AddCounter(VScriptRuntimeW& w, int32_t id)
    {
        // Input A follows port 1 of the same node, so the sum of the old Out and 1 is stored back:
        // 0, 1, 2. B is the literal 1.
        w.AddOperation(id, 4, w.LiteralInt(1, 0), w.Connected(2, VScriptRuntimeW::Int, id, 1), w.LiteralInt(3, 1));
    }

    // The entities are packed as handles in the order in which an event node's two ports receive
    // them, and a null entity as a null handle. The event has to exist on the entity's channel,
    // since the result of FindEvent is used at once.
    void FireTwoEntities(Entity& on, const char* event, Entity* first, Entity* second)
    {
        uint8_t block[128] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackPointer(writer, first != nullptr ? EntityHandle::Get(first->GetEntityID()) : nullptr);
        EventArgs::PackPointer(writer, second != nullptr ? EntityHandle::Get(second->GetEntityID()) : nullptr);
        on.GetChannel()->FindEvent(event)->Fire(block, writer.GetSize());
    }
};

TEST_F(VScriptRuntimeTest, UnresolvedPortsReadTheirTypesDefault)
{
    VScriptRuntimeW w;
    w.AddAction(1, "Probe",
                {w.NoSource(1, VScriptRuntimeW::Bool), w.NoSource(2, VScriptRuntimeW::Int),
                 w.NoSource(3, VScriptRuntimeW::Float), w.NoSource(4, VScriptRuntimeW::String),
                 w.NoSource(5, VScriptRuntimeW::Matrix), w.NoSource(6, VScriptRuntimeW::Vector),
                 w.NoSource(7, VScriptRuntimeW::EntityID), w.NoSource(8, VScriptRuntimeW::Asset),
                 w.Connected(9, VScriptRuntimeW::Bool, 77, 1), w.Connected(10, VScriptRuntimeW::Int, 1, 99),
                 w.RegistryValue(11, VScriptRuntimeW::Bool, "VScriptRuntimeTest\\Nothing"),
                 w.EntityRegistry(12, VScriptRuntimeW::Bool, OtherId, "Vars\\Flag")});
    VScript& graph = Load(w);
    auto* node = static_cast<VScriptActionNode*>(graph.FindNode(1));
    // Port ids start at 1 and GetPort counts from 0, so these are ids 1, 9, 11 and 12: no source,
    // a missing node, a missing registry value and a missing entity. A Bool without a value reads
    // true, unlike the zeros of the number types.
    for (int32_t i : {0, 8, 10, 11})
        EXPECT_TRUE(node->GetPort(i)->GetBool()) << i;
    // These ports are asked through the getters of other types too, not just their own, and answer
    // with zero, an empty text, the identity matrix or null.
    for (int32_t i = 1; i < 8; ++i) {
        SCOPED_TRACE(i);
        VScriptPort& port = *node->GetPort(i);
        EXPECT_EQ(port.GetInt(), 0);
        EXPECT_EQ(port.GetFloat(), 0.0f);
        EXPECT_STREQ(port.GetString(), "");
        const Matrix m = port.GetMatrix();
        EXPECT_EQ(std::memcmp(&m, &Matrix::Identity, sizeof(Matrix)), 0);
        const Vector v = port.GetVector();
        EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0);
        EXPECT_TRUE(port.GetEntityID().IsNull());
        EXPECT_EQ(port.GetAsset(), nullptr);
    }
    // Id 10 names node 1, which exists, but a port 99 that does not.
    EXPECT_EQ(node->GetPort(9)->GetInt(), 0);
}

TEST_F(VScriptRuntimeTest, ConnectedPortsFollowTheirChainAndALoopReadsAsAbsent)
{
    VScriptRuntimeW w;
    // Port 1 leads to port 5 of node 2 and on to the 9 of node 4. Links name port ids, not
    // positions: port 5 is the only port of node 2. Ports 2 and 3 lead to node 3, whose port leads
    // back to port 3, so neither finds a value.
    w.AddAction(1, "Read",
                {w.Connected(1, VScriptRuntimeW::Int, 2, 5), w.Connected(2, VScriptRuntimeW::Bool, 3, 1),
                 w.Connected(3, VScriptRuntimeW::Int, 3, 1)});
    w.AddAction(2, "Middle", {w.Connected(5, VScriptRuntimeW::Int, 4, 1)});
    w.AddAction(3, "Loop", {w.Connected(1, VScriptRuntimeW::Int, 1, 3)});
    w.AddAction(4, "Value", {w.LiteralInt(1, 9)});
    VScript& graph = Load(w);
    auto* node = static_cast<VScriptActionNode*>(graph.FindNode(1));
    EXPECT_EQ(node->GetPort(0)->GetInt(), 9);
    EXPECT_EQ(node->GetPort(2)->GetInt(), 0);
    // The default is that of the port being read: the same loop gives 0 as Int above and true as
    // Bool here.
    EXPECT_TRUE(node->GetPort(1)->GetBool());
    // Writes through a connected port do nothing.
    node->GetPort(0)->SetInt(4);
    EXPECT_EQ(node->GetPort(0)->GetInt(), 9);
}

TEST_F(VScriptRuntimeTest, ConditionsPickTrueOrFalseByTheirOperator)
{
    // As the cases show, operator 3 tests equal, 4 unequal, 5 less and 7 greater; 1 passes even
    // for 0 against 1, while 2 and 9 fail for 0 against 0. Numbers of different types compare by
    // value, so Int 3 is less than Float 3.5. Text ignores case, and the text "1" is not equal to
    // the number 1. Two different ids pass operator 5 although the left one ends in the higher
    // digit, so do not read that as numeric order.
    const struct
    {
        int32_t op;
        PortMaker a;
        PortMaker b;
        bool expected;
    } cases[] = {
        {5, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 3); },
         [](VScriptRuntimeW& w) { return w.LiteralFloat(2, 3.5f); }, true},
        {3, [](VScriptRuntimeW& w) { return w.LiteralBool(1, true); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 1); }, true},
        {3, [](VScriptRuntimeW& w) { return w.NoSource(1, VScriptRuntimeW::Bool); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 1); }, true},
        {3, [](VScriptRuntimeW& w) { return w.NoSource(1, VScriptRuntimeW::Int); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 0); }, true},
        {1, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 0); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 1); }, true},
        {2, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 0); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 0); }, false},
        {9, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 0); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 0); }, false},
        {4, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 2); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 2); }, false},
        {6, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 2); },
         [](VScriptRuntimeW& w) { return w.LiteralFloat(2, 2.0f); }, true},
        {7, [](VScriptRuntimeW& w) { return w.LiteralFloat(1, 2.5f); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 2); }, true},
        {8, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 1); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 2); }, false},
        {5, [](VScriptRuntimeW& w) { return w.LiteralInt(1, INT_MIN); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 1); }, true},
        {3, [](VScriptRuntimeW& w) { return w.LiteralString(1, "Alpha"); },
         [](VScriptRuntimeW& w) { return w.LiteralString(2, "aLPHA"); }, true},
        {5, [](VScriptRuntimeW& w) { return w.LiteralString(1, "a"); },
         [](VScriptRuntimeW& w) { return w.LiteralString(2, "B"); }, true},
        {3, [](VScriptRuntimeW& w) { return w.LiteralVector(1, 1, 2, 3, 4); },
         [](VScriptRuntimeW& w) { return w.LiteralVector(2, 1, 2, 3, 4); }, true},
        {3, [](VScriptRuntimeW& w) { return w.LiteralVector(1, 1, 2, 3, 4); },
         [](VScriptRuntimeW& w) { return w.LiteralVector(2, 1, 2, 3, 5); }, false},
        {3, [](VScriptRuntimeW& w) { return w.LiteralEntityID(1, OtherId); },
         [](VScriptRuntimeW& w) { return w.LiteralEntityID(2, OtherId); }, true},
        {5, [](VScriptRuntimeW& w) { return w.LiteralEntityID(1, OtherId); },
         [](VScriptRuntimeW& w) { return w.LiteralEntityID(2, VScriptRuntimePlayerId); }, true},
        {3, [](VScriptRuntimeW& w) { return w.LiteralString(1, "1"); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 1); }, false},
        {7, [](VScriptRuntimeW& w) { return w.LiteralString(1, "1"); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 1); }, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index++);
        VScriptRuntimeW w;
        w.AddCondition(1, c.op, c.a(w), c.b(w));
        AddCounter(w, 2);
        AddCounter(w, 3);
        // The lower-case name still finds the "True" output, so output names match without regard
        // to case.
        w.Connect(1, "true", 2, "In");
        w.Connect(1, "False", 3, "In");
        VScript& graph = Load(w);
        graph.FindNode(1)->Execute(false);
        EXPECT_EQ(Out(graph, 2).GetInt(), c.expected ? 1 : 0);
        EXPECT_EQ(Out(graph, 3).GetInt(), c.expected ? 0 : 1);
    }
}

TEST_F(VScriptRuntimeTest, OperationsComputeIntoOutByTheirTypes)
{
    // Here 1 assigns, 2 and 3 test equal and unequal, and 4 to 7 add, subtract, multiply and
    // divide. These are not the codes of the conditions, where 3 tests equal. An Out that starts
    // at 99 shows whether anything was stored: code 8, an addition with a Bool input, a comparison
    // into an Int and the assignment of a Float to an Int leave it at 99.
    const struct
    {
        int32_t op;
        PortMaker out;
        PortMaker a;
        PortMaker b;
        // Out is read as Float whatever its type, so a Bool gives 1 or 0. Dividing by zero stores
        // 0 in both Int and Float; 7.9 + 0 into an Int is cut to 7; -7 / 2 is cut towards zero to
        // -3, not -4; INT_MAX + 1 wraps to INT_MIN.
        float expected;
    } cases[] = {
        {7, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 99); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 7); }, [](VScriptRuntimeW& w) { return w.LiteralInt(3, 0); },
         0.0f},
        {7, [](VScriptRuntimeW& w) { return w.LiteralFloat(1, 5.0f); },
         [](VScriptRuntimeW& w) { return w.LiteralFloat(2, 1.0f); },
         [](VScriptRuntimeW& w) { return w.LiteralFloat(3, 0.0f); }, 0.0f},
        {4, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 99); },
         [](VScriptRuntimeW& w) { return w.LiteralFloat(2, 7.9f); },
         [](VScriptRuntimeW& w) { return w.LiteralFloat(3, 0.0f); }, 7.0f},
        {4, [](VScriptRuntimeW& w) { return w.LiteralFloat(1, 0.0f); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 5); },
         [](VScriptRuntimeW& w) { return w.LiteralFloat(3, 0.5f); }, 5.5f},
        {5, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 0); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 5); }, [](VScriptRuntimeW& w) { return w.LiteralInt(3, 7); },
         -2.0f},
        {6, [](VScriptRuntimeW& w) { return w.LiteralFloat(1, 0.0f); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 3); }, [](VScriptRuntimeW& w) { return w.LiteralInt(3, 4); },
         12.0f},
        {7, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 0); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, -7); }, [](VScriptRuntimeW& w) { return w.LiteralInt(3, 2); },
         -3.0f},
        {4, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 0); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, INT_MAX); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(3, 1); }, static_cast<float>(INT_MIN)},
        {8, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 99); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 1); }, [](VScriptRuntimeW& w) { return w.LiteralInt(3, 1); },
         99.0f},
        {4, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 99); },
         [](VScriptRuntimeW& w) { return w.LiteralBool(2, true); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(3, 1); }, 99.0f},
        {4, [](VScriptRuntimeW& w) { return w.LiteralBool(1, false); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 1); }, [](VScriptRuntimeW& w) { return w.LiteralInt(3, 1); },
         0.0f},
        {2, [](VScriptRuntimeW& w) { return w.LiteralBool(1, false); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 3); },
         [](VScriptRuntimeW& w) { return w.LiteralFloat(3, 3.0f); }, 1.0f},
        {3, [](VScriptRuntimeW& w) { return w.LiteralBool(1, true); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 3); },
         [](VScriptRuntimeW& w) { return w.LiteralFloat(3, 3.0f); }, 0.0f},
        {2, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 99); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 3); }, [](VScriptRuntimeW& w) { return w.LiteralInt(3, 3); },
         99.0f},
        {1, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 0); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(2, 42); }, [](VScriptRuntimeW& w) { return w.LiteralInt(3, 0); },
         42.0f},
        {1, [](VScriptRuntimeW& w) { return w.LiteralInt(1, 99); },
         [](VScriptRuntimeW& w) { return w.LiteralFloat(2, 2.5f); },
         [](VScriptRuntimeW& w) { return w.LiteralInt(3, 0); }, 99.0f},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index++);
        VScriptRuntimeW w;
        w.AddOperation(1, c.op, c.out(w), c.a(w), c.b(w));
        VScript& graph = Load(w);
        graph.FindNode(1)->Execute(false);
        EXPECT_EQ(Out(graph, 1).GetFloat(), c.expected);
    }
}

TEST_F(VScriptRuntimeTest, AssignCopiesTextsMatricesVectorsAndLiteralIDs)
{
    VScriptRuntimeW w;
    w.AddOperation(1, 1, w.LiteralString(1, "old"), w.LiteralString(2, "new"), w.NoSource(3, VScriptRuntimeW::Int));
    w.AddOperation(2, 1, w.LiteralVector(1, 0, 0, 0, 0), w.LiteralVector(2, 1, 2, 3, 4),
                   w.NoSource(3, VScriptRuntimeW::Int));
    w.AddOperation(3, 1, w.LiteralEntityID(1, ""), w.LiteralEntityID(2, OtherId), w.NoSource(3, VScriptRuntimeW::Int));
    // Source and destination are the same text: letting go of the old one before holding the new
    // one could free the text being assigned.
    w.AddOperation(4, 1, w.LiteralString(1, "self"), w.Connected(2, VScriptRuntimeW::String, 4, 1),
                   w.NoSource(3, VScriptRuntimeW::Int));
    VScript& graph = Load(w);
    for (int32_t id = 1; id <= 4; ++id)
        graph.FindNode(id)->Execute(false);
    EXPECT_STREQ(Out(graph, 1).GetString(), "new");
    EXPECT_EQ(Out(graph, 2).GetVector().z, 3.0f);
    EXPECT_EQ(Out(graph, 3).GetEntityID(), ID(OtherId));
    EXPECT_STREQ(Out(graph, 4).GetString(), "self");
}

TEST_F(VScriptRuntimeTest, ConditionalOperationsOperateOnlyOnAPassedFlagButAlwaysContinue)
{
    VScriptRuntimeW w;
    // The last argument makes the operation conditional: without the flag it skips the sum but
    // still goes on to node 2, which is why node 2 counts both runs and node 1 only the second.
    w.AddOperation(1, 4, w.LiteralInt(1, 0), w.Connected(2, VScriptRuntimeW::Int, 1, 1), w.LiteralInt(3, 1), true);
    AddCounter(w, 2);
    w.Connect(1, "DONE", 2, "In");
    VScript& graph = Load(w);
    graph.FindNode(1)->Execute(false);
    EXPECT_EQ(Out(graph, 1).GetInt(), 0);
    EXPECT_EQ(Out(graph, 2).GetInt(), 1);
    graph.FindNode(1)->Execute(true);
    EXPECT_EQ(Out(graph, 1).GetInt(), 1);
    EXPECT_EQ(Out(graph, 2).GetInt(), 2);
}

TEST_F(VScriptRuntimeTest, AGraphThatLoopsIsCutAtTheDepthLimit)
{
    VScriptRuntimeW w;
    AddCounter(w, 1);
    w.Connect(1, "Done", 1, "In");
    VScript& graph = Load(w);
    graph.FindNode(1)->Execute(false);
    // The first run is at depth 0 and the last at MaxExecutionDepth, which makes one more run than
    // the limit.
    EXPECT_EQ(Out(graph, 1).GetInt(), VScript::MaxExecutionDepth + 1);
    // The next firing starts from the top again.
    graph.FindNode(1)->Execute(false);
    EXPECT_EQ(Out(graph, 1).GetInt(), 2 * (VScript::MaxExecutionDepth + 1));
}

TEST_F(VScriptRuntimeTest, RegistryPortsReadAndWriteGlobalAndEntityValues)
{
    // Must exist before the load, because a global path is looked up then and not created.
    ScopedRegistryValue global("VScriptRuntimeTest\\Counter");
    global->SetInt(5);
    Entity& holder = AddEntity(OtherId);
    VScriptRuntimeW w;
    w.AddAction(1, "Vars",
                {w.RegistryValue(1, VScriptRuntimeW::Int, "VScriptRuntimeTest\\Counter"),
                 w.RegistryValue(2, VScriptRuntimeW::Int, "VScriptRuntimeTest\\Absent"),
                 w.EntityRegistry(3, VScriptRuntimeW::Float, OtherId, "Vars\\Speed"),
                 w.EntityRegistry(4, VScriptRuntimeW::Float, VScriptRuntimePlayerId, "Vars\\Speed"),
                 w.EntityRegistryFromPort(5, VScriptRuntimeW::String, 2, 1, "Vars\\Name"),
                 w.NoSource(6, VScriptRuntimeW::Int)});
    w.AddAction(2, "Holder", {w.LiteralEntityID(1, OtherId)});
    VScript& graph = Load(w);
    auto* node = static_cast<VScriptActionNode*>(graph.FindNode(1));

    EXPECT_EQ(node->GetPort(0)->GetInt(), 5);
    node->GetPort(0)->SetInt(6);
    EXPECT_EQ(global->GetInt(), 6);
    const int32_t values = GetRegistry().GetValueCount();
    // The absent path has no value behind it, so the write is lost and the registry does not grow.
    node->GetPort(1)->SetInt(1);
    EXPECT_EQ(GetRegistry().GetValueCount(), values);

    // Unlike a global path, an entity path can bring its value into being: the holder starts with
    // no registry, and has both the registry and the value after the write below.
    EXPECT_FALSE(holder.HasObjectRegistry());
    EXPECT_EQ(node->GetPort(2)->GetFloat(), 0.0f);
    node->GetPort(2)->SetFloat(3.5f);
    ASSERT_TRUE(holder.HasObjectRegistry());
    EXPECT_EQ(holder.GetObjectRegistry().GetHandle("Vars\\Speed")->GetFloat(), 3.5f);
    EXPECT_EQ(node->GetPort(2)->GetFloat(), 3.5f);
    // No entity with the id: nothing is read or written.
    node->GetPort(3)->SetFloat(1.0f);
    EXPECT_EQ(node->GetPort(3)->GetFloat(), 0.0f);
    // The id held by another node's port.
    node->GetPort(4)->SetString("Falcon");
    EXPECT_STREQ(holder.GetObjectRegistry().GetHandle("Vars\\Name")->GetString(), "Falcon");
    EXPECT_STREQ(node->GetPort(4)->GetString(), "Falcon");
    // Ports without a source store nothing.
    node->GetPort(5)->SetInt(3);
    EXPECT_EQ(node->GetPort(5)->GetInt(), 0);
}

// Node 2: an operation that adds 1 to its own Out each time it runs.
void AddCounterNode(VScriptRuntimeW& w)
{
    // AddCounter is a protected member of the fixture, out of reach for TriggerListener, so the
    // same node is built here with a fixed id.
    w.AddOperation(2, 4, w.LiteralInt(1, 0), w.Connected(2, VScriptRuntimeW::Int, 2, 1), w.LiteralInt(3, 1));
}

// An event node on the trigger class channel that counts its firings (node 2) and keeps the
// two entities it receives in its ports.
VScriptRuntimeW TriggerListener(const char* event = "Entered")
{
    VScriptRuntimeW w;
    // The two ports are overwritten by the entities of each event received, so they show who was
    // in the last one.
    w.AddEvent(1, "", "TriggerEntity", event, {w.LiteralEntityID(1, ""), w.LiteralEntityID(2, "")});
    AddCounterNode(w);
    w.Connect(1, "Out", 2, "In");
    return w;
}

TEST_F(VScriptRuntimeTest, ClassChannelListenersHearEveryEntityOfTheClassWhileActive)
{
    TestTrigger& a = AddEntity<TestTrigger>(TriggerA);
    TestTrigger& b = AddEntity<TestTrigger>(TriggerB);
    Entity& other = AddEntity(OtherId);
    VScript& graph = Load(TriggerListener());
    auto* listener = static_cast<VScriptEventNode*>(graph.FindNode(1));

    FireTwoEntities(a, "Entered", &a, &other);
    EXPECT_EQ(Out(graph, 2).GetInt(), 0);
    VScript::SetActive(&graph, true);
    FireTwoEntities(a, "Entered", &a, &other);
    FireTwoEntities(b, "Entered", &b, &other);
    FireTwoEntities(b, "Exited", &b, &other);
    EXPECT_EQ(Out(graph, 2).GetInt(), 2);
    EXPECT_EQ(listener->GetPort(0)->GetEntityID(), ID(TriggerB));
    EXPECT_EQ(listener->GetPort(1)->GetEntityID(), ID(OtherId));

    // Re-activation leaves one handler; deactivation none.
    VScript::SetActive(&graph, false);
    VScript::SetActive(&graph, true);
    // Had the second activation added another handler, the next event would take the count from 2
    // to 4.
    VScript::SetActive(&graph, true);
    FireTwoEntities(a, "Entered", &a, nullptr);
    EXPECT_EQ(Out(graph, 2).GetInt(), 3);
    EXPECT_TRUE(listener->GetPort(1)->GetEntityID().IsNull());
    VScript::SetActive(&graph, false);
    FireTwoEntities(a, "Entered", &a, &other);
    EXPECT_EQ(Out(graph, 2).GetInt(), 3);
}

TEST_F(VScriptRuntimeTest, InANetworkGameOnlyTheLocalPlayerFiresPlayerEvents)
{
    TestTrigger& trigger = AddEntity<TestTrigger>(TriggerA);
    Entity& player = AddEntity(VScriptRuntimePlayerId);
    Entity& other = AddEntity(OtherId);
    VScriptSystem::Instance().SetLocalPlayerQuery(&LocalPlayer);
    g_localPlayer = ID(VScriptRuntimePlayerId);
    // In the three firings below the trigger stays the same; only the second entity and the known
    // player change. The other entity is dropped, the player's entry counts, and with a null
    // player nothing counts.
    GameNetworkIdentity::Instance().m_networkGame = true;
    VScript& graph = Load(TriggerListener());
    VScript::SetActive(&graph, true);

    FireTwoEntities(trigger, "Entered", &trigger, &other);
    EXPECT_EQ(Out(graph, 2).GetInt(), 0);
    FireTwoEntities(trigger, "Entered", &trigger, &player);
    EXPECT_EQ(Out(graph, 2).GetInt(), 1);
    g_localPlayer = EntityID();
    FireTwoEntities(trigger, "Entered", &trigger, &player);
    EXPECT_EQ(Out(graph, 2).GetInt(), 1);
}

TEST_F(VScriptRuntimeTest, EntityListenersNeedTheirEntity)
{
    Entity& source = AddEntity(OtherId);
    VScriptRuntimeW w;
    // Node 1 has its entity and event. Node 3 names an entity that was not added and node 4 an
    // event the channel lacks. All three lead to node 2, so a count of 1 shows that just one of
    // them listens.
    w.AddEvent(1, OtherId, "", "TriggerEntered", {});
    w.AddEvent(3, VScriptRuntimePlayerId, "", "TriggerEntered", {});
    w.AddEvent(4, OtherId, "", "NoSuchEvent", {});
    AddCounterNode(w);
    for (int32_t node : {1, 3, 4})
        w.Connect(node, "Out", 2, "In");
    VScript& graph = Load(w);
    VScript::SetActive(&graph, true);
    source.GetChannel()->SendEventEntity("TriggerEntered", nullptr);
    EXPECT_EQ(Out(graph, 2).GetInt(), 1);
    VScript::SetActive(&graph, false);
    source.GetChannel()->SendEventEntity("TriggerEntered", nullptr);
    EXPECT_EQ(Out(graph, 2).GetInt(), 1);
}

class SendEventTest : public VScriptRuntimeTest {
protected:
    void SetUp() override
    {
        VScriptRuntimeTest::SetUp();
        m_target = &AddEntity<TestTrigger>(TriggerA);
        m_target->GetChannel()->FindEvent("Open")->AddHandler(new VScriptRuntimeRecordingHandler(m_payloads));
    }

    TestTrigger* m_target = nullptr;
    std::vector<std::vector<uint8_t>> m_payloads;
};

TEST_F(SendEventTest, SendsTheTargetThenEveryPortInOrder)
{
    Entity& other = AddEntity(OtherId);
    VScriptRuntimeW w;
    w.AddSendEvent(1, TriggerA, "Open",
                   {w.LiteralInt(1, 5), w.LiteralString(2, "hi"), w.LiteralFloat(3, 2.5f),
                    w.NoSource(4, VScriptRuntimeW::Bool), w.LiteralEntityID(5, OtherId)});
    // Node 2 has no entity to send to and node 3 no such event, so the payload count stays at 1.
    w.AddSendEvent(2, VScriptRuntimePlayerId, "Open", {});
    w.AddSendEvent(3, TriggerA, "NoSuchEvent", {});
    VScript& graph = Load(w);
    graph.FindNode(1)->Execute(false);
    graph.FindNode(2)->Execute(false);
    graph.FindNode(3)->Execute(false);
    ASSERT_EQ(m_payloads.size(), 1u);

    EventArgsReader reader(m_payloads[0].data(), static_cast<uint32_t>(m_payloads[0].size()));
    EXPECT_EQ(EventArgs::ReadEntity(reader), EntityHandle::Get(ID(TriggerA)));
    EXPECT_EQ(EventArgs::ReadInt(reader), 5);
    EXPECT_STREQ(EventArgs::ReadString(reader), "hi");
    EXPECT_EQ(EventArgs::ReadFloat(reader), 2.5f);
    // The Bool without a source is sent as an Int, 1 for its default of true.
    EXPECT_EQ(EventArgs::ReadInt(reader), 1);
    EXPECT_EQ(EventArgs::ReadEntity(reader), EntityHandle::Get(other.GetEntityID()));
    EXPECT_EQ(reader.GetOffset(), m_payloads[0].size());
    // The pool is full again after three runs, so none of them kept a buffer.
    EXPECT_EQ(VScriptSystem::Instance().GetPoolSize(), VScriptSystem::PoolCapacity);
}

TEST_F(SendEventTest, AValueThatDoesNotFitAndEveryValueAfterItAreLeftOut)
{
    // Each text of 123 letters takes 128 bytes in the payload. With 4 bytes for the target, three
    // make 388; a fourth would need 516.
    const std::string longText(123, 'x');
    VScriptRuntimeW w;
    w.AddSendEvent(1, TriggerA, "Open",
                   {w.LiteralString(1, longText), w.LiteralString(2, longText), w.LiteralString(3, longText),
                    w.LiteralString(4, longText), w.LiteralInt(5, 7)});
    VScript& graph = Load(w);
    graph.FindNode(1)->Execute(false);
    ASSERT_EQ(m_payloads.size(), 1u);
    // The Int after the fourth text needs few bytes but is dropped too: sending it would put it
    // where a reader expects the text.
    EXPECT_EQ(m_payloads[0].size(), 4u + 3u * 128u);
}

TEST_F(SendEventTest, TheConditionalFlagOrTheNetworkAuthorityDecides)
{
    VScriptRuntimeW w;
    // Node 1 is conditional and follows the flag; node 2 is not, and sends in a local game even
    // with a false flag.
    w.AddSendEvent(1, TriggerA, "Open", {}, true);
    w.AddSendEvent(2, TriggerA, "Open", {}, false);
    VScript& graph = Load(w);
    graph.FindNode(1)->Execute(false);
    EXPECT_EQ(m_payloads.size(), 0u);
    graph.FindNode(1)->Execute(true);
    EXPECT_EQ(m_payloads.size(), 1u);
    graph.FindNode(2)->Execute(false);
    EXPECT_EQ(m_payloads.size(), 2u);

    // A network game run by another machine: only the flag counts.
    int state = 0;
    GameNetworkIdentity::Instance().m_networkGame = true;
    // Points at a local variable, so it has to be null again before the test returns.
    GameNetworkIdentity::Instance().m_state = &state;
    // Node 2 does not send even with a true flag, because it depends on which machine runs the
    // game.
    graph.FindNode(2)->Execute(true);
    EXPECT_EQ(m_payloads.size(), 2u);
    graph.FindNode(1)->Execute(true);
    EXPECT_EQ(m_payloads.size(), 3u);
    GameNetworkIdentity::Instance().m_state = nullptr;
}

TEST_F(SendEventTest, AConditionalSendAfterANonPlayerEventSendsNothing)
{
    Entity& other = AddEntity(OtherId);
    VScriptRuntimeW w;
    w.AddEvent(1, "", "TriggerEntity", "Entered", {w.LiteralEntityID(1, ""), w.LiteralEntityID(2, "")});
    w.AddEvent(2, "", "TriggerEntity", "Exited", {w.LiteralEntityID(1, ""), w.LiteralEntityID(2, "")});
    w.AddSendEvent(3, TriggerA, "Open", {}, true);
    w.Connect(1, "Out", 3, "In");
    w.Connect(2, "Out", 3, "In");
    VScript& graph = Load(w);
    VScript::SetActive(&graph, true);
    FireTwoEntities(*m_target, "Entered", m_target, &other);
    // This test has set no player query yet, so the other entity is not known to be the local
    // player and the flag reaching node 3 is false.
    EXPECT_EQ(m_payloads.size(), 0u);
    VScriptSystem::Instance().SetLocalPlayerQuery(&LocalPlayer);
    // Now the same entity is the player, so the flag is true and the same node sends.
    g_localPlayer = ID(OtherId);
    FireTwoEntities(*m_target, "Exited", m_target, &other);
    EXPECT_EQ(m_payloads.size(), 1u);
    VScript::SetActive(&graph, false);
}

// The handler below captures nothing, so what it saw is kept in these globals.
VScriptActionNode* g_lastAction = nullptr;
bool g_lastFlag = false;

TEST_F(VScriptRuntimeTest, ActionNodesGoToTheActionHandler)
{
    VScriptRuntimeW w;
    w.AddAction(1, "ShowText Hello", {w.LiteralString(1, "Hello"), w.LiteralInt(2, 3)});
    VScript& graph = Load(w);
    graph.FindNode(1)->Execute(true);
    VScriptSystem::Instance().SetActionHandler([](VScriptActionNode& node, bool flag) {
        g_lastAction = &node;
        g_lastFlag = flag;
    });
    graph.FindNode(1)->Execute(true);
    ASSERT_EQ(g_lastAction, graph.FindNode(1));
    EXPECT_TRUE(g_lastFlag);
    // The name arrives whole, with its space and second word; splitting it is left to the handler.
    EXPECT_STREQ(g_lastAction->GetActionName(), "ShowText Hello");
    EXPECT_EQ(g_lastAction->GetPort(1)->GetInt(), 3);
}

TEST_F(VScriptRuntimeTest, TheArgumentPoolHandsOutTheFirstBufferAndGrowsWhenEmpty)
{
    VScriptSystem& system = VScriptSystem::Instance();
    EXPECT_EQ(system.GetPoolSize(), 8);
    std::vector<LuaEventArgs*> taken;
    // Two more than the pool holds, so the last two have to be made on demand.
    for (int i = 0; i < 10; ++i)
        taken.push_back(system.TakeArgs());
    EXPECT_EQ(system.GetPoolSize(), 0);
    for (LuaEventArgs* args : taken)
        system.ReturnArgs(args);
    EXPECT_EQ(system.GetPoolSize(), 10);
    // Buffers go back to the end and are taken from the front, so the first one returned comes out
    // first; a stack would hand out the tenth.
    EXPECT_EQ(system.TakeArgs(), taken[0]);
    system.ReturnArgs(taken[0]);
}

} // namespace
