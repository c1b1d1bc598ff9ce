/*
 * Checks the order in which an object script, its command scripts and its state machine are called
 * from start to release. Small Lua classes append to a global log table, and the tests compare
 * that log as one string, so both missing calls and reordered ones show up. The fixture loads the
 * classes, creates an event channel and can attach a machine built in memory; the tests then drive
 * the script through Start, Tick, Stop and Release, emptying the log between steps. Others cover
 * instance naming, a failing constructor, reading the descriptor and network authority.
 */
#include "ScriptTestSupport.h"

#include "core/IntermediateDocument.h"
#include "engine/database/DocumentAsset.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/EventChannel.h"
#include "script/ObjectScript.h"
#include "script/StateMachine.h"
#include "support/DocumentWriter.h"
#include "support/EntityRecordWriter.h"
#include "support/StateMachineWriter.h"

#include <memory>
#include <string>

namespace {

// Lua: registers the current Lua object for (channel, event) in the current context.
int RegisterHere(lua_State* state)
{
    // The target is whatever object the manager holds as current, so this gives a handler to the
    // right script only when Lua calls it from inside that script's own callback.
    ScriptManager& scripts = ScriptManager::Instance();
    lua_pushboolean(state,
                    scripts.RegisterEventHandler(scripts.GetCurrentLuaObject(), luaL_checkstring(state, 1),
                                                 luaL_checkstring(state, 2)));
    return 1;
}

const std::string PatrolId = "00000001-0000-0000-0000-0000000000a1";

// Owns one object script and the assets it can be given. Instance numbers in the expectations,
// such as Brain_1, depend on creation order within a test, so an extra Create in the fixture would
// shift them.
class ObjectScriptTest : public ScriptTest {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below already need its Lua state and loader.
        ScriptTest::SetUp();
        // Note looks up the global log at call time, so replacing the table later redirects it
        // without redefining anything.
        Run("log = {} function Note(text) log[#log + 1] = text end");
        lua_register(L(), "RegisterHere", &RegisterHere);
        m_channel = EventSystem::Instance().CreateChannel("TestChannel", nullptr);
        m_channel->AddEvent("Ping");
        // Brain subscribes to Ping only when it receives the Register event, so a logged Ping also
        // proves that this signal arrived while Brain was the current object.
        m_brain = Load("Brain", Class("Brain", R"(
            function Brain:Initialize() Note('Initialize') end
            function Brain:OnEvent(channel, event)
                Note(channel .. '.' .. event)
                if event == 'Register' then RegisterHere('TestChannel', 'Ping') end
            end
            function Brain:Tick(dt) Note('Tick:' .. dt) end
            function Brain:Uninitialize() Note('Uninitialize') end)"));
        // Patrol has the same name as the machine's state: that is the function a tick calls on
        // the command script. Initialize is here only to show up in the log if it were ever
        // called.
        m_orders = Load("Orders", Class("Orders", R"(
            function Orders:Initialize() Note('Orders.Initialize') end
            function Orders:Patrol() Note('Orders.Patrol') end)"));
        m_netOrders = Load("NetOrders", Class("NetOrders", "function NetOrders:Patrol() Note('NetOrders.Patrol') end"));
        Load("PatrolScript", Class("PatrolScript", R"(
            function PatrolScript:OnEnter() Note('Enter') end
            function PatrolScript:Tick(dt) Note('StateTick') end
            function PatrolScript:OnExit() Note('Exit') end
            function PatrolScript:PreUnInitialize() Note('PreUnInitialize') end)"));
    }

    void TearDown() override
    {
        // The owner's part: release before destruction.
        m_script->Release();
        // Destroyed while the machine's bytes and the Lua state still exist; both are given up
        // below.
        m_script.reset();
        if (!m_machineAsset.empty())
            DocumentAsset::Detach(m_machineAsset.data(), AssetTypeTable::TypeSMachine);
        ScriptTest::TearDown();
    }

    // Gives the object script a machine whose one (entry) state is "Patrol".
    void AddMachine()
    {
        // The steps run from bytes to asset to machine. A failed assertion here returns from this
        // helper only, not from the calling test.
        StateMachineWriter writer;
        writer.AddState({"Patrol", PatrolId, true, "PatrolScript.Lua", {}});
        // Kept in a member because the same address is used to attach, to load and, in TearDown,
        // to detach; the vector must not be resized in between.
        m_machineAsset = writer.WriteAsset();
        AssetData data;
        data.m_cpu = m_machineAsset.data();
        data.m_cpuSize = static_cast<uint32_t>(m_machineAsset.size());
        ASSERT_NE(DocumentAsset::Attach(data, AssetTypeTable::TypeSMachine), nullptr);
        auto* machine = new StateMachine(m_script.get());
        // Handed over before loading, so an early return on a failed load still leaves the machine
        // with an owner.
        m_script->SetOwnedStateMachine(machine);
        ASSERT_TRUE(machine->Load(m_machineAsset.data()));
        EXPECT_EQ(m_script->GetStateMachine(), machine);
    }

    // Returns the log since the last call and empties it, so each expectation covers one step.
    std::string Take()
    {
        std::string text = Log();
        Run("log = {}");
        return text;
    }

    // Also returns entries that were already pending, so call Take first. An empty result means no
    // handler logged anything.
    std::string Ping()
    {
        m_channel->SendEvent("Ping", nullptr, 0);
        return Take();
    }

    std::unique_ptr<ObjectScript> m_script = std::make_unique<ObjectScript>();
    std::vector<uint8_t> m_machineAsset;
    EventChannel* m_channel = nullptr;
    void* m_brain = nullptr;
    void* m_orders = nullptr;
    void* m_netOrders = nullptr;
};

TEST_F(ObjectScriptTest, ALifeInFixedOrder)
{
    AddMachine();
    ObjectScriptDesc desc;
    desc.m_objectScriptAsset = m_brain;
    desc.m_commandScriptAsset = m_orders;
    desc.m_commandScriptAssetNetwork = m_netOrders;
    m_script->Start(desc);
    EXPECT_EQ(Take(), "Initialize Script.Register Enter") << "command scripts get neither call";
    EXPECT_STREQ(m_script->GetObjectScript().GetName(), "Brain_1");
    EXPECT_STREQ(m_script->GetCommandScript().GetName(), "Orders_2");
    EXPECT_STREQ(m_script->GetNetworkCommandScript().GetName(), "NetOrders_3");
    EXPECT_TRUE(m_script->GetOwnedStateMachine()->IsRunning());
    EXPECT_EQ(Ping(), "TestChannel.Ping") << "registered from its own Register signal";

    // The flag picks the command script: false calls Orders, true calls NetOrders. Either runs
    // before the state's tick, and the object script's own Tick comes last.
    m_script->Tick(0.25f, false);
    EXPECT_EQ(Take(), "Orders.Patrol StateTick Tick:0.25");
    m_script->Tick(0.5f, true);
    EXPECT_EQ(Take(), "NetOrders.Patrol StateTick Tick:0.5");
    EXPECT_EQ(Scripts().GetCurrentObjectScript(), nullptr);
    EXPECT_EQ(m_script->GetReceiveArgs(), nullptr);

    m_script->Stop();
    EXPECT_EQ(Take(), "Uninitialize PreUnInitialize");
    // The state's Exit waits for Release; Stop only announces it through PreUnInitialize. TearDown
    // releases again, so a second Release has to be harmless.
    m_script->Release();
    EXPECT_EQ(Take(), "Exit");
    EXPECT_EQ(Ping(), "") << "its handlers went with it";
    EXPECT_FALSE(m_script->GetObjectScript().HasInstance());
    EXPECT_FALSE(m_script->GetCommandScript().HasInstance());
    EXPECT_FALSE(m_script->GetNetworkCommandScript().HasInstance());
    EXPECT_EQ(m_script->GetOwnedStateMachine(), nullptr);
    EXPECT_EQ(m_script->GetStateMachine(), nullptr);
    for (const char* global : {"Brain_1", "Orders_2", "NetOrders_3"})
        EXPECT_TRUE(GlobalIsNil(global)) << global;
}

TEST_F(ObjectScriptTest, MissingPartsAreSkipped)
{
    ObjectScriptDesc desc;
    desc.m_objectScriptAsset = m_brain;
    m_script->Start(desc);
    Take();
    m_script->Tick(0.5f, false);
    EXPECT_EQ(Take(), "Tick:0.5") << "no command script, no machine";

    // With every asset null, a whole life must pass without a call into Lua that logs.
    ObjectScript empty;
    empty.Start(ObjectScriptDesc());
    empty.Tick(1.0f, true);
    empty.Stop();
    empty.Release();
    EXPECT_EQ(Take(), "");
}

TEST_F(ObjectScriptTest, StopWithoutAnObjectScriptStillReachesTheMachine)
{
    AddMachine();
    ObjectScriptDesc desc;
    desc.m_commandScriptAsset = m_orders;
    m_script->Start(desc);
    m_script->Tick(0.1f, false);
    // The log was not emptied after Start, so Enter comes first.
    EXPECT_EQ(Take(), "Enter Orders.Patrol StateTick");
    m_script->Stop();
    EXPECT_EQ(Take(), "PreUnInitialize");
}

TEST_F(ObjectScriptTest, CharacterScriptsStartInOrderWithinTheContext)
{
    LuaObject first, second, third;
    first.Create(ClassOf(m_brain));
    third.Create(ClassOf(m_brain));
    // The second object was never created and is skipped. The first and third share a class and
    // both register for Ping, yet one Ping logs a single entry.
    m_script->InitializeScripts(&first, &second, &third);
    EXPECT_EQ(Take(), "Initialize Script.Register Initialize Script.Register");
    EXPECT_EQ(Ping(), "TestChannel.Ping") << "one registration per class and context";
    // These objects are locals, so their handlers are removed before they go out of scope.
    Scripts().UnregisterObjectEventHandlers(&first);
    Scripts().UnregisterObjectEventHandlers(&third);
}

TEST_F(ObjectScriptTest, InstancesAreNamedByClassAndSharedCounter)
{
    LuaObject a, other, b;
    EXPECT_STREQ(a.GetName(), "");
    a.Create(ClassOf(m_brain));
    other.Create(ClassOf(m_orders));
    b.Create(ClassOf(m_brain));
    EXPECT_STREQ(a.GetName(), "Brain_1");
    EXPECT_STREQ(other.GetName(), "Orders_2");
    EXPECT_STREQ(b.GetName(), "Brain_3");
    // Two live Brain instances plus one reference besides them make 3. Once a is released and b
    // replaced, one instance remains and the count is 2.
    EXPECT_EQ(References("Brain"), 3);

    a.Release();
    EXPECT_TRUE(GlobalIsNil("Brain_1"));
    EXPECT_FALSE(GlobalIsNil("Brain_3"));
    // Creating over a live instance takes a fresh number, 4, rather than reusing 1 or 3.
    b.Create(ClassOf(m_brain));
    EXPECT_TRUE(GlobalIsNil("Brain_3")) << "the old instance goes first";
    EXPECT_STREQ(b.GetName(), "Brain_4");
    EXPECT_EQ(References("Brain"), 2);
}

TEST_F(ObjectScriptTest, ClassNamesAreValuesNeverSource)
{
    struct Case
    {
        std::string name;
    } cases[] = {
        {std::string(63, 'L')},
        {"Evil Injected = true"},
        {"x') Injected = true --"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = "local class = {} class.__index = class function class:New() "
                                 "return setmetatable({}, self) end function class:Ping() Note('pong') end";
        // The chunk stores its class under the asset's exact name.
        lua_pushstring(L(), c.name.c_str());
        // Set before Load because the chunk reads ClassName as it runs.
        lua_setglobal(L(), "ClassName");
        void* asset = Load(c.name, body + " _G[ClassName] = class");
        LuaObject object;
        object.Create(ClassOf(asset));
        // A successful call proves the instance was really built from the oddly named class, not
        // merely that nothing was injected.
        EXPECT_TRUE(Scripts().CallObjectFunction(&object, "Ping", ""));
        EXPECT_EQ(Take(), "pong");
        EXPECT_TRUE(GlobalIsNil("Injected"));
    }
}

// The number is used up before New runs, so the object keeps its name while no global of that name
// exists. The stack must be level again after the error.
TEST_F(ObjectScriptTest, AFailingNewLeavesANumberButNoInstance)
{
    void* asset = Load("Fragile", "Fragile = {} function Fragile:New() error('no') end");
    LuaObject object;
    object.Create(ClassOf(asset));
    EXPECT_STREQ(object.GetName(), "Fragile_1");
    EXPECT_TRUE(GlobalIsNil("Fragile_1"));
    EXPECT_FALSE(Scripts().CallObjectFunction(&object, "New", ""));
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ObjectScriptTest, TheDescriptorNamesLoadedAssetsOnly)
{
    DocumentWriter doc("Scene");
    const auto part = doc.AddObject(doc.Root(), "Thing", "JX.Data.Level.ScriptEntityData");
    doc.AddAssetReference(part, "ObjectScriptAsset", "Brain.Lua");
    doc.AddAssetReference(part, "CommandScriptAsset", "NotLoaded.Lua");
    doc.AddAssetReference(part, "CommandScriptAssetNetwork", "");
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Thing"));
    ObjectScriptDesc desc;
    // Filled beforehand to show that Read overwrites a field the record lacks with null instead of
    // leaving the old value.
    desc.m_stateMachineAsset = m_orders;
    ObjectScriptDesc::Read(loaded.doc, desc);
    EXPECT_EQ(desc.m_stateMachineAsset, nullptr) << "absent";
    EXPECT_EQ(desc.m_objectScriptAsset, m_brain);
    EXPECT_EQ(desc.m_commandScriptAsset, nullptr) << "not loaded";
    EXPECT_EQ(desc.m_commandScriptAssetNetwork, nullptr) << "empty";
}

TEST(NetworkAuthorityTest, OnlyTheOwnerOfANetworkGameHasAuthority)
{
    GameNetworkIdentity& identity = GameNetworkIdentity::Instance();
    // Only its address matters, as a state that differs from the channel's current one. Outside a
    // network game that mismatch is ignored.
    int other = 0;
    struct Case
    {
        bool networkGame;
        void* state;
        bool authority;
    } cases[] = {
        {false, &other, true},
        {true, GameNetworkChannel::Instance().GetCurrent(), true},
        {true, &other, false},
    };
    for (const Case& c : cases) {
        identity.m_networkGame = c.networkGame;
        identity.m_state = c.state;
        EXPECT_EQ(IsNetworkAuthority(), c.authority) << c.networkGame;
    }
    // The identity is shared by the whole process, so it is reset for the tests that follow.
    identity.ClearFlags();
    identity.m_state = nullptr;
}

} // namespace
