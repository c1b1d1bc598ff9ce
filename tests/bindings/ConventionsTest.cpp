#include "BindingTestSupport.h"

#include "anim/AnimatedModelEntity.h"
#include "characters/CharacterEntity.h"
#include "engine/entity/Entity.h"
#include "gameplay/Projectile.h"

#include <cstring>

namespace {

class ConventionsTest : public BindingTest { };

TEST_F(ConventionsTest, ArgumentErrorsGiveTheExactTexts)
{
    const SnippetCase cases[] = {
        // Count: the short name and the stack's size.
        {"Engine.Vector(1, 2, 3).GetX()", "Error in GetX expected 1..1 args, got 0"},
        {"Engine.Vector(1, 2, 3):SetX()", "Error in SetX expected 2..2 args, got 1"},
        {"Engine.EntityID(1)", "Error in EntityID::EntityID expected 0..0 args, got 1"},
        {"Engine.GetInputManager(1)", "Error in GetInputManager expected 0..0 args, got 1"},
        {"Engine.GetCurrentEntity(1)", "Error in GetCurrentEntity expected 0..0 args, got 1"},
        // Type checks: short name, position, declared type, actual type.
        {"Engine.Vector(1, 2, 3):SetX('abc')", "Error in SetX (arg 2), expected 'float' got 'string'"},
        {"Engine.Vector(1, 2, {})", "Error in Vector (arg 3), expected 'float' got 'table'"},
        {"Engine.Vector(1, 2, 3):IsApproximatelyEqualTo(nil, 1)",
         "Error in IsApproximatelyEqualTo (arg 2), expected 'Vector' got 'nil'"},
        {"Engine.GetRegistry():GetHandle('a\\\\b', 1)", "Error in GetHandle (arg 3), expected 'bool' got 'number'"},
        {"Engine.GetRegistry():GetHandle('a\\\\b', nil)", "Error in GetHandle (arg 3), expected 'bool' got 'nil'"},
        {"Engine.GetRegistry():GetHandle({})", "Error in GetHandle (arg 2), expected 'char const *' got 'table'"},
        {"Engine.CastToEntity(5)", "Error in CastToEntity (arg 1), expected 'EntityHandle *' got 'number'"},
        // The object of a method is required.
        {"Engine.Vector(1, 2, 3).GetX(nil)", "Error in GetX (arg 1), expected 'Vector *' got 'nil'"},
        // Conversions: the full wrapper name and the expected entry's display text.
        {"Engine.Matrix():SetTranslation(Engine.Matrix())",
         "Error in Matrix_SetTranslation (arg 2), expected 'Vector *' got 'Matrix *'"},
        {"Engine.Vector(1, 2, 3).GetX(Engine.Matrix())",
         "Error in Vector_GetX (arg 1), expected 'Vector *' got 'Matrix *'"},
        {"Engine.Matrix(Engine.Matrix())", "Error in new_Matrix (arg 1), expected 'Vector *' got 'Matrix *'"},
        {"Engine.CastToEntity(Engine.Vector())",
         "Error in CastToEntity (arg 1), expected 'EntityHandle *' got 'Vector *'"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Error(c.m_code), c.m_expected) << c.m_code;
}

// Lua: a userdata 8 bytes larger than the value given, starting with the value's bytes, as a
// library of other userdata might make one (no metatable: nothing frees the object twice).
int Enlarged(lua_State* L)
{
    const size_t size = lua_objlen(L, 1);
    void* copy = lua_newuserdata(L, size + 8);
    std::memcpy(copy, lua_touserdata(L, 1), size);
    return 1;
}

TEST_F(ConventionsTest, ScriptsCannotMakeBareUserdataForTheWrappersToRead)
{
    EXPECT_EQ(Eval("newproxy"), "nil");
    EXPECT_NE(Error("Engine.Vector():SetX(newproxy(), 1)"), "");
    // Only a block the size of a module value is read as one, on the fast way too.
    lua_register(L(), "Enlarged", &Enlarged);
    EXPECT_EQ(Eval("Engine.Vector(1, 2, 3).GetX(Engine.Vector(1, 2, 3))"), "1");
    EXPECT_EQ(Error("Engine.Vector(1, 2, 3).GetX(Enlarged(Engine.Vector(1, 2, 3)))"),
              "Error in Vector_GetX (arg 1), expected 'Vector *' got 'Vector *'");
    EXPECT_EQ(Error("Engine.Vector(1, 2, 3):IsApproximatelyEqualTo(Enlarged(Engine.Vector(1, 2, 3)), 1)"),
              "Error in Vector_IsApproximatelyEqualTo (arg 2), expected 'Vector *' got 'Vector *'");
}

TEST_F(ConventionsTest, OverloadMessagesListThePrototypes)
{
    EXPECT_EQ(Error("Engine.Vector(1, 2)"),
              "Wrong arguments for overloaded function 'new_Vector'\n"
              "  Possible C/C++ prototypes are:\n"
              "    Vector()\n"
              "    Vector(float,float,float)\n");
    EXPECT_EQ(Error("Engine.Matrix():SetTranslation(1, 2)"),
              "Wrong arguments for overloaded function 'Matrix_SetTranslation'\n"
              "  Possible C/C++ prototypes are:\n"
              "    SetTranslation(Matrix *,Vector)\n"
              "    SetTranslation(Matrix *,float,float,float)\n");
    EXPECT_EQ(Error("Engine.Matrix(1, 2, 3, 4, 5)"),
              "Wrong arguments for overloaded function 'new_Matrix'\n"
              "  Possible C/C++ prototypes are:\n"
              "    Matrix()\n"
              "    Matrix(Vector,Vector,Vector)\n"
              "    Matrix(Vector)\n"
              "    Matrix(Vector,Vector)\n"
              "    Matrix(Vector,Vector,Vector,Vector)\n");
    EXPECT_EQ(Error("Engine.GetRegistry():GetHandle()"),
              "Wrong arguments for overloaded function 'Registry_GetHandle'\n"
              "  Possible C/C++ prototypes are:\n"
              "    GetHandle(Registry *,char const *,bool)\n"
              "    GetHandle(Registry *,char const *)\n");
}

TEST_F(ConventionsTest, TheChosenFormReportsItsOwnArgumentErrors)
{
    // A count that one prototype has calls it untested.
    EXPECT_EQ(Error("Engine.Matrix():SetTranslation('x', 2, 3)"),
              "Error in SetTranslation (arg 2), expected 'float' got 'string'");
    EXPECT_EQ(Error("Engine.Matrix(1)"), "Error in Matrix (arg 1), expected 'Vector' got 'number'");
}

TEST_F(ConventionsTest, ArgumentKindsAcceptWhatLuaReadsAsThatKind)
{
    const SnippetCase cases[] = {
        // A numeric string passes the number test and stores the number.
        {"v:GetX()", "7.5"},
        {"(function() v:SetX(' 2 ') return v:GetX() end)()", "2"},
        // A string parameter takes a string, a number or nil.
        {"Engine.GetRegistry():GetHandle(12)", "nil"},
        {"Engine.GetRegistry():GetHandle(nil)", "nil"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code, "v = Engine.Vector(1, 2, 3) v:SetX('7.5')"), c.m_expected) << c.m_code;
}

TEST_F(ConventionsTest, SwigTypeAndSwigEquals)
{
    const SnippetCase cases[] = {
        {"swig_type(Engine.Vector())", "Vector *"},
        {"swig_type(Engine.Matrix())", "Matrix *"},
        {"swig_type(Engine.EntityID())", "EntityID *"},
        {"swig_type(Engine.GetInputManager())", "InputManager *"},
        {"swig_type(5)", "number"},
        {"swig_type(nil)", "nil"},
        {"swig_type({})", "table"},
        {"swig_equals(v, v)", "true"},
        {"swig_equals(v, Engine.Vector())", "false"},
        {"swig_equals(Engine.GetInputManager(), Engine.GetInputManager())", "true"},
        {"select('#', swig_equals(v, 5))", "0"},
        {"select('#', swig_equals('a', v))", "0"},
        // Two values of the same object are different userdata: no equality of their own.
        {"Engine.GetInputManager() == Engine.GetInputManager()", "false"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code, "v = Engine.Vector()"), c.m_expected) << c.m_code;
}

TEST_F(ConventionsTest, ModuleHoldsCommandsConstructorsAndConstantsOnly)
{
    const SnippetCase cases[] = {
        {"type(Engine.Vector)", "function"},
        {"type(Engine.Matrix)", "function"},
        {"type(Engine.EntityID)", "function"},
        {"type(Engine.GetRegistry)", "function"},
        // Classes without a constructor have no entry.
        {"Engine.Registry", "nil"},
        {"Engine.InputManager", "nil"},
        {"Engine.Entity", "nil"},
        {"Engine.LuaEventArgs", "nil"},
        {"Engine.NoSuchThing", "nil"},
        // Assigning a field the module does not hold stores it in the module table.
        {"(function() Engine.Mine = 3 return rawget(Engine, 'Mine') end)()", "3"},
        {"getmetatable(Engine)['.fn']", "nil"},
        {"type(getmetatable(Engine)['.get'])", "table"},
        {"type(getmetatable(Engine)['.set'])", "table"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
}

TEST_F(ConventionsTest, UnknownMembersReadNilAndAssignmentsAreIgnored)
{
    const SnippetCase cases[] = {
        {"v.NoSuchMember", "nil"},
        {"v.__disown", "nil"},
        {"(function() v.NoSuchMember = 5 return v.NoSuchMember end)()", "nil"},
        {"(function() v.GetX = 5 return type(v.GetX) end)()", "function"},
        {"tostring(v):match('^userdata') ~= nil", "true"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code, "v = Engine.Vector(1, 2, 3)"), c.m_expected) << c.m_code;

    // The same on a class with attributes, whose members are found by one lookup of getters
    // and methods together. A projectile reaches scripts with its shot's token.
    Projectile projectile;
    projectile.m_adjustedDamage = 12.5f;
    SetGlobalObject("shot", &projectile, "Projectile *");
    const SnippetCase withAttributes[] = {
        {"shot.NoSuchMember", "nil"},
        {"shot.__disown", "nil"},
        {"shot.m_adjustedDamage", "12.5"},
        {"rawequal(shot.IsActive, getmetatable(shot)['.fn'].IsActive)", "true"},
        {"(function() shot.NoSuchMember = 5 return shot.NoSuchMember end)()", "nil"},
        {"(function() shot.m_adjustedDamage = 3 return shot.m_adjustedDamage end)()", "3"},
    };
    for (const SnippetCase& c : withAttributes)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    EXPECT_EQ(projectile.m_adjustedDamage, 3.0f);
}

TEST_F(ConventionsTest, ClassMetatablesHoldTheirOwnKeysOnly)
{
    EXPECT_EQ(Eval("m['.type'], type(m['.get']), type(m['.set']), type(m['.fn']), type(m.__gc), type(m.__newindex)",
                   "m = getmetatable(Engine.Vector())"),
              "Vector table table table function function");
    EXPECT_EQ(Eval("m['.bases'], m['.static'], m.__tostring, m.__eq", "m = getmetatable(Engine.Vector())"),
              "nil nil nil nil");
    // Metatables live in the registry table "SWIG" under the class name.
    EXPECT_EQ(Eval("getmetatable(Engine.Vector()) == getmetatable(Engine.Vector())"), "true");
}

TEST_F(ConventionsTest, DerivedClassValuesPassWhereABaseIsExpected)
{
    CharacterEntity character;
    SetGlobalObject("character", &character, "CharacterEntity *");
    // Entity methods answer for a character (the bases' methods are its own).
    EXPECT_EQ(Eval("swig_type(character), type(character.GetTickOrder)"), "CharacterEntity * function");
    EXPECT_EQ(Error("character:SetTickOrder(3)"), "");
    EXPECT_FLOAT_EQ(character.GetTickOrder(), 3.0f);
    EXPECT_EQ(Eval("swig_type(Engine.CastToEntity(nil))"), "nil");
}

TEST_F(ConventionsTest, TheObjectOfAMethodIsCheckedOnEveryCall)
{
    AnimatedModelEntity model;
    SetGlobalObject("model", &model, "AnimatedModelEntity *");
    // The same address as a bare value of a type without a class record.
    SetGlobalObject("nothing", &model, "SpawnGroupId *");
    // Repeated calls through the bases reach the same object each time.
    ASSERT_EQ(Error("for i = 1, 3 do model:SetTickOrder(i) assert(model:GetTickOrder() == i) end"), "");
    EXPECT_FLOAT_EQ(model.GetTickOrder(), 3.0f);
    // After those calls, every step still runs for objects that pass at once and for others.
    const SnippetCase cases[] = {
        {"model.GetTickOrder(model, 1)", "Error in GetTickOrder expected 1..1 args, got 2"},
        {"model.SetTickOrder(model, 'x')", "Error in SetTickOrder (arg 2), expected 'float' got 'string'"},
        {"model.GetTickOrder(nil)", "Error in GetTickOrder (arg 1), expected 'Entity *' got 'nil'"},
        {"model.GetTickOrder({})", "Error in GetTickOrder (arg 1), expected 'Entity *' got 'table'"},
        {"model.GetTickOrder(nothing)",
         "Error in Entity_GetTickOrder (arg 1), expected 'Entity *' got 'SpawnGroupId *'"},
        {"model.GetTickOrder(Engine.Vector())",
         "Error in Entity_GetTickOrder (arg 1), expected 'Entity *' got 'Vector *'"},
        {"Engine.Vector().GetX(model)",
         "Error in Vector_GetX (arg 1), expected 'Vector *' got 'AnimatedModelEntity *'"},
        // Type tests come before conversions: an object of the wrong type reports later ones.
        {"Engine.Vector().SetX(Engine.Matrix(), 'x')", "Error in SetX (arg 2), expected 'float' got 'string'"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Error(c.m_code), c.m_expected) << c.m_code;
}

TEST_F(ConventionsTest, EngineObjectsAreNeverFreedByTheScriptSide)
{
    // Many unowned values of the manager, collected: the manager stays.
    EXPECT_EQ(Error("for i = 1, 100 do local m = Engine.GetInputManager() end collectgarbage()"), "");
    EXPECT_EQ(Eval("swig_type(Engine.GetInputManager())"), "InputManager *");
}

} // namespace
