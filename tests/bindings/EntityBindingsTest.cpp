/*
 * Calls entity methods from Lua and checks both the returned text and the C++ objects behind it.
 * The fixture publishes two entities as globals, one that stores a matrix and one plain base
 * entity, and the tests use them for flags, transforms, casts and error texts. The last tests
 * destroy an entity while Lua still holds a value for it, and expect that value to be treated as
 * nil from then on, even when a new entity takes the same address.
 */
#include "BindingTestSupport.h"

#include "anim/AnimatedModelEntity.h"
#include "core/DynamicEntityID.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"

#include <new>

namespace {

// An entity with a transform of its own: the proposed matrix is what it stores, and it is
// also its world matrix.
class EntityBindingsPlacedEntity : public Entity {
public:
    // Copies into the caller's matrix and returns that same matrix, so the caller never gets a
    // reference to m_matrix.
    Matrix& GetProposedWorldMatrix(Matrix& out) const override { return out = m_matrix; }
    Matrix& GetWorldMatrix(Matrix& out) const override { return out = m_matrix; }
    // A proposed matrix shows as the world matrix at once, which lets a snippet set a proposed
    // position and read it back with GetPosition.
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_matrix = matrix; }
    Matrix m_matrix = Matrix::Identity;
};

class EntityBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        // The base must run first, since the globals need a Lua state to go into.
        BindingTest::SetUp();
        SetGlobalObject("e", &m_entity, "Entity *");
        SetGlobalObject("plain", &m_plain, "Entity *");
    }
    EntityBindingsPlacedEntity m_entity;
    Entity m_plain;
};

TEST_F(EntityBindingsTest, TickSettingsAndFlags)
{
    // Rows share one entity, so a setting made in one is still there in the next. Numbers given as
    // flags are cut to an integer before the zero test: 2 turns the flag on and 0.5 becomes 0 and
    // turns it off. The expected " nil" is an empty name, the separating space and a nil channel
    // name.
    const SnippetCase cases[] = {
        {"(function() e:SetTickOrder(5) return e:GetTickOrder() end)()", "5"},
        {"e:GetTickInterval(), e:GetLastTickTimestamp()", "0 0"},
        {"(function() e:SetCanTickWhilePaused(2) return e:CanTickWhilePaused() end)()", "true"},
        {"(function() e:SetCanTickWhilePaused(2) e:SetCanTickWhilePaused(0.5) return e:CanTickWhilePaused() end)()",
         "false"},
        {"(function() e:EnableInteractable(true) return e:IsInteractable() end)()", "true"},
        {"e:isAttachedToParent()", "false"},
        {"e:GetLuaObjectName(), e:GetLuaObjectName('AIDecision')", "nil nil"},
        {"e:GetName(), e:GetChannelName()", " nil"},
        {"swig_type(e:GetEntityID())", "EntityID *"},
        {"e:GetEntityID():GetString('')", "00000000-0000-0000-0000-000000000000"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    // The flag alone changes.
    const uint32_t flags = m_entity.GetFlags() & ~Entity::FlagCanTickWhilePaused;
    ASSERT_EQ(Error("e:SetCanTickWhilePaused(1)"), "");
    EXPECT_EQ(m_entity.GetFlags(), flags | Entity::FlagCanTickWhilePaused);
}

TEST_F(EntityBindingsTest, ProposedAndWorldTransforms)
{
    // Runs again for each row, so p and m start fresh while the entity keeps its matrix from row
    // to row.
    const char* prelude = "function xyz(v) return string.format('%g,%g,%g', v:GetX(), v:GetY(), v:GetZ()) end\n"
                          "p = Engine.Vector(0, 0, 0) m = Engine.Matrix()";
    // The scale row relies on the rows before it having moved the entity without scaling it.
    // Scaling by 2, 3, 4 must lengthen the three axes and leave the translation at 10,0,0.
    const SnippetCase cases[] = {
        {"(function() e:SetProposedPosition(10, 0, 0) e:GetProposedPosition(p) return xyz(p) end)()", "10,0,0"},
        {"(function() e:SetProposedPosition(Engine.Vector(1, 2, 3)) e:GetPosition(p) return xyz(p) end)()", "1,2,3"},
        {"(function() e:SetProposedPosition(10, 0, 0) e:SetScaleOnProposedMatrix(Engine.Vector(2, 3, 4)) "
         "e:GetWorldMatrix(m) local r, u, l, t = Engine.Vector(), Engine.Vector(), Engine.Vector(), Engine.Vector() "
         "m:GetRight(r) m:GetUp(u) m:GetLook(l) m:GetTranslation(t) "
         "return xyz(r) .. ' ' .. xyz(u) .. ' ' .. xyz(l) .. ' ' .. xyz(t) end)()",
         "2,0,0 0,3,0 0,0,4 10,0,0"},
        {"(function() m:SetIdentity() m:SetTranslation(4, 5, 6) e:SetProposedWorldMatrix(m) "
         "local n = Engine.Matrix() e:GetProposedWorldMatrix(n) n:GetTranslation(p) return xyz(p) end)()",
         "4,5,6"},
        // nil is neither read nor written.
        {"(function() e:GetPosition(nil) e:SetProposedWorldMatrix(nil) e:SetProposedPosition(nil) return 'ok' end)()",
         "ok"},
        // The base entity has no transform of its own.
        {"(function() plain:SetProposedPosition(5, 5, 5) plain:GetProposedPosition(p) return xyz(p) end)()", "0,0,0"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code, prelude), c.m_expected) << c.m_code;
}

TEST_F(EntityBindingsTest, ChannelNameOfAnInitialisedEntity)
{
    Entity dynamic;
    EntityData data;
    // A dynamic ID supplies the channel name: 123 gives "DynamicEntity 123", the same text as the
    // ID's own string.
    data.m_id = EntityID::Dynamic(123);
    dynamic.Initialize(data);
    SetGlobalObject("d", &dynamic, "Entity *");
    EXPECT_EQ(Eval("d:GetChannelName()"), "DynamicEntity 123");
    EXPECT_EQ(Eval("d:GetEntityID():GetString('')"), "DynamicEntity 123");
    EXPECT_EQ(Eval("d:IsEnabled()"), "true");
    // Enable and Show on an enabled, shown entity change nothing.
    ASSERT_EQ(Error("d:Enable(true) d:Show(1)"), "");
    EXPECT_EQ(Eval("d:IsEnabled()"), "true");
    ASSERT_EQ(Error("d:Enable(false)"), "");
    EXPECT_EQ(Eval("d:IsEnabled()"), "false");
    ASSERT_EQ(Error("d = nil"), "");
    // Ends what Initialize began, after the script has dropped its global and while data still
    // exists; data is declared later and so is destroyed before the entity.
    dynamic.Uninitialize();
}

TEST_F(EntityBindingsTest, OverloadMessagesAndCasts)
{
    // The argument count picks the form. Two numbers fit neither the one-vector nor the
    // three-float form, so the message lists both.
    EXPECT_EQ(Error("e:SetProposedPosition(1, 2)"),
              "Wrong arguments for overloaded function 'Entity_SetProposedPosition'\n"
              "  Possible C/C++ prototypes are:\n"
              "    SetProposedPosition(Entity *,Vector const *)\n"
              "    SetProposedPosition(Entity *,float,float,float)\n");
    EXPECT_EQ(Error("e:GetLuaObjectName(1, 2)"),
              "Wrong arguments for overloaded function 'Entity_GetLuaObjectName'\n"
              "  Possible C/C++ prototypes are:\n"
              "    GetLuaObjectName(Entity const *,char const *)\n"
              "    GetLuaObjectName(Entity const *)\n");
    // One argument selects the vector form, which then reports the wrong type itself under the
    // full wrapper name.
    EXPECT_EQ(Error("e:SetProposedPosition(Engine.Matrix())"),
              "Error in Entity_SetProposedPosition (arg 2), expected 'Vector *' got 'Matrix *'");
    // Show takes an int and Enable a bool, and neither accepts the other's kind, so scripts can't
    // swap true and 1 between them.
    EXPECT_EQ(Error("e:Show(true)"), "Error in Show (arg 2), expected 'int' got 'boolean'");
    EXPECT_EQ(Error("e:Enable(1)"), "Error in Enable (arg 2), expected 'bool' got 'number'");
    EntityHandle* handle = EntityHandle::Register(&m_entity, EntityID::Dynamic(77));
    ASSERT_NE(handle, nullptr);
    SetGlobalObject("h", handle, "EntityHandle *");
    EXPECT_EQ(Eval("swig_type(h), swig_type(Engine.CastToEntity(h)), Engine.CastToEntity(nil)"),
              "EntityHandle * Entity * nil");
    // The cast makes a new userdata, so this compares the objects pointed to and not the Lua
    // values.
    EXPECT_EQ(Eval("swig_equals(Engine.CastToEntity(h), e)"), "true");
    // Takes the fixture's entity off the handle before it is destroyed. The handle itself stays
    // readable and now casts to nil.
    EntityHandle::ClearHandle(EntityID::Dynamic(77));
    EXPECT_EQ(Eval("Engine.CastToEntity(h)"), "nil");
}

TEST_F(EntityBindingsTest, AnEntityKeptPastItsDestructionReadsAsNil)
{
    auto* model = new AnimatedModelEntity();
    // Two values with different declared types name one object, and both must end with it. The
    // assert below first proves that a write through one is seen through the other.
    SetGlobalObject("kept", model, "AnimatedModelEntity *");
    SetGlobalObject("alias", model, "Entity *");
    ASSERT_EQ(Error("kept:SetTickOrder(2) assert(alias:GetTickOrder() == 2)"), "");
    delete model;
    // Every call refuses the value as it refuses nil, and never reaches the freed entity.
    const SnippetCase cases[] = {
        {"kept:GetTickOrder()", "Error in GetTickOrder (arg 1), expected 'Entity *' got 'nil'"},
        {"alias:GetTickOrder()", "Error in GetTickOrder (arg 1), expected 'Entity *' got 'nil'"},
        {"kept:SetTickOrder(1)", "Error in SetTickOrder (arg 1), expected 'Entity *' got 'nil'"},
        {"kept:GetLuaObjectName()", "Error in GetLuaObjectName (arg 1), expected 'Entity const *' got 'nil'"},
        {"kept:SetProposedPosition(1, 2, 3)", "Error in SetProposedPosition (arg 1), expected 'Entity *' got 'nil'"},
        {"Engine.Vector().GetX(kept)", "Error in GetX (arg 1), expected 'Vector *' got 'nil'"},
        {"e:Enable(kept)", "Error in Enable (arg 2), expected 'bool' got 'nil'"},
    };
    // Looking up a method on a dead value still works; it is the call that refuses it. The value
    // also counts as nil when passed as an ordinary argument, as in the Enable row.
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Error(c.m_code), c.m_expected) << c.m_code;
    // The same texts as nil itself gives.
    EXPECT_EQ(Error("local f = e.GetTickOrder f(nil)"), cases[0].m_expected);
    EXPECT_EQ(Error("local f = e.GetLuaObjectName f(nil)"), cases[3].m_expected);
}

TEST_F(EntityBindingsTest, ANewEntityAtTheSameAddressIsNotReachedThroughAnOldValue)
{
    // A fixed buffer guarantees that both entities have the same address, which the heap would
    // not.
    alignas(Entity) unsigned char storage[sizeof(Entity)];
    auto* first = new (storage) Entity();
    SetGlobalObject("old", first, "Entity *");
    first->~Entity();
    // From here the old value's address points at a live entity again, so a check of the address
    // alone would let it through.
    auto* second = new (storage) Entity();
    second->SetTickOrder(7);
    SetGlobalObject("new", second, "Entity *");
    EXPECT_EQ(Error("old:SetTickOrder(1)"), "Error in SetTickOrder (arg 1), expected 'Entity *' got 'nil'");
    // Had the old value reached the second entity, this would read 1 instead of 7.
    EXPECT_EQ(Eval("new:GetTickOrder()"), "7");
    // Drops and collects both values while the second entity is still alive.
    ASSERT_EQ(Error("old = nil new = nil collectgarbage()"), "");
    // Objects built in a raw buffer need their destructor called by hand.
    second->~Entity();
}

TEST_F(EntityBindingsTest, ACastEntityEndsWithItsEntity)
{
    auto* entity = new Entity();
    EntityHandle* handle = EntityHandle::Register(entity, EntityID::Dynamic(78));
    SetGlobalObject("h", handle, "EntityHandle *");
    // This value comes from the cast and not from SetGlobalObject, and must follow the entity's
    // lifetime in the same way. The order of 4 read in C++ shows that it reached the entity.
    ASSERT_EQ(Error("kept = Engine.CastToEntity(h) kept:SetTickOrder(4)"), "");
    EXPECT_FLOAT_EQ(entity->GetTickOrder(), 4.0f);
    // The entity goes as the scene frees it: off its handle, then deleted.
    EntityHandle::ClearHandle(EntityID::Dynamic(78));
    // With the handle cleared first, a later cast can't return the deleted entity, while kept
    // still refers to it and has to be refused.
    delete entity;
    EXPECT_EQ(Error("kept:GetTickOrder()"), "Error in GetTickOrder (arg 1), expected 'Entity *' got 'nil'");
    EXPECT_EQ(Eval("Engine.CastToEntity(h)"), "nil");
}

} // namespace
