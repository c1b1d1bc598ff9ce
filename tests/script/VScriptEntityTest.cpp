/*
 * Checks how a script host takes over the graph read with its record, runs it and ends it. A
 * record is written to a document and read back into a VScriptEntityData; the host then takes the
 * graph out of that record and runs it on custom events while enabled. The tests judge a run by a
 * counter node that goes up by one each time, or by the action names a handler collects.
 */
#include "VScriptTestSupport.h"

#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "script/VScriptEntity.h"
#include "script/VScriptEntityData.h"

#include <cstring>

namespace {

const std::string HostId = "00000009-0000-0000-0000-000000000001";
const std::string TargetId = "00000009-0000-0000-0000-000000000002";

using VScriptEntityW = VScriptWriter;

// ReadRecord makes a record from a graph, AddHost makes a live host from the record, and Count
// tells what its graph has done.
class VScriptEntityTest : public VScriptTest {
protected:
    // A host record whose graph listens to the host's "CustomEvent" and counts in node 2,
    // with a send-event node 3 naming "CustomEvent".
    static VScriptEntityW Graph()
    {
        VScriptEntityW w;
        w.AddEvent(1, HostId, "", "CustomEvent", {});
        // Input A reads the node's own Out, port 1, so Out goes from 0 to 1 to 2, one step a run.
        w.AddOperation(2, 4, w.LiteralInt(1, 0), w.Connected(2, VScriptEntityW::Int, 2, 1), w.LiteralInt(3, 1));
        // No connection leads here, so the host's event does not run node 3; a message has to name
        // it.
        w.AddSendEvent(3, TargetId, "CustomEvent", {});
        w.Connect(1, "Out", 2, "In");
        return w;
    }

    // Reads from the entity that Select makes current. The returned data outlives the document it
    // came from. Without withGraph the record has no "VScript" bytes at all.
    static std::unique_ptr<VScriptEntityData> ReadRecord(uint32_t enabledAtStart, bool withGraph = true,
                                                         const VScriptEntityW& graph = Graph())
    {
        DocumentWriter doc("Scene");
        EntityDataBlock block;
        block.id = HostId;
        block.name = "Script";
        block.enabledAtStart = enabledAtStart;
        auto parts = AddEntityRecord(doc, doc.Root(), "Script", {VScriptEntityData::TypeName}, block);
        if (withGraph)
            doc.AddByteArray(parts[0], "VScript", graph.Write());
        LoadedRecord loaded(doc);
        EXPECT_TRUE(loaded.Select("Script"));
        auto data = std::make_unique<VScriptEntityData>();
        data->Read(loaded.doc);
        return data;
    }

    // The graph moves from the record to the host although data is const, so one record serves one
    // host. The returned reference stays good while m_entities holds the host, since moving the
    // unique_ptr leaves the entity in place.
    VScriptEntity& AddHost(const VScriptEntityData& data)
    {
        auto host = std::make_unique<VScriptEntity>();
        host->Initialize(data);
        EntityHandle::Register(host.get(), data.m_id);
        host->PostInitialize(&data);
        VScriptEntity& result = *host;
        m_entities.push_back(std::move(host));
        return result;
    }

    // Needs a host that still has its graph: after Uninitialize this would follow a null pointer.
    static int32_t Count(VScriptEntity& host) { return host.GetGraph()->FindNode(2)->FindPort(1)->GetInt(); }
};

TEST_F(VScriptEntityTest, TheHostTakesTheGraphAndRunsItWhileEnabled)
{
    std::unique_ptr<VScriptEntityData> data = ReadRecord(1);
    ASSERT_NE(data->m_graph, nullptr);
    EXPECT_EQ(data->m_graph->GetNodeCount(), 3);
    EXPECT_STREQ(data->m_name, "Script");
    VScript* graph = data->m_graph;

    VScriptEntity& host = AddHost(*data);
    EXPECT_EQ(data->m_graph, nullptr);
    ASSERT_EQ(host.GetGraph(), graph);
    EXPECT_EQ(graph->GetOwner(), EntityHandle::Get(ID(HostId)));
    EXPECT_TRUE(graph->IsActive());
    host.SendCustomEvent("x", nullptr);
    EXPECT_EQ(Count(host), 1);

    host.Enable(false);
    EXPECT_FALSE(graph->IsActive());
    EXPECT_FALSE(host.IsEnabled());
    host.SendCustomEvent("x", nullptr);
    EXPECT_EQ(Count(host), 1);
    host.Enable(true);
    // The second Enable must not add a second handler: the next event takes the count from 1 to 2,
    // not 3.
    host.Enable(true);
    host.SendCustomEvent("x", nullptr);
    EXPECT_EQ(Count(host), 2);
}

TEST_F(VScriptEntityTest, AHostDisabledAtStartKeepsItsGraphInactive)
{
    std::unique_ptr<VScriptEntityData> data = ReadRecord(0);
    VScriptEntity& host = AddHost(*data);
    EXPECT_FALSE(host.GetGraph()->IsActive());
    host.SendCustomEvent("x", nullptr);
    EXPECT_EQ(Count(host), 0);
}

TEST_F(VScriptEntityTest, UninitializeDestroysTheGraphAndARecordFreesAGraphNoHostTook)
{
    std::unique_ptr<VScriptEntityData> data = ReadRecord(1);
    VScriptEntity& host = AddHost(*data);
    EntityHandle::ClearHandle(host.GetEntityID());
    host.Uninitialize();
    EXPECT_EQ(host.GetGraph(), nullptr);
    // The table is empty only once the graph has released its texts, so this shows destruction and
    // not just a cleared pointer.
    EXPECT_EQ(VScriptSystem::Instance().GetStrings().GetCount(), 0);
    m_entities.clear();

    // The leak checker sees a graph that the record failed to free.
    std::unique_ptr<VScriptEntityData> unused = ReadRecord(1);
    EXPECT_NE(unused->m_graph, nullptr);
    unused.reset();
    // A record without graph bytes still gets a graph, just one with no nodes.
    std::unique_ptr<VScriptEntityData> empty = ReadRecord(1, false);
    ASSERT_NE(empty->m_graph, nullptr);
    EXPECT_EQ(empty->m_graph->GetNodeCount(), 0);
}

// The host that the action "Vanish" uninitialises, and the actions run.
VScriptEntity* g_vanishingHost = nullptr;
std::vector<std::string> g_actionsRun;

void VanishingHostActions(VScriptActionNode& node, bool)
{
    // The name is copied first because Uninitialize ends the graph that the node belongs to.
    g_actionsRun.push_back(node.GetActionName());
    if (std::strcmp(node.GetActionName(), "Vanish") == 0 && g_vanishingHost != nullptr) {
        EntityHandle::ClearHandle(g_vanishingHost->GetEntityID());
        g_vanishingHost->Uninitialize();
    }
}

TEST_F(VScriptEntityTest, AnActionThatEndsItsHostStopsTheRunAndTheGraphGoesAfterIt)
{
    // The event runs a condition whose "True" output vanishes the host and then would go on;
    // the event's second output would run after the condition returned.
    VScriptEntityW w;
    w.AddEvent(1, HostId, "", "CustomEvent", {});
    // Operator 1 passes for 0 against 0, so the "True" output is taken.
    w.AddCondition(2, 1, w.LiteralInt(1, 0), w.LiteralInt(2, 0));
    w.AddAction(3, "Vanish", {});
    w.AddAction(4, "After", {});
    w.Connect(1, "Out", 2, "In");
    w.Connect(2, "True", 3, "In");
    w.Connect(2, "True", 4, "In");
    w.Connect(1, "Out", 4, "In");
    std::unique_ptr<VScriptEntityData> data = ReadRecord(1, true, w);
    VScriptEntity& host = AddHost(*data);
    g_vanishingHost = &host;
    g_actionsRun.clear();
    VScriptSystem::Instance().SetActionHandler(&VanishingHostActions);

    host.SendCustomEvent("x", nullptr);
    EXPECT_EQ(host.GetGraph(), nullptr);
    // A run that went on would give Vanish, After, After: one After from the condition and one
    // from the event.
    EXPECT_EQ(g_actionsRun, std::vector<std::string>{"Vanish"});
    EXPECT_EQ(VScriptSystem::Instance().GetStrings().GetCount(), 0) << "the graph was freed after its run";
    g_vanishingHost = nullptr;
    m_entities.clear();
}

TEST_F(VScriptEntityTest, MessagesFireTheEventOfTheirSendEventNodeOnTheTarget)
{
    std::unique_ptr<VScriptEntityData> data = ReadRecord(1);
    VScriptEntity& host = AddHost(*data);
    Entity& target = AddEntity(TargetId);
    std::vector<std::string> texts;
    // Notes each payload as text and size. The leading entity has to be read first to bring the
    // reader to the string.
    struct Recorder : EventHandler
    {
        explicit Recorder(std::vector<std::string>& out) : texts(out) { }
        void Invoke(const EventPayload& payload) override
        {
            EventArgsReader reader(payload.m_block, payload.m_size);
            EventArgs::ReadEntity(reader);
            texts.push_back(std::string(EventArgs::ReadString(reader)) + "/" + std::to_string(payload.m_size));
        }
        bool Matches(const EventHandler* candidate) const override { return candidate == this; }
        std::vector<std::string>& texts;
    };
    target.GetChannel()->FindEvent("CustomEvent")->AddHandler(new Recorder(texts));

    // Lays out a message: 16 bytes of target id, the node id at offset 16, the declared size at
    // 20, then the arguments. The declared size is separate from the real one so a case can
    // overstate it.
    const auto message = [](const std::string& targetText, int32_t node, uint32_t declaredSize) {
        std::vector<uint8_t> bytes(VScriptEntity::MessageHeaderSize, 0);
        const EntityID id = ID(targetText);
        std::memcpy(bytes.data(), id.m_words, 16);
        std::memcpy(bytes.data() + 16, &node, 4);
        std::memcpy(bytes.data() + 20, &declaredSize, 4);
        uint8_t payload[16] = {};
        EventArgsWriter writer(payload, sizeof(payload));
        EventArgs::PackPointer(writer, nullptr);
        EventArgs::PackString(writer, "go");
        bytes.insert(bytes.end(), payload, payload + writer.GetSize());
        return bytes;
    };
    const struct
    {
        std::string target;
        int32_t node;
        uint32_t declaredSize;
        // A declared 100000 still delivers just the 12 bytes present. Node 1 is an event node and
        // node 9 does not exist, so neither fires. In the last case node 3's own target is
        // registered, yet nothing fires: the id in the message decides.
        size_t fired;
    } cases[] = {
        {TargetId, 3, 12, 1},
        {TargetId, 3, 100000, 1},
        {TargetId, 1, 12, 0},
        {TargetId, 9, 12, 0},
        {"00000009-0000-0000-0000-0000000000ff", 3, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        texts.clear();
        const std::vector<uint8_t> bytes = message(c.target, c.node, c.declaredSize);
        EXPECT_TRUE(host.HandleMessage(Entity::MessageEvent, bytes.data(), static_cast<uint32_t>(bytes.size())));
        ASSERT_EQ(texts.size(), c.fired);
        if (c.fired != 0) {
            EXPECT_EQ(texts[0], "go/12");
        }
    }
    EXPECT_TRUE(host.HandleMessage(Entity::MessageEvent, nullptr, 0));
    // The host's own counter never ran: the event fired on the target only.
    EXPECT_EQ(Count(host), 0);
}

TEST_F(VScriptEntityTest, TheDescriptorMakesHostsAndRecordsOnTheirOwnChannel)
{
    const EntityTypeFactory* type = VScriptEntity::TypeDescriptor();
    EXPECT_STREQ(type->GetTypeName(), "JX.Data.Level.VScriptEntityData");
    EXPECT_STREQ(type->GetClassName(), "VScriptEntity");
    EXPECT_EQ(type->GetStage(), EntityTypeFactory::Stage::Engine);
    EXPECT_EQ(EntityTypeFactory::FindCatalogued("JX.Data.Level.VScriptEntityData"), type);
    std::unique_ptr<Entity> entity(type->CreateEntity());
    std::unique_ptr<EntityData> data(type->CreateEntityData());
    ASSERT_NE(dynamic_cast<VScriptEntity*>(entity.get()), nullptr);
    ASSERT_NE(dynamic_cast<VScriptEntityData*>(data.get()), nullptr);
    EXPECT_TRUE(entity->IsA(type));

    // The lookup by name needs the channel set up first.
    type->SetUpClassChannel();
    EventChannel* channel = EventSystem::Instance().FindChannel("VScriptEntityChannel");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetParent(), EntityChannel::Instance()->GetChannel());
    EXPECT_EQ(entity->GetChannelDefinition()->GetChannel(), channel);
}

} // namespace
