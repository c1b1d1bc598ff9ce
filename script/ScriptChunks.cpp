#include "script/ScriptManager.h"

#include "core/AssetReference.h"
#include "core/Memory.h"
#include "core/StringUtil.h"
#include "script/Lua.h"
#include "script/LuaAsset.h"
#include "script/ScriptManagerEntry.h"

#include <cstring>

namespace {

using scriptdetail::Locked;

char* CopyText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void ChunkName(char (&buffer)[ScriptManager::ChunkNameSize], const char* name)
{
    FormatString(buffer, sizeof(buffer), "%s_Chunk", name);
}

} // namespace

ScriptEntry* ScriptManager::FindScriptEntry(const char* name) const
{
    return name != nullptr ? m_scripts.Find(name) : nullptr;
}

void ScriptManager::LoadStep(lua_State* state, Call& call)
{
    // Scripts are source text. Lua does not check a precompiled chunk, so one from a damaged or
    // forged file could read and write anywhere: it is refused as a failed compile.
    if (call.m_length > 0 && call.m_text[0] == LUA_SIGNATURE[0]) {
        lua_pushfstring(state, "%s: a precompiled chunk is not loaded", call.m_name);
        lua_error(state);
    }
    if (luaL_loadbuffer(state, call.m_text, call.m_length, call.m_name) != 0)
        lua_error(state);
    lua_setglobal(state, call.m_name);
    call.m_done = true;
}

bool ScriptManager::LoadScript(const char* name, const char* source, uint32_t length)
{
    Locked locked(m_lock, m_heapManager, FindLuaHeap());
    if (m_state == nullptr || name == nullptr || name[0] == '\0')
        return false;
    char chunkName[ChunkNameSize];
    ChunkName(chunkName, name);
    Call call;
    call.m_name = chunkName;
    call.m_text = source != nullptr ? source : "";
    call.m_length = source != nullptr ? length : 0;
    if (!RunProtected(&ScriptManager::LoadStep, call) || !call.m_done)
        return false;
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
            Call call;
            call.m_name = current;
            RunProtected(&ScriptManager::ClearGlobalStep, call);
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

bool ScriptManager::RunScriptChunk(const char* name, bool force)
{
    ScriptEntry* entry = FindScriptEntry(name);
    if (entry == nullptr || (entry->m_chunkMarker == name && !force))
        return true;
    char chunkName[ChunkNameSize];
    ChunkName(chunkName, name);
    // The chunk may define the class's methods anew: objects find them again.
    ++m_methodEpoch;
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
