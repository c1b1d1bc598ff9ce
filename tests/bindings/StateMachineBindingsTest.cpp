/*
 * Tests the Lua view of state machines, their states and links, and the argument blocks that carry
 * values between scripts. The fixture writes a two-state machine into a byte buffer, attaches it
 * as an asset, loads a machine from it and resolves its links before publishing it to Lua. The
 * tests then look up states by name or id, follow links, and send values through the argument
 * block with a write, a BeginRead and reads in the same order. Objects that may be destroyed while
 * a script still refers to them are expected to read back as nil.
 */
#include "BindingTestSupport.h"

#include "core/EntityID.h"
#include "engine/database/DocumentAsset.h"
#include "engine/events/LuaEventArgs.h"
#include "gameplay/Projectile.h"
#include "script/StateMachine.h"
#include "support/StateMachineWriter.h"

#include <memory>
#include <vector>

namespace {

// These ids are used twice: as the text the writer puts into the asset and as the source of the
// EntityID values looked up later. States and links differ in the first group, so a state id
// cannot match a link by accident.
const std::string IdleId = "00000001-0000-0000-0000-000000000001";
const std::string RunId = "00000001-0000-0000-0000-000000000002";
const std::string ToRunId = "00000002-0000-0000-0000-000000000001";
const std::string ToIdleId = "00000002-0000-0000-0000-000000000002";

// Idle (entry) -ToRun-> Run -ToIdle-> Idle, without state scripts; the machine and an
// argument block as the globals "sm" and "args".
class StateMachineBindingsTest : public BindingTest {
protected:
    // The order matters: the buffer is attached before the machine loads from it, and the links
    // are resolved after loading, because each link names its target state by id. The globals are
    // set last, once the machine they point at is ready.
    void SetUp() override
    {
        BindingTest::SetUp();
        StateMachineWriter writer;
        writer.AddState({"Idle", IdleId, true, "", {ToRunId}});
        writer.AddState({"Run", RunId, false, "", {ToIdleId}});
        // A link carries its own id and the id of the state it leads to; the state it starts from
        // is the one that lists it above.
        writer.AddLink({"ToRun", ToRunId, RunId});
        writer.AddLink({"ToIdle", ToIdleId, IdleId});
        m_asset = writer.WriteAsset();
        AssetData data;
        // The asset data points into m_asset without a copy being made here, so the vector must
        // not be resized or freed until Detach.
        data.m_cpu = m_asset.data();
        data.m_cpuSize = static_cast<uint32_t>(m_asset.size());
        ASSERT_NE(DocumentAsset::Attach(data, AssetTypeTable::TypeSMachine), nullptr);
        m_machine = std::make_unique<StateMachine>(nullptr);
        ASSERT_TRUE(m_machine->Load(m_asset.data()));
        m_machine->ResolveLinks();
        SetGlobalObject("sm", m_machine.get(), "StateMachine *");
        SetGlobalObject("args", &m_args, "LuaEventArgs *");
    }
    // Lua goes first so that no global is used after its object, then the machine built from the
    // asset, then the asset itself. Resetting is harmless when a test has already destroyed the
    // machine.
    void TearDown() override
    {
        BindingTest::TearDown();
        m_machine.reset();
        // The asset is identified by the address it was attached with, so m_asset must still hold
        // the same buffer here.
        DocumentAsset::Detach(m_asset.data(), AssetTypeTable::TypeSMachine);
    }
    std::vector<uint8_t> m_asset;
    std::unique_ptr<StateMachine> m_machine;
    LuaEventArgs m_args;
};

TEST_F(StateMachineBindingsTest, StatesAndLinks)
{
    // Loading does not enter the entry state, so the current state is nil until the row that
    // follows a link; that row must come after the first. Names ignore case, and a link is
    // searched for just among those of the given state, so 'ToIdle' is not found from Idle.
    const SnippetCase cases[] = {
        {"sm:GetCurrentState()", "nil"},
        {"sm:GetState('Idle'):GetName()", "Idle"},
        {"sm:GetState('rUN'):GetName()", "Run"},
        {"sm:GetState('Missing')", "nil"},
        {"sm:GetLink(sm:GetState('Idle'), 'torun'):GetName()", "ToRun"},
        {"sm:GetLink(sm:GetState('Idle'), 'ToIdle')", "nil"},
        {"sm:GetLinkState(sm:GetLink(sm:GetState('Idle'), 'ToRun')):GetName()", "Run"},
        {"sm:GetLinkState(nil)", "nil"},
        // The script object's name, whatever the argument; empty without one.
        {"sm:GetState('Idle'):GetLuaObjectName('any'), sm:GetState('Idle'):GetLuaObjectName() == ''", " true"},
        {"(function() local l = sm:GetLink(sm:GetState('Idle'), 'ToRun') local ok = sm:FollowLink(l) "
         "return ok, sm:GetCurrentState():GetName(), sm:GetStateDuration() end)()",
         "true Run 0"},
        {"sm:FollowLink(nil)", "false"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
}

TEST_F(StateMachineBindingsTest, LookupsByEntityID)
{
    EntityID id;
    id.SetFromString(RunId.c_str());
    // The id lives on the heap and stays owned by the test, which deletes it at the end; Lua
    // merely refers to it.
    EntityID* owned = new EntityID(id);
    ASSERT_TRUE(PushEngineObject(L(), owned, "EntityID *"));
    lua_setglobal(L(), "id");
    EXPECT_EQ(Eval("sm:GetState(id):GetName()"), "Run");
    EXPECT_EQ(Eval("sm:GetState(Engine.EntityID())"), "nil");
    EntityID link;
    link.SetFromString(ToIdleId.c_str());
    *owned = link;
    // The assignment above changed the object behind the Lua global, so the same id now names a
    // link without being published again.
    EXPECT_EQ(Eval("sm:GetLink(id):GetName()"), "ToIdle");
    // A value that is no EntityID selects the name form.
    EXPECT_EQ(Eval("sm:GetState(5)"), "nil");
    // The name form of GetLink also needs a state, so a single argument can match just the id
    // form, whose type error is reported.
    EXPECT_EQ(Error("sm:GetLink(5)"), "Error in GetLink (arg 2), expected 'EntityID' got 'number'");
    // The global is dropped and the garbage collected before the delete, so no Lua value still
    // refers to the id when it is freed.
    ASSERT_EQ(Error("id = nil"), "");
    Scripts().CollectAllGarbage();
    delete owned;
}

// Each call that lists prototypes has a number of arguments no form accepts. In the last check the
// method is called with a dot, so 5 stands where the state should be; with two arguments just the
// form taking a name is left, and it names the faulty argument.
TEST_F(StateMachineBindingsTest, OverloadMessages)
{
    EXPECT_EQ(Error("sm:GetState()"),
              "Wrong arguments for overloaded function 'StateMachine_GetState'\n"
              "  Possible C/C++ prototypes are:\n"
              "    GetState(StateMachine *,EntityID)\n"
              "    GetState(StateMachine *,char const *)\n");
    EXPECT_EQ(Error("sm:GetLink()"),
              "Wrong arguments for overloaded function 'StateMachine_GetLink'\n"
              "  Possible C/C++ prototypes are:\n"
              "    GetLink(StateMachine *,EntityID)\n"
              "    GetLink(StateMachine *,State *,char const *)\n");
    EXPECT_EQ(Error("sm:GetState('Idle'):GetLuaObjectName(1, 2)"),
              "Wrong arguments for overloaded function 'State_GetLuaObjectName'\n"
              "  Possible C/C++ prototypes are:\n"
              "    GetLuaObjectName(State const *,char const *)\n"
              "    GetLuaObjectName(State const *)\n");
    EXPECT_EQ(Error("args:GetVector(1, 2)"),
              "Wrong arguments for overloaded function 'LuaEventArgs_GetVector'\n"
              "  Possible C/C++ prototypes are:\n"
              "    GetVector(LuaEventArgs *)\n"
              "    GetVector(LuaEventArgs *,Vector *)\n");
    // The last remaining form reports its own argument error.
    EXPECT_EQ(Error("sm:GetState('Idle').GetLuaObjectName(5, 'x')"),
              "Error in GetLuaObjectName (arg 1), expected 'State const *' got 'number'");
}

// A machine is an entity: a value kept past the machine's destruction reads as nil.
TEST_F(StateMachineBindingsTest, AMachineKeptPastItsDestructionReadsAsNil)
{
    // Shows that the call works while the machine exists, so the error after the reset is due to
    // its destruction.
    ASSERT_EQ(Eval("sm:GetStateDuration()"), "0");
    m_machine.reset();
    EXPECT_EQ(Error("sm:GetStateDuration()"), "Error in GetStateDuration (arg 1), expected 'StateMachine *' got 'nil'");
    // The dead machine is also accepted as an argument, but it is written as nil and comes back as
    // nil.
    EXPECT_EQ(Eval("(function() args:AddStateMachine(sm) args:BeginRead() return args:GetStateMachine() end)()"),
              "nil");
}

// A projectile travels as its shot's token: read back while the shot lasts, nil after.
TEST_F(StateMachineBindingsTest, AProjectileTravelsAsItsToken)
{
    Projectile shot;
    SetGlobalObject("shot", &shot, "Projectile *");
    // The nil projectile takes an entry as well: two entries make 8 bytes, so later reads stay in
    // step with the writes.
    EXPECT_EQ(Eval("(function() args:AddProjectile(shot) args:AddProjectile(nil) args:BeginRead() "
                   "return swig_equals(args:GetProjectile(), shot), args:GetProjectile(), args:GetArgsSize() end)()"),
              "true nil 8");
    // Clears the two entries of the previous check, so that the next read starts at the token
    // added below.
    m_args.Reset();
    ASSERT_EQ(Error("args:AddProjectile(shot)"), "");
    // The projectile object still exists; ending its token alone makes the entry already written
    // read as nil.
    shot.EndToken();
    EXPECT_EQ(Eval("(function() args:BeginRead() return args:GetProjectile() end)()"), "nil");
    EXPECT_EQ(Error("args:AddProjectile(args)"),
              "Error in LuaEventArgs_AddProjectile (arg 2), expected 'Projectile *' got 'LuaEventArgs *'");
}

TEST_F(StateMachineBindingsTest, ArgumentBlocks)
{
    // Sizes count written bytes and reading does not reduce them, so 16 is seen before and after
    // the reads. AddInt drops the fraction towards zero, -7.9 to -7. GetVector() without an
    // argument gives a view into the block, so rewriting the block turns its x from 1 into 9,
    // while GetVector(v) fills the script's own vector.
    const SnippetCase cases[] = {
        {"(function() args:AddInt(5) args:AddString('ab') args:AddFloat(1.5) return args:GetArgsSize() end)()", "16"},
        {"(function() args:AddInt(5) args:AddString('ab') args:AddFloat(1.5) args:BeginRead() "
         "return args:GetInt(), args:GetString(), args:GetFloat(), args:GetArgsSize() end)()",
         "5 ab 1.5 16"},
        {"(function() args:AddBOOL(true) args:AddBOOL(false) args:BeginRead() "
         "return args:GetInt(), args:GetBOOL() end)()",
         "1 false"},
        {"(function() args:AddInt(-7.9) args:AddUnsignedInt(4000000000) args:BeginRead() "
         "return args:GetInt(), args:GetUnsignedInt() end)()",
         "-7 4e+09"},
        {"(function() args:AddInt(1) args:Reset() local a = args:GetArgsSize() args:AddInt(2) args:ClearArgs() "
         "return a, args:GetArgsSize() end)()",
         "0 0"},
        {"(function() args:AddVector(Engine.Vector(1, 2, 3)) args:BeginRead() local v = args:GetVector() "
         "local x = v:GetX() args:Reset() args:AddVector(Engine.Vector(9, 8, 7)) return x, v:GetX() end)()",
         "1 9"},
        {"(function() args:AddVector(Engine.Vector(1, 2, 3)) args:BeginRead() local v = Engine.Vector(0, 0, 0) "
         "args:GetVector(v) return v:GetZ() end)()",
         "3"},
        // Past the written data: zero values, and no vector in the block.
        {"(function() args:BeginRead() return args:GetInt(), args:GetString(), args:GetVector() end)()", "0  nil"},
        {"(function() args:AddStateMachine(sm) args:AddStateMachine(nil) args:AddEntityHandle(nil) args:BeginRead() "
         "return swig_type(args:GetStateMachine()), args:GetStateMachine(), args:GetEntityHandle() end)()",
         "StateMachine * nil nil"},
        {"args:GetProjectile()", "nil"},
    };
    for (const SnippetCase& c : cases) {
        // Every row starts from an empty block, which the rows on sizes and on reading past the
        // data depend on.
        m_args.Reset();
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    }
}

TEST_F(StateMachineBindingsTest, ArgumentBlockErrors)
{
    // Booleans are strict: neither 1 nor nil is taken as a truth value.
    const SnippetCase cases[] = {
        {"args:AddUnsignedInt(-1)", "number must not be negative"},
        {"args:AddBOOL(1)", "Error in AddBOOL (arg 2), expected 'bool' got 'number'"},
        {"args:AddBOOL(nil)", "Error in AddBOOL (arg 2), expected 'bool' got 'nil'"},
        {"args:AddVector(nil)", "Error in AddVector (arg 2), expected 'Vector' got 'nil'"},
        {"args:AddString({})", "Error in AddString (arg 2), expected 'char *' got 'table'"},
        {"args:AddStateMachine(args)",
         "Error in LuaEventArgs_AddStateMachine (arg 2), expected 'StateMachine *' got 'LuaEventArgs *'"},
    };
    for (const SnippetCase& c : cases) {
        m_args.Reset();
        EXPECT_EQ(Error(c.m_code), c.m_expected) << c.m_code;
        // A refused value must not leave a partial entry, or the reads that follow would be out of
        // step.
        EXPECT_EQ(m_args.GetArgsSize(), 0u) << c.m_code;
    }
}

} // namespace
