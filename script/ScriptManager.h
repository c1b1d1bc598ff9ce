#pragma once

#include "core/Array.h"
#include "core/CriticalSection.h"
#include "core/HashMap.h"
#include "engine/services/ScriptServices.h"

#include <cstddef>
#include <cstdint>

struct lua_State;
struct lua_Debug;
class LuaEventHandler;
class NamedHeap;
class NamedHeapManager;
class LuaObject;
class ObjectScript;
class StateMachineScripting;

// One loaded or referenced script class.
struct ScriptEntry
{
    // The handlers that Lua objects of this class registered; null when none.
    Array<LuaEventHandler*>* m_handlers = nullptr;
    // Name text of the loaded asset whose chunk last ran (compared by address); null when none.
    const char* m_chunkMarker = nullptr;
    // Own copy of the name of the one script this script depends on; null when none.
    char* m_dependency = nullptr;
    int32_t m_referenceCount = 1;
    // The entry's own copy of the script name (its key), alive as long as the entry.
    const char* m_name = nullptr;
};

// One value of a call into Lua. Inputs are matched against the format's "d", "f", "i" and "s",
// outputs (after ">") against "d", "f" and "i"; a mismatch fails the call before anything runs.
struct ScriptArg
{
    enum class Kind : uint8_t { None, Double, Float, Int, String, OutDouble, OutFloat, OutInt };

    ScriptArg() = default;
    ScriptArg(double value) : m_kind(Kind::Double), m_double(value) { }
    ScriptArg(float value) : m_kind(Kind::Float), m_float(value) { }
    ScriptArg(int32_t value) : m_kind(Kind::Int), m_int(value) { }
    ScriptArg(const char* value) : m_kind(Kind::String), m_string(value) { }
    ScriptArg(double* out) : m_kind(Kind::OutDouble), m_outDouble(out) { }
    ScriptArg(float* out) : m_kind(Kind::OutFloat), m_outFloat(out) { }
    ScriptArg(int32_t* out) : m_kind(Kind::OutInt), m_outInt(out) { }

    Kind m_kind = Kind::None;
    union {
        double m_double = 0.0;
        float m_float;
        int32_t m_int;
        const char* m_string;
        double* m_outDouble;
        float* m_outFloat;
        int32_t* m_outInt;
    };
};

// Owns the process's one Lua state and is the only road from engine code into Lua. Every entry
// into Lua holds the manager's re-entrant lock and a heap scope on heap "Lua", and runs inside
// one protected call: a Lua error anywhere (a metamethod of the globals, an allocation that
// fails, a source that does not compile) fails that call only, and is reported as one line on
// standard error (the function, then Lua's message with its line) and counted. A Lua error outside any protected call
// reaches the state's panic handler, which reports it on standard error and ends the process.
class ScriptManager : public ScriptManagerService {
public:
    static constexpr int32_t StackLimit = 16;
    static constexpr int32_t ScriptBuckets = 128;
    static constexpr size_t ChunkNameSize = 96;
    // Lua instructions one call from the engine may run, the calls it makes back into the
    // manager included; past them the call ends with a Lua error, reported as any other.
    static constexpr int32_t InstructionBudget = 20000000;
    // The budget is counted every this many instructions.
    static constexpr int32_t BudgetHookPeriod = 1000;

    // The manager, built on first use.
    static ScriptManager& Instance();

    // Opens the state (base, coroutine, math, string, table and the module "Engine"),
    // creates the channel "Script" and stops the automatic collector.
    void Initialize() override;
    // The opener of the module "Engine" that Initialize runs; null restores the empty module.
    void SetModuleOpener(int (*opener)(lua_State*));
    // Closes the state, drops every registration and releases the channel "Script".
    void Shutdown() override;

    // Compiles a script asset's source into the global "<name>_Chunk" (not run) and adds one
    // reference; false for no name or a compile error (nothing stored).
    bool LoadScript(const char* name, const char* source, uint32_t length) override;
    void AddScriptReference(const char* name);
    // Takes no lock: the caller holds it.
    void ReleaseScriptReference(const char* name) override;
    // The dependency's chunk runs (once per loaded asset), gains a reference, and becomes the
    // dependent's one dependency.
    void AddScriptDependency(const char* dependent, const char* dependency);
    // Runs the chunk of the asset whose name text is name, unless it already ran for that asset.
    bool RunScriptChunk(const char* name, bool force);

    // Calls a global function; see ScriptArg for the format text. False on any error.
    template <typename... Args> bool CallFunction(const char* name, const char* format, Args... args)
    {
        const ScriptArg list[] = {ScriptArg(args)..., ScriptArg()};
        return CallFunctionArgs(name, format, list, static_cast<int32_t>(sizeof...(Args)));
    }
    // Calls method of the object's instance with the instance as self. False on any error.
    template <typename... Args>
    bool CallObjectFunction(LuaObject* object, const char* method, const char* format, Args... args)
    {
        const ScriptArg list[] = {ScriptArg(args)..., ScriptArg()};
        return CallObjectFunctionArgs(object, method, format, list, static_cast<int32_t>(sizeof...(Args)));
    }
    bool CallFunctionArgs(const char* name, const char* format, const ScriptArg* args, int32_t count);
    bool CallObjectFunctionArgs(LuaObject* object, const char* method, const char* format, const ScriptArg* args,
                                int32_t count);
    // Compiles and runs source text; false on a compile or run-time error.
    bool RunString(const char* text);

    // Sets the global instanceName to className:New() (names passed as values, never as
    // source); false when the class is no table, has no New, or New fails. A table instance is
    // then also held for bindTo, whose method calls find it without its name.
    bool CreateInstance(const char* instanceName, const char* className, LuaObject* bindTo = nullptr);
    // Sets the global name to nil.
    void ClearGlobal(const char* name);
    // Drops what the manager holds for the object (its instance and methods).
    void ForgetObject(LuaObject* object);

    // The object-script context of engine calls into Lua; no-ops without a state.
    void PushContext(ObjectScript* objectScript);
    void PopContext();
    ObjectScript* GetCurrentObjectScript() const;
    LuaObject* GetCurrentLuaObject() const;
    // Name of the function or method being called right now (null outside such calls).
    const char* GetCurrentFunctionName() const { return m_currentFunctionName; }

    // One registration per (class, channel, event, current object script).
    bool RegisterEventHandler(LuaObject* object, const char* channel, const char* event);
    bool UnregisterEventHandler(LuaObject* object, const char* channel, const char* event);
    bool UnregisterObjectEventHandlers(LuaObject* object);

    // One frame's collection, tuned by "LuaVM" in the Registry.
    void CollectGarbage() override;
    void CollectAllGarbage();

    void Lock() override { m_lock.Enter(); }
    void Unlock() override { m_lock.Leave(); }

    lua_State* GetState() const { return m_state; }
    // The protected calls a Lua error failed since the state was opened.
    int32_t GetErrorCount() const { return m_errorCount; }
    // The class entry of a script name, or null.
    ScriptEntry* FindScriptEntry(const char* name) const;

    // The allocator of the Lua state: every block comes from heap "Lua", which the state's user
    // data points at (null: the heap of that name, when there is one).
    static void* LuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize);

    // A handler that its event destroys leaves the array it was listed in.
    static void ForgetHandler(LuaEventHandler* handler);

private:
    ScriptManager();
    ~ScriptManager() override;
    ScriptManager(const ScriptManager&) = delete;
    ScriptManager& operator=(const ScriptManager&) = delete;

    struct Call;
    using Step = void (*)(lua_State* state, Call& call);

    // Runs step inside one protected call; false when a Lua error ended it. A Lua error leaves
    // a step by longjmp: steps hold nothing that needs a destructor.
    bool RunProtected(Step step, Call& call);
    // Reports and counts a failed call: "owner:function: message" (no owner: "function: ...").
    void ReportFailure(const Call& call, const char* message);
    void ReportFailure(const char* owner, const char* function, const char* message);
    // An entry from the engine into Lua: the outermost one gives the state a full budget.
    void EnterLua();
    void LeaveLua() { --m_entryDepth; }
    static void CountHook(lua_State* state, lua_Debug* info);
    static int RunStep(lua_State* state);
    static int OpenState(lua_State* state);
    static void LoadStep(lua_State* state, Call& call);
    static void CallStep(lua_State* state, Call& call);
    static void RunStringStep(lua_State* state, Call& call);
    static void CreateInstanceStep(lua_State* state, Call& call);
    static void ClearGlobalStep(lua_State* state, Call& call);
    static void ForgetObjectStep(lua_State* state, Call& call);
    static void CollectStep(lua_State* state, Call& call);

    bool PushArguments(const char* format, const ScriptArg* args, int32_t count, int32_t* outPushed,
                       const char** outResults, int32_t* outNext);
    void TakeResults(const char* results, const ScriptArg* args, int32_t nextArg, int32_t count);
    // The cached function of the object's method, or a negative reference.
    int32_t FindCachedMethod(const LuaObject* object, const char* method) const;
    void CacheMethod(LuaObject* object, const char* method);
    // Holds the table on top of the stack as the object's instance (popping it).
    void BindInstance(LuaObject* object);
    void DropBinding(LuaObject* object);
    // A method call through the protected step (the object's instance looked up by name when
    // it is not held yet).
    bool CallObjectStep(LuaObject* object, const char* method, const char* format, const ScriptArg* args,
                        int32_t count);
    // Heap "Lua", looked up again while it does not exist; null without it.
    NamedHeap* FindLuaHeap() { return m_luaHeap != nullptr ? m_luaHeap : LookUpLuaHeap(); }
    NamedHeap* LookUpLuaHeap();
    void RemoveHandlerFromEvent(LuaEventHandler* handler);
    void FreeHandlerArray(ScriptEntry& entry);

    NamedHeapManager& m_heapManager;
    lua_State* m_state = nullptr;
    int (*m_moduleOpener)(lua_State*) = nullptr;
    const char* m_currentFunctionName = nullptr;
    // Registry reference of the protected-step function.
    int32_t m_stepRef = -2;
    // Registry reference of the protected calls' message handler.
    int32_t m_handlerRef = -2;
    int32_t m_errorCount = 0;
    // Entries into Lua under way, and the budget's periods the outermost one has left.
    int32_t m_entryDepth = 0;
    int32_t m_budgetPeriodsLeft = 0;
    // Counts the states opened, so handles an object kept from a closed state are known stale.
    uint32_t m_stateSerial = 0;
    // Counts the runs of class chunks (and of source texts), which may redefine methods.
    uint32_t m_methodEpoch = 1;
    NamedHeap* m_luaHeap = nullptr;
    CriticalSection m_lock;
    Array<ObjectScript*> m_contextStack;
    LuaObject* m_calledObjects[StackLimit] = {};
    int32_t m_calledObjectCount = 0;
    // Pushes refused by a full stack, undone by the matching pops.
    int32_t m_contextOverflow = 0;
    StringHashMap<ScriptEntry> m_scripts;
    // The state machines' scripting bridge that was installed before Initialize.
    StateMachineScripting* m_previousScripting = nullptr;
};
