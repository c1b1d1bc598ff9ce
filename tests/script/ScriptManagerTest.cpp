/*
 * Exercises the script manager on a live Lua state. Loading compiles a source into a global chunk
 * and makes an entry with a reference count; creating a LuaObject runs that chunk if needed, takes
 * a reference and builds an instance; calls then go to global functions or to methods of the
 * instance. Scripts note what they did in the global table log, which the tests read back as one
 * text. Through nearly all of it runs the same demand: a failed entry answers false, leaves the
 * Lua stack empty and lets the next one work.
 */
#include "ScriptTestSupport.h"

#include "core/RegistryValue.h"
#include "engine/entity/StaticConfig.h"
#include "engine/events/EventChannel.h"
#include "engine/events/LuaEventArgs.h"
#include "script/LuaEventHandler.h"
#include "script/ObjectScript.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Written by CaptureFunctionName while a script runs and read by the test afterwards. The text
// "(null)" stands for a null name, which a string could not hold.
std::string g_captured;

// Lua: records the function name the manager is calling right now.
int CaptureFunctionName(lua_State*)
{
    const char* name = ScriptManager::Instance().GetCurrentFunctionName();
    g_captured = name != nullptr ? name : "(null)";
    return 0;
}

// Lua: the size of the current object script's receive buffer.
int ReceivedSize(lua_State* state)
{
    ObjectScript* context = ScriptManager::Instance().GetCurrentObjectScript();
    LuaEventArgs* args = context != nullptr ? context->GetReceiveArgs() : nullptr;
    // -1 means that there is no current object script or that it has no buffer, which keeps that
    // case apart from an empty buffer of size 0.
    lua_pushinteger(state, args != nullptr ? static_cast<lua_Integer>(args->GetArgsSize()) : -1);
    return 1;
}

// The precompiled chunk of a source text, made through the C API (scripts have no string.dump).
std::string Precompiled(lua_State* state, const char* source)
{
    std::string bytes;
    // A failed compile leaves its message on the stack where the function would be, so both paths
    // pop one value. The empty text tells the caller of the failure.
    if (luaL_loadstring(state, source) != 0) {
        lua_pop(state, 1);
        return bytes;
    }
    // lua_dump hands the chunk over in pieces and goes on while the writer returns 0. The pieces
    // are appended by size because the bytes may contain zeros.
    lua_dump(
        state,
        [](lua_State*, const void* piece, size_t size, void* out) {
            static_cast<std::string*>(out)->append(static_cast<const char*>(piece), size);
            return 0;
        },
        &bytes);
    lua_pop(state, 1);
    return bytes;
}

class ScriptManagerTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Gives scripts a table to append to with log[#log + 1]; without it the first such line
        // would fail on a nil value.
        Run("log = {}");
    }
};

TEST_F(ScriptManagerTest, TheStateHasOnlyTheListedLibrariesAndTheBuildGlobals)
{
    Run("log[1] = DEFINE_BuildConfig .. ' ' .. DEFINE_PlatformType");
    // tostring of a global that does not exist gives "nil", so these four words show that the
    // libraries are absent.
    Run("log[2] = tostring(io) .. ' ' .. tostring(os) .. ' ' .. tostring(package) .. ' ' .. tostring(debug)");
    Run("log[3] = type(coroutine.create) .. ' ' .. type(math.sin) .. ' ' .. type(string.format) .. ' ' .. "
        "type(table.insert) .. ' ' .. type(Engine)");
    EXPECT_EQ(Log(), "_RELEASE PC nil nil nil nil function function function function table");
    EXPECT_NE(EventSystem::Instance().FindChannel("Script"), nullptr);
}

TEST_F(ScriptManagerTest, NoBaseLibraryFunctionRunsAFileFromDisk)
{
    Run("log[1] = type(dofile) .. ' ' .. type(loadfile) .. ' ' .. type(newproxy)");
    EXPECT_EQ(Log(), "nil nil nil");
    // A chunk on disk that marks that it ran; every function of the base libraries is called
    // with its path (alone, and with a mode after it), and so is any function one returns.
    const std::string path = ::testing::TempDir() + "script_from_disk.lua";
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("ranFromDisk = true\n", file);
        std::fclose(file);
    }
    lua_State* state = Scripts().GetState();
    // The path goes in as a value and not as part of the source text, so backslashes in it need no
    // escaping.
    lua_pushstring(state, path.c_str());
    lua_setglobal(state, "diskPath");
    // pcall keeps a function that rejects the path from ending the loop, and a function among the
    // results is called too, because a loader may return a chunk instead of running it. Each
    // function is tried with three argument lists, so more than 100 tries means at least 34
    // functions: a loop that found hardly any would prove nothing.
    Run(R"(
local tried = 0
local function try(f)
    for _, args in ipairs({ {diskPath}, {diskPath, 't'}, {diskPath, diskPath} }) do
        local results = { pcall(f, unpack(args)) }
        tried = tried + 1
        for i = 2, #results do
            if type(results[i]) == 'function' then pcall(results[i]) end
        end
    end
end
for _, library in ipairs({ _G, coroutine, math, string, table }) do
    for name, f in pairs(library) do
        if type(f) == 'function' then try(f) end
    end
end
log[2] = tostring(rawget(_G, 'ranFromDisk'))
log[3] = tostring(tried > 100)
)");
    std::remove(path.c_str());
    EXPECT_EQ(Log(), "nil nil nil nil true");
}

TEST_F(ScriptManagerTest, ASourceThatDoesNotCompileLeavesNoChunkAndNoEntry)
{
    EXPECT_FALSE(Scripts().LoadScript(nullptr, "x = 1", 5));
    EXPECT_FALSE(Scripts().LoadScript("", "x = 1", 5));
    // Load still returns an asset for this text, and its class name serves further down to create
    // an object of a class that does not exist.
    void* broken = Load("Broken", "Broken = {");
    EXPECT_TRUE(GlobalIsNil("Broken_Chunk"));
    EXPECT_EQ(Scripts().FindScriptEntry("Broken"), nullptr);
    EXPECT_EQ(lua_gettop(L()), 0);
    // A precompiled chunk is refused like broken source.
    const std::string bytes = Precompiled(L(), "return 1");
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(Scripts().LoadScript("Dumped", bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_TRUE(GlobalIsNil("Dumped_Chunk"));
    EXPECT_EQ(Scripts().FindScriptEntry("Dumped"), nullptr);
    EXPECT_EQ(lua_gettop(L()), 0);

    // The object counts as having an instance although no global of its name was made. The call
    // has to notice that and fail without leaving values on the stack.
    LuaObject object;
    object.Create(ClassOf(broken));
    EXPECT_TRUE(object.HasInstance());
    EXPECT_TRUE(GlobalIsNil(object.GetName()));
    EXPECT_FALSE(Scripts().CallObjectFunction(&object, "Tick", ""));
    EXPECT_EQ(lua_gettop(L()), 0);
}

// A script that makes its own precompiled code (forged or dumped) cannot load it: loadstring
// and load take source text only, whole or in pieces, and string.dump is gone.
TEST_F(ScriptManagerTest, AScriptLoadsSourceTextOnly)
{
    const std::string bytes = Precompiled(L(), "return 'ran'");
    ASSERT_FALSE(bytes.empty());
    // Pushed with an explicit length, since precompiled bytes may contain zeros that would end a C
    // string early.
    lua_pushlstring(L(), bytes.data(), bytes.size());
    lua_setglobal(L(), "dumped");
    // pieces gives load a reader that hands out the text bit by bit and ends with nil. With a size
    // of 1 the first piece is a single byte, so the refusal cannot depend on seeing a longer
    // header at once.
    Run(R"(
log[1] = type(string.dump)
-- This build's header before bytes of the script's own making.
local forged = dumped:sub(1, 12) .. string.rep('\0', 40)
local function pieces(text, size)
    local at = 1
    return function()
        local piece = text:sub(at, at + size - 1)
        at = at + size
        return piece ~= '' and piece or nil
    end
end
local function try(f, ...)
    local chunk, message = f(...)
    return tostring(chunk) .. ' ' .. tostring(message)
end
log[2] = try(loadstring, dumped)
log[3] = try(loadstring, forged, '=forged')
log[4] = try(load, pieces(dumped, 1), 'pieces')
log[5] = try(load, pieces(dumped, #dumped))
log[6] = tostring(loadstring('return 2')()) .. ' ' .. tostring(load(pieces('return 3', 1))())
)");
    // The two loads without a chunk name are reported under the names (loadstring) and (load). The
    // "2 3" at the end shows that plain source still loads, whole and in pieces of one byte.
    EXPECT_EQ(Log(),
              "nil "
              "nil (loadstring): a precompiled chunk is not loaded "
              "nil forged: a precompiled chunk is not loaded "
              "nil pieces: a precompiled chunk is not loaded "
              "nil (load): a precompiled chunk is not loaded "
              "2 3");
}

TEST_F(ScriptManagerTest, AChunkRunsOncePerLoadedAsset)
{
    // The chunk's own line in the log counts how often it has run.
    const std::string source = Class("Guard", "log[#log + 1] = 'chunk'");
    void* first = Load("Guard", source);
    EXPECT_EQ(References("Guard"), 1);
    EXPECT_EQ(Log(), "") << "loading compiles only";

    LuaObject one, two;
    // The first object runs the chunk and the second finds it done. With the asset's own reference
    // that makes three.
    one.Create(ClassOf(first));
    two.Create(ClassOf(first));
    EXPECT_EQ(Log(), "chunk");
    EXPECT_EQ(References("Guard"), 3);
    // The flag decides whether a chunk that has already run is run again: false leaves it alone,
    // true forces it.
    EXPECT_TRUE(Scripts().RunScriptChunk(ClassOf(first), false));
    EXPECT_EQ(Log(), "chunk");
    EXPECT_TRUE(Scripts().RunScriptChunk(ClassOf(first), true));
    EXPECT_EQ(Log(), "chunk chunk") << "forced";

    // Unloaded and loaded anew while an instance keeps the class: the new chunk runs again.
    Unload(first);
    EXPECT_EQ(References("Guard"), 2);
    // The entry has lived on through the two objects, but loading marks its chunk as not yet run,
    // which is why the third object adds another line to the log.
    void* second = Load("Guard", source);
    LuaObject three;
    three.Create(ClassOf(second));
    EXPECT_EQ(Log(), "chunk chunk chunk");

    // The references go one by one, three objects and then the asset; the class global is cleared
    // with the last of them.
    one.Release();
    two.Release();
    three.Release();
    Unload(second);
    EXPECT_EQ(Scripts().FindScriptEntry("Guard"), nullptr);
    EXPECT_TRUE(GlobalIsNil("Guard")) << "the class goes with its last reference";
    EXPECT_FALSE(GlobalIsNil("Guard_Chunk")) << "the chunk stays until the state closes";
}

TEST_F(ScriptManagerTest, AFailingChunkIsRetriedOnTheNextUse)
{
    // The first run raises tries to 1 and then fails, so it does not count as done. The second
    // gets through with tries at 2 and the third call has nothing left to run, hence the 2 in the
    // log.
    void* asset = Load("Flaky", "tries = (tries or 0) + 1 if tries == 1 then error('first') end");
    EXPECT_FALSE(Scripts().RunScriptChunk(ClassOf(asset), false));
    EXPECT_TRUE(Scripts().RunScriptChunk(ClassOf(asset), false));
    EXPECT_TRUE(Scripts().RunScriptChunk(ClassOf(asset), false));
    Run("log[1] = tostring(tries)");
    EXPECT_EQ(Log(), "2");
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptManagerTest, ReleasingTheLastReferenceWalksDownTheDependencyChain)
{
    void* a = Load("A", Class("A"));
    void* b = Load("B", Class("B", "log[#log + 1] = 'B'"));
    void* c = Load("C", Class("C", "log[#log + 1] = 'C'"));
    // Adding a dependency runs the chunk of the script depended on and takes a reference to it, so
    // B and C each stand at 2 with their asset's own. An unknown name on either side changes
    // nothing; A keeps B although Missing was named for it later.
    Scripts().AddScriptDependency("A", "B");
    Scripts().AddScriptDependency("B", "C");
    Scripts().AddScriptDependency("A", "Missing");
    Scripts().AddScriptDependency("Nobody", "C");
    EXPECT_EQ(Log(), "B C") << "each dependency's chunk runs once";
    EXPECT_EQ(References("B"), 2);
    EXPECT_EQ(References("C"), 2);

    // The dependencies' own assets go first; the chain still holds them.
    Unload(b);
    Unload(c);
    EXPECT_EQ(References("B"), 1);
    EXPECT_EQ(References("C"), 1);
    // A's last reference takes A's entry away and gives back its reference to B; that was B's
    // last, which frees C in turn.
    Unload(a);
    EXPECT_EQ(Scripts().FindScriptEntry("A"), nullptr);
    EXPECT_EQ(Scripts().FindScriptEntry("B"), nullptr);
    EXPECT_EQ(Scripts().FindScriptEntry("C"), nullptr);
    EXPECT_TRUE(GlobalIsNil("C"));
}

TEST_F(ScriptManagerTest, CallFunctionPushesArgumentsByFormat)
{
    // Keeps its arguments in got, counts its calls and returns two numbers, so arguments, results
    // and calls that did not happen can all be checked from outside.
    Run("function Store(...) called = (called or 0) + 1 got = {...} return 3, 4 end");
    // Reads one stored argument as text with its type in front. lua_type is asked because
    // lua_isstring also accepts numbers; the two pops remove the element and the table.
    auto got = [&](int i) {
        lua_getglobal(L(), "got");
        lua_rawgeti(L(), -1, i);
        std::string text = lua_type(L(), -1) == LUA_TSTRING ? std::string("s:") + lua_tostring(L(), -1)
                                                            : "n:" + std::to_string(lua_tonumber(L(), -1));
        lua_pop(L(), 2);
        return text;
    };
    // 0.1 is used because rounding it to a float changes it; with 7 or 2.5 the difference would
    // not show.
    ASSERT_TRUE(Scripts().CallFunction("Store", "d", 0.1));
    lua_getglobal(L(), "got");
    lua_rawgeti(L(), -1, 1);
    EXPECT_EQ(lua_tonumber(L(), -1), 0.1f) << "a double arrives as a single-precision number";
    lua_pop(L(), 2);

    ASSERT_TRUE(Scripts().CallFunction("Store", "ifs", 7, 2.5f, "hi"));
    EXPECT_EQ(got(1), "n:" + std::to_string(7.0f));
    EXPECT_EQ(got(2), "n:" + std::to_string(2.5f));
    EXPECT_EQ(got(3), "s:hi");

    double d = 0;
    // Letters after the > are results, and each needs a pointer of the matching type. The function
    // returns 3 and 4, and the one result asked for is the 3.
    ASSERT_TRUE(Scripts().CallFunction("Store", ">d", &d));
    EXPECT_EQ(d, 3.0) << "a single result is the first one";
    int32_t i = 0;
    float f = 0;
    ASSERT_TRUE(Scripts().CallFunction("Store", "s>i", "x", &i));
    EXPECT_EQ(i, 3);
    // A null format means no arguments and no results.
    ASSERT_TRUE(Scripts().CallFunction("Store", nullptr));
    ASSERT_TRUE(Scripts().CallFunction("Store", ">f", &f));
    EXPECT_EQ(f, 3.0f);
    EXPECT_EQ(lua_gettop(L()), 0);

    // The counter stands at 6 here. It must read the same after the faulty calls, which shows that
    // formats and argument types are checked before the function is entered.
    Run("log[1] = tostring(called)");
    const std::string before = Log();
    struct Case
    {
        const char* what;
        bool ok;
    } cases[] = {
        {"unknown format character", Scripts().CallFunction("Store", "x", 1)},
        {"missing argument", Scripts().CallFunction("Store", "dd", 1.0)},
        {"string for an int", Scripts().CallFunction("Store", "i", "seven")},
        {"int for a string", Scripts().CallFunction("Store", "s", 7)},
        {"wrong result pointer", Scripts().CallFunction("Store", ">d", &i)},
        {"missing result pointer", Scripts().CallFunction("Store", ">i")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.ok) << c.what;
    }
    Run("log[1] = tostring(called)");
    EXPECT_EQ(Log(), before) << "none of them called the function";
    EXPECT_FALSE(Scripts().CallFunction("NoSuchFunction", ""));
    Run("function Fails() error('no') end");
    EXPECT_FALSE(Scripts().CallFunction("Fails", "i", 1));
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptManagerTest, TheCurrentFunctionNameIsSetOnlyForCalls)
{
    lua_register(L(), "Capture", &CaptureFunctionName);
    // A chunk goes by the name of its asset with _Chunk added, and that is the name seen while it
    // runs. A text given to Run has none.
    void* asset = Load("Top2", "Capture()");
    ASSERT_TRUE(Scripts().RunScriptChunk(ClassOf(asset), false));
    EXPECT_EQ(g_captured, "Top2_Chunk");
    Run("Capture()");
    EXPECT_EQ(g_captured, "(null)");
    Run("Obj = {} function Obj:Method() Capture() end");
    // New returns the table Obj made above, so the object's instance is Obj and Method can be
    // called on it.
    void* cls = Load("Host", "Host = {} function Host:New() return Obj end");
    LuaObject object;
    object.Create(ClassOf(cls));
    ASSERT_TRUE(Scripts().CallObjectFunction(&object, "Method", ""));
    EXPECT_EQ(g_captured, "Method");
    EXPECT_EQ(Scripts().GetCurrentFunctionName(), nullptr);
    EXPECT_EQ(Scripts().GetCurrentLuaObject(), nullptr);
}

TEST_F(ScriptManagerTest, AMethodIsFoundAgainOnceCodeMayHaveRedefinedIt)
{
    // Each run of the chunk defines Tick anew in the same class table.
    void* asset = Load("Guard",
                       "Guard = Guard or {} Guard.__index = Guard\n"
                       "function Guard:New() return setmetatable({}, self) end\n"
                       "version = (version or 0) + 1 local v = version\n"
                       "function Guard:Tick(dt) log[#log + 1] = 'v' .. v .. ':' .. dt end");
    LuaObject object;
    object.Create(ClassOf(asset));
    // Creating the object ran the chunk once, so the first two calls reach version 1. The forced
    // run puts a new Tick into the same class table and the Run after it replaces that one too. A
    // method kept from the earlier calls would log v1:3 where v2:3 is expected.
    ASSERT_TRUE(Scripts().CallObjectFunction(&object, "Tick", "d", 1.0));
    ASSERT_TRUE(Scripts().CallObjectFunction(&object, "Tick", "i", 2));
    ASSERT_TRUE(Scripts().RunScriptChunk(ClassOf(asset), true));
    ASSERT_TRUE(Scripts().CallObjectFunction(&object, "Tick", "d", 3.0));
    Run("function Guard:Tick(dt) log[#log + 1] = 'patched:' .. dt end");
    ASSERT_TRUE(Scripts().CallObjectFunction(&object, "Tick", "d", 4.0));
    EXPECT_EQ(Log(), "v1:1 v1:2 v2:3 patched:4");

    // Methods beyond the ones kept, and names too long to keep, still resolve every time.
    Run("for _, name in ipairs({'A', 'B', 'C', 'D', 'E', 'AMethodNameLongerThanAnyKeptOne'}) do "
        "Guard[name] = function(self, n) log[#log + 1] = name .. n end end");
    Run("log = {}");
    // The second round asks again for names that the first round may have pushed out, in the same
    // order.
    for (int32_t round = 0; round < 2; ++round) {
        for (const char* name : {"A", "B", "C", "D", "E", "AMethodNameLongerThanAnyKeptOne"})
            ASSERT_TRUE(Scripts().CallObjectFunction(&object, name, "i", round)) << name;
    }
    EXPECT_EQ(Log(), "A0 B0 C0 D0 E0 AMethodNameLongerThanAnyKeptOne0 A1 B1 C1 D1 E1 AMethodNameLongerThanAnyKeptOne1");
    // A name that was not found must not be remembered as absent, since the method defined in the
    // next line has to be found.
    EXPECT_FALSE(Scripts().CallObjectFunction(&object, "Missing", "i", 1));
    Run("function Guard:Missing() log[#log + 1] = 'late' end");
    EXPECT_TRUE(Scripts().CallObjectFunction(&object, "Missing", ""));
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptManagerTest, AnObjectOfAClosedStateFindsNothingInTheNextOne)
{
    const std::string source = Class("Guard", "function Guard:Tick() log[#log + 1] = 'tick' end");
    void* first = Load("Guard", source);
    LuaObject old;
    old.Create(ClassOf(first));
    // This call gives the old object the chance to keep its method, so that there is something
    // outdated to hold on to once the state is closed.
    ASSERT_TRUE(Scripts().CallObjectFunction(&old, "Tick", ""));
    Unload(first);
    Scripts().Shutdown();
    Scripts().Initialize();
    Run("log = {}");

    // The new state hands out the same registry slots: the old object must not reach them.
    void* second = Load("Guard", source);
    LuaObject fresh;
    fresh.Create(ClassOf(second));
    EXPECT_TRUE(Scripts().CallObjectFunction(&fresh, "Tick", ""));
    EXPECT_FALSE(Scripts().CallObjectFunction(&old, "Tick", ""));
    EXPECT_EQ(Log(), "tick");
    fresh.Release();
    Unload(second);
    // The old object is released between two states, when there is nothing in Lua for it to touch.
    // Initialize then leaves the manager with a state again, as the test found it.
    Scripts().Shutdown();
    old.Release();
    Scripts().Initialize();
}

TEST_F(ScriptManagerTest, ContextStacksHoldSixteenAndStayBalancedBeyond)
{
    // One script more than the stack holds, so that the last push is refused.
    ObjectScript scripts[ScriptManager::StackLimit + 1];
    for (ObjectScript& script : scripts)
        Scripts().PushContext(&script);
    EXPECT_EQ(Scripts().GetCurrentObjectScript(), &scripts[ScriptManager::StackLimit - 1]);
    EXPECT_NE(scripts[0].GetReceiveArgs(), nullptr);
    EXPECT_EQ(scripts[ScriptManager::StackLimit].GetReceiveArgs(), nullptr) << "the refused push took no buffers";
    // The refused push was still counted, so this pop cancels it and the top stays where it was.
    // Code that pairs pushes with pops therefore stays balanced beyond the limit as well.
    Scripts().PopContext();
    EXPECT_EQ(Scripts().GetCurrentObjectScript(), &scripts[ScriptManager::StackLimit - 1]);
    for (int i = 0; i < ScriptManager::StackLimit; ++i)
        Scripts().PopContext();
    EXPECT_EQ(Scripts().GetCurrentObjectScript(), nullptr);
    // A pop on an empty stack does nothing. The check after it shows that the argument buffers
    // were given back when the script was popped.
    Scripts().PopContext();
    EXPECT_EQ(scripts[0].GetReceiveArgs(), nullptr);
}

TEST_F(ScriptManagerTest, WithoutAStateNothingReachesLua)
{
    LuaObject late;
    // The instance is made while there is a state and released after it has closed. Release must
    // forget the instance even though nothing can be cleared in Lua.
    late.Create(ClassOf(Load("Late", Class("Late"))));
    Scripts().Shutdown();
    late.Release();
    EXPECT_FALSE(late.HasInstance());
    ObjectScript script;
    // Without a state the push gives no current object script, and the matching pop further down
    // has to be harmless too.
    Scripts().PushContext(&script);
    EXPECT_EQ(Scripts().GetCurrentObjectScript(), nullptr);
    EXPECT_FALSE(Scripts().RunString("x = 1"));
    EXPECT_FALSE(Scripts().CallFunction("f", ""));
    EXPECT_FALSE(Scripts().LoadScript("Late", "x = 1", 5));
    Scripts().CollectGarbage();
    Scripts().PopContext();
    Scripts().Initialize();
}

// Lua errors inside every kind of entry fail that entry only; the state goes on.
class ProtectionTest : public ScriptManagerTest {
protected:
    // Globals that do not exist can neither be read nor made.
    void MakeGlobalsStrict()
    {
        // Lua consults __newindex just for keys that are absent, so globals that already exist,
        // such as log, can still be assigned and used.
        Run("setmetatable(_G, {__index = function(_, k) error('undefined global ' .. tostring(k)) end,"
            " __newindex = function(_, k) error('new global ' .. tostring(k)) end})");
    }

    void ExpectAlive()
    {
        // Checks that no value was left on the stack, that a text still runs and that its effect
        // arrived. The last five characters suffice, because "alive" is the newest entry in the
        // log.
        EXPECT_EQ(lua_gettop(L()), 0);
        EXPECT_TRUE(Scripts().RunString("log[#log + 1] = 'alive'"));
        EXPECT_EQ(Log().substr(Log().size() - 5), "alive");
    }
};

TEST_F(ProtectionTest, StrictGlobalsFailTheEntryThatMetThem)
{
    void* guard = Load("Guard", Class("Guard", "function Guard:Tick() log[#log + 1] = 'tick' end"));
    // Three starting points: Guard gets an instance before the globals become strict, Broken's
    // chunk fails and so leaves no class to build from, and Unrun is loaded without its chunk
    // being run.
    void* broken = Load("Broken", "error('never')");
    void* unrun = Load("Unrun", Class("Unrun"));
    LuaObject found;
    found.Create(ClassOf(guard));
    LuaObject missing;
    missing.Create(ClassOf(broken));
    ASSERT_FALSE(GlobalIsNil(found.GetName()));
    MakeGlobalsStrict();

    // The calls are made while the table is being filled, in the order in which they are written.
    // The loop below just reports on their results.
    const struct
    {
        const char* what;
        bool ok;
    } cases[] = {
        {"reading a missing global function", Scripts().CallFunction("NoSuchFunction", "")},
        {"reading a missing instance", Scripts().CallObjectFunction(&missing, "Tick", "")},
        {"making a chunk global", Scripts().LoadScript("Fresh", "x = 1", 5)},
        {"making an instance global", Scripts().CreateInstance("Guard_99", "Guard")},
        {"reading a missing class", Scripts().CreateInstance("Nobody_1", "Nobody")},
        {"running a text that reads a missing global", Scripts().RunString("local x = nothing")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.ok) << c.what;
        EXPECT_EQ(lua_gettop(L()), 0) << c.what;
    }
    EXPECT_EQ(Scripts().FindScriptEntry("Fresh"), nullptr) << "a failed load adds no reference";
    Scripts().ClearGlobal("NoSuchGlobal");
    // Its chunk never ran, so the class global does not exist when the last reference goes.
    Unload(unrun);
    EXPECT_EQ(Scripts().FindScriptEntry("Unrun"), nullptr);
    EXPECT_TRUE(Scripts().CallObjectFunction(&found, "Tick", ""));
    ExpectAlive();
    // Lifted again, so that code after the test may touch absent globals without an error.
    Run("setmetatable(_G, nil)");
}

TEST_F(ProtectionTest, AnErrorInAFinalizerFailsOnlyTheCollection)
{
    // Scripts cannot make userdata themselves; the test makes one with a failing finaliser.
    lua_State* state = Scripts().GetState();
    // The userdata stays on the stack while its metatable is built: dostring leaves the function
    // on top, setfield takes it as __gc and setmetatable takes the table. The pop drops the last
    // reference, so the next full collection runs the finaliser.
    lua_newuserdata(state, 1);
    lua_newtable(state);
    luaL_dostring(state, "return function() error('finalizer') end");
    lua_setfield(state, -2, "__gc");
    lua_setmetatable(state, -2);
    lua_pop(state, 1);
    Scripts().CollectAllGarbage();
    // The request is cleared even though the collection met an error; left standing, it would ask
    // for another full collection.
    EXPECT_FALSE(StaticConfig::RequestFullCollection().GetBool());
    ExpectAlive();
    Run("function Store(...) log[#log + 1] = 'stored' end");
    EXPECT_TRUE(Scripts().CallFunction("Store", ""));
    EXPECT_EQ(Log(), "alive stored");
}

// An allocator that refuses every request for more memory while asked to.
struct RefusingAllocator
{
    lua_Alloc m_next = nullptr;
    void* m_nextData = nullptr;
    bool m_refuse = false;

    // Shrinking and freeing are passed on even while refusing, because Lua relies on being able to
    // give memory back. The rest goes to the allocator that was in place before, with its own data
    // pointer.
    static void* Allocate(void* data, void* block, size_t oldSize, size_t newSize)
    {
        auto* self = static_cast<RefusingAllocator*>(data);
        if (self->m_refuse && newSize > oldSize)
            return nullptr;
        return self->m_next(self->m_nextData, block, oldSize, newSize);
    }
};

TEST_F(ProtectionTest, AnAllocationThatFailsFailsItsEntry)
{
    void* guard = Load("Guard", Class("Guard", "function Guard:Note(text) log[#log + 1] = text end"));
    LuaObject object;
    object.Create(ClassOf(guard));
    Run("function Store(text) log[#log + 1] = text end");
    RefusingAllocator allocator;
    allocator.m_next = lua_getallocf(L(), &allocator.m_nextData);
    lua_setallocf(L(), &RefusingAllocator::Allocate, &allocator);

    // Switched on after the setup, which needs memory itself.
    allocator.m_refuse = true;
    const struct
    {
        const char* what;
        bool ok;
    } cases[] = {
        {"a text argument never seen before", Scripts().CallFunction("Store", "s", "a text never seen before")},
        {"a method's text argument", Scripts().CallObjectFunction(&object, "Note", "s", "another unseen text")},
        {"a source text", Scripts().RunString("log[#log + 1] = {}")},
        {"a script", Scripts().LoadScript("Fresh", "Fresh = {}", 10)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.ok) << c.what;
        EXPECT_EQ(lua_gettop(L()), 0) << c.what;
    }
    // A full collection has to get through while no request for more memory is granted.
    Scripts().CollectAllGarbage();
    allocator.m_refuse = false;

    EXPECT_TRUE(Scripts().CallFunction("Store", "s", "stored"));
    EXPECT_TRUE(Scripts().CallObjectFunction(&object, "Note", "s", "noted"));
    EXPECT_EQ(Log(), "stored noted");
    ExpectAlive();
    object.Release();
    // The allocator is a local of this test, so the state must get its former one back before the
    // test returns.
    lua_setallocf(L(), allocator.m_next, allocator.m_nextData);
}

TEST_F(ProtectionTest, AnErrorOutsideEveryProtectedCallIsReportedAndEndsTheProcess)
{
    // In this style the child process runs the test anew from the start instead of going on from a
    // fork in the middle of it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MakeGlobalsStrict();
    // Called straight from C++ with no protected call around it, so the error raised by the strict
    // globals goes to Lua's last resort. The statement runs in the child process, and this one
    // goes on to the line below.
    EXPECT_EXIT(lua_getglobal(L(), "nothing"), ::testing::ExitedWithCode(1),
                "Lua error outside a protected call: .*undefined global nothing; the engine stops");
    Run("setmetatable(_G, nil)");
}

// Lua: fails with a message that names no place.
int Refuse(lua_State* state)
{
    // luaL_error itself puts the place of the calling Lua code before the text, which is how ":7:"
    // comes into the expected line for Check.
    return luaL_error(state, "refused");
}

// The lines written to standard error while the call runs.
template <typename Call> std::vector<std::string> ErrorLines(Call call)
{
    ::testing::internal::CaptureStderr();
    call();
    const std::string text = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    // Cuts the text at the line breaks. A break at the very end adds no empty line: "a\nb\n" gives
    // two lines, and a last line without a break is still kept.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST_F(ProtectionTest, EachFailedCallIsReportedOnOneLineWithItsPlaceAndCounted)
{
    lua_register(L(), "Refuse", &Refuse);
    void* faulty = Load("Faulty",
                        Class("Faulty",
                              "function Faulty:Tick(dt)\n"
                              "  local t = nil\n"
                              "  return t.x\n"
                              "end\n"
                              "function Faulty:Check()\n"
                              "  Refuse()\n"
                              "end\n"
                              "function Faulty:Spin(dt)\n"
                              "  while true do end\n"
                              "end\n"));
    LuaObject object;
    object.Create(ClassOf(faulty));
    const std::string instance = object.GetName();
    Run("function Thrower()\n  error('thrown')\nend\nfunction Odd() error({}) end");
    const int32_t before = Scripts().GetErrorCount();

    const struct
    {
        const char* what;
        // A function and not a finished result, because the call has to run inside ErrorLines,
        // where its output is caught separately from the others.
        bool (*call)(LuaObject& object);
        std::string line;
    } cases[] = {
        {"a method's run-time error", [](LuaObject& o) { return Scripts().CallObjectFunction(&o, "Tick", "f", 0.5f); },
         "voidrunners: script error in " + instance +
             ":Tick: [string \"Faulty_Chunk\"]:4: attempt to index local 't' (a nil value)"},
        {"the same through the cached method",
         [](LuaObject& o) { return Scripts().CallObjectFunction(&o, "Tick", "f", 0.5f); },
         "voidrunners: script error in " + instance +
             ":Tick: [string \"Faulty_Chunk\"]:4: attempt to index local 't' (a nil value)"},
        {"an error raised by a C function", [](LuaObject& o) { return Scripts().CallObjectFunction(&o, "Check", ""); },
         "voidrunners: script error in " + instance + ":Check: [string \"Faulty_Chunk\"]:7: refused"},
        {"an endless method", [](LuaObject& o) { return Scripts().CallObjectFunction(&o, "Spin", "f", 0.5f); },
         "voidrunners: script error in " + instance +
             ":Spin: [string \"Faulty_Chunk\"]:10: the call ran past its budget of 20000000 instructions"},
        {"the same through the cached method",
         [](LuaObject& o) { return Scripts().CallObjectFunction(&o, "Spin", "f", 0.5f); },
         "voidrunners: script error in " + instance +
             ":Spin: [string \"Faulty_Chunk\"]:10: the call ran past its budget of 20000000 instructions"},
        {"error() names its place once", [](LuaObject&) { return Scripts().CallFunction("Thrower", ""); },
         "voidrunners: script error in Thrower: [string \"function Thrower()...\"]:2: thrown"},
        {"an error object that is no text", [](LuaObject&) { return Scripts().CallFunction("Odd", ""); },
         "voidrunners: script error in Odd: [string \"function Thrower()...\"]:4: (an error object of type table)"},
        {"a script that does not compile", [](LuaObject&) { return Scripts().LoadScript("Broken", "Broken = {", 10); },
         "voidrunners: script error in Broken_Chunk: [string \"Broken_Chunk\"]:1: unexpected symbol near '<eof>'"},
        {"a source text that does not compile", [](LuaObject&) { return Scripts().RunString("x = = 1"); },
         "voidrunners: script error in (a source text): [string \"x = = 1\"]:1: unexpected symbol near '='"},
    };
    int32_t expected = before;
    for (const auto& c : cases) {
        // Starts as true, so a call that was not made at all would be noticed too.
        bool ok = true;
        const std::vector<std::string> lines = ErrorLines([&] { ok = c.call(object); });
        EXPECT_FALSE(ok) << c.what;
        ++expected;
        EXPECT_EQ(Scripts().GetErrorCount(), expected) << c.what;
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], c.line) << c.what;
        EXPECT_EQ(lua_gettop(L()), 0) << c.what;
    }
    // Calls that find nothing to call fail without a Lua error.
    const std::vector<std::string> quiet = ErrorLines([&] {
        EXPECT_FALSE(Scripts().CallFunction("NoSuchFunction", ""));
        EXPECT_FALSE(Scripts().CallObjectFunction(&object, "NoSuchMethod", ""));
    });
    // quiet[0] is evaluated just when the check fails, and then there is such a line.
    EXPECT_TRUE(quiet.empty()) << quiet[0];
    EXPECT_EQ(Scripts().GetErrorCount(), expected);
    ExpectAlive();
    object.Release();

    // A new state counts afresh.
    Scripts().Shutdown();
    // Closing the state keeps the count readable; Initialize sets it back to 0.
    EXPECT_EQ(Scripts().GetErrorCount(), expected) << "the count outlives the state";
    Scripts().Initialize();
    EXPECT_EQ(Scripts().GetErrorCount(), 0);
}

// A call that runs on and on ends at its instruction budget however the script tries to keep
// going; the next call has a budget of its own.
TEST_F(ProtectionTest, AnEndlessCallEndsAtItsBudgetAndTheNextCallRuns)
{
    // Five ways to outlast a limit: a plain loop, a loop that catches the error and starts again,
    // an error handler that loops itself, a coroutine with a Lua thread of its own and a callback
    // below a C function. Busy is the honest worker, with a cost that can be worked out.
    Run(R"(
function Plain() while true do end end
function Caught() while true do pcall(function() while true do end end) end end
function Handled() xpcall(function() while true do end end, function() while true do end end) end
function InCoroutine() coroutine.wrap(function() while true do end end)() end
function InReplacement() string.gsub('ab', '.', function() while true do end end) end
function Busy(n) for i = 1, n do for j = 1, 1000 do end end end
)");
    // About 1005 instructions a round.
    const int32_t nearBudget = ScriptManager::InstructionBudget / 1000 / 10 * 9;
    for (const char* name : {"Plain", "Caught", "Handled", "InCoroutine", "InReplacement"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> lines = ErrorLines([&] { EXPECT_FALSE(Scripts().CallFunction(name, "")); });
        // One line per call, even for Caught, which meets the error in its own pcall first: errors
        // that a script swallows are not reported one by one.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("the call ran past its budget"), std::string::npos) << lines[0];
        EXPECT_EQ(lua_gettop(L()), 0);
        EXPECT_TRUE(Scripts().CallFunction("Busy", "i", nearBudget));
    }
    // With a budget of 20000000 the count is 20000 / 10 * 9 = 18000 rounds, about 18.1 million
    // instructions. One call fits; two sharing a budget would need about 36 million and fail.
    EXPECT_TRUE(Scripts().CallFunction("Busy", "i", nearBudget)) << "each call has a budget of its own";
    ExpectAlive();
}

// The pattern matcher has a depth and a step bound: a match past either fails its call at once
// (no overflow of the C stack, no backtracking for ever); a match within them is untouched.
TEST_F(ProtectionTest, APatternMatchTooDeepOrTooLongFailsItsCall)
{
    // Nested goes deep, with one level after another for the optional letters. Backtracking stays
    // shallow but tries the combinations of 60 optional letters. Scanning, Balanced and Replacing
    // rescan the rest of the text from each starting position, about n * n / 2 steps, 45 billion
    // for 300000 characters.
    Run(R"(
function Nested(n) return string.find(string.rep('a', n), string.rep('a?', n) .. string.rep('a', n)) end
function Backtracking(n) return string.match(string.rep('a', n), string.rep('a?', n) .. string.rep('a', n)) end
function Scanning(n) return string.find(string.rep('a', n), 'a*b') end
function Balanced(n) for _ in string.gmatch(string.rep('(', n), '%b()') do end end
function Replacing(n) return string.gsub(string.rep('x', n), '.-y', '') end
function Ordinary(n)
    local text = string.rep('word  ', n)
    local joined, count = string.gsub(text, '%s+', '_')
    log[#log + 1] = #joined .. ' ' .. count .. ' ' .. tostring(string.find(text, '(w)(o)(r)(d)%s*$'))
end
)");
    const struct
    {
        const char* function;
        int32_t n;
        const char* message;
    } cases[] = {
        {"Nested", 10000, "pattern too complex"},       {"Nested", 100000, "pattern too complex"},
        {"Backtracking", 60, "pattern match too long"}, {"Scanning", 300000, "pattern match too long"},
        {"Balanced", 300000, "pattern match too long"}, {"Replacing", 300000, "pattern match too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.n));
        // The time is bounded as well, since a match that ran for minutes and then failed with the
        // right message would still hold up the game.
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::string> lines =
            ErrorLines([&] { EXPECT_FALSE(Scripts().CallFunction(c.function, "i", c.n)); });
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    }
    EXPECT_TRUE(Scripts().CallFunction("Ordinary", "i", 20000));
    // Each "word  " has 6 characters and shrinks to the 5 of "word_", so 20000 of them give 100000
    // with 20000 replacements. The last word starts at 19999 * 6 + 1 = 119995, after the match has
    // failed at the words before it.
    EXPECT_EQ(Log(), "100000 20000 119995");
    ExpectAlive();
}

class HandlerTest : public ScriptManagerTest {
protected:
    void SetUp() override
    {
        ScriptManagerTest::SetUp();
        m_channel = EventSystem::Instance().CreateChannel("TestChannel", nullptr);
        m_channel->AddEvent("Ping");
        m_channel->AddEvent("Pong");
        lua_register(L(), "ReceivedSize", &ReceivedSize);
        // OnEvent writes its line before it may fail, so a failing handler still shows in the log.
        // Both objects share this class and therefore one list of handlers in its script entry.
        m_class = ClassOf(Load("Listener", Class("Listener", R"(
            function Listener:OnEvent(channel, event)
                log[#log + 1] = (self.tag or '?') .. ':' .. channel .. '.' .. event .. ':' .. ReceivedSize()
                if self.fail then error('boom') end
            end)")));
        m_a.Create(m_class);
        m_b.Create(m_class);
        // An instance is a global under the object's name, so a text can set fields on it. The tag
        // tells the two objects apart in the log.
        Run(std::string(m_a.GetName()) + ".tag = 'A'");
        Run(std::string(m_b.GetName()) + ".tag = 'B'");
    }

    // A registration belongs to the object script that is current when it is made, so the context
    // is pushed just for the call. The result is kept until after the pop, which leaves the stack
    // as it was.
    bool Register(ObjectScript& context, LuaObject& object, const char* channel, const char* event)
    {
        Scripts().PushContext(&context);
        const bool ok = Scripts().RegisterEventHandler(&object, channel, event);
        Scripts().PopContext();
        return ok;
    }

    bool Unregister(ObjectScript& context, LuaObject& object, const char* event)
    {
        Scripts().PushContext(&context);
        const bool ok = Scripts().UnregisterEventHandler(&object, "TestChannel", event);
        Scripts().PopContext();
        return ok;
    }

    // Clears the log first, so the answer holds what this one send caused. The handlers log the
    // size of the block and not its bytes, whose value does not matter.
    std::string Send(const char* event, uint32_t size = 4)
    {
        Run("log = {}");
        std::vector<uint8_t> block(size, 0x5A);
        m_channel->SendEvent(event, block.data(), size);
        return Log();
    }

    // -1 means that there is no entry or no list, 0 a list that is there but empty. The tests
    // below rely on the difference.
    int32_t ListedHandlers() const
    {
        const ScriptEntry* entry = Scripts().FindScriptEntry(m_class);
        return entry != nullptr && entry->m_handlers != nullptr ? entry->m_handlers->GetSize() : -1;
    }

    EventChannel* m_channel = nullptr;
    const char* m_class = nullptr;
    LuaObject m_a, m_b;
    ObjectScript m_contextA, m_contextB;
};

TEST_F(HandlerTest, OneRegistrationPerClassChannelEventAndContext)
{
    EXPECT_FALSE(Scripts().RegisterEventHandler(&m_a, "TestChannel", "Ping")) << "no current object script";
    EXPECT_TRUE(Register(m_contextA, m_a, "TestChannel", "Ping"));
    EXPECT_FALSE(Register(m_contextA, m_a, "TestChannel", "Ping"));
    // Refused although the object is a different one: class, channel, event and context match the
    // first registration. m_b gets in with the next line because its context differs.
    EXPECT_FALSE(Register(m_contextA, m_b, "TestChannel", "Ping")) << "the Lua object is not compared";
    EXPECT_TRUE(Register(m_contextB, m_b, "TestChannel", "Ping"));
    EXPECT_FALSE(Register(m_contextA, m_a, "NoChannel", "Ping"));
    EXPECT_FALSE(Register(m_contextA, m_a, "TestChannel", "NoEvent"));
    EXPECT_EQ(ListedHandlers(), 2);

    EXPECT_EQ(Send("Ping"), "B:TestChannel.Ping:4 A:TestChannel.Ping:4") << "the newest handler runs first";
    EXPECT_EQ(Send("Ping", 600), "B:TestChannel.Ping:512 A:TestChannel.Ping:512") << "payloads are cut to 512";
    EXPECT_EQ(Send("Pong"), "");
    EXPECT_EQ(Scripts().GetCurrentObjectScript(), nullptr);

    // There is a Ping registration under this context, but it was made for m_b, so naming m_a
    // removes nothing.
    EXPECT_FALSE(Unregister(m_contextB, m_a, "Ping")) << "another context's registration";
    EXPECT_TRUE(Unregister(m_contextA, m_a, "Ping"));
    EXPECT_FALSE(Unregister(m_contextA, m_a, "Ping"));
    EXPECT_EQ(Send("Ping"), "B:TestChannel.Ping:4");
    EXPECT_TRUE(Unregister(m_contextB, m_b, "Ping"));
    EXPECT_EQ(ListedHandlers(), -1) << "the emptied list is freed";
    EXPECT_EQ(Send("Ping"), "");
}

TEST_F(HandlerTest, ALuaErrorFailsOnlyItsOwnHandler)
{
    ASSERT_TRUE(Register(m_contextA, m_a, "TestChannel", "Ping"));
    ASSERT_TRUE(Register(m_contextB, m_b, "TestChannel", "Ping"));
    // The failing handler is the newest and so runs first. A's line after it in the log shows that
    // the error did not stop the send.
    Run(std::string(m_b.GetName()) + ".fail = true");
    std::string log;
    const std::vector<std::string> lines = ErrorLines([&] { log = Send("Ping"); });
    EXPECT_EQ(log, "B:TestChannel.Ping:4 A:TestChannel.Ping:4");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              std::string("voidrunners: script error in ") + m_b.GetName() +
                  ":OnEvent: [string \"Listener_Chunk\"]:5: boom");
    EXPECT_EQ(Scripts().GetErrorCount(), 1);
    EXPECT_EQ(Send("Ping"), "B:TestChannel.Ping:4 A:TestChannel.Ping:4") << "the failing handler runs again";
    EXPECT_EQ(Scripts().GetErrorCount(), 2);
    EXPECT_EQ(Scripts().GetCurrentObjectScript(), nullptr);
    // The receive buffers are handed back after the failed handler as well as after the good one.
    EXPECT_EQ(m_contextA.GetReceiveArgs(), nullptr);
    EXPECT_EQ(m_contextB.GetReceiveArgs(), nullptr);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(HandlerTest, AnObjectsHandlersGoTogether)
{
    ASSERT_TRUE(Register(m_contextA, m_a, "TestChannel", "Ping"));
    ASSERT_TRUE(Register(m_contextA, m_a, "TestChannel", "Pong"));
    ASSERT_TRUE(Register(m_contextB, m_b, "TestChannel", "Ping"));
    // Works without a current object script and takes both of m_a's events at once, while m_b's
    // handler stays in the same list.
    EXPECT_TRUE(Scripts().UnregisterObjectEventHandlers(&m_a));
    EXPECT_EQ(ListedHandlers(), 1);
    EXPECT_EQ(Send("Ping"), "B:TestChannel.Ping:4");
    EXPECT_EQ(Send("Pong"), "");
    EXPECT_TRUE(Scripts().UnregisterObjectEventHandlers(&m_b));
    // Unlike taking out a single handler, which frees the list with its last entry, this call
    // leaves an empty list behind.
    EXPECT_EQ(ListedHandlers(), 0) << "the list stays, empty";
    LuaObject stranger;
    EXPECT_FALSE(Scripts().UnregisterObjectEventHandlers(&stranger));
}

TEST_F(HandlerTest, AReleasedChannelTakesItsRegistrationsAlong)
{
    ASSERT_TRUE(Register(m_contextA, m_a, "TestChannel", "Ping"));
    ASSERT_TRUE(Register(m_contextB, m_b, "TestChannel", "Pong"));
    // The registrations point at the channel's events, so they have to leave the list with it; the
    // attempt to unregister then finds nothing.
    EventSystem::Instance().ReleaseChannel(m_channel);
    EXPECT_EQ(ListedHandlers(), 0);
    EXPECT_FALSE(Unregister(m_contextA, m_a, "Ping"));

    // m_channel is assigned anew because Send goes through it and the old channel has been
    // released. The registration is accepted since no entry of the old channel is left to count as
    // a duplicate.
    m_channel = EventSystem::Instance().CreateChannel("TestChannel", nullptr);
    m_channel->AddEvent("Ping");
    EXPECT_TRUE(Register(m_contextA, m_a, "TestChannel", "Ping")) << "the old registration no longer counts";
    EXPECT_EQ(Send("Ping"), "A:TestChannel.Ping:4");
}

TEST_F(HandlerTest, AReleasedObjectTakesItsRegistrationsAlong)
{
    // Held by a pointer so that the test can choose the moment at which the destructor runs.
    auto command = std::make_unique<LuaObject>();
    command->Create(m_class);
    Run(std::string(command->GetName()) + ".tag = 'C'");
    ASSERT_TRUE(Register(m_contextA, *command, "TestChannel", "Ping"));
    ASSERT_TRUE(Register(m_contextB, m_b, "TestChannel", "Ping"));
    ASSERT_EQ(Send("Ping"), "B:TestChannel.Ping:4 C:TestChannel.Ping:4");

    command.reset();
    EXPECT_EQ(ListedHandlers(), 1);
    EXPECT_EQ(Send("Ping"), "B:TestChannel.Ping:4") << "no handler is left calling the destroyed object";

    // An explicit Release drops the handlers just as the destructor does.
    m_b.Release();
    EXPECT_EQ(Send("Ping"), "");
    ASSERT_TRUE(Register(m_contextA, m_a, "TestChannel", "Ping"));
    // Create on an object that already has an instance replaces it, and the handlers registered
    // for the old one go with it.
    m_a.Create(m_class);
    EXPECT_EQ(Send("Ping"), "") << "a new instance does not inherit the old one's handlers";
}

class CollectionTest : public ScriptManagerTest {
protected:
    void TearDown() override
    {
        // These values lie outside the Lua state and would outlast it, so they are set back for
        // the tests that follow.
        Value(StaticConfig::RequestFullCollection())->SetBool(false);
        Value(StaticConfig::StepCount())->SetInt(1);
        Value(StaticConfig::StepSize())->SetInt(50);
        ScriptManagerTest::TearDown();
    }

    static RegistryValue* Value(const RegistryHandle& handle) { return handle.GetValue(); }
    int Kilobytes() { return lua_gc(L(), LUA_GCCOUNT, 0); }
    // 20000 small tables that nothing keeps. The heap grows by them as long as the collector stays
    // stopped, which is what the test measures.
    void MakeGarbage() { Run("for i = 1, 20000 do local t = {i, i, i} end"); }
};

TEST_F(CollectionTest, CollectionRunsOnlyWhenAskedAndAsTuned)
{
    const int start = Kilobytes();
    MakeGarbage();
    const int grown = Kilobytes();
    EXPECT_GT(grown - start, 500) << "the collector never runs on its own";

    // With no steps and no request for a full collection there is nothing to do, so the size must
    // be exactly the same.
    Value(StaticConfig::StepCount())->SetInt(0);
    Scripts().CollectGarbage();
    EXPECT_EQ(Kilobytes(), grown) << "StepCount 0 collects nothing";

    // StepCount is still 0 here, so it is the request alone that makes the collection happen, and
    // it is cleared once served.
    Value(StaticConfig::RequestFullCollection())->SetBool(true);
    Scripts().CollectGarbage();
    EXPECT_FALSE(StaticConfig::RequestFullCollection().GetBool());
    const int collected = Kilobytes();
    EXPECT_LT(collected, start + 100);

    // A collection can set the point at which Lua starts the next one and so wake a stopped
    // collector. New garbage that stays in memory shows that it is stopped again.
    MakeGarbage();
    EXPECT_GT(Kilobytes() - collected, 500) << "a full collection does not wake the collector";
    Value(StaticConfig::StepCount())->SetInt(1);
    Value(StaticConfig::StepSize())->SetInt(50);
    const int beforeStep = Kilobytes();
    Scripts().CollectGarbage();
    MakeGarbage();
    // The bound is lower than the 500 used above because the step may have freed a little itself.
    EXPECT_GT(Kilobytes() - beforeStep, 400) << "nor does a step";

    // Runs a full collection without being asked through the registry and brings the heap back
    // near its size at the start.
    Scripts().CollectAllGarbage();
    EXPECT_FALSE(StaticConfig::RequestFullCollection().GetBool());
    EXPECT_LT(Kilobytes(), start + 100);
}

} // namespace
