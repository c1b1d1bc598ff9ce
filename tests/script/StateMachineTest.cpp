/*
 * Checks a state machine from the reading of its document to the release of its states, with
 * script calls recorded instead of run. RecordingScripting is installed as the scripting service
 * and logs context pushes, method calls and object lifetimes as text, so tests can compare whole
 * call sequences. StateMachineWriter produces the document bytes; Load attaches them and reads the
 * machine, and Start goes on to resolve links, enter the entry state and set the machine running.
 * Start clears the log at its end, so tests that use it see just what they cause afterwards.
 */
#include "script/StateMachine.h"
#include "core/AssetReference.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/database/DocumentAsset.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServiceTable.h"
#include "script/Link.h"
#include "script/LuaAsset.h"
#include "script/State.h"
#include "script/StateMachineScripting.h"
#include "support/StateMachineWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string IdleId = "00000001-0000-0000-0000-000000000001";
const std::string RunId = "00000001-0000-0000-0000-000000000002";
const std::string HideId = "00000001-0000-0000-0000-000000000003";
const std::string ToRunId = "00000002-0000-0000-0000-000000000001";
const std::string ToIdleId = "00000002-0000-0000-0000-000000000002";
const std::string NowhereId = "00000002-0000-0000-0000-000000000003";
const std::string MissingId = "0000000f-0000-0000-0000-00000000000f";

EntityID StateMachineID(const std::string& text)
{
    EntityID id;
    id.SetFromString(text.c_str());
    return id;
}

// Script objects and contexts that only write down what happens to them.
class RecordingScripting : public StateMachineScripting {
public:
    // Turns a script call into one log line, such as "IdleScript.Tick 0.25" for the function Tick
    // with the format "d" and the value 0.25.
    class Object : public StateScriptObject {
    public:
        Object(RecordingScripting& owner, std::string name) : m_owner(owner), m_name(std::move(name)) { }
        const char* GetName() const override { return m_name.c_str(); }
        bool CallMethod(const char* function, const char* format, va_list args) override
        {
            std::string entry = m_name + "." + function;
            // Reads one argument for an s or a d, so the types must match: s takes a C string and
            // d a double. Passing an int for d would be undefined behavior. Other letters are
            // passed over without taking an argument.
            for (const char* f = format; *f != '\0'; ++f) {
                if (*f == 's')
                    entry += std::string(" ") + va_arg(args, const char*);
                else if (*f == 'd')
                    entry.append(" ").append(std::to_string(va_arg(args, double)).substr(0, 4));
            }
            m_owner.log.push_back(entry);
            return true;
        }

    private:
        RecordingScripting& m_owner;
        std::string m_name;
    };

    void LinkStateMachine(ObjectScript* owner, StateMachine* machine) override
    {
        linkedOwner = owner;
        linkedMachine = machine;
    }
    StateScriptObject* CreateScriptObject(const char* scriptName) override
    {
        log.push_back(std::string("create ") + scriptName);
        // The objects are held by pointer, so growth of the vector does not move one that a state
        // already uses.
        objects.push_back(std::make_unique<Object>(*this, scriptName));
        return objects.back().get();
    }
    void ReleaseScriptObject(StateScriptObject* object) override
    {
        // Logs the release but keeps the object in the vector, so a pointer to it stays valid as
        // long as this recorder lives.
        log.push_back(std::string("release ") + object->GetName());
    }
    // A context asked for a different owner shows up as "push other" and breaks the expected
    // sequence.
    void PushContext(ObjectScript* owner) override { log.push_back(owner == Owner() ? "push" : "push other"); }
    void PopContext() override { log.push_back("pop"); }
    void UnregisterObjectEventHandlers(StateScriptObject* object) override
    {
        log.push_back(std::string("unregister ") + object->GetName());
    }

    // A made-up address used for identity alone. There is no object behind it, so code under test
    // may compare or pass it on but must not dereference it.
    static ObjectScript* Owner() { return reinterpret_cast<ObjectScript*>(0x1000); }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<Object>> objects;
    ObjectScript* linkedOwner = nullptr;
    StateMachine* linkedMachine = nullptr;
};

class FakeAssets : public AssetKeyLookup {
public:
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        auto it = assets.find(key);
        return it != assets.end() ? it->second : nullptr;
    }
    std::map<uint32_t, AssetHandle> assets;
};

class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scene holds a channel: it goes before the event system that owns it.
        SceneManager::ResetForTests();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        m_previousScripting = InstallService(&ServiceTable::m_stateMachineScripting, &m_scripting);
        m_previousLookup = SetAssetKeyLookup(&m_assets);
        for (const char* name : {"IdleScript", "RunScript"})
            AddLuaAsset(name);
    }

    void TearDown() override
    {
        // The machine goes first, while the scripting service, the script assets and its document
        // are still in place.
        m_machine.reset();
        for (std::vector<uint8_t>& bytes : m_luaAssets)
            LuaAsset::Unload(Data(bytes));
        if (!m_machineAsset.empty())
            DocumentAsset::Detach(m_machineAsset.data(), AssetTypeTable::TypeSMachine);
        SetAssetKeyLookup(m_previousLookup);
        InstallService(&ServiceTable::m_stateMachineScripting, m_previousScripting);
    }

    static AssetData Data(std::vector<uint8_t>& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return data;
    }

    void AddLuaAsset(const std::string& name)
    {
        // A 64-byte name field and 8 more bytes that stay zero, so the source length is 0. The
        // zero fill also ends a name shorter than 64 characters.
        std::vector<uint8_t>& bytes = m_luaAssets.emplace_back(72, 0);
        std::memcpy(bytes.data(), name.data(), name.size());
        LuaAsset::Load(Data(bytes));
        // The key is made from the bare name, although the states below refer to "IdleScript.Lua"
        // with the extension.
        m_assets.assets[MakeAssetKey(AssetTypeFromName("Lua"), name.c_str())] = bytes.data();
    }

    // Idle (entry) -ToRun-> Run -ToIdle-> Idle; Hide has no script; "Nowhere" leads to no state.
    static StateMachineWriter ThreeStates()
    {
        StateMachineWriter writer;
        // The fields are name, ID, entry flag, script and outgoing link IDs. MissingId matches no
        // link at all, whereas NowhereId matches a link whose target state does not exist, which
        // gives two separate failure cases.
        writer.AddState({"Idle", IdleId, true, "IdleScript.Lua", {ToRunId, MissingId, NowhereId}});
        writer.AddState({"Run", RunId, false, "RunScript.Lua", {ToIdleId}});
        writer.AddState({"Hide", HideId, false, "", {}});
        writer.AddLink({"ToRun", ToRunId, RunId});
        writer.AddLink({"ToIdle", ToIdleId, IdleId});
        writer.AddLink({"Nowhere", NowhereId, MissingId});
        return writer;
    }

    StateMachine& Load(const StateMachineWriter& writer)
    {
        // Kept in a member because the document is attached to this address: the machine's Load
        // and the later Detach are given the same pointer.
        m_machineAsset = writer.WriteAsset();
        EXPECT_NE(DocumentAsset::Attach(Data(m_machineAsset), AssetTypeTable::TypeSMachine), nullptr);
        m_machine = std::make_unique<StateMachine>(RecordingScripting::Owner());
        EXPECT_TRUE(m_machine->Load(m_machineAsset.data()));
        return *m_machine;
    }

    // What ObjectScript::Start does with its machine.
    StateMachine& Start(const StateMachineWriter& writer)
    {
        StateMachine& machine = Load(writer);
        // Links come before the first state change, because resolving them also creates the script
        // objects that the change calls into.
        machine.ResolveLinks();
        // Without an entry state this passes null, which changes nothing, and the machine then
        // runs with no current state.
        machine.ChangeState(machine.GetEntryState());
        machine.SetRunning(true);
        m_scripting.log.clear();
        return machine;
    }

    RecordingScripting m_scripting;
    StateMachineScripting* m_previousScripting = nullptr;
    FakeAssets m_assets;
    AssetKeyLookup* m_previousLookup = nullptr;
    std::list<std::vector<uint8_t>> m_luaAssets;
    std::vector<uint8_t> m_machineAsset;
    std::unique_ptr<StateMachine> m_machine;
};

TEST_F(StateMachineTest, LoadReadsStatesAndLinksAndTheLastEntryStateWins)
{
    StateMachineWriter writer = ThreeStates();
    // A second state marked as entry, at index 3 behind the three others; it takes the place of
    // Idle as the entry state.
    writer.AddState({"LateEntry", "", true, "", {}});
    // The 80 characters come back cut to 63, and the state after this one shows that an empty name
    // and ID are accepted, the ID reading as null.
    writer.AddState({std::string(80, 'x'), "", false, "", {}});
    writer.AddState({"", "", false, "", {}});
    StateMachine& machine = Load(writer);

    EXPECT_EQ(m_scripting.linkedOwner, RecordingScripting::Owner());
    EXPECT_EQ(m_scripting.linkedMachine, &machine);
    EXPECT_STREQ(machine.GetName(), "StateMachine");
    EXPECT_TRUE(machine.GetEntityID().IsDynamic());
    EXPECT_NE(machine.GetFlags() & Entity::FlagTicks, 0u);
    ASSERT_EQ(machine.GetStateCount(), 6);
    ASSERT_EQ(machine.GetLinkCount(), 3);
    EXPECT_EQ(machine.GetEntryState(), machine.GetStateAt(3));
    EXPECT_EQ(machine.GetCurrentState(), nullptr);
    EXPECT_FALSE(machine.IsRunning());
    EXPECT_EQ(std::strlen(machine.GetStateAt(4)->GetName()), 63u);
    EXPECT_STREQ(machine.GetStateAt(5)->GetName(), "");
    EXPECT_TRUE(machine.GetStateAt(5)->GetID().IsNull());
    EXPECT_EQ(machine.GetState(StateMachineID(RunId)), machine.GetStateAt(1));
    EXPECT_EQ(machine.GetLink(StateMachineID(ToIdleId)), machine.GetLinkAt(1));
    EXPECT_STREQ(machine.GetLinkAt(1)->GetName(), "ToIdle");
    // Nothing is resolved or created before ResolveLinks.
    EXPECT_EQ(machine.GetStateAt(0)->GetOutgoingLinkCount(), -1);
    // Before resolving, a link has no target and a state's link count reads -1, which sets it
    // apart from a resolved state with 0 links.
    EXPECT_EQ(machine.GetLinkAt(0)->GetNextState(), nullptr);
    EXPECT_TRUE(m_scripting.log.empty());
}

TEST_F(StateMachineTest, ResolveLinksMakesStateScriptsInTheOwnersContextAndResolvesLinks)
{
    StateMachine& machine = Load(ThreeStates());
    machine.ResolveLinks();
    // One context covers both creations, and Hide adds no entry because it has no script.
    EXPECT_EQ(m_scripting.log, (std::vector<std::string>{"push", "create IdleScript", "create RunScript", "pop"}));

    State* idle = machine.GetState(StateMachineID(IdleId));
    State* run = machine.GetState(StateMachineID(RunId));
    // The ID that matches no link still counts: slot 1 is kept and holds null, so positions follow
    // the document's list and a caller walking the links must expect null.
    ASSERT_EQ(idle->GetOutgoingLinkCount(), 3);
    EXPECT_EQ(idle->GetOutgoingLink(0), machine.GetLink(StateMachineID(ToRunId)));
    EXPECT_EQ(idle->GetOutgoingLink(1), nullptr);
    // The name asked for need not match the script: "any" still gives "IdleScript", without the
    // extension.
    EXPECT_STREQ(idle->GetLuaObjectName("any"), "IdleScript");
    EXPECT_EQ(machine.GetStateAt(2)->GetLuaObjectName(nullptr), nullptr);
    EXPECT_EQ(machine.GetLinkState(machine.GetLink(StateMachineID(ToRunId))), run);
    EXPECT_EQ(machine.GetLinkState(machine.GetLink(StateMachineID(NowhereId))), nullptr);
}

TEST_F(StateMachineTest, LookupsFoldCaseForStateNamesButNotForLinkNames)
{
    StateMachine& machine = Start(ThreeStates());
    State* idle = machine.GetState(StateMachineID(IdleId));
    EXPECT_EQ(machine.GetState("iDLE"), idle);
    EXPECT_EQ(machine.GetState("Walk"), nullptr);
    EXPECT_EQ(machine.GetLink(idle, "ToRun"), machine.GetLink(StateMachineID(ToRunId)));
    EXPECT_EQ(machine.GetLink(idle, "torun"), nullptr);
    EXPECT_TRUE(idle->HasLinkNamed("ToRun"));
    EXPECT_FALSE(idle->HasLinkNamed("TORUN"));
    EXPECT_TRUE(idle->HasLink(machine.GetLink(StateMachineID(ToRunId))));
    // A link of another state is not an outgoing link of this one.
    EXPECT_FALSE(idle->HasLink(machine.GetLink(StateMachineID(ToIdleId))));
}

TEST_F(StateMachineTest, StartingEntersTheEntryStateWithoutLeavingAnything)
{
    StateMachine& machine = Load(ThreeStates());
    machine.ResolveLinks();
    m_scripting.log.clear();
    EXPECT_TRUE(machine.ChangeState(machine.GetEntryState()));
    // The script gets its Register event before OnEnter runs. No OnExit comes first, since there
    // was no current state to leave.
    EXPECT_EQ(m_scripting.log,
              (std::vector<std::string>{"push", "IdleScript.OnEvent Script Register", "IdleScript.OnEnter", "pop"}));
}

TEST_F(StateMachineTest, FollowingLinksLeavesAndEntersStatesAndRestartsTheStateTime)
{
    StateMachine& machine = Start(ThreeStates());
    // A tick adds its step to the state time, here 0.25 + 0.5 = 0.75, and calls the script inside
    // a context of its own.
    machine.Tick(0.25f);
    machine.Tick(0.5f);
    EXPECT_FLOAT_EQ(machine.GetStateDuration(), 0.75f);
    EXPECT_EQ(m_scripting.log,
              (std::vector<std::string>{"push", "IdleScript.Tick 0.25", "pop", "push", "IdleScript.Tick 0.50", "pop"}));
    m_scripting.log.clear();

    State* idle = machine.GetCurrentState();
    EXPECT_TRUE(machine.FollowLink(machine.GetLink(idle, "ToRun")));
    EXPECT_EQ(machine.GetCurrentState(), machine.GetState("Run"));
    EXPECT_FLOAT_EQ(machine.GetStateDuration(), 0.0f);
    // Leaving and entering use separate contexts. OnExit runs before the event handlers are
    // unregistered, so the order matters to a script that relies on them while it exits.
    EXPECT_EQ(m_scripting.log,
              (std::vector<std::string>{"push", "IdleScript.OnExit", "unregister IdleScript", "pop", "push",
                                        "RunScript.OnEvent Script Register", "RunScript.OnEnter", "pop"}));

    // A link need not leave the current state; a link to no state changes nothing.
    EXPECT_TRUE(machine.FollowLink(machine.GetLink(StateMachineID(ToIdleId))));
    EXPECT_EQ(machine.GetCurrentState(), idle);
    // Gives the state time a value other than zero, so the failed changes below can be seen to
    // leave it alone.
    machine.Tick(1.0f);
    m_scripting.log.clear();
    EXPECT_FALSE(machine.FollowLink(machine.GetLink(StateMachineID(NowhereId))));
    EXPECT_FALSE(machine.FollowLink(nullptr));
    EXPECT_FALSE(machine.ChangeState(nullptr));
    EXPECT_EQ(machine.GetCurrentState(), idle);
    EXPECT_FLOAT_EQ(machine.GetStateDuration(), 1.0f);
    EXPECT_TRUE(m_scripting.log.empty());
}

TEST_F(StateMachineTest, ChangingToTheCurrentStateLeavesAndReentersIt)
{
    StateMachine& machine = Start(ThreeStates());
    machine.Tick(2.0f);
    // Changing to the same state is not skipped: the state time goes from 2 back to 0 and the full
    // exit and enter sequence runs.
    EXPECT_TRUE(machine.ChangeState(machine.GetCurrentState()));
    EXPECT_FLOAT_EQ(machine.GetStateDuration(), 0.0f);
    EXPECT_EQ(m_scripting.log,
              (std::vector<std::string>{"push", "IdleScript.Tick 2.00", "pop", "push", "IdleScript.OnExit",
                                        "unregister IdleScript", "pop", "push", "IdleScript.OnEvent Script Register",
                                        "IdleScript.OnEnter", "pop"}));
}

TEST_F(StateMachineTest, StatesWithoutScriptsCallNothing)
{
    StateMachine& machine = Start(ThreeStates());
    machine.ChangeState(machine.GetState("Hide"));
    m_scripting.log.clear();
    // Brings the state time to 0.5. Entering Hide again sets it back to 0, so the time restarts
    // for a state without a script too.
    machine.Tick(0.5f);
    EXPECT_FALSE(machine.GetCurrentState()->CallScriptFunction("Anything", ""));
    machine.ChangeState(machine.GetState("Hide"));
    // Without a script there is not even a context push or pop.
    EXPECT_TRUE(m_scripting.log.empty());
    EXPECT_FLOAT_EQ(machine.GetStateDuration(), 0.0f);
}

TEST_F(StateMachineTest, CallScriptFunctionRunsTheMethodInTheOwnersContext)
{
    StateMachine& machine = Start(ThreeStates());
    // The value is 3.0 and not 3, because the recorder reads it back as a double.
    EXPECT_TRUE(machine.GetCurrentState()->CallScriptFunction("OnHit", "sd", "Laser", 3.0));
    EXPECT_EQ(m_scripting.log, (std::vector<std::string>{"push", "IdleScript.OnHit Laser 3.00", "pop"}));
}

TEST_F(StateMachineTest, WithoutAnEntryStateTicksDoNothingUntilAScriptChangesState)
{
    StateMachineWriter writer;
    writer.AddState({"Idle", IdleId, false, "IdleScript.Lua", {}});
    StateMachine& machine = Start(writer);
    EXPECT_EQ(machine.GetCurrentState(), nullptr);
    machine.Tick(1.0f);
    // With no current state, the full second passes without adding to the state time.
    EXPECT_FLOAT_EQ(machine.GetStateDuration(), 0.0f);
    EXPECT_TRUE(m_scripting.log.empty());
}

TEST_F(StateMachineTest, PreUnInitializeCallsEveryStateScriptWithoutContext)
{
    StateMachine& machine = Start(ThreeStates());
    // Reaches RunScript too, although Run was not entered, and calls the scripts in the order of
    // their states.
    machine.PreUninitialize();
    EXPECT_EQ(m_scripting.log, (std::vector<std::string>{"IdleScript.PreUnInitialize", "RunScript.PreUnInitialize"}));
}

TEST_F(StateMachineTest, UninitializeLeavesTheCurrentStateOnlyWhenRunning)
{
    // The running flag decides whether the current state is left before the states are released;
    // the releases happen in both rounds.
    for (bool running : {true, false}) {
        SCOPED_TRACE(running);
        StateMachine& machine = Start(ThreeStates());
        machine.SetRunning(running);
        EXPECT_EQ(machine.Uninitialize(), 0);
        std::vector<std::string> expected;
        if (running)
            expected = {"push", "IdleScript.OnExit", "unregister IdleScript", "pop"};
        // The states go in reverse order.
        expected.push_back("release RunScript");
        expected.push_back("release IdleScript");
        EXPECT_EQ(m_scripting.log, expected);
        EXPECT_EQ(machine.GetStateCount(), 0);
        EXPECT_EQ(machine.GetLinkCount(), 0);
        EXPECT_EQ(machine.GetCurrentState(), nullptr);
        EXPECT_EQ(machine.GetEntryState(), nullptr);
        EXPECT_EQ(machine.GetChannel(), nullptr);
        // Uninitialize empties the machine but leaves the running flag as it was.
        EXPECT_EQ(machine.IsRunning(), running);
        // The next round puts a new document into m_machineAsset, so this machine and the
        // attachment must go first, while the old bytes are still there.
        m_machine.reset();
        DocumentAsset::Detach(m_machineAsset.data(), AssetTypeTable::TypeSMachine);
    }
}

TEST_F(StateMachineTest, AMachineWithoutItsDocumentHasNoStates)
{
    std::vector<uint8_t> notAnAsset(64, 0);
    StateMachine machine;
    // Nothing was attached for these bytes, so Load returns false. The calls after it show that
    // such a machine can still be resolved, queried and uninitialized.
    EXPECT_FALSE(machine.Load(notAnAsset.data()));
    EXPECT_FALSE(machine.Load(nullptr));
    machine.ResolveLinks();
    EXPECT_EQ(machine.GetStateCount(), 0);
    EXPECT_EQ(machine.GetEntryState(), nullptr);
    EXPECT_EQ(machine.GetOwner(), nullptr);
    machine.Uninitialize();
}

TEST_F(StateMachineTest, TheTypeFactoryMakesAnEmptyMachineWithoutOwner)
{
    const EntityTypeFactory* type = StateMachine::TypeDescriptor();
    EXPECT_STREQ(type->GetTypeName(), "StateMachine");
    EXPECT_EQ(type->GetStage(), EntityTypeFactory::Stage::IdentityOnly);
    std::unique_ptr<Entity> made(type->CreateEntity());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), type);
    EXPECT_TRUE(made->IsA(type));
    // The type descriptor does not list Entity as a base, although the class derives from it in
    // C++, so IsA cannot be used here to ask whether something is an entity.
    EXPECT_FALSE(made->IsA(Entity::TypeDescriptor()));
    auto* machine = static_cast<StateMachine*>(made.get());
    EXPECT_EQ(machine->GetOwner(), nullptr);
    EXPECT_EQ(machine->GetStateCount(), 0);
    // A machine made without an owner is not reported to LinkStateMachine, unlike one built with
    // an owner as in Load.
    EXPECT_EQ(m_scripting.linkedMachine, nullptr);
}

} // namespace
