#include "script/ScriptManager.h"

#include "core/AssetReference.h"
#include "core/HeapScope.h"
#include "core/Memory.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"
#include "core/ScopedLock.h"
#include "core/StringUtil.h"
#include "engine/entity/StaticConfig.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "script/EngineModule.h"
#include "script/Lua.h"
#include "script/LuaAsset.h"
#include "script/LuaEventHandler.h"
#include "script/LuaObject.h"
#include "script/LuaStateScripting.h"
#include "script/ObjectScript.h"

#include <cstring>

namespace {

constexpr const char* LuaHeap = "Lua";
constexpr const char* ScriptChannel = "Script";
constexpr int32_t HandlerCapacity = 5;

// The manager's lock and heap "Lua" for one entry into Lua.
class Locked {
public:
    explicit Locked(ScriptManager& manager) : m_manager(manager), m_scope(LuaHeap) { m_manager.Lock(); }
    ~Locked() { m_manager.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    ScriptManager& m_manager;
    HeapScope m_scope;
};

void OpenLibrary(lua_State* state, lua_CFunction opener)
{
    lua_pushcfunction(state, opener);
    lua_pushstring(state, "");
    lua_call(state, 1, 0);
}

char* CopyText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void RemoveSwapLast(Array<LuaEventHandler*>& list, int32_t i)
{
    const int32_t last = list.GetSize() - 1;
    list[i] = list[last];
    list.RemoveAt(last);
}

void ChunkName(char (&buffer)[ScriptManager::ChunkNameSize], const char* name)
{
    FormatString(buffer, sizeof(buffer), "%s_Chunk", name);
}

// Puts the collector back to sleep: a step or a full collection re-arms it.
void StopCollector(lua_State* state)
{
    lua_gc(state, LUA_GCSTOP, 0);
}

} // namespace

ScriptManager& ScriptManager::GetInstance()
{
    // Never destroyed: handlers that events destroy at exit still find their lists.
    static ScriptManager* s_instance = new ScriptManager();
    return *s_instance;
}

ScriptManager::ScriptManager() = default;

ScriptManager::~ScriptManager() = default;

void ScriptManager::Initialize()
{
    if (m_state != nullptr)
        return;
    HeapScope scope(LuaHeap);
    m_state = lua_newstate(&ScriptManager::LuaAlloc, nullptr);
    if (m_state == nullptr)
        return;
    OpenLibrary(m_state, luaopen_base);
    OpenLibrary(m_state, luaopen_math);
    OpenLibrary(m_state, luaopen_string);
    OpenLibrary(m_state, luaopen_table);
    (m_moduleOpener != nullptr ? m_moduleOpener : &OpenEmptyEngineModule)(m_state);
    lua_settop(m_state, 0);
    m_currentFunctionName = nullptr;
    EventSystem::Instance().CreateChannel(ScriptChannel, nullptr);
    lua_pushstring(m_state, "_RELEASE");
    lua_setglobal(m_state, "DEFINE_BuildConfig");
    lua_pushstring(m_state, "PC");
    lua_setglobal(m_state, "DEFINE_PlatformType");
    StopCollector(m_state);
    m_scripts.Init(ScriptBuckets, 0);
    m_contextStack.Init(StackLimit, 0, StackLimit);
    m_calledObjectStack.Init(StackLimit, 0, StackLimit);
    m_contextOverflow = 0;
    m_previousScripting = StateMachineScripting::Install(&LuaStateScripting::Instance());
}

void ScriptManager::SetModuleOpener(int (*opener)(lua_State*))
{
    m_moduleOpener = opener;
}

void ScriptManager::Shutdown()
{
    ScopedLock lock(m_lock);
    HeapScope scope(LuaHeap);
    if (m_state != nullptr) {
        lua_close(m_state);
        m_state = nullptr;
        StateMachineScripting::Install(m_previousScripting);
        m_previousScripting = nullptr;
    }
    m_scripts.ResetIterator();
    const char* key = nullptr;
    ScriptEntry entry;
    while (m_scripts.Next(&key, &entry)) {
        if (entry.m_handlers != nullptr) {
            Array<LuaEventHandler*>& list = *entry.m_handlers;
            while (list.GetSize() > 0) {
                LuaEventHandler* handler = list.RemoveAt(list.GetSize() - 1);
                handler->SetList(nullptr);
                RemoveHandlerFromEvent(handler);
            }
            delete entry.m_handlers;
        }
        MemFree(entry.m_dependency);
        MemFree(const_cast<char*>(key));
    }
    m_scripts.RemoveAll();
    m_contextStack.Free();
    m_calledObjectStack.Free();
    m_contextOverflow = 0;
    m_currentFunctionName = nullptr;
    EventSystem& events = EventSystem::Instance();
    events.ReleaseChannel(events.FindChannel(ScriptChannel));
}

void* ScriptManager::LuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize)
{
    (void)userData;
    (void)oldSize;
    HeapScope scope(LuaHeap);
    if (newSize == 0) {
        MemFree(block);
        return nullptr;
    }
    return MemRealloc(block, newSize);
}

ScriptEntry* ScriptManager::FindScriptEntry(const char* name) const
{
    return name != nullptr ? m_scripts.Find(name) : nullptr;
}

bool ScriptManager::LoadScript(const char* name, const char* source, uint32_t length)
{
    Locked locked(*this);
    if (m_state == nullptr || name == nullptr || name[0] == '\0')
        return false;
    char chunkName[ChunkNameSize];
    ChunkName(chunkName, name);
    const int base = lua_gettop(m_state);
    if (luaL_loadbuffer(m_state, source != nullptr ? source : "", source != nullptr ? length : 0, chunkName) != 0) {
        lua_settop(m_state, base);
        return false;
    }
    lua_setglobal(m_state, chunkName);
    AddScriptReference(name);
    // A fresh chunk has not run yet, whatever address its asset's name had before.
    if (ScriptEntry* entry = FindScriptEntry(name))
        entry->m_chunkMarker = nullptr;
    return true;
}

void ScriptManager::AddScriptReference(const char* name)
{
    if (name == nullptr)
        return;
    if (ScriptEntry* entry = FindScriptEntry(name)) {
        ++entry->m_referenceCount;
        return;
    }
    char* key = CopyText(name);
    if (key == nullptr)
        return;
    ScriptEntry entry;
    entry.m_name = key;
    if (m_scripts.Set(key, entry) == nullptr)
        MemFree(key);
}

void ScriptManager::ReleaseScriptReference(const char* name)
{
    const char* current = name;
    char* owned = nullptr;
    while (current != nullptr) {
        ScriptEntry* entry = FindScriptEntry(current);
        if (entry == nullptr || --entry->m_referenceCount > 0)
            break;
        if (m_state != nullptr) {
            lua_pushnil(m_state);
            lua_setglobal(m_state, current);
        }
        char* dependency = entry->m_dependency;
        entry->m_dependency = nullptr;
        FreeHandlerArray(*entry);
        const char* key = nullptr;
        m_scripts.Remove(current, &key);
        MemFree(const_cast<char*>(key));
        MemFree(owned);
        owned = dependency;
        current = dependency;
    }
    MemFree(owned);
}

void ScriptManager::FreeHandlerArray(ScriptEntry& entry)
{
    if (entry.m_handlers == nullptr)
        return;
    // The handlers stay registered with their events.
    Array<LuaEventHandler*>& list = *entry.m_handlers;
    for (int32_t i = 0; i < list.GetSize(); ++i)
        list[i]->SetList(nullptr);
    delete entry.m_handlers;
    entry.m_handlers = nullptr;
}

bool ScriptManager::RunScriptChunk(const char* name, bool force)
{
    ScriptEntry* entry = FindScriptEntry(name);
    if (entry == nullptr || (entry->m_chunkMarker == name && !force))
        return true;
    char chunkName[ChunkNameSize];
    ChunkName(chunkName, name);
    if (!CallFunction(chunkName, ""))
        return false;
    if ((entry = FindScriptEntry(name)) != nullptr)
        entry->m_chunkMarker = name;
    return true;
}

void ScriptManager::AddScriptDependency(const char* dependent, const char* dependency)
{
    if (FindScriptEntry(dependent) == nullptr || dependency == nullptr)
        return;
    AssetKeyLookup* lookup = GetAssetKeyLookup();
    if (lookup == nullptr)
        return;
    const AssetHandle asset = lookup->FindAssetByKey(MakeAssetKey(AssetTypeFromName("Lua"), dependency));
    const char* assetName = asset != nullptr ? LuaAsset::GetName(asset) : nullptr;
    if (assetName == nullptr)
        return;
    RunScriptChunk(assetName, false);
    AddScriptReference(assetName);
    ScriptEntry* entry = FindScriptEntry(dependent);
    if (entry == nullptr)
        return;
    MemFree(entry->m_dependency);
    entry->m_dependency = CopyText(assetName);
}

bool ScriptManager::PushArguments(const char* format, const ScriptArg* args, int32_t count, int32_t* outPushed,
                                  const char** outResults, int32_t* outNext)
{
    const char* c = format != nullptr ? format : "";
    int32_t next = 0;
    int32_t pushed = 0;
    for (; *c != '\0' && *c != '>'; ++c) {
        if (next >= count || !lua_checkstack(m_state, 1))
            return false;
        const ScriptArg& arg = args[next++];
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

bool ScriptManager::CallPrepared(const char* name, int32_t argCount, const char* results, const ScriptArg* args,
                                 int32_t nextArg, int32_t count)
{
    const int resultCount = static_cast<int>(std::strlen(results));
    const char* outer = m_currentFunctionName;
    m_currentFunctionName = name;
    const int status = lua_pcall(m_state, argCount, resultCount, 0);
    m_currentFunctionName = outer;
    if (status != 0)
        return false;
    for (const char* r = results; *r != '\0'; ++r) {
        const bool typed = *r == 'd' || *r == 'f' || *r == 'i';
        if (typed && nextArg < count) {
            const ScriptArg& arg = args[nextArg++];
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
    return true;
}

bool ScriptManager::CallFunctionArgs(const char* name, const char* format, const ScriptArg* args, int32_t count)
{
    Locked locked(*this);
    if (m_state == nullptr || name == nullptr || !lua_checkstack(m_state, 1))
        return false;
    const int base = lua_gettop(m_state);
    lua_getglobal(m_state, name);
    int32_t pushed = 0;
    const char* results = nullptr;
    int32_t next = 0;
    if (!PushArguments(format, args, count, &pushed, &results, &next) ||
        !CallPrepared(name, pushed, results, args, next, count)) {
        lua_settop(m_state, base);
        return false;
    }
    return true;
}

bool ScriptManager::CallObjectFunctionArgs(LuaObject* object, const char* method, const char* format,
                                           const ScriptArg* args, int32_t count)
{
    Locked locked(*this);
    if (m_state == nullptr || method == nullptr)
        return false;
    const bool pushedObject = m_calledObjectStack.Add(object);
    // GetName's buffer is shared: keep a copy across the call.
    char name[LuaObject::NameSize];
    StringCopy(name, object != nullptr ? object->GetName() : "", sizeof(name));
    bool ok = false;
    const int base = lua_gettop(m_state);
    if (lua_checkstack(m_state, 3)) {
        lua_getglobal(m_state, name);
        if (lua_istable(m_state, -1)) {
            lua_getfield(m_state, -1, method);
            if (lua_isfunction(m_state, -1)) {
                lua_remove(m_state, -2);
                lua_getglobal(m_state, name);
                int32_t pushed = 0;
                const char* results = nullptr;
                int32_t next = 0;
                ok = PushArguments(format, args, count, &pushed, &results, &next) &&
                    CallPrepared(method, pushed + 1, results, args, next, count);
            }
        }
    }
    if (!ok)
        lua_settop(m_state, base);
    if (pushedObject)
        m_calledObjectStack.RemoveAt(m_calledObjectStack.GetSize() - 1);
    return ok;
}

bool ScriptManager::RunString(const char* text)
{
    Locked locked(*this);
    if (m_state == nullptr || text == nullptr || !lua_checkstack(m_state, 1))
        return false;
    const int base = lua_gettop(m_state);
    const char* outer = m_currentFunctionName;
    m_currentFunctionName = nullptr;
    const bool ok = luaL_loadstring(m_state, text) == 0 && lua_pcall(m_state, 0, 0, 0) == 0;
    m_currentFunctionName = outer;
    if (!ok)
        lua_settop(m_state, base);
    return ok;
}

bool ScriptManager::CreateInstance(const char* instanceName, const char* className)
{
    Locked locked(*this);
    if (m_state == nullptr || instanceName == nullptr || className == nullptr || !lua_checkstack(m_state, 3))
        return false;
    const int base = lua_gettop(m_state);
    bool ok = false;
    lua_getglobal(m_state, className);
    if (lua_istable(m_state, -1)) {
        lua_getfield(m_state, -1, "New");
        if (lua_isfunction(m_state, -1)) {
            lua_pushvalue(m_state, -2);
            const char* outer = m_currentFunctionName;
            m_currentFunctionName = nullptr;
            ok = lua_pcall(m_state, 1, 1, 0) == 0;
            m_currentFunctionName = outer;
            if (ok)
                lua_setglobal(m_state, instanceName);
        }
    }
    lua_settop(m_state, base);
    return ok;
}

void ScriptManager::ClearGlobal(const char* name)
{
    Locked locked(*this);
    if (m_state == nullptr || name == nullptr || !lua_checkstack(m_state, 1))
        return;
    lua_pushnil(m_state);
    lua_setglobal(m_state, name);
}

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

ObjectScript* ScriptManager::GetCurrentObjectScript() const
{
    const int32_t size = m_contextStack.GetSize();
    return size > 0 ? m_contextStack[size - 1] : nullptr;
}

LuaObject* ScriptManager::GetCurrentLuaObject() const
{
    const int32_t size = m_calledObjectStack.GetSize();
    return size > 0 ? m_calledObjectStack[size - 1] : nullptr;
}

bool ScriptManager::RegisterEventHandler(LuaObject* object, const char* channel, const char* event)
{
    Locked locked(*this);
    ObjectScript* context = GetCurrentObjectScript();
    if (object == nullptr || context == nullptr || channel == nullptr || event == nullptr)
        return false;
    ScriptEntry* entry = FindScriptEntry(object->GetClassName());
    if (entry == nullptr)
        return false;
    if (entry->m_handlers == nullptr) {
        entry->m_handlers = new Array<LuaEventHandler*>();
        entry->m_handlers->Init(HandlerCapacity, HandlerCapacity);
    } else {
        const Array<LuaEventHandler*>& list = *entry->m_handlers;
        for (int32_t i = 0; i < list.GetSize(); ++i) {
            const LuaEventHandler* other = list[i];
            if (other->GetContext() == context && std::strcmp(other->GetChannelName(), channel) == 0 &&
                std::strcmp(other->GetEventName(), event) == 0)
                return false;
        }
    }
    EventChannel* found = EventSystem::Instance().FindChannel(channel);
    Event* target = found != nullptr ? found->FindEvent(event) : nullptr;
    if (target == nullptr)
        return false;
    auto* handler = new LuaEventHandler(object, found->GetName(), target->GetName(), context, target);
    if (!entry->m_handlers->Add(handler)) {
        delete handler;
        return false;
    }
    handler->SetList(entry->m_handlers);
    target->AddHandler(handler);
    return true;
}

void ScriptManager::RemoveHandlerFromEvent(LuaEventHandler* handler)
{
    // A listed handler is alive, and so is its event: releasing a channel destroys its handlers.
    handler->GetEvent()->RemoveHandler(*handler);
}

bool ScriptManager::UnregisterEventHandler(LuaObject* object, const char* channel, const char* event)
{
    Locked locked(*this);
    if (object == nullptr || channel == nullptr || event == nullptr)
        return false;
    ScriptEntry* entry = FindScriptEntry(object->GetClassName());
    if (entry == nullptr || entry->m_handlers == nullptr)
        return false;
    ObjectScript* context = GetCurrentObjectScript();
    Array<LuaEventHandler*>& list = *entry->m_handlers;
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        LuaEventHandler* handler = list[i];
        if (handler->GetLuaObject() != object || handler->GetContext() != context ||
            std::strcmp(handler->GetChannelName(), channel) != 0 || std::strcmp(handler->GetEventName(), event) != 0)
            continue;
        RemoveSwapLast(list, i);
        handler->SetList(nullptr);
        RemoveHandlerFromEvent(handler);
        if (list.GetSize() == 0) {
            delete entry->m_handlers;
            entry->m_handlers = nullptr;
        }
        return true;
    }
    return false;
}

bool ScriptManager::UnregisterObjectEventHandlers(LuaObject* object)
{
    Locked locked(*this);
    if (object == nullptr)
        return false;
    ScriptEntry* entry = FindScriptEntry(object->GetClassName());
    if (entry == nullptr || entry->m_handlers == nullptr)
        return false;
    Array<LuaEventHandler*>& list = *entry->m_handlers;
    for (int32_t i = 0; i < list.GetSize();) {
        LuaEventHandler* handler = list[i];
        if (handler->GetLuaObject() != object) {
            ++i;
            continue;
        }
        RemoveSwapLast(list, i);
        handler->SetList(nullptr);
        RemoveHandlerFromEvent(handler);
    }
    return true;
}

void ScriptManager::ForgetHandler(LuaEventHandler* handler)
{
    Array<LuaEventHandler*>* list = handler->GetList();
    if (list == nullptr)
        return;
    handler->SetList(nullptr);
    const int32_t i = list->FindFrom(0, handler);
    if (i >= 0)
        RemoveSwapLast(*list, i);
}

void ScriptManager::CollectGarbage()
{
    Locked locked(*this);
    if (m_state == nullptr)
        return;
    const RegistryHandle& full = StaticConfig::RequestFullCollection();
    if (full.GetBool()) {
        if (RegistryValue* value = full.GetValue())
            value->SetBool(false);
        lua_gc(m_state, LUA_GCCOLLECT, 0);
    } else {
        for (int32_t i = 0; i < StaticConfig::StepCount().GetInt(); ++i) {
            if (lua_gc(m_state, LUA_GCSTEP, StaticConfig::StepSize().GetInt()) != 0)
                break;
        }
    }
    StopCollector(m_state);
}

void ScriptManager::CollectAllGarbage()
{
    if (RegistryValue* value = StaticConfig::RequestFullCollection().GetValue())
        value->SetBool(true);
    CollectGarbage();
}
