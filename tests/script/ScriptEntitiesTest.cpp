/*
 * Checks four entity classes that scripts work through: their type catalogue, the reading of their
 * data records, and what they do on ticks and events. For the Lua classes, a small script named
 * Mission notes each method call in a Lua table, and the tests compare the joined notes. For the
 * time line, a fixture listens on the class channel, ticks the entity and flushes the event queue,
 * so a test sees per tick what was sent. Entities are initialized from data, ticked and then
 * uninitialized, and the tests reuse one fixed id, so one entity has to be taken down before the
 * next is set up.
 */
#include "ScriptTestSupport.h"

#include "core/StringTable.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/EventChannel.h"
#include "script/LuaScriptEntity.h"
#include "script/ScriptEntity.h"
#include "script/ScriptEntityTypes.h"
#include "script/ScriptedAnimatedModelEntity.h"
#include "script/TimeLineEntity.h"
#include "support/DocumentWriter.h"
#include "support/EntityRecordWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const char* const EntityIdText = "0000000a-0000-0000-0000-0000000000e1";

EntityID TestId()
{
    EntityID id;
    id.SetFromString(EntityIdText);
    return id;
}

class ScriptEntitiesTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Defines the log and Note before Mission runs, because its methods call Note. Tick and
        // Execute leave different words, so the log shows which of the two an entity called.
        Run("log = {} function Note(text) log[#log + 1] = text end");
        m_mission = Load("Mission", Class("Mission", R"(
            function Mission:Tick(dt) Note('Tick') end
            function Mission:Execute() Note('Execute') end)"));
    }

    // A template because the data classes are separate types; it sets no more than the id, leaving
    // the scripts unset.
    template <typename Data> static void Name(Data& data) { data.m_id = TestId(); }

    void* m_mission = nullptr;
};

// Looking a type up by its name must give the very descriptor object that the class returns, not
// an equal one. An entity created through it reports the same pointer as its type.
TEST_F(ScriptEntitiesTest, TheCatalogueHoldsTheFourClasses)
{
    EXPECT_EQ(ScriptEntityTypes::Catalogue(), 4);
    struct Case
    {
        const char* typeName;
        const EntityTypeFactory* descriptor;
    } cases[] = {
        {"JX.Data.Level.ScriptEntityData", ScriptEntity::TypeDescriptor()},
        {"JX.Data.Level.LuaScriptEntityData", LuaScriptEntity::TypeDescriptor()},
        {"JX.Data.Level.TimeLineEntityData", TimeLineEntity::TypeDescriptor()},
        {"JX.Data.Level.ScriptedAnimatedModelEntityData", ScriptedAnimatedModelEntity::TypeDescriptor()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntityTypeFactory::FindCatalogued(c.typeName), c.descriptor) << c.typeName;
        std::unique_ptr<Entity> entity(c.descriptor->CreateEntity());
        ASSERT_NE(entity, nullptr);
        EXPECT_TRUE(entity->IsA(c.descriptor));
        EXPECT_EQ(entity->GetType(), c.descriptor);
    }
}

// The entity still asks for ticks and owns a channel when no script is set; ticking it simply runs
// no Lua. Its position comes from row 3 of the data's matrix, where the translation is stored.
TEST_F(ScriptEntitiesTest, AScriptEntityWithoutScriptsCallsNoLua)
{
    ScriptEntityData data;
    Name(data);
    data.m_worldMatrix.m[3][0] = 5.0f;
    ScriptEntity entity;
    entity.Initialize(data);
    entity.PostInitialize(&data);
    EXPECT_TRUE(entity.GetFlags() & Entity::FlagTicks);
    entity.Tick(0.1f);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(entity.GetStateMachine(), nullptr);
    Matrix world;
    EXPECT_EQ(entity.GetWorldMatrix(world).m[3][0], 5.0f);
    EXPECT_EQ(entity.GetObjectScript().GetOwner(), EntityHandle::Get(TestId()));
    ASSERT_NE(entity.GetChannel(), nullptr);
    // The entity's own channel hangs below the class channel, which lets a listener subscribe once
    // for the whole class.
    EXPECT_EQ(entity.GetChannel()->GetParent(), ScriptEntityChannel::Instance()->GetChannel());
    for (const char* event : {"ObjectiveComplete", "WarpAlert", "LockOnWarning", "ComponentDamaged"})
        EXPECT_NE(entity.GetChannel()->FindEvent(event), nullptr) << event;
    entity.PreUninitialize();
    entity.Uninitialize();
}

// Follows a script from a document record through Read into the entity. The reference
// "Mission.Lua" has to resolve to the script object that SetUp loaded.
TEST_F(ScriptEntitiesTest, AScriptEntityRunsItsObjectScript)
{
    DocumentWriter doc("Scene");
    EntityDataBlock block;
    block.id = EntityIdText;
    block.name = "Briefing";
    auto parts = AddEntityRecord(doc, doc.Root(), "Briefing", {ScriptEntityData::TypeName}, block);
    doc.AddAssetReference(parts[0], "ObjectScriptAsset", "Mission.Lua");
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Briefing"));
    ScriptEntityData data;
    data.Read(loaded.doc);
    EXPECT_STREQ(data.m_name, "Briefing");
    EXPECT_EQ(data.m_scripts.m_objectScriptAsset, m_mission);

    ScriptEntity entity;
    entity.Initialize(data);
    entity.PostInitialize(&data);
    entity.Tick(0.1f);
    GameNetworkIdentity::Instance().m_networkGame = true;
    int other = 0;
    // Gives the network game a state pointer of its own, so the second tick runs under different
    // network conditions from the first. Both ticks must reach the script.
    GameNetworkIdentity::Instance().m_state = &other;
    entity.Tick(0.1f);
    GameNetworkIdentity::Instance().ClearFlags();
    // The pointer refers to a local variable and the identity is a singleton, so it must be
    // cleared before the test returns.
    GameNetworkIdentity::Instance().m_state = nullptr;
    EXPECT_EQ(Log(), "Tick Tick") << "authority or not, the object script ticks";

    struct Case
    {
        const char* role;
        const char* name;
    } cases[] = {
        {nullptr, "Mission_1"}, {"AIDecision", ""}, {"aidecision", ""}, {"AIDECISION", ""}, {"Other", "Mission_1"}};
    for (const Case& c : cases)
        EXPECT_STREQ(entity.GetLuaObjectName(c.role), c.name) << (c.role != nullptr ? c.role : "(none)");
    entity.PreUninitialize();
    entity.Uninitialize();
    // Taking the entity down must also remove its Lua instance from the globals, or it would
    // outlive its owner.
    EXPECT_TRUE(GlobalIsNil("Mission_1"));
}

// This class calls Execute both on a tick and on its event, and never the script's Tick, so one of
// each gives "Execute Execute". An entity without an asset accepts the same calls and runs
// nothing.
TEST_F(ScriptEntitiesTest, ALuaScriptEntityExecutesOnTicksAndOnItsEvent)
{
    LuaScriptEntityChannel::SetUp();
    LuaScriptEntityData none;
    Name(none);
    LuaScriptEntity idle;
    idle.Initialize(none);
    idle.Tick(0.1f);
    idle.Execute();
    EXPECT_EQ(Log(), "") << "no LuaAsset, no calls";
    // Must come before the second entity is initialized, because both use the same id.
    idle.Uninitialize();

    DocumentWriter doc("Scene");
    EntityDataBlock block;
    block.id = EntityIdText;
    auto parts = AddEntityRecord(doc, doc.Root(), "Runner", {LuaScriptEntityData::TypeName}, block);
    doc.AddAssetReference(parts[0], "LuaAsset", "Mission.Lua");
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Runner"));
    LuaScriptEntityData data;
    data.Read(loaded.doc);
    ASSERT_EQ(data.m_luaAsset, m_mission);

    LuaScriptEntity entity;
    entity.Initialize(data);
    EXPECT_TRUE(entity.GetFlags() & Entity::FlagTicks);
    EXPECT_STREQ(entity.GetLuaObjectName("AIDecision"), "Mission_1") << "the role is ignored";
    entity.Tick(0.1f);
    // The event is sent with this handle, so the entity has to be registered under its id first.
    EntityHandle* handle = EntityHandle::Register(&entity, TestId());
    entity.GetChannel()->SendEventEntity("Execute", handle);
    EXPECT_EQ(Log(), "Execute Execute");
    EXPECT_EQ(Scripts().GetCurrentObjectScript(), nullptr) << "no object-script context";

    Matrix moved = Matrix::Identity;
    moved.m[3][1] = 2.0f;
    // A proposed matrix takes effect at once: the world matrix and the proposed matrix both return
    // the new y of 2 without a tick in between.
    entity.SetProposedWorldMatrix(moved);
    Matrix out;
    EXPECT_EQ(entity.GetWorldMatrix(out).m[3][1], 2.0f);
    EXPECT_EQ(entity.GetProposedWorldMatrix(out).m[3][1], 2.0f);
    // The entity lives on the stack, so the handle is cleared before it goes out of scope.
    EntityHandle::ClearHandle(TestId());
    entity.Uninitialize();
    EXPECT_TRUE(GlobalIsNil("Mission_1"));
}

// A cue as plain text; Start interns the two strings and builds the real cue from it.
struct CueSpec
{
    float time;
    const char* verb;
    const char* noun;
};

// Plays a time line and collects what listeners hear. Start builds the entity and Tick advances
// it, so Start has to come first.
class TimeLineTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        EventChannel* channel = TimeLineEntityChannel::Instance()->GetChannel();
        channel->Subscribe("TimeLineEvent", this, &TimeLineTest::OnCue);
        channel->Subscribe("TimeLineEnded", this, &TimeLineTest::OnEnded);
    }

    void TearDown() override
    {
        // A test that has already taken its entity down leaves m_entity null, and the step is
        // skipped.
        if (m_entity != nullptr)
            m_entity->Uninitialize();
        m_entity.reset();
        ScriptTest::TearDown();
    }

    void OnCue(EntityHandle*, const char* verb, const char* noun) { m_heard.push_back(std::string(verb) + "/" + noun); }
    void OnEnded(EntityHandle*) { m_heard.push_back("Ended"); }

    TimeLineEntity& Start(const std::vector<CueSpec>& cues, uint32_t loopCount, float loopDelay)
    {
        TimeLineEntityData data;
        data.m_id = TestId();
        data.m_strings = new StringTable(TimeLineEntityData::StringBuckets, 0);
        // Initialize takes ownership of this array and nulls the pointer in the data. The trailing
        // parentheses zero the cues, and a count of 0 is allowed, which the test without cues
        // uses.
        data.m_cues = new TimeLineCue[cues.size()]();
        data.m_cueCount = static_cast<int32_t>(cues.size());
        for (size_t i = 0; i < cues.size(); ++i) {
            data.m_cues[i].m_time = cues[i].time;
            data.m_cues[i].m_verb = data.m_strings->Intern(cues[i].verb);
            data.m_cues[i].m_noun = data.m_strings->Intern(cues[i].noun);
        }
        data.m_loopCount = loopCount;
        data.m_loopDelay = loopDelay;
        m_entity = std::make_unique<TimeLineEntity>();
        m_entity->Initialize(data);
        EXPECT_EQ(data.m_cues, nullptr) << "the entity took the cues";
        return *m_entity;
    }

    // Ticks and delivers the frame's queued events; returns what was heard.
    std::string Tick(float dt)
    {
        m_heard.clear();
        m_entity->Tick(dt);
        // Cues are queued by the entity's tick and reach the listeners on this flush; without it
        // m_heard would stay empty.
        EventSystem::Instance().FlushQueuedEvents();
        std::string joined;
        for (const std::string& text : m_heard)
            joined += (joined.empty() ? "" : " ") + text;
        return joined;
    }

    std::unique_ptr<TimeLineEntity> m_entity;
    std::vector<std::string> m_heard;
};

// The loop length is the last cue's time plus the delay, here 2 + 0. A tick of 1.5 passes the cues
// at 0 and 1, and the next reaches 2.0 exactly and fires the last one. The loop ends only when the
// time goes beyond its length, at 2.1, and then the time and the cue index return to 0.
TEST_F(TimeLineTest, CuesFireInOrderOnceTheirTimeIsReached)
{
    TimeLineEntity& line = Start({{0.0f, "Say", "Hello"}, {1.0f, "Spawn", "Wing"}, {2.0f, "Say", "Bye"}}, 1, 0.0f);
    EXPECT_TRUE(line.GetFlags() & Entity::FlagTicks);
    EXPECT_EQ(line.GetLoopLength(), 2.0f);
    EXPECT_EQ(Tick(1.5f), "Say/Hello Spawn/Wing");
    EXPECT_EQ(Tick(0.5f), "Say/Bye") << "exactly the loop length does not end the loop";
    EXPECT_TRUE(line.IsEnabled());
    EXPECT_EQ(Tick(0.1f), "Ended");
    EXPECT_FALSE(line.IsEnabled());
    EXPECT_EQ(line.GetTime(), 0.0f);
    EXPECT_EQ(line.GetNextCue(), 0);
    EXPECT_EQ(line.GetLoopsPlayed(), 1);
}

TEST_F(TimeLineTest, LoopsPlayTheirCountWithTheDelayBetween)
{
    TimeLineEntity& line = Start({{1.0f, "Go", "A"}, {2.0f, "Go", "B"}}, 2, 0.5f);
    EXPECT_EQ(line.GetLoopLength(), 2.5f);
    std::vector<std::string> heard;
    int endedAt = 0;
    // The limit of 12 stops the test if the end never comes. In loop one, A fires at tick 2 (1.0
    // s) and B at tick 4 (2.0 s); tick 5 stands at exactly 2.5 s and does not end it.
    for (int tick = 1; tick <= 12 && endedAt == 0; ++tick) {
        const std::string text = Tick(0.5f);
        if (!text.empty())
            heard.push_back(std::to_string(tick) + ":" + text);
        if (text.find("Ended") != std::string::npos)
            endedAt = tick;
    }
    // Loop one ends at 3.0 s (0.5 s carried over), loop two first exceeds 2.5 s at tick 11.
    EXPECT_EQ(heard, (std::vector<std::string>{"2:Go/A", "4:Go/B", "7:Go/A", "9:Go/B", "11:Ended"}));
    EXPECT_FALSE(line.IsEnabled());
}

// Without cues the length is the delay alone, 3. Ticks of 1.5 reach 3.0 on the second, which is
// not beyond it, and 4.5 on the third, which ends a single loop. The other two rows run past that
// point and must stay enabled. 0x80000000 is the first count that does not fit a signed 32-bit
// integer.
TEST_F(TimeLineTest, LoopCountsAtTheEdges)
{
    struct Case
    {
        const char* what;
        uint32_t loopCount;
        std::vector<float> ticks;
        std::string lastHeard;
        bool enabledAfter;
    } cases[] = {
        {"no cues, delay 3, one loop", 1, {1.5f, 1.5f, 1.5f}, "Ended", false},
        {"zero plays for ever", 0, {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f}, "", true},
        {"beyond int32 counts as zero", 0x80000000u, {1.5f, 1.5f, 1.5f, 1.5f}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start({}, c.loopCount, 3.0f);
        std::string last;
        for (float dt : c.ticks)
            last = Tick(dt);
        EXPECT_EQ(last, c.lastHeard);
        EXPECT_EQ(m_entity->IsEnabled(), c.enabledAfter);
        // Start replaces m_entity without uninitializing it, so each row takes its own entity down
        // before the next one uses the same id.
        m_entity->Uninitialize();
        m_entity.reset();
    }
}

TEST_F(TimeLineTest, TheRecordReadsCuesAndLoopSettings)
{
    DocumentWriter doc("Scene");
    EntityDataBlock block;
    block.id = EntityIdText;
    auto parts = AddEntityRecord(doc, doc.Root(), "Line", {TimeLineEntityData::TypeName}, block);
    const auto list = doc.AddEnumerable(parts[0], "TimeLineEvents");
    const auto first = doc.AddObject(list, "Element", "JX.Data.Level.TimeLineEvent");
    doc.AddSingle(first, "Time", 1.5f);
    doc.AddString(first, "Verb", "Play");
    doc.AddString(first, "Noun", "Music");
    // Written without a time or a noun, to show that a missing time reads as 0 and a missing noun
    // as an empty string rather than null.
    const auto second = doc.AddObject(list, "Element", "JX.Data.Level.TimeLineEvent");
    doc.AddString(second, "Verb", "Stop");
    doc.AddUInt32(parts[0], "LoopCount", 3);
    doc.AddSingle(parts[0], "LoopDelay", 0.25f);
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Line"));
    TimeLineEntityData data;
    data.Read(loaded.doc);
    ASSERT_EQ(data.m_cueCount, 2);
    EXPECT_EQ(data.m_cues[0].m_time, 1.5f);
    EXPECT_STREQ(data.m_cues[0].m_verb->m_text, "Play");
    EXPECT_STREQ(data.m_cues[0].m_noun->m_text, "Music");
    EXPECT_EQ(data.m_cues[1].m_time, 0.0f);
    EXPECT_STREQ(data.m_cues[1].m_verb->m_text, "Stop");
    EXPECT_STREQ(data.m_cues[1].m_noun->m_text, "");
    EXPECT_EQ(data.m_loopCount, 3u);
    EXPECT_EQ(data.m_loopDelay, 0.25f);

    // A record without time line properties reads as no cues, no delay and a loop count of 1. It
    // plays once, whereas an explicit count of 0 would repeat for ever.
    DocumentWriter bare("Scene");
    AddEntityRecord(bare, bare.Root(), "Line", {TimeLineEntityData::TypeName}, block);
    LoadedRecord plain(bare);
    ASSERT_TRUE(plain.Select("Line"));
    TimeLineEntityData defaults;
    defaults.Read(plain.doc);
    EXPECT_EQ(defaults.m_cueCount, 0);
    EXPECT_EQ(defaults.m_loopCount, 1u);
    EXPECT_EQ(defaults.m_loopDelay, 0.0f);
}

} // namespace
