/*
 * Exercises collections, which track which of their listed nodes have been collected, and the
 * collectibles that feed them. Entities are built from written documents, nodes are marked by
 * sending events, and the outcome is checked in two places: the log of events the collections send
 * and the bits they keep in registry values. Those values are found by the collection's ID and
 * outlive the entity, so tests choose IDs with care. The last tests cover gathering collected
 * nodes across collections and testing a collectible against the main view.
 */
#include "GameplayTestSupport.h"

#include "anim/AnimatedModelEntityData.h"
#include "anim/ModelEntityData.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/EntityChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/View.h"
#include "gameplay/CollectionEntity.h"
#include "gameplay/InViewAnimation.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// A handle can exist without an entity behind it, so both are checked before the name is read.
std::string NameOf(EntityHandle* handle)
{
    return handle != nullptr && handle->GetEntity() != nullptr ? handle->GetEntity()->GetName() : "<none>";
}

// "GoalRequired" (absent when null), "GoalRequiredTotal", "Shared", "ReactivateIfComplete".
struct Goal
{
    const char* required = nullptr;
    // Counts only together with "Partial"; with "All" or no GoalRequired the goal is the node
    // count.
    int32_t total = 0;
    bool shared = false;
    bool reactivate = false;
};

// Collections and collectibles built from documents; the collections' events are logged as
// "Updated name collected/required", "Completed name points" and "Status name collected/required
// complete".
class CollectionEntityTest : public GameplayTest {
protected:
    // The base fixture is set up first. The loggers sit on the class-wide channel, so one set of
    // them hears every collection a test builds.
    void SetUp() override
    {
        GameplayTest::SetUp();
        EventChannel* channel = CollectionEntityChannel::Instance()->GetChannel();
        channel->FindEvent("Updated")->AddHandler(new Logger(&m_log, Logger::KindUpdated));
        channel->FindEvent("Completed")->AddHandler(new Logger(&m_log, Logger::KindCompleted));
        channel->FindEvent("Status")->AddHandler(new Logger(&m_log, Logger::KindStatus));
        CollectibleEntityChannel::Instance();
    }

    // One handler class serves three events because their arguments start alike, with the sender's
    // token and the description. After that Completed carries the points alone, while the other
    // two carry collected, required and points, and Status adds a completion flag.
    class Logger final : public EventHandler {
    public:
        enum Kind { KindUpdated, KindCompleted, KindStatus };
        Logger(Events* log, Kind kind) : m_log(log), m_kind(kind) { }
        void Invoke(const EventPayload& payload) override
        {
            EventArgsReader reader(payload.m_block, payload.m_size);
            const std::string name = NameOf(EntityHandle::FromToken(EventArgs::ReadUnsignedInt(reader)));
            // Arguments are read in the order they were written, so the description must be taken
            // even though it isn't logged; otherwise the next read would start in the wrong place.
            const std::string description = EventArgs::ReadString(reader);
            if (m_kind == KindCompleted) {
                const int32_t points = EventArgs::ReadInt(reader);
                m_log->push_back("Completed " + name + " " + std::to_string(points));
                return;
            }
            const int32_t collected = EventArgs::ReadInt(reader);
            const int32_t required = EventArgs::ReadInt(reader);
            // Read to step over it. Without this, the Status line of an empty collection would end
            // with its 50 points instead of the completion flag 1.
            const int32_t points = EventArgs::ReadInt(reader);
            std::string line = (m_kind == KindUpdated ? "Updated " : "Status ") + name + " " +
                std::to_string(collected) + "/" + std::to_string(required);
            if (m_kind == KindStatus)
                line += " " + std::to_string(EventArgs::ReadInt(reader));
            (void)points;
            (void)description;
            m_log->push_back(line);
        }
        // Identity, not kind, decides, so two loggers never match each other.
        bool Matches(const EventHandler* candidate) const override { return candidate == this; }

    private:
        Events* m_log;
        Kind m_kind;
    };

    // Builds a collection whose record lists the nodes in the given order. That order matters: a
    // node's position in the list is the number of its bit, so the first node owns bit 0 of Data0.
    CollectionEntity* AddCollection(const std::string& name, int n, const std::vector<std::string>& nodes,
                                    const Goal& goal = {})
    {
        return Build<CollectionEntity>(name, {CollectionEntityData::TypeName, "JX.Data.Level.EntityData"}, Id(n),
                                       [&](DocumentWriter& doc, const Parts& parts) {
                                           const DocumentWriter::NodeId list = doc.AddEnumerable(parts[0], "Nodes");
                                           for (const std::string& node : nodes)
                                               doc.AddGuid(list, "Element", node);
                                           doc.AddString(parts[0], "Description", name + " goal");
                                           doc.AddInt32(parts[0], "GoalPoints", 50);
                                           // Left out altogether when null, so that the default
                                           // for a missing field is tested; the total is still
                                           // written.
                                           if (goal.required != nullptr)
                                               doc.AddEnum(parts[0], "GoalRequired", goal.required);
                                           doc.AddInt32(parts[0], "GoalRequiredTotal", goal.total);
                                           doc.AddBoolean(parts[0], "Shared", goal.shared);
                                           doc.AddBoolean(parts[0], "ReactivateIfComplete", goal.reactivate);
                                       });
    }

    CollectibleEntity* AddCollectible(const std::string& name, int n)
    {
        // No writer is passed, so the record has its four parts but no fields set by the test.
        return Build<CollectibleEntity>(name,
                                        {CollectibleEntityData::TypeName, AnimatedModelEntityData::TypeName,
                                         ModelEntityData::TypeName, "JX.Data.Level.EntityData"},
                                        Id(n), nullptr);
    }

    static std::vector<std::string> Ids(int first, int count)
    {
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(Id(first + i));
        return ids;
    }

    // "SetCollectionFlags" of the node's handle, as its entity would send it.
    static void Flag(int n)
    {
        // The handle is looked up by ID alone, so a node can be flagged without building an entity
        // for it, as most tests here do.
        EntityChannel::Instance()->GetChannel()->SendEventEntity("SetCollectionFlags", EntityHandle::Get(MakeID(n)));
    }
    static void Consume(Entity* collectible)
    {
        collectible->GetChannel()->SendEventEntity("Consume", HandleOf(collectible));
    }
    // Finds the w-th word under the collection's key without creating it, so null shows that the
    // word doesn't exist.
    static RegistryValue* Word(const CollectionEntity* collection, int w)
    {
        char key[Registry::MaxPathLength + 1];
        collection->GetKeyPath(key, sizeof(key));
        return GetRegistry().FindValue(key, ("Data" + std::to_string(w)).c_str());
    }
    // Empties the log as it returns it, so each expectation covers just the events since the
    // previous call.
    Events Take()
    {
        Events log = m_log;
        m_log.clear();
        return log;
    }

    Events m_log;
};

// Each word holds 32 nodes, so 40 nodes need two. Node 35 lands in word 1 at bit 3 (35 - 32),
// which is 0x8, and node 1 in word 0 at bit 1, which is 0x2. The collected count runs across both
// words.
TEST_F(CollectionEntityTest, FortyNodesUseTwoWordsOfTheirKey)
{
    CollectionEntity* collection = AddCollection("Forty", 1, Ids(100, 40));
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->GetWordCount(), 2);
    char key[Registry::MaxPathLength + 1];
    collection->GetKeyPath(key, sizeof(key));
    EXPECT_STREQ(key, ("SaveData\\Chapter0\\Collections\\" + Id(1)).c_str());
    for (int w = 0; w < 2; ++w) {
        RegistryValue* word = Word(collection, w);
        ASSERT_NE(word, nullptr) << w;
        EXPECT_EQ(word->GetType(), RegistryValue::TypeUInt);
        EXPECT_EQ(word->GetUInt(), 0u);
    }
    EXPECT_EQ(Word(collection, 2), nullptr);
    Flag(100 + 35);
    Flag(100 + 1);
    EXPECT_EQ(Word(collection, 0)->GetUInt(), 0x2u);
    EXPECT_EQ(Word(collection, 1)->GetUInt(), 0x8u);
    EXPECT_EQ(Take(), (Events{"Updated Forty 1/40", "Updated Forty 2/40"}));
}

TEST_F(CollectionEntityTest, TheGoalIsThePartialTotalWithinTheNodeCount)
{
    // All cases have five nodes. A partial total of 9 is cut to 5, a total of 0 means all 5, and
    // the case of "partial" doesn't matter.
    const struct
    {
        Goal goal;
        int32_t required;
    } cases[] = {
        {{"Partial", 3}, 3}, {{"partial", 3}, 3}, {{"Partial", 9}, 5},
        {{"Partial", 0}, 5}, {{"All", 3}, 5},     {{nullptr, 3}, 5},
    };
    int n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.goal.required != nullptr ? c.goal.required : "(absent)") + " " +
                     std::to_string(c.goal.total));
        // A new ID each time gives each case its own word. With a reused ID the collection would
        // start with the bits the previous case left behind.
        CollectionEntity* collection = AddCollection("Five", n++, Ids(200, 5), c.goal);
        ASSERT_NE(collection, nullptr);
        EXPECT_EQ(collection->GetRequired(), c.required);
        // Drops whatever was logged during building, so that only the flags below are compared.
        m_log.clear();
        for (int i = 0; i < 5; ++i)
            Flag(200 + i);
        // With a goal of 3 this expects 1/3, 2/3, 3/3 and then Completed once. The fourth and
        // fifth nodes add no event, yet the word ends as 0x1F with all five bits set.
        Events expected;
        for (int i = 1; i <= c.required; ++i)
            expected.push_back("Updated Five " + std::to_string(i) + "/" + std::to_string(c.required));
        expected.push_back("Completed Five 50");
        EXPECT_EQ(Take(), expected) << "nodes past the goal set their bits silently";
        EXPECT_EQ(Word(collection, 0)->GetUInt(), 0x1Fu);
        // Every case lists the same nodes 200 to 204, so a collection left alive would log its own
        // events in the next case.
        RemoveEntity(collection);
    }
}

// Consuming disables the collectible and counts it once. The second node stays uncollected, so a
// repeated count would show up as 2/2 and a completion.
TEST_F(CollectionEntityTest, ASecondConsumeChangesNothing)
{
    CollectibleEntity* beacon = AddCollectible("Beacon", 300);
    AddCollectible("Other", 301);
    ASSERT_NE(beacon, nullptr);
    AddCollection("Pair", 2, Ids(300, 2));
    Consume(beacon);
    EXPECT_FALSE(beacon->IsEnabled());
    EXPECT_EQ(Take(), (Events{"Updated Pair 1/2"}));
    Consume(beacon);
    EXPECT_TRUE(Take().empty());
}

TEST_F(CollectionEntityTest, AConsumedCollectibleQueuesCompletedOnItsChannel)
{
    CollectibleEntity* beacon = AddCollectible("Beacon", 300);
    ASSERT_NE(beacon, nullptr);
    EXPECT_TRUE(beacon->IsA(CollectibleEntity::TypeDescriptor()));
    EXPECT_TRUE(beacon->IsA(AnimatedModelEntity::TypeDescriptor()));
    // Declared before the handler that points to it, and read again after the flush, so it has to
    // live through the whole test.
    int32_t completed = 0;
    struct Counter final : EventHandler
    {
        explicit Counter(int32_t* count) : m_count(count) { }
        void Invoke(const EventPayload&) override { ++*m_count; }
        bool Matches(const EventHandler* candidate) const override { return candidate == this; }
        int32_t* m_count;
    };
    CollectibleEntityChannel::Instance()->GetChannel()->FindEvent("Completed")->AddHandler(new Counter(&completed));
    Consume(beacon);
    // Completed waits in the event queue until it is flushed, unlike the collections' events,
    // which the other tests read from the log without a flush.
    EXPECT_EQ(completed, 0) << "deferred";
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(completed, 1);
}

// With no nodes there is no word to store and the goal is 0, so 0 of 0 already counts as complete.
// The state is asked for with RequestStatus, as no flag could ever trigger an event.
TEST_F(CollectionEntityTest, ACollectionWithoutNodesIsComplete)
{
    CollectionEntity* empty = AddCollection("Empty", 3, {});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetWordCount(), 0);
    CollectionEntityChannel::Instance()->GetChannel()->SendEventEntity("RequestStatus", HandleOf(empty));
    EXPECT_EQ(Take(), (Events{"Status Empty 0/0 1"}));
}

// A completed collection counts as a collected node in any collection that lists its ID. Inner (4)
// therefore feeds Middle (5), which feeds Outer (6). Outer also lists 301, but its partial goal of
// 1 is met by Middle alone. Each collection reports its own completion before the next one reports
// an update.
TEST_F(CollectionEntityTest, ThreeNestedCollectionsCompleteOnOneConsume)
{
    CollectibleEntity* beacon = AddCollectible("Beacon", 300);
    AddCollection("Inner", 4, {Id(300)});
    AddCollection("Middle", 5, {Id(4)});
    AddCollection("Outer", 6, {Id(5), Id(301)}, {"Partial", 1});
    Consume(beacon);
    EXPECT_EQ(Take(),
              (Events{"Updated Inner 1/1", "Completed Inner 50", "Updated Middle 1/1", "Completed Middle 50",
                      "Updated Outer 1/1", "Completed Outer 50"}));
}

// All three list the same nodes, but the words are keyed by the collection's own ID, with a
// separate branch for shared ones, so one flag sets a bit in each word independently.
TEST_F(CollectionEntityTest, ChaptersAndSharingNeverShareWords)
{
    CollectionEntity* first = AddCollection("First", 7, Ids(400, 2));
    CollectionEntity* second = AddCollection("Second", 8, Ids(400, 2));
    CollectionEntity* shared = AddCollection("Shared", 9, Ids(400, 2), {nullptr, 0, true});
    char key[Registry::MaxPathLength + 1];
    shared->GetKeyPath(key, sizeof(key));
    EXPECT_STREQ(key, ("SaveData\\Shared\\Collections\\" + Id(9)).c_str());
    EXPECT_NE(Word(first, 0), Word(second, 0));
    EXPECT_NE(Word(first, 0), Word(shared, 0));
    Flag(400);
    EXPECT_EQ(Word(first, 0)->GetUInt(), 1u);
    EXPECT_EQ(Word(second, 0)->GetUInt(), 1u);
    // Clearing one word by hand shows that the bits are read from the registry: the next flag
    // gives 2, where a remembered copy would have given 3. The other collection keeps both bits
    // and reads 3.
    Word(first, 0)->SetUInt(0);
    Flag(401);
    EXPECT_EQ(Word(first, 0)->GetUInt(), 2u);
    EXPECT_EQ(Word(second, 0)->GetUInt(), 3u);
}

TEST_F(CollectionEntityTest, AWordOfAnotherTypeReadsAsNoneAndBecomesUnsignedAtTheFirstBit)
{
    const std::string key = "SaveData\\Chapter0\\Collections\\" + Id(11);
    // Planted before the collection is built, so the collection meets a value of the wrong type
    // under its own key.
    RegistryValue* planted = GetRegistry().FindOrCreateValue(key.c_str(), "Data0");
    planted->SetFloat(3.5f);
    CollectionEntity* collection = AddCollection("Typed", 11, Ids(500, 3));
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(Word(collection, 0), planted);
    // Building the collection and asking about its nodes leave the foreign value as it is; the
    // first flag changes its type.
    EXPECT_EQ(planted->GetType(), RegistryValue::TypeFloat);
    EXPECT_FALSE(collection->IsCollected(0));
    EXPECT_FALSE(collection->IsCollected(1));
    Flag(501);
    EXPECT_EQ(planted->GetType(), RegistryValue::TypeUInt);
    // Node 501 is bit 1, hence 2. The float's own bit pattern must not leak in, which is also why
    // the count below is 1/3.
    EXPECT_EQ(planted->GetUInt(), 2u);
    EXPECT_EQ(Take(), (Events{"Updated Typed 1/3"}));
    // Pairs with FindOrCreateValue, and comes last because the pointer is used up to here.
    GetRegistry().ReleaseValue(planted);
}

// The word belongs to the registry, not to the entity, so removing the collection keeps it. A
// collection built later with the same ID finds node 601 collected already.
TEST_F(CollectionEntityTest, WordsOutliveTheirCollection)
{
    CollectionEntity* collection = AddCollection("Kept", 12, Ids(600, 2));
    Flag(601);
    RemoveEntity(collection);
    // The key is spelled out here because the collection that could supply it has been removed.
    const std::string key = "SaveData\\Chapter0\\Collections\\" + Id(12);
    RegistryValue* word = GetRegistry().FindValue(key.c_str(), "Data0");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->GetUInt(), 2u);
    CollectionEntity* again = AddCollection("Kept", 12, Ids(600, 2));
    EXPECT_TRUE(again->IsCollected(1));
}

TEST_F(CollectionEntityTest, GatheringHidesCollectedNodesAndReactivatesThoseOfCompleteCollections)
{
    AddCollection("Hide", 13, Ids(700, 3));
    // Shares node 700 with Hide and asks for its nodes to come back once it is complete.
    AddCollection("Back", 14, {Id(700), Id(710)}, {nullptr, 0, false, true});
    Flag(700);
    Flag(701);
    EntityIDArray hidden;
    EntityIDArray reactivated;
    hidden.Init(25, 25);
    reactivated.Init(25, 25);
    CollectionEntity::GatherAllCollectedNodes(hidden, reactivated);
    // Node 700 is collected in both collections but is listed once.
    EXPECT_EQ(hidden.GetSize(), 2);
    EXPECT_TRUE(hidden.Contains(MakeID(700)));
    EXPECT_TRUE(hidden.Contains(MakeID(701)));
    EXPECT_EQ(reactivated.GetSize(), 0) << "Back is not complete";
    // Completes Back. Its nodes 700 and 710 move to the reactivated list, and 700 leaves the
    // hidden one even though Hide still has it collected; 701 belongs to Hide alone and stays
    // hidden.
    Flag(710);
    // The reactivated list was just shown to be empty, so this is the only one that needs clearing
    // before the second gathering.
    hidden.Clear();
    CollectionEntity::GatherAllCollectedNodes(hidden, reactivated);
    EXPECT_TRUE(reactivated.Contains(MakeID(700)));
    EXPECT_TRUE(reactivated.Contains(MakeID(710)));
    EXPECT_FALSE(hidden.Contains(MakeID(700)));
    EXPECT_TRUE(hidden.Contains(MakeID(701)));
}

TEST_F(CollectionEntityTest, ACollectibleIsInViewOnlyInsideTheFrustum)
{
    Renderer::ResetForTests();
    CollectibleEntity* beacon = AddCollectible("Beacon", 300);
    ASSERT_NE(beacon, nullptr);
    View& view = Renderer::Instance().GetMainView();
    view.SetFar(1000.0f);
    Matrix camera = Matrix::Identity;
    // From z -10 the camera has the collectible in front of it; moved to z 10 further down, it has
    // passed it.
    camera.SetTranslationFromVector(Vector(0.0f, 0.0f, -10.0f, 1.0f));
    view.SetCameraMatrix(camera);
    EXPECT_TRUE(IsInCurrentView(*beacon));
    // While the render thread draws a shadow cascade, its view is the renderer's current one:
    // the main thread still tests against the main view.
    View& cascade = Renderer::Instance().GetCascadeView(0);
    Matrix away = Matrix::Identity;
    away.SetTranslationFromVector(Vector(0.0f, 0.0f, 5000.0f, 1.0f));
    cascade.SetCameraMatrix(away);
    // From z 5000 this view can't see the collectible, so the next check would fail if the current
    // view were used instead of the main one.
    Renderer::Instance().SetCurrentView(&cascade);
    EXPECT_TRUE(IsInCurrentView(*beacon));
    camera.SetTranslationFromVector(Vector(0.0f, 0.0f, 10.0f, 1.0f));
    view.SetCameraMatrix(camera);
    EXPECT_FALSE(IsInCurrentView(*beacon)) << "behind the camera";
    // The renderer is shared by the whole process, so the cascade must not stay its current view
    // for later tests.
    Renderer::ResetForTests();
}

} // namespace
