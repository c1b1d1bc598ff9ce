/*
 * Owns the Lua state and is the way from the engine into scripts. An entry point takes the lock,
 * fills a Call and hands a step to RunProtected, which runs it through RunStep under lua_pcall,
 * with AddPlace completing messages and CountHook limiting the instructions.
 * CallObjectFunctionArgs has a shorter path for methods it already knows. LuaObjects keep registry
 * references to their instance and methods, valid only while m_stateSerial and m_methodEpoch
 * match. Initialize must have succeeded first; without a state the calls fail or do nothing.
 */
#include "script/ScriptManager.h"

#include "core/HeapScope.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/NamedHeapManager.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"
#include "core/StringUtil.h"
#include "engine/entity/StaticConfig.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/services/ServiceTable.h"
#include "script/EngineModule.h"
#include "script/Lua.h"
#include "script/LuaEventHandler.h"
#include "script/LuaHookError.h"
#include "script/LuaObject.h"
#include "script/LuaStateScripting.h"
#include "script/ObjectScript.h"
#include "script/ScriptManagerEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* LuaHeap = "Lua";
constexpr const char* ScriptChannel = "Script";
// Lua keeps room for LUA_MINSTACK values above the base of the running C function (or of the
// state, outside any call): pushes that stay inside it never grow the stack, so they cannot
// raise an error. A method call with an empty stack may push the message handler, its function,
// self and this many number arguments before its protected call.
constexpr int32_t DirectArgumentLimit = LUA_MINSTACK - 3;
// Values a protected step pushes before its protected call.
constexpr int StepValues = 3;

static_assert(LUA_NOREF == -2, "LuaObject's empty references are LUA_NOREF");

using scriptdetail::Locked;

// lua_call passes errors on to its caller, so this may run only inside a protected call; OpenState
// runs under lua_cpcall.
void OpenLibrary(lua_State* state, lua_CFunction opener)
{
    lua_pushcfunction(state, opener);
    lua_pushstring(state, "");
    lua_call(state, 1, 0);
}

// A Lua error outside every protected call: the state cannot go on, so neither can the engine.
int Panic(lua_State* state)
{
    const char* message = lua_tostring(state, -1);
    std::fprintf(stderr, "Lua error outside a protected call: %s; the engine stops.\n",
                 message != nullptr ? message : "(no message)");
    std::fflush(stderr);
    // A panic function has nowhere to return to: Lua itself would end the process after it.
    std::exit(EXIT_FAILURE);
}

// The message handler of every protected call. A message raised by a C function (a binding's
// argument check, error() itself) gets the place of the innermost Lua code running unless it
// starts with it already, so every report names its line; Lua's own run-time errors have it.
int AddPlace(lua_State* state)
{
    // Null for an error object that is neither a string nor a number, such as a table. A text
    // naming its type then takes its place.
    const char* message = lua_tostring(state, 1);
    if (message == nullptr) {
        lua_pushfstring(state, "(an error object of type %s)", luaL_typename(state, 1));
        message = lua_tostring(state, -1);
    }
    // Level 0 is this handler and level 1 the function that raised the error. If that one is not a
    // C function, the value on top of the stack goes back unchanged.
    lua_Debug info;
    if (!lua_getstack(state, 1, &info) || !lua_getinfo(state, "S", &info) || std::strcmp(info.what, "C") != 0)
        return 1;
    // Walks outwards past C functions, which have no current line, to the first Lua function.
    for (int level = 2; lua_getstack(state, level, &info); ++level) {
        if (!lua_getinfo(state, "Sl", &info) || info.currentline <= 0)
            continue;
        lua_pushfstring(state, "%s:%d:", info.short_src, info.currentline);
        // The comparison prevents a doubled place: a message that already starts with "file:12:"
        // is not given it again.
        const char* place = lua_tostring(state, -1);
        if (std::strncmp(message, place, std::strlen(place)) != 0)
            lua_pushfstring(state, "%s %s", place, message);
        else
            lua_pushstring(state, message);
        return 1;
    }
    // No Lua code is on the call stack, for instance when the engine's own step failed, so there
    // is no line to add.
    lua_pushstring(state, message);
    return 1;
}

// Text equality without a library call: method names are short.
bool SameText(const char* a, const char* b)
{
    while (*a == *b) {
        if (*a == '\0')
            return true;
        ++a;
        ++b;
    }
    return false;
}

// The number of arguments when the format has only number arguments (each matching its
// value) and no results, at most DirectArgumentLimit of them; otherwise -1.
int32_t CountNumberArguments(const char* format, const ScriptArg* args, int32_t count)
{
    // "ff" with two Float arguments gives 2, and a null format gives 0, which still allows the
    // direct call. A '>' or an 's' gives -1, as neither is a number character.
    int32_t n = 0;
    for (const char* c = format != nullptr ? format : ""; *c != '\0'; ++c, ++n) {
        // Checked before args[n] is read, since the format may be longer than the argument list.
        if (n >= count || n >= DirectArgumentLimit)
            return -1;
        const ScriptArg::Kind kind = args[n].m_kind;
        const bool number = kind == ScriptArg::Kind::Double || kind == ScriptArg::Kind::Float;
        if (!((*c == 'd' || *c == 'f') && number) && !(*c == 'i' && kind == ScriptArg::Kind::Int))
            return -1;
    }
    return n;
}

// Puts the collector back to sleep: a step or a full collection re-arms it.
void StopCollector(lua_State* state)
{
    lua_gc(state, LUA_GCSTOP, 0);
}

// The registry key of the manager that owns the state, for the count hook.
const char BudgetOwnerKey = 0;

} // namespace

ScriptManager& ScriptManager::Instance()
{
    return ServiceOf(&ServiceTable::m_scriptManager, []() -> ScriptManager& {
        // Never destroyed: handlers that events destroy at exit still find their lists.
        static ScriptManager* s_instance = new ScriptManager();
        return *s_instance;
    });
}

ScriptManager::ScriptManager() : m_heapManager(NamedHeapManager::Instance())
{ }

ScriptManager::~ScriptManager() = default;

// Only the outermost entry refills the budget. A script that calls the engine, which calls a
// script again, goes on spending what is left, so nesting cannot stretch the limit.
void ScriptManager::EnterLua()
{
    if (m_entryDepth++ > 0)
        return;
    // Counted in hook calls rather than instructions: a budget of 10000 with a period of 1000
    // would give 10.
    m_budgetPeriodsLeft = InstructionBudget / BudgetHookPeriod;
    // Setting the hook again starts its count afresh.
    lua_sethook(m_state, &ScriptManager::CountHook, LUA_MASKCOUNT, BudgetHookPeriod);
}

// Lua hands a hook nothing but the state, so the manager is fetched from the registry, where
// OpenState put it.
void ScriptManager::CountHook(lua_State* state, lua_Debug* info)
{
    lua_pushlightuserdata(state, const_cast<char*>(&BudgetOwnerKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
    auto* manager = static_cast<ScriptManager*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    // The depth is tested before the counter is lowered, so only counts inside an entry use up the
    // budget. Once the counter has reached 0, further hook calls fall through to the error again
    // until an outermost EnterLua refills it.
    if (manager == nullptr || manager->m_entryDepth == 0 || --manager->m_budgetPeriodsLeft > 0)
        return;
    // From here every instruction fails, so a pcall inside the script cannot keep it running.
    lua_sethook(state, &ScriptManager::CountHook, LUA_MASKCOUNT, 1);
    // Lua's own %d goes through its float numbers.
    char text[80];
    FormatString(text, sizeof(text), "the call ran past its budget of %d instructions", InstructionBudget);
    if (lua_getinfo(state, "Sl", info) && info->currentline > 0)
        lua_pushfstring(state, "%s:%d: %s", info->short_src, info->currentline, text);
    else
        lua_pushstring(state, text);
    LuaRaiseFromHook(state);
}

// The one C function behind the protected steps. It takes the Call from the stack and clears the
// stack, so a step starts empty and may use positions from 1. It returns nothing to Lua; a step
// reports through the Call, which lives in the C++ caller until lua_pcall has returned.
int ScriptManager::RunStep(lua_State* state)
{
    Call& call = *static_cast<Call*>(lua_touserdata(state, 1));
    lua_settop(state, 0);
    call.m_step(state, call);
    return 0;
}

// True means that the step ended without a Lua error, not that it found what it was looking for.
// Callers that need to know also test m_done.
bool ScriptManager::RunProtected(Step step, Call& call)
{
    // The step function and its call are all that is pushed unprotected; only a stack already
    // past its guaranteed room may have to grow for them.
    const int base = lua_gettop(m_state);
    if (base > LUA_MINSTACK - StepValues && !lua_checkstack(m_state, StepValues))
        return false;
    // Read twice: by RunStep to run the step and by ReportFailure to choose the wording.
    call.m_step = step;
    // The handler lies below the function and its argument, at base + 1. lua_pcall consumes only
    // what is above it, so that index stays valid for the whole call.
    lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_handlerRef);
    lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_stepRef);
    lua_pushlightuserdata(m_state, &call);
    EnterLua();
    const int status = lua_pcall(m_state, 1, 0, base + 1);
    LeaveLua();
    // The message belongs to Lua and has to be used before lua_settop drops it from the stack.
    if (status != 0)
        ReportFailure(call, lua_tostring(m_state, -1));
    // Removes the handler and any error message, leaving the stack as high as it was on entry.
    lua_settop(m_state, base);
    return status == 0;
}

// Finds names for the log from the step that failed. A method of the object Door reads
// "Door:Update", a global function just "Update", and a failed creation names the class with
// "New".
void ScriptManager::ReportFailure(const Call& call, const char* message)
{
    const char* what = call.m_name != nullptr ? call.m_name : "";
    const char* owner = "";
    if (call.m_step == &ScriptManager::CallStep && call.m_text != nullptr)
        owner = call.m_text;
    else if (call.m_step == &ScriptManager::CreateInstanceStep) {
        owner = call.m_text;
        what = "New";
    } else if (call.m_step == &ScriptManager::RunStringStep)
        what = "(a source text)";
    else if (call.m_step == &ScriptManager::CollectStep)
        what = "(the garbage collector)";
    ReportFailure(owner, what, message);
}

// owner must not be null, since its first character decides whether the colon is printed; message
// may be.
void ScriptManager::ReportFailure(const char* owner, const char* function, const char* message)
{
    ++m_errorCount;
    LogError("script error in %s%s%s: %s", owner, owner[0] != '\0' ? ":" : "", function,
             message != nullptr ? message : "(no message)");
}

// Opens the libraries, sets the build globals and keeps the step function; runs protected.
int ScriptManager::OpenState(lua_State* state)
{
    // The manager arrives as the light userdata that lua_cpcall places at index 1.
    auto* manager = static_cast<ScriptManager*>(lua_touserdata(state, 1));
    lua_settop(state, 0);
    OpenLibrary(state, luaopen_base);
    // newproxy makes bare userdata that the binding layer would read as typed objects;
    // dofile and loadfile would run any file on disk.
    for (const char* name : {"newproxy", "dofile", "loadfile"}) {
        lua_pushnil(state);
        lua_setglobal(state, name);
    }
    OpenLibrary(state, luaopen_math);
    OpenLibrary(state, luaopen_string);
    OpenLibrary(state, luaopen_table);
    scriptdetail::OpenSourceLoaders(state);
    (manager->m_moduleOpener != nullptr ? manager->m_moduleOpener : &OpenEmptyEngineModule)(state);
    // Drops whatever the openers left behind, so the steps below start from an empty stack.
    lua_settop(state, 0);
    lua_pushstring(state, "_RELEASE");
    lua_setglobal(state, "DEFINE_BuildConfig");
    lua_pushstring(state, "PC");
    lua_setglobal(state, "DEFINE_PlatformType");
    // Kept in the registry because pushing a C function creates a closure and can run out of
    // memory. RunProtected then fetches both functions with lua_rawgeti, which allocates nothing,
    // before its protected call begins.
    lua_pushcfunction(state, &ScriptManager::RunStep);
    manager->m_stepRef = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushcfunction(state, &AddPlace);
    manager->m_handlerRef = luaL_ref(state, LUA_REGISTRYINDEX);
    // The address of the key identifies the entry, so no string or number key can collide with it.
    lua_pushlightuserdata(state, const_cast<char*>(&BudgetOwnerKey));
    lua_pushlightuserdata(state, manager);
    lua_rawset(state, LUA_REGISTRYINDEX);
    return 0;
}

// Gives null when the heap is missing or not yet created; LuaAlloc then selects the heap by name
// for each allocation.
NamedHeap* ScriptManager::LookUpLuaHeap()
{
    NamedHeap* heap = m_heapManager.FindHeap(LuaHeap);
    m_luaHeap = heap != nullptr && heap->IsCreated() ? heap : nullptr;
    return m_luaHeap;
}

// Does nothing when a state exists. After a failure m_state is null again, which the entry points
// test, so the engine can go on without scripts.
void ScriptManager::Initialize()
{
    if (m_state != nullptr)
        return;
    // Found anew for every state: the heaps may have been made since the last one.
    NamedHeap* heap = LookUpLuaHeap();
    HeapScope scope(heap != nullptr ? heap->GetId() : -1);
    // The heap becomes the user data of each LuaAlloc call and stays the same until lua_close.
    m_state = lua_newstate(&ScriptManager::LuaAlloc, heap);
    if (m_state == nullptr) {
        std::fprintf(stderr, "Lua: the script state could not be created (out of memory).\n");
        return;
    }
    lua_atpanic(m_state, &Panic);
    m_stepRef = LUA_NOREF;
    m_handlerRef = LUA_NOREF;
    m_errorCount = 0;
    m_entryDepth = 0;
    // The libraries allocate and may raise errors; lua_cpcall turns these into a status instead of
    // a panic.
    if (lua_cpcall(m_state, &ScriptManager::OpenState, this) != 0) {
        const char* message = lua_tostring(m_state, -1);
        std::fprintf(stderr, "Lua: the script state could not be set up: %s.\n",
                     message != nullptr ? message : "(no message)");
        lua_close(m_state);
        m_state = nullptr;
        return;
    }
    // Objects still bound to an earlier state now differ in their serial, so their old reference
    // numbers are not used in this registry.
    ++m_stateSerial;
    m_currentFunctionName = nullptr;
    EventSystem::Instance().CreateChannel(ScriptChannel, nullptr);
    // Leaves the collecting to CollectGarbage, which puts the collector to sleep again after its
    // work.
    StopCollector(m_state);
    m_scripts.Init(ScriptBuckets, 0);
    m_contextStack.Init(StackLimit, 0, StackLimit);
    m_calledObjectCount = 0;
    m_contextOverflow = 0;
    // The service found here is remembered so that Shutdown can put it back.
    m_previousScripting = InstallService(&ServiceTable::m_stateMachineScripting, &LuaStateScripting::Instance());
}

// Read by OpenState only, so it has to be set before Initialize; a later change waits for the next
// state.
void ScriptManager::SetModuleOpener(int (*opener)(lua_State*))
{
    m_moduleOpener = opener;
}

// Closes the state first, then releases what the manager holds outside Lua. The second part also
// runs when there is no state.
void ScriptManager::Shutdown()
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (m_state != nullptr) {
        lua_close(m_state);
        m_state = nullptr;
        m_stepRef = LUA_NOREF;
        m_handlerRef = LUA_NOREF;
        // Only a successful Initialize installed the service, so it is restored only where a state
        // existed.
        InstallService(&ServiceTable::m_stateMachineScripting, m_previousScripting);
        m_previousScripting = nullptr;
    }
    m_scripts.ResetIterator();
    const char* key = nullptr;
    ScriptEntry entry;
    while (m_scripts.Next(&key, &entry)) {
        if (entry.m_handlers != nullptr) {
            Array<LuaEventHandler*>& list = *entry.m_handlers;
            while (list.GetSize() > 0) {
                // Taken from the end, so no remaining element has to move.
                LuaEventHandler* handler = list.RemoveAt(list.GetSize() - 1);
                // The handler loses its link before it leaves the event, so nothing done to it
                // there can reach the list that is about to be deleted.
                handler->SetList(nullptr);
                RemoveHandlerFromEvent(handler);
            }
            delete entry.m_handlers;
        }
        // The table's key and the dependency text belong to the entry, and RemoveAll follows only
        // after both are freed.
        MemFree(entry.m_dependency);
        MemFree(const_cast<char*>(key));
    }
    m_scripts.RemoveAll();
    m_contextStack.Free();
    m_calledObjectCount = 0;
    m_contextOverflow = 0;
    m_currentFunctionName = nullptr;
    EventSystem& events = EventSystem::Instance();
    events.ReleaseChannel(events.FindChannel(ScriptChannel));
}

// One function allocates, resizes and frees, as Lua expects of its allocator: a size of 0 frees,
// and a null block with a size asks for new memory. A null result for a non-zero size makes Lua
// raise its memory error.
void* ScriptManager::LuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize)
{
    (void)oldSize;
    if (newSize == 0) {
        MemFree(block);
        return nullptr;
    }
    auto* heap = static_cast<NamedHeap*>(userData);
    if (heap == nullptr || !heap->IsCreated()) {
        HeapScope scope(LuaHeap);
        return MemRealloc(block, newSize);
    }
    NamedHeapManager& heaps = NamedHeapManager::Instance();
    // The heap is made current just for this one request and must be popped again, or later
    // allocations of other code would land in it.
    heaps.PushHeap(heap);
    void* result = MemRealloc(block, newSize);
    heaps.PopHeap();
    return result;
}

// Reads the format up to '>' as arguments and the rest as results: "fi>d" pushes a number and an
// integer, then requires args[2] to be an OutDouble. The outputs are written only on success.
// After a failure, values already pushed remain until RunProtected resets the stack.
bool ScriptManager::PushArguments(const char* format, const ScriptArg* args, int32_t count, int32_t* outPushed,
                                  const char** outResults, int32_t* outNext)
{
    const char* c = format != nullptr ? format : "";
    int32_t next = 0;
    int32_t pushed = 0;
    for (; *c != '\0' && *c != '>'; ++c) {
        // Checked for each character, so a format longer than the argument list fails before
        // anything beyond args is read.
        if (next >= count || !lua_checkstack(m_state, 1))
            return false;
        const ScriptArg& arg = args[next++];
        // 'd' and 'f' each accept both kinds, because either one becomes a lua_Number; 'i' and 's'
        // need their own kind.
        const bool number = arg.m_kind == ScriptArg::Kind::Double || arg.m_kind == ScriptArg::Kind::Float;
        if ((*c == 'd' || *c == 'f') && number)
            lua_pushnumber(m_state,
                           static_cast<lua_Number>(arg.m_kind == ScriptArg::Kind::Double ? arg.m_double : arg.m_float));
        else if (*c == 'i' && arg.m_kind == ScriptArg::Kind::Int)
            lua_pushinteger(m_state, arg.m_int);
        else if (*c == 's' && arg.m_kind == ScriptArg::Kind::String)
            lua_pushstring(m_state, arg.m_string != nullptr ? arg.m_string : "");
        else
            return false;
        ++pushed;
    }
    // Every result character with a type needs its output pointer.
    int32_t out = next;
    // Starts at the '>' itself, which has no type and is skipped. Checking the pointers before the
    // call lets TakeResults write through them without testing their kinds.
    for (const char* r = c; *r != '\0'; ++r) {
        const ScriptArg::Kind want = *r == 'd' ? ScriptArg::Kind::OutDouble
            : *r == 'f'                        ? ScriptArg::Kind::OutFloat
            : *r == 'i'                        ? ScriptArg::Kind::OutInt
                                               : ScriptArg::Kind::None;
        if (want == ScriptArg::Kind::None)
            continue;
        if (out >= count || args[out].m_kind != want)
            return false;
        ++out;
    }
    *outPushed = pushed;
    *outResults = c;
    *outNext = next;
    return true;
}

// Goes through the results from the top of the stack down, popping one value for each character,
// so the last value returned goes to the first pointer. For ">di" and a function returning 5 and
// 7, the spare slot of '>' goes first, then the double gets 7 and the integer 5.
void ScriptManager::TakeResults(const char* results, const ScriptArg* args, int32_t nextArg, int32_t count)
{
    for (const char* r = results; *r != '\0'; ++r) {
        const bool typed = *r == 'd' || *r == 'f' || *r == 'i';
        if (typed && nextArg < count) {
            const ScriptArg& arg = args[nextArg++];
            // A value that is not a number, nor a string that converts to one, leaves the caller's
            // variable as it was. The pointer still counts as used, so later results keep their
            // places.
            if (lua_isnumber(m_state, -1)) {
                if (*r == 'd')
                    *arg.m_outDouble = static_cast<double>(lua_tonumber(m_state, -1));
                else if (*r == 'f')
                    *arg.m_outFloat = static_cast<float>(lua_tonumber(m_state, -1));
                else
                    *arg.m_outInt = static_cast<int32_t>(lua_tointeger(m_state, -1));
            }
        }
        lua_pop(m_state, 1);
    }
}

// Returns a registry reference, or the negative LUA_NOREF when the method must be looked up
// afresh. The object has to be bound in the present state, and its methods must have been found
// since m_methodEpoch last changed.
int32_t ScriptManager::FindCachedMethod(const LuaObject* object, const char* method) const
{
    if (object == nullptr || object->m_stateSerial != m_stateSerial || object->m_instanceRef < 0 ||
        object->m_methodEpoch != m_methodEpoch)
        return LUA_NOREF;
    for (const LuaObject::CachedMethod& cached : object->m_methods) {
        if (cached.m_ref >= 0 && SameText(cached.m_name, method))
            return cached.m_ref;
    }
    return LUA_NOREF;
}

// Gives up the instance and the cached methods. Their references are returned to the registry only
// when they belong to the present state; otherwise the same numbers could stand for somebody
// else's values.
void ScriptManager::DropBinding(LuaObject* object)
{
    // References of a closed state mean nothing in this one.
    const bool live = object->m_stateSerial == m_stateSerial;
    if (live && object->m_instanceRef >= 0)
        luaL_unref(m_state, LUA_REGISTRYINDEX, object->m_instanceRef);
    object->m_instanceRef = LUA_NOREF;
    for (LuaObject::CachedMethod& cached : object->m_methods) {
        if (live && cached.m_ref >= 0)
            luaL_unref(m_state, LUA_REGISTRYINDEX, cached.m_ref);
        cached.m_ref = LUA_NOREF;
    }
    object->m_nextMethod = 0;
    object->m_stateSerial = 0;
}

// Takes the instance from the top of the stack and pops it, so callers that still need the value
// push a copy first.
void ScriptManager::BindInstance(LuaObject* object)
{
    DropBinding(object);
    // luaL_ref can raise a memory error. The fields are set only after it has succeeded, so a
    // failure leaves the object unbound.
    const int32_t ref = luaL_ref(m_state, LUA_REGISTRYINDEX);
    object->m_instanceRef = ref;
    object->m_stateSerial = m_stateSerial;
    object->m_methodEpoch = m_methodEpoch;
}

// Expects the function on top of the stack and leaves it there. A name too long for the slot is
// not stored, and that method is looked up again on each call.
void ScriptManager::CacheMethod(LuaObject* object, const char* method)
{
    if (object->m_stateSerial != m_stateSerial || std::strlen(method) >= LuaObject::CachedMethodNameSize)
        return;
    // The methods were found before the last change of epoch, so all of them are released before
    // the new one goes in.
    if (object->m_methodEpoch != m_methodEpoch) {
        for (LuaObject::CachedMethod& cached : object->m_methods) {
            if (cached.m_ref >= 0)
                luaL_unref(m_state, LUA_REGISTRYINDEX, cached.m_ref);
            cached.m_ref = LUA_NOREF;
        }
        object->m_nextMethod = 0;
        object->m_methodEpoch = m_methodEpoch;
    }
    LuaObject::CachedMethod& slot = object->m_methods[object->m_nextMethod];
    // Slots are reused in turn: after the last one, the next method replaces the one in slot 0.
    object->m_nextMethod = (object->m_nextMethod + 1) % LuaObject::CachedMethodCount;
    if (slot.m_ref >= 0)
        luaL_unref(m_state, LUA_REGISTRYINDEX, slot.m_ref);
    // Cleared before luaL_ref, which may raise an error; the slot would otherwise keep a reference
    // that has already been released.
    slot.m_ref = LUA_NOREF;
    lua_pushvalue(m_state, -1);
    const int32_t ref = luaL_ref(m_state, LUA_REGISTRYINDEX);
    StringCopy(slot.m_name, method, sizeof(slot.m_name));
    slot.m_ref = ref;
}

// A global function or an object's method, looked up, called and its results taken.
void ScriptManager::CallStep(lua_State* state, Call& call)
{
    ScriptManager& manager = *call.m_manager;
    int32_t selfCount = 0;
    // Without an object and an owner's name this is a plain global function; otherwise a method is
    // looked up in a table.
    if (call.m_object == nullptr && call.m_text == nullptr) {
        lua_getglobal(state, call.m_name);
        // A function that does not exist fails the call without a Lua error, as a missing
        // method does.
        if (lua_isnil(state, -1))
            return;
    } else {
        // A bound object supplies its instance by reference. Otherwise the table is found under
        // its global name and, if the object has an instance of its own, bound so that the next
        // call can skip the lookup.
        LuaObject* object = call.m_object;
        const bool bound =
            object != nullptr && object->m_stateSerial == manager.m_stateSerial && object->m_instanceRef >= 0;
        if (bound) {
            lua_rawgeti(state, LUA_REGISTRYINDEX, object->m_instanceRef);
        } else {
            lua_getglobal(state, call.m_text);
            if (object != nullptr && object->HasInstance() && lua_istable(state, -1)) {
                // BindInstance pops the value it stores, and the call still needs the table as
                // self.
                lua_pushvalue(state, -1);
                manager.BindInstance(object);
            }
        }
        // Leaving here keeps m_done false, so the call fails without an entry in the error log.
        if (!lua_istable(state, -1))
            return;
        const int32_t cached = manager.FindCachedMethod(object, call.m_name);
        if (cached >= 0) {
            lua_rawgeti(state, LUA_REGISTRYINDEX, cached);
        } else {
            // lua_getfield follows __index, so methods inherited from a class are found and cached
            // as well.
            lua_getfield(state, -1, call.m_name);
            if (!lua_isfunction(state, -1))
                return;
            if (object != nullptr && object->HasInstance())
                manager.CacheMethod(object, call.m_name);
        }
        // The function below its instance, which is the first argument (self).
        lua_insert(state, -2);
        selfCount = 1;
    }
    int32_t pushed = 0;
    const char* results = nullptr;
    int32_t next = 0;
    if (!manager.PushArguments(call.m_format, call.m_args, call.m_count, &pushed, &results, &next))
        return;
    // Set only once the arguments have proved valid. The entry functions put the outer name back,
    // also after an error has jumped out of lua_call.
    manager.m_currentFunctionName = call.m_name;
    // The count includes the '>' character: ">d" asks for two values, and Lua fills the second
    // with nil when the function returns one. TakeResults pops exactly as many.
    lua_call(state, pushed + selfCount, static_cast<int>(std::strlen(results)));
    manager.TakeResults(results, call.m_args, next, call.m_count);
    call.m_done = true;
}

bool ScriptManager::CallFunctionArgs(const char* name, const char* format, const ScriptArg* args, int32_t count)
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (m_state == nullptr || name == nullptr)
        return false;
    Call call;
    call.m_manager = this;
    call.m_name = name;
    call.m_format = format;
    call.m_args = args;
    call.m_count = count;
    // Calls can nest through the engine, so the name of the surrounding function is kept and
    // restored whether or not this call succeeds.
    const char* outer = m_currentFunctionName;
    const bool ok = RunProtected(&ScriptManager::CallStep, call) && call.m_done;
    m_currentFunctionName = outer;
    return ok;
}

bool ScriptManager::CallObjectFunctionArgs(LuaObject* object, const char* method, const char* format,
                                           const ScriptArg* args, int32_t count)
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (m_state == nullptr || method == nullptr)
        return false;
    // A full stack refuses the push (and its pop).
    const bool pushedObject = m_calledObjectCount < StackLimit;
    if (pushedObject)
        m_calledObjects[m_calledObjectCount++] = object;
    const char* outer = m_currentFunctionName;
    bool ok = false;
    // The direct path needs an empty stack because it places the handler at index 1 and ends by
    // clearing the stack to 0.
    const int32_t cached = lua_gettop(m_state) == 0 ? FindCachedMethod(object, method) : LUA_NOREF;
    // A reference of 0 or more also proves that object is not null, which the direct path relies
    // on.
    const int32_t numbers = cached >= 0 ? CountNumberArguments(format, args, count) : -1;
    if (numbers >= 0) {
        // A method found before, with number arguments only, on an empty stack: the function,
        // self and the numbers fit the room Lua keeps, so no push can raise an error and the
        // method's own call is the one protected call.
        lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_handlerRef);
        // The stack becomes handler, function, self, numbers. With "ff" that makes numbers 2 and
        // three arguments for lua_pcall, self included.
        lua_rawgeti(m_state, LUA_REGISTRYINDEX, cached);
        lua_rawgeti(m_state, LUA_REGISTRYINDEX, object->m_instanceRef);
        for (int32_t i = 0; i < numbers; ++i) {
            const ScriptArg& arg = args[i];
            if (arg.m_kind == ScriptArg::Kind::Int)
                lua_pushinteger(m_state, arg.m_int);
            else
                lua_pushnumber(
                    m_state,
                    static_cast<lua_Number>(arg.m_kind == ScriptArg::Kind::Double ? arg.m_double : arg.m_float));
        }
        m_currentFunctionName = method;
        EnterLua();
        ok = lua_pcall(m_state, numbers + 1, 0, 1) == 0;
        LeaveLua();
        if (!ok)
            ReportFailure(object->GetName(), method, lua_tostring(m_state, -1));
        lua_settop(m_state, 0);
    } else {
        // The general path also binds the object and caches the method, so a later call with
        // numbers only can go the direct way.
        ok = CallObjectStep(object, method, format, args, count);
    }
    m_currentFunctionName = outer;
    if (pushedObject)
        --m_calledObjectCount;
    return ok;
}

bool ScriptManager::CallObjectStep(LuaObject* object, const char* method, const char* format, const ScriptArg* args,
                                   int32_t count)
{
    // GetName's buffer is shared: keep a copy across the call.
    char name[LuaObject::NameSize];
    StringCopy(name, object != nullptr ? object->GetName() : "", sizeof(name));
    Call call;
    call.m_manager = this;
    call.m_object = object;
    call.m_name = method;
    // Set even when object is null, which is what leads CallStep into its method branch.
    call.m_text = name;
    call.m_format = format;
    call.m_args = args;
    call.m_count = count;
    return RunProtected(&ScriptManager::CallStep, call) && call.m_done;
}

void ScriptManager::RunStringStep(lua_State* state, Call& call)
{
    // A text that does not compile leaves its message on the stack, and lua_error raises it so
    // that it is reported like a run-time error.
    if (luaL_loadstring(state, call.m_text) != 0)
        lua_error(state);
    lua_call(state, 0, 0);
    call.m_done = true;
}

bool ScriptManager::RunString(const char* text)
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (m_state == nullptr || text == nullptr)
        return false;
    // The text may define methods anew: objects find them again.
    ++m_methodEpoch;
    Call call;
    call.m_text = text;
    const char* outer = m_currentFunctionName;
    // The text runs under no function name, so the surrounding name must not show while it does.
    m_currentFunctionName = nullptr;
    const bool ok = RunProtected(&ScriptManager::RunStringStep, call) && call.m_done;
    m_currentFunctionName = outer;
    return ok;
}

// Calls New of the class table with the class itself as argument and stores the result under the
// global m_name. A missing class or New leaves m_done false.
void ScriptManager::CreateInstanceStep(lua_State* state, Call& call)
{
    lua_getglobal(state, call.m_text);
    if (!lua_istable(state, -1))
        return;
    lua_getfield(state, -1, "New");
    if (!lua_isfunction(state, -1))
        return;
    lua_pushvalue(state, -2);
    lua_call(state, 1, 1);
    // lua_setglobal pops one copy and BindInstance takes the other.
    lua_pushvalue(state, -1);
    lua_setglobal(state, call.m_name);
    if (call.m_object != nullptr && lua_istable(state, -1))
        call.m_manager->BindInstance(call.m_object);
    // Says that New has run, not that it returned a table; with another result the object stays
    // unbound.
    call.m_done = true;
}

bool ScriptManager::CreateInstance(const char* instanceName, const char* className, LuaObject* bindTo)
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (m_state == nullptr || instanceName == nullptr || className == nullptr)
        return false;
    // The old binding goes first, so a failed creation does not leave the object tied to its
    // former instance.
    if (bindTo != nullptr)
        ForgetObject(bindTo);
    Call call;
    call.m_manager = this;
    call.m_object = bindTo;
    call.m_name = instanceName;
    call.m_text = className;
    const char* outer = m_currentFunctionName;
    m_currentFunctionName = nullptr;
    const bool ok = RunProtected(&ScriptManager::CreateInstanceStep, call) && call.m_done;
    m_currentFunctionName = outer;
    return ok;
}

void ScriptManager::ClearGlobalStep(lua_State* state, Call& call)
{
    lua_pushnil(state);
    lua_setglobal(state, call.m_name);
}

// Setting the global to nil removes only the name. The value lives on while something else refers
// to it, such as the registry reference of a bound LuaObject.
void ScriptManager::ClearGlobal(const char* name)
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (m_state == nullptr || name == nullptr)
        return;
    Call call;
    call.m_name = name;
    RunProtected(&ScriptManager::ClearGlobalStep, call);
}

void ScriptManager::ForgetObjectStep(lua_State* state, Call& call)
{
    (void)state;
    call.m_manager->DropBinding(call.m_object);
}

// Works without a state and for an object bound to an earlier one: the protected step is then
// skipped and only the fields are reset.
void ScriptManager::ForgetObject(LuaObject* object)
{
    if (object == nullptr)
        return;
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (m_state != nullptr && object->m_stateSerial == m_stateSerial) {
        Call call;
        call.m_manager = this;
        call.m_object = object;
        RunProtected(&ScriptManager::ForgetObjectStep, call);
    }
    // Whatever the step reached, the object holds nothing any more.
    object->m_instanceRef = LUA_NOREF;
    for (LuaObject::CachedMethod& cached : object->m_methods)
        cached.m_ref = LUA_NOREF;
    object->m_nextMethod = 0;
    object->m_stateSerial = 0;
}

// A null script is stacked as well, so that each push has its pop. Pushes beyond the limit are
// only counted: with the stack full, two more make m_contextOverflow 2, and the next two pops just
// lower it.
void ScriptManager::PushContext(ObjectScript* objectScript)
{
    if (m_state == nullptr)
        return;
    if (!m_contextStack.Add(objectScript)) {
        ++m_contextOverflow;
        return;
    }
    if (objectScript != nullptr)
        objectScript->PushEventArgs();
}

void ScriptManager::PopContext()
{
    if (m_state == nullptr)
        return;
    // Pushes that did not fit are the newest, so they are the first to be undone.
    if (m_contextOverflow > 0) {
        --m_contextOverflow;
        return;
    }
    if (m_contextStack.GetSize() == 0)
        return;
    ObjectScript* objectScript = m_contextStack.RemoveAt(m_contextStack.GetSize() - 1);
    if (objectScript != nullptr)
        objectScript->PopEventArgs();
}

// While pushes are in overflow this still answers the last script that fitted.
ObjectScript* ScriptManager::GetCurrentObjectScript() const
{
    const int32_t size = m_contextStack.GetSize();
    return size > 0 ? m_contextStack[size - 1] : nullptr;
}

// Valid during an object call. It can be null, because CallObjectFunctionArgs stacks the object
// before checking it.
LuaObject* ScriptManager::GetCurrentLuaObject() const
{
    return m_calledObjectCount > 0 ? m_calledObjects[m_calledObjectCount - 1] : nullptr;
}

void ScriptManager::CollectStep(lua_State* state, Call& call)
{
    (void)call;
    const RegistryHandle& full = StaticConfig::RequestFullCollection();
    if (full.GetBool()) {
        // The request is cleared before collecting, so it holds for one collection even if that
        // ends in an error.
        if (RegistryValue* value = full.GetValue())
            value->SetBool(false);
        lua_gc(state, LUA_GCCOLLECT, 0);
        return;
    }
    for (int32_t i = 0; i < StaticConfig::StepCount().GetInt(); ++i) {
        // A non-zero result means that a collection cycle has finished; further steps would begin
        // another.
        if (lua_gc(state, LUA_GCSTEP, StaticConfig::StepSize().GetInt()) != 0)
            break;
    }
}

void ScriptManager::CollectGarbage()
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (m_state == nullptr)
        return;
    Call call;
    RunProtected(&ScriptManager::CollectStep, call);
    // Runs also when the step failed, so the collector does not stay active between calls.
    StopCollector(m_state);
}

// Raises the request flag and lets CollectStep act on it. Without a registry value to set, an
// ordinary stepped pass runs instead. Without a state the flag stays raised for a later
// CollectGarbage.
void ScriptManager::CollectAllGarbage()
{
    if (RegistryValue* value = StaticConfig::RequestFullCollection().GetValue())
        value->SetBool(true);
    CollectGarbage();
}
