/*
 * Checks the script-facing methods of players, the scene manager and net variables by evaluating
 * short Lua snippets and comparing their printed results or error texts. The fixture builds native
 * objects, publishes them as Lua globals and registers the entities by handle, so that a snippet
 * changes the same objects the C++ checks read afterwards. Snippets in one table run in order on
 * shared objects, and several rows depend on what an earlier row left behind. The player tables
 * and entity handles live outside the fixture, so they are cleared around each test.
 */
#include "BindingTestSupport.h"

#include "characters/Player.h"
#include "core/DynamicEntityID.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// An entity whose net variables can be set.
class PlayerSceneBindingsLocalEntity : public Entity {
public:
    // Setting a net variable takes effect just on a local object, so the tests that write values
    // need this override; the plain entity shows the opposite case.
    bool IsLocalNetworkObject() const override { return true; }
};

// The methods of Player, SceneManager and NetworkObject on a player "p", the scene manager
// "scene", a local entity "e" and a plain one "plain" (both in the scene, "e" by lookup).
class PlayerSceneBindingsTest : public BindingTest {
protected:
    // The base set-up comes first because the globals below need its Lua state. The tick orders 5
    // and 3 matter later: the dependency test expects the plain entity to move from before the
    // local one to after it.
    void SetUp() override
    {
        BindingTest::SetUp();
        // Players are recorded in static tables, so they are emptied before the player registers
        // and again in TearDown, to keep one test's player out of the next.
        Player::ClearPlayerTables();
        m_player.Initialize(Player::KindNetworkHuman);
        SetGlobalObject("p", &m_player, "Player *");
        Add(m_local, "Local", 1, 5.0f);
        Add(m_plain, "Plain", 0, 3.0f);
        SetGlobalObject("e", &m_local, "Entity *");
        SetGlobalObject("plain", &m_plain, "Entity *");
        ASSERT_EQ(Error("scene = Engine.GetSceneManager()"), "");
    }
    // The base tears down first, while the native objects its globals point at still exist as
    // members. The handles follow, because they would otherwise outlive the entities they refer
    // to. m_loose is cleared too, even in tests that did not register it.
    void TearDown() override
    {
        BindingTest::TearDown();
        Player::ClearPlayerTables();
        EntityHandle::ClearHandle(m_local.GetEntityID());
        EntityHandle::ClearHandle(m_plain.GetEntityID());
        EntityHandle::ClearHandle(m_loose.GetEntityID());
    }
    // Gives the entity a fresh dynamic id, initialises it and registers its handle. Registration
    // has to precede AddEntity, because the scene is handed the handle found under that id. A
    // lookup value of 0 leaves the entity out of name lookups, and inScene false leaves it out of
    // the scene.
    static void Add(Entity& entity, const char* name, uint32_t lookup, float tickOrder, bool inScene = true)
    {
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        data.m_lookupFlag = lookup;
        data.m_tickOrder = tickOrder;
        entity.Initialize(data);
        EntityHandle::Register(&entity, data.m_id);
        if (inScene)
            SceneManager::Instance().AddEntity(EntityHandle::Get(data.m_id));
    }
    Player m_player;
    PlayerSceneBindingsLocalEntity m_local;
    Entity m_plain;
    Entity m_loose;
};

TEST_F(PlayerSceneBindingsTest, PlayerKindsCommandsAndLook)
{
    const char* prelude = "function xyz(v) return string.format('%.3g,%.3g,%.3g', v:GetX(), v:GetY(), v:GetZ()) end";
    // The row with the default rates must stay ahead of the rows that set them, since the player
    // is shared. In the queue row A, B, C loses A and C moves to the front, so the peek shows C,
    // and the next calls give C, B and nil.
    const SnippetCase cases[] = {
        {"p:GetPlayerType(), p:GetTruePlayerType(), p:GetPlayerTypeString()", "4 4 Network"},
        {"p:GetLuaObjectName(), p:GetLuaObjectName('x')", "nil nil"},
        {"p:GetMovementRate(), p:GetTurnRate(), p:GetLookFilterConstant()", "0 0.2 0.065"},
        {"(function() p:SetMovementRate(3) p:SetTurnRate(0.5) return p:GetMovementRate(), p:GetTurnRate() end)()",
         "3 0.5"},
        {"(function() p:SetLookFilterConstant(0.25) return p:GetLookFilterConstant() end)()", "0.25"},
        // The last command takes the place of the one removed.
        {"(function() p:EnqueueCommand('A') p:EnqueueCommand('B') p:EnqueueCommand('C') "
         "local a = p:GetNextCommand() local peek = p:PeekNextCommand() "
         "return a, peek, p:GetNextCommand(), p:GetNextCommand(), p:GetNextCommand() end)()",
         "A C C B nil"},
        {"(function() p:EnqueueCommand('A') p:ClearCommandQueue() return p:PeekNextCommand() end)()", "nil"},
        {"(function() p:ResetCurrentLook(Engine.Vector(0, 0, 1)) local v = Engine.Vector() p:GetCurrentLook(v) "
         "return xyz(v) end)()",
         "0,0,1"},
        {"(function() p:ResetCurrentLook(Engine.Vector(0, 0, 1)) p:SetDesiredLook(Engine.Vector(1, 0, 0)) "
         "p:SetDesiredLook(Engine.Vector(1, 0, 0), Engine.Vector(0, 1, 0)) p:SetDesiredLook(nil) "
         "p:GetCurrentLook(nil) return 'ok' end)()",
         "ok"},
        {"p:GetJoystickIndex()", "-1"},
        {"p:SetDesiredLook()",
         "error: Wrong arguments for overloaded function 'Player_SetDesiredLook'\n"
         "  Possible C/C++ prototypes are:\n"
         "    SetDesiredLook(Player *,Vector *,Vector *)\n"
         "    SetDesiredLook(Player *,Vector *)\n"},
        {"p:GetLuaObjectName(1, 2)",
         "error: Wrong arguments for overloaded function 'Player_GetLuaObjectName'\n"
         "  Possible C/C++ prototypes are:\n"
         "    GetLuaObjectName(Player const *,char const *)\n"
         "    GetLuaObjectName(Player const *)\n"},
        {"p.GetTurnRate(e)", "error: Error in Player_GetTurnRate (arg 1), expected 'Player *' got 'Entity *'"},
        {"p.GetTurnRate(nil)", "error: Error in GetTurnRate (arg 1), expected 'Player *' got 'nil'"},
    };
    for (const SnippetCase& c : cases) {
        // Commands left by one row would shift the results of the next; the rates and look
        // settings are carried over.
        m_player.ClearCommandQueue();
        EXPECT_EQ(Eval(c.m_code, prelude), c.m_expected) << c.m_code;
    }
    // The turn rate is the share SetDesiredLook turns: all of it at 1.
    m_player.ResetCurrentLook(Vector(0.0f, 0.0f, 1.0f, 0.0f));
    // The look starts on +z; with a turn rate of 1 a single SetDesiredLook takes it fully to +x,
    // so x is 1 apart from float rounding.
    ASSERT_EQ(Error("p:SetTurnRate(1) p:SetDesiredLook(Engine.Vector(1, 0, 0))"), "");
    EXPECT_NEAR(m_player.GetDesiredLook().x, 1.0f, 1e-5f);
    // Once a time constant has been set, the filter constant set by the earlier row no longer
    // reads back and -1 is given instead.
    m_player.SetLookTimeConstant(1, 0.5f);
    EXPECT_EQ(Eval("p:GetLookFilterConstant()"), "-1");
}

TEST_F(PlayerSceneBindingsTest, SceneLookupsPauseLevelsAndDependencies)
{
    // Name lookup ignores case, so 'LOCAL' finds "Local". "Plain" is in the scene but was added
    // with lookup 0, so its name finds nothing.
    const SnippetCase cases[] = {
        {"Engine.CastToEntity(scene:GetEntityFromLookup('LOCAL')):GetName()", "Local"},
        {"scene:GetEntityFromLookup('Plain'), scene:GetEntityFromLookup(nil)", "nil nil"},
        {"Engine.CastToEntity(scene:GetEntity(e:GetEntityID())):GetName(), scene:GetEntity(Engine.EntityID())",
         "Local nil"},
        {"scene:GetNumCharacterEntities(), scene:GetCharacterEntityHandleByIndex(-1), "
         "scene:GetCharacterEntityByIndex(0)",
         "0 nil nil"},
        {"scene:CreateEntityFromTemplate('NoTemplate', 'New'), scene:CreateEntityFromTemplate('NoTemplate', 'New', "
         "nil)",
         "nil nil"},
        {"scene:RemoveDependency(nil, nil)", ""},
        {"scene:Pause()",
         "error: Wrong arguments for overloaded function 'SceneManager_Pause'\n"
         "  Possible C/C++ prototypes are:\n"
         "    Pause(SceneManager *,bool,bool,bool)\n"
         "    Pause(SceneManager *,bool,bool)\n"
         "    Pause(SceneManager *,bool)\n"},
        {"scene:GetEntity(nil)", "error: Error in GetEntity (arg 2), expected 'EntityID' got 'nil'"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;

    // The pause levels: the game level alone, then the interface level too.
    const SnippetCase levels[] = {
        {"scene:Pause(true)", "true false"},
        {"scene:Pause(true, true)", "true true"},
        {"scene:Pause(true, false, true)", "true true"},
        {"scene:Pause(false) scene:Pause(false, true) scene:Pause(false, false, true)", "false false"},
    };
    // The rows run in order on one manager: the third row starts with both levels already paused,
    // and the last row switches both off with three calls.
    for (const SnippetCase& c : levels) {
        // Pause is run as a statement through Error, and the resulting state is read by a separate
        // Eval, because a row may hold several calls.
        ASSERT_EQ(Error(c.m_code), "") << c.m_code;
        EXPECT_EQ(Eval("scene:IsPaused(), scene:IsUIPaused()"), c.m_expected) << c.m_code;
    }

    // The second entity ticks after the first; one outside the tick list stays out.
    ASSERT_EQ(Error("scene:CreateDependency(scene:GetEntity(e:GetEntityID()), scene:GetEntity(plain:GetEntityID()))"),
              "");
    // The local entity ticks at 5, so the dependent one is moved from 3 to 5 + 1 = 6.
    EXPECT_FLOAT_EQ(m_plain.GetTickOrder(), 6.0f);
    Add(m_loose, "Loose", 0, 1.0f, false);
    // The handle is published directly, so the call does not rely on the scene finding an entity
    // it was not given.
    SetGlobalObject("loose", EntityHandle::Get(m_loose.GetEntityID()), "EntityHandle *");
    ASSERT_EQ(Error("scene:CreateDependency(scene:GetEntity(e:GetEntityID()), loose)"), "");
    // Its order of 1 is lower than 5 and would have been raised had it been in the tick list.
    EXPECT_FLOAT_EQ(m_loose.GetTickOrder(), 1.0f);
}

TEST_F(PlayerSceneBindingsTest, NetVariablesByNameAndIndex)
{
    // Names ignore case, so creating 'HEALTH' as a float returns index 0 of the existing int
    // 'Health' and keeps its type and value. Reading with the wrong type gives 0, as does an index
    // without a variable. Later rows rely on the variables made by the first.
    const SnippetCase cases[] = {
        {"e:CreateNetVarInt('Health', 5), e:CreateNetVarFloat('HEALTH', 2.5), e:CreateNetVarFloat('Speed', 1.5)",
         "0 0 1"},
        {"e:GetNetVarInt('health'), e:GetNetVarFloat('Health'), e:GetNetVarFloat('speed'), e:GetNetVarInt('Speed')",
         "5 0 1.5 0"},
        // A number or a numeric string is an index.
        {"e:GetNetVarInt(0), e:GetNetVarInt('1'), e:GetNetVarFloat('1'), e:GetNetVarFloat(1), e:GetNetVarInt(7)",
         "5 0 1.5 1.5 0"},
        {"e:GetNetVarHandle('Speed'), e:GetNetVarHandle('None'), e:GetNetVarHandle(nil)", "1 -1 -1"},
        {"(function() e:SetNetVarInt(0, 9) e:SetNetVarInt(1, 3) e:SetNetVarFloat(1, 4.5) "
         "return e:GetNetVarInt('Health'), e:GetNetVarFloat('Speed') end)()",
         "9 4.5"},
        // A plain entity is not local: nothing is set.
        {"(function() plain:CreateNetVarInt('A', 1) plain:SetNetVarInt(0, 8) return plain:GetNetVarInt(0) end)()", "1"},
        {"e:IsLocalNetworkObject(), plain:IsLocalNetworkObject()", "true false"},
        {"e:TransmitNetVarUpdate()", ""},
        {"e:SetNetVarInt(-1, 1)", "error: number must not be negative"},
        {"e:GetNetVarInt(true)", "error: Error in GetNetVarInt (arg 2), expected 'char const *' got 'boolean'"},
        {"e:GetNetVarInt()",
         "error: Wrong arguments for overloaded function 'NetworkObject_GetNetVarInt'\n"
         "  Possible C/C++ prototypes are:\n"
         "    GetNetVarInt(NetworkObject const *,char const *)\n"
         "    GetNetVarInt(NetworkObject const *,unsigned short)\n"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;

    // Eight variables fill the 32 bytes; a ninth is refused and writes nothing.
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(Eval("e:CreateNetVarInt('V" + std::to_string(i) + "', " + std::to_string(i) + ")"),
                  std::to_string(i));
    // V2 to V7 took indices 2 to 7 with their index as value. The refused one gives -1, its name
    // then reads 0, and index 7 still holds 7.
    EXPECT_EQ(Eval("e:CreateNetVarInt('Ninth', 99), e:GetNetVarInt('Ninth'), e:GetNetVarInt(7)"), "-1 0 7");
    // Each variable takes 4 bytes, so the eighth starts at 7 * 4 = 28 and ends exactly at 32.
    EXPECT_EQ(m_local.GetNetVariable(7).m_offset, 28);
}

} // namespace
