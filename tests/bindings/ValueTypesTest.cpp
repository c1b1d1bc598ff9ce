/*
 * Runs small Lua snippets against script vectors, matrices, entity ids and registry handles and
 * compares the results, as text, with what is expected. The fixture puts a counting allocator in
 * place after the base set-up and restores the former one after the base tear-down, so a record
 * goes back to the allocator it came from. The tests on w and on ownership look past the text, at
 * the C++ object behind a Lua global or at the allocator's counters.
 */
#include "BindingTestSupport.h"

#include "bindings/ScriptValues.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"

#include <cstdlib>

namespace {

// Counts the records script values take and give back.
class ValueTypesCountingAllocator : public ScriptValueAllocator {
public:
    // The count goes up before malloc answers, so it stands for requests rather than successes.
    void* Allocate(size_t size) override
    {
        ++m_allocated;
        return std::malloc(size);
    }
    void Free(void* block) override
    {
        ++m_freed;
        std::free(block);
    }
    int m_allocated = 0;
    int m_freed = 0;
};

class ValueTypesTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // The call returns the allocator it replaces, which TearDown has to put back.
        m_previous = SetScriptValueAllocator(&m_counter);
    }
    void TearDown() override
    {
        // Every script value goes with the state, before the allocator does.
        BindingTest::TearDown();
        SetScriptValueAllocator(m_previous);
    }
    ValueTypesCountingAllocator m_counter;
    ScriptValueAllocator* m_previous = nullptr;
};

TEST_F(ValueTypesTest, VectorMethods)
{
    // Setters return nothing to print, so those cases wrap them in a function called on the spot
    // that returns the getters. The tolerance is inclusive: z differs by 0.5, which passes at 0.5
    // and fails at 0.49.
    const SnippetCase cases[] = {
        {"v:GetX(), v:GetY(), v:GetZ()", "1 2 3"},
        {"(function() v:SetX(9) v:SetY(8) v:SetZ(7) return v:GetX(), v:GetY(), v:GetZ() end)()", "9 8 7"},
        {"(function() v:Set(4, 5, 6) return v:GetX(), v:GetY(), v:GetZ() end)()", "4 5 6"},
        {"v:IsApproximatelyEqualTo(Engine.Vector(1, 2, 3), 0)", "true"},
        {"v:IsApproximatelyEqualTo(Engine.Vector(1, 2, 3.5), 0)", "false"},
        {"v:IsApproximatelyEqualTo(Engine.Vector(1, 2, 3.5), 0.5)", "true"},
        {"v:IsApproximatelyEqualTo(Engine.Vector(1, 2, 3.5), 0.49)", "false"},
    };
    // The second argument runs before each snippet, so a setter in one case does not change v for
    // the next.
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code, "v = Engine.Vector(1, 2, 3)"), c.m_expected) << c.m_code;
}

// The record a global's script value holds: a value is {type entry, owned flag, address}.
template <typename T> T* RecordOf(lua_State* state, const char* global)
{
    // This must keep the same field order and sizes as the record the bindings create, or the
    // address is read from the wrong place.
    struct ScriptValue
    {
        void* m_type;
        int m_owned;
        void* m_address;
    };
    lua_getglobal(state, global);
    auto* value = static_cast<ScriptValue*>(lua_touserdata(state, -1));
    // The pointer outlives the pop because the global still refers to the value and keeps it from
    // being collected.
    lua_pop(state, 1);
    return value != nullptr ? static_cast<T*>(value->m_address) : nullptr;
}

// The constructor starts w at 0, SetX leaves it alone and Set puts it back to 0. The 5 written
// from C++ shows the difference between the last two.
TEST_F(ValueTypesTest, WComponentRules)
{
    ASSERT_EQ(Error("v = Engine.Vector(1, 2, 3)"), "");
    Vector* vector = RecordOf<Vector>(L(), "v");
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->w, 0.0f);
    vector->w = 5.0f;
    ASSERT_EQ(Error("v:SetX(4)"), "");
    EXPECT_EQ(vector->w, 5.0f);
    // w never matters to IsApproximatelyEqualTo.
    EXPECT_EQ(Eval("v:IsApproximatelyEqualTo(Engine.Vector(4, 2, 3), 0)"), "true");
    ASSERT_EQ(Error("v:Set(1, 1, 1)"), "");
    EXPECT_EQ(vector->w, 0.0f);
}

TEST_F(ValueTypesTest, MatrixConstructorsAndRows)
{
    // The getters fill a vector passed in, so row supplies one, calls the getter by name and joins
    // the three components with commas.
    const char* prelude = "function row(m, name) local v = Engine.Vector(0, 0, 0) m[name](m, v) "
                          "return v:GetX() .. ',' .. v:GetY() .. ',' .. v:GetZ() end";
    // Vectors are taken in the order right, up, look, translation, and three of them leave the
    // translation at zero. For up (0,1,0) and look (0,0,2), look becomes (0,0,1) and up x look
    // gives right (1,0,0).
    const SnippetCase cases[] = {
        // One vector: identity rotation, that translation.
        {"row(Engine.Matrix(Engine.Vector(1, 2, 3)), 'GetTranslation')", "1,2,3"},
        {"row(Engine.Matrix(Engine.Vector(1, 2, 3)), 'GetRight')", "1,0,0"},
        {"row(Engine.Matrix(Engine.Vector(1, 0, 0), Engine.Vector(0, 1, 0), Engine.Vector(0, 0, 1), "
         "Engine.Vector(4, 5, 6)), 'GetTranslation')",
         "4,5,6"},
        {"row(Engine.Matrix(Engine.Vector(0, 1, 0), Engine.Vector(1, 0, 0), Engine.Vector(0, 0, 1)), 'GetRight')",
         "0,1,0"},
        {"row(Engine.Matrix(Engine.Vector(0, 1, 0), Engine.Vector(1, 0, 0), Engine.Vector(0, 0, 1)), "
         "'GetTranslation')",
         "0,0,0"},
        // Up and look: look normalised, right = up x look, up = look x right.
        {"row(Engine.Matrix(Engine.Vector(0, 1, 0), Engine.Vector(0, 0, 2)), 'GetLook')", "0,0,1"},
        {"row(Engine.Matrix(Engine.Vector(0, 1, 0), Engine.Vector(0, 0, 2)), 'GetRight')", "1,0,0"},
        {"row(Engine.Matrix(Engine.Vector(0, 1, 0), Engine.Vector(0, 0, 2)), 'GetUp')", "0,1,0"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code, prelude), c.m_expected) << c.m_code;
}

TEST_F(ValueTypesTest, MatrixMethods)
{
    // The rounded helper keeps three decimals, because a quarter turn in floats leaves tiny
    // remainders: -0.00000004 becomes floor(0.49996) / 1000 = 0. The last line gives each case a
    // fresh identity matrix.
    const char* prelude = "function row(m, name) local v = Engine.Vector(0, 0, 0) m[name](m, v) "
                          "return string.format('%g,%g,%g', v:GetX(), v:GetY(), v:GetZ()) end\n"
                          "function rounded(m, name) local v = Engine.Vector(0, 0, 0) m[name](m, v) "
                          "local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end "
                          "return string.format('%g,%g,%g', r(v:GetX()), r(v:GetY()), r(v:GetZ())) end\n"
                          "m = Engine.Matrix() m:SetIdentity()";
    // The row setters store lengths as given, so (0,0,5) comes back unscaled until
    // SetOrthonormalize is called. Set takes up, look and translation and works out right itself,
    // while SetRotationXYZ keeps the translation.
    const SnippetCase cases[] = {
        // Three numbers and a vector give the same translation.
        {"(function() m:SetTranslation(1, 2, 3) return row(m, 'GetTranslation') end)()", "1,2,3"},
        {"(function() m:SetTranslation(Engine.Vector(1, 2, 3)) return row(m, 'GetTranslation') end)()", "1,2,3"},
        {"(function() m:SetRight(Engine.Vector(0, 0, 5)) return row(m, 'GetRight') end)()", "0,0,5"},
        {"(function() m:SetUp(Engine.Vector(0, 2, 0)) return row(m, 'GetUp') end)()", "0,2,0"},
        {"(function() m:SetLook(Engine.Vector(3, 0, 0)) return row(m, 'GetLook') end)()", "3,0,0"},
        {"(function() m:Set(Engine.Vector(0, 1, 0), Engine.Vector(0, 0, 1), Engine.Vector(7, 8, 9)) "
         "return row(m, 'GetTranslation') .. ' ' .. row(m, 'GetRight') end)()",
         "7,8,9 1,0,0"},
        {"(function() m:SetRotationXYZ(0, 1.5707964, 0) return rounded(m, 'GetLook') end)()", "1,0,0"},
        {"(function() m:SetTranslation(4, 5, 6) m:SetRotationXYZ(0.25, 0.5, 0.75) "
         "return row(m, 'GetRotationXYZ') .. ' ' .. row(m, 'GetTranslation') end)()",
         "0.25,0.5,0.75 4,5,6"},
        {"(function() m:SetRight(Engine.Vector(2, 0, 0)) m:SetOrthonormalize() return row(m, 'GetRight') end)()",
         "1,0,0"},
        // Out-parameters given as nil are not written.
        {"(function() m:GetRight(nil) m:GetTranslation(nil) m:GetRotationXYZ(nil) return 'ok' end)()", "ok"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code, prelude), c.m_expected) << c.m_code;
}

TEST_F(ValueTypesTest, EntityIDText)
{
    EXPECT_EQ(Eval("Engine.EntityID():GetString('')"), "00000000-0000-0000-0000-000000000000");
    // The buffer argument is left as it was.
    EXPECT_EQ(Eval("s", "s = 'abc' Engine.EntityID():GetString(s)"), "abc");
}

TEST_F(ValueTypesTest, RegistryHandles)
{
    // Folder and name are separate here, but GetHandle takes them joined by a backslash. Four
    // backslashes in the tables below become two in the Lua source and one in the Lua string.
    RegistryValue* value = GetRegistry().FindOrCreateValue("BindingTest\\Sub", "Speed");
    ASSERT_NE(value, nullptr);
    value->SetInt(42);
    // A wrong name, a wrong folder, no folder at all and a path of 316 characters each give nil
    // instead of an error. Reading through a nil handle gives 0, false or nil by type.
    const SnippetCase cases[] = {
        {"swig_type(Engine.GetRegistry():GetHandle('BindingTest\\\\Sub\\\\Speed'))", "RegistryHandle *"},
        {"Engine.GetRegistryHandleInt(Engine.GetRegistry():GetHandle('BindingTest\\\\Sub\\\\Speed'))", "42"},
        {"Engine.GetRegistryHandleInt(Engine.GetRegistry():GetHandle('BindingTest\\\\Sub\\\\Speed', true))", "42"},
        {"Engine.GetRegistry():GetHandle('BindingTest\\\\Sub\\\\Missing')", "nil"},
        {"Engine.GetRegistry():GetHandle('BindingTest\\\\Other\\\\Speed')", "nil"},
        {"Engine.GetRegistry():GetHandle('Speed')", "nil"},
        {"Engine.GetRegistry():GetHandle('BindingTest\\\\Sub\\\\' .. string.rep('x', 300))", "nil"},
        {"Engine.GetRegistryHandleInt(nil), Engine.GetRegistryHandleBool(nil), Engine.GetRegistryHandleString(nil)",
         "0 false nil"},
        {"swig_type(Engine.GetRegistry())", "Registry *"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    GetRegistry().ReleaseValue(value);
}

TEST_F(ValueTypesTest, OwnedValuesAreFreedAtTheNextCollection)
{
    // Four records are made, but the three locals go out of scope when the chunk ends. Only the
    // global keep survives the first full collection, hence 3 freed and then 4.
    ASSERT_EQ(Error("keep = Engine.Vector(1, 2, 3) local dropped = Engine.Vector() local m = Engine.Matrix() "
                    "local id = Engine.EntityID()"),
              "");
    EXPECT_EQ(m_counter.m_allocated, 4);
    EXPECT_EQ(m_counter.m_freed, 0);
    Scripts().CollectAllGarbage();
    EXPECT_EQ(m_counter.m_freed, 3);
    ASSERT_EQ(Error("keep = nil"), "");
    Scripts().CollectAllGarbage();
    EXPECT_EQ(m_counter.m_freed, 4);
    // Values handed out unowned free nothing.
    ASSERT_EQ(Error("for i = 1, 10 do local r = Engine.GetRegistry() local m = Engine.GetInputManager() end"), "");
    Scripts().CollectAllGarbage();
    EXPECT_EQ(m_counter.m_freed, 4);
}

TEST_F(ValueTypesTest, RefusedAllocationGivesNil)
{
    // A null block must reach the script as nil, not as an error or a value without a record.
    class Refusing : public ScriptValueAllocator {
        void* Allocate(size_t) override { return nullptr; }
    } refusing;
    SetScriptValueAllocator(&refusing);
    EXPECT_EQ(Eval("Engine.Vector(1, 2, 3)"), "nil");
    // The refusing allocator is a local, so it has to be replaced before this function returns.
    SetScriptValueAllocator(&m_counter);
}

} // namespace
