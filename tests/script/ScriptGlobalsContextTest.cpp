/*
 * Calls the functions that scripts see from C++ and checks what reaches a listener or a Lua
 * object. The fixture builds a parent channel that has the event Ping and a child channel that
 * adds none, with a C++ listener on the parent whose list of ints tells which sends arrived and
 * with what payload. The functions under test work on the script manager's context stack, so a
 * test pushes m_script first and pops it itself or leaves that to TearDown. Two small Lua
 * functions make the same calls from inside a running method or chunk.
 */
#include "ScriptTestSupport.h"

#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventChannel.h"
#include "engine/events/LuaEventArgs.h"
#include "script/ObjectScript.h"
#include "script/ScriptGlobals.h"

using namespace ScriptGlobals;

namespace {

// Hand-made module entries: the binding layer's part for the functions under test.
int LuaRegisterEventHandler(lua_State* state)
{
    RegisterEventHandler(lua_tostring(state, 1), lua_tostring(state, 2));
    return 0;
}

int LuaAddLuaObjectDependency(lua_State* state)
{
    AddLuaObjectDependency(lua_tostring(state, 1));
    return 0;
}

struct IntListener
{
    void OnInt(int32_t value) { m_values.push_back(value); }
    std::vector<int32_t> m_values;
};

class ScriptContextTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The parent is created first because the child takes it as an argument. Ping is added to
        // the parent alone, so a Ping sent through the child has to be found in its ancestor.
        m_base = EventSystem::Instance().CreateChannel("ScriptTestBase", nullptr);
        m_base->AddEvent("Ping");
        m_child = EventSystem::Instance().CreateChannel("ScriptTestChild", m_base);
        m_base->Subscribe("Ping", &m_listener, &IntListener::OnInt);
        lua_register(L(), "TestRegisterEventHandler", &LuaRegisterEventHandler);
        lua_register(L(), "TestAddLuaObjectDependency", &LuaAddLuaObjectDependency);
    }
    void TearDown() override
    {
        // Enter leaves m_script on the stack, so the stack is emptied here, while m_script, a
        // member of the fixture, still exists.
        while (Scripts().GetCurrentObjectScript() != nullptr)
            Scripts().PopContext();
        ScriptTest::TearDown();
    }

    // Pushes the context with one int in the send arguments.
    void Enter(int32_t sent)
    {
        // The push has to come first: without a current object script GetSendEventArgs answers
        // null and the next two lines would dereference it. Reset drops earlier arguments, so the
        // payload is this one int.
        Scripts().PushContext(&m_script);
        GetSendEventArgs()->Reset();
        GetSendEventArgs()->AddInt(sent);
    }

    EventChannel* m_base = nullptr;
    EventChannel* m_child = nullptr;
    IntListener m_listener;
    ObjectScript m_script;
};

TEST_F(ScriptContextTest, ContextFunctionsAnswerNullWithoutAnObjectScript)
{
    EXPECT_EQ(GetCurrentEntity(), nullptr);
    EXPECT_EQ(ScriptGlobals::GetCurrentEntityHandle(), nullptr);
    EXPECT_EQ(GetCurrentCharacterHandle(), nullptr);
    EXPECT_EQ(GetCurrentScriptEntityHandle(), nullptr);
    EXPECT_EQ(GetCurrentStateMachine(), nullptr);
    EXPECT_EQ(GetReceiveEventArgs(), nullptr);
    EXPECT_EQ(GetSendEventArgs(), nullptr);
    // Events still go, with no bytes of payload: the handler reads its default.
    SendEvent("ScriptTestBase", "Ping");
    QueueEvent("ScriptTestBase", "Ping");
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(m_listener.m_values, (std::vector<int32_t>{0, 0}));
}

TEST_F(ScriptContextTest, ReadsTheTopObjectScriptAndRewindsItsReceiveArguments)
{
    Entity owner;
    const EntityID id(0x51, 1, 2, 3);
    EntityHandle* handle = EntityHandle::Register(&owner, id);
    m_script.SetOwner(handle);
    Scripts().PushContext(&m_script);
    EXPECT_EQ(ScriptGlobals::GetCurrentEntityHandle(), handle);
    EXPECT_EQ(GetCurrentEntity(), &owner);

    LuaEventArgs* received = m_script.GetReceiveArgs();
    received->AddInt(5);
    received->AddInt(6);
    received->BeginRead();
    // This read moves the position on to the 6. Without the rewind inside GetReceiveEventArgs, the
    // second GetInt below would give 6 instead of 5.
    EXPECT_EQ(received->GetInt(), 5);
    ASSERT_EQ(GetReceiveEventArgs(), received);
    EXPECT_EQ(received->GetInt(), 5) << "read position back at the start";
    EXPECT_EQ(GetSendEventArgs(), m_script.GetSendArgs());
    Scripts().PopContext();
    // The handle was registered for an entity on this test's stack, so it is cleared before that
    // entity goes.
    EntityHandle::ClearHandle(id);
}

TEST_F(ScriptContextTest, SendEventFiresAtOnceAlsoThroughAnAncestorsEvent)
{
    // The 42 arrives twice, once through the child and once directly; the unknown channel and the
    // unknown event add nothing.
    Enter(42);
    SendEvent("ScriptTestChild", "Ping");
    SendEvent("ScriptTestBase", "Ping");
    SendEvent("NoSuchChannel", "Ping");
    SendEvent("ScriptTestBase", "NoSuchEvent");
    EXPECT_EQ(m_listener.m_values, (std::vector<int32_t>{42, 42}));
}

TEST_F(ScriptContextTest, QueuedEventsFireAtTheFlushWithTheBytesOfTheirPosting)
{
    Enter(1);
    QueueEvent("ScriptTestBase", "Ping");
    // The same buffer is refilled between the two posts. The result {1, 2} shows that posting
    // keeps its own bytes; a queue that kept the buffer's address would deliver 2 twice.
    GetSendEventArgs()->Reset();
    GetSendEventArgs()->AddInt(2);
    QueueEvent("ScriptTestChild", "Ping");
    QueueEvent("ScriptTestBase", "NoSuchEvent");
    EXPECT_TRUE(m_listener.m_values.empty());
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(m_listener.m_values, (std::vector<int32_t>{1, 2}));
}

TEST_F(ScriptContextTest, HandlersRegisterOnlyForTheLuaObjectBeingCalled)
{
    const char* name = ClassOf(Load("Listener", Class("Listener", R"(
        function Listener:Hook() TestRegisterEventHandler('ScriptTestBase', 'Ping') end
        function Listener:OnEvent(channel, event) log[#log + 1] = channel .. '.' .. event end)")));
    LuaObject object;
    object.Create(name);
    Scripts().PushContext(&m_script);
    // Made from C++ with no method running, this call finds no Lua object to register, while the
    // same call inside Hook does.
    RegisterEventHandler("ScriptTestBase", "Ping");
    ASSERT_TRUE(Scripts().CallObjectFunction(&object, "Hook", ""));
    Scripts().PopContext();
    Run("log = {}");
    m_base->SendEvent("Ping", nullptr, 0);
    EXPECT_EQ(Log(), "ScriptTestBase.Ping") << "one registration, made inside the call";

    Scripts().PushContext(&m_script);
    UnregisterEventHandler("ScriptTestBase", "Ping");
    Scripts().PopContext();
    Run("log = {}");
    m_base->SendEvent("Ping", nullptr, 0);
    EXPECT_EQ(Log(), "ScriptTestBase.Ping") << "no Lua object was being called";
}

TEST_F(ScriptContextTest, DependencyIsAddedForTheChunkThatRuns)
{
    // Loading compiles the text without running it, so helperLoaded stays unset until Mission's
    // chunk adds the dependency, which runs Helper's chunk.
    Load("Helper", "helperLoaded = true");
    const char* mission = ClassOf(Load("Mission", "TestAddLuaObjectDependency('Helper')"));
    AddLuaObjectDependency("Helper");
    EXPECT_EQ(Scripts().FindScriptEntry(mission)->m_dependency, nullptr) << "no chunk runs";
    ASSERT_TRUE(Scripts().RunScriptChunk(mission, false));
    ASSERT_NE(Scripts().FindScriptEntry(mission)->m_dependency, nullptr);
    EXPECT_STREQ(Scripts().FindScriptEntry(mission)->m_dependency, "Helper");
    EXPECT_FALSE(GlobalIsNil("helperLoaded"));
}

} // namespace
