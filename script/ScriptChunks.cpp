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

bool IsPrecompiled(const char* text, size_t length)
{
    return length > 0 && text[0] == LUA_SIGNATURE[0];
}

// The refusal of a precompiled chunk: the chunk's name without Lua's '=' or '@' mark.
void PushPrecompiledRefusal(lua_State* state, const char* name)
{
    if (name[0] == '=' || name[0] == '@')
        ++name;
    lua_pushfstring(state, "%s: a precompiled chunk is not loaded", name);
}

// nil and the message after a failed load, the function after a good one.
int LoadResult(lua_State* state, int status)
{
    if (status == 0)
        return 1;
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

// loadstring(text [, name]) for source text only.
int LoadSourceString(lua_State* state)
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    const char* name = luaL_optstring(state, 2, nullptr);
    if (IsPrecompiled(text, length)) {
        lua_pushnil(state);
        PushPrecompiledRefusal(state, name != nullptr ? name : "(loadstring)");
        return 2;
    }
    return LoadResult(state, luaL_loadbuffer(state, text, length, name != nullptr ? name : text));
}

struct PieceReader
{
    bool m_first = true;
    bool m_precompiled = false;
};

// The pieces load's function gives, kept in stack slot 3 while the parser reads them. A first
// piece with the precompiled signature ends the chunk there, and the load is refused.
const char* ReadSourcePiece(lua_State* state, void* data, size_t* size)
{
    PieceReader& reader = *static_cast<PieceReader*>(data);
    *size = 0;
    if (reader.m_precompiled)
        return nullptr;
    luaL_checkstack(state, 2, "too many nested functions");
    lua_pushvalue(state, 1);
    lua_call(state, 0, 1);
    if (lua_isnil(state, -1)) {
        lua_pop(state, 1);
        return nullptr;
    }
    if (!lua_isstring(state, -1))
        luaL_error(state, "reader function must return a string");
    lua_replace(state, 3);
    const char* piece = lua_tolstring(state, 3, size);
    if (reader.m_first && *size > 0) {
        reader.m_first = false;
        if (IsPrecompiled(piece, *size)) {
            reader.m_precompiled = true;
            *size = 0;
            return nullptr;
        }
    }
    return piece;
}

// load(function [, name]) for source text only.
int LoadSourcePieces(lua_State* state)
{
    PieceReader reader;
    const char* name = luaL_optstring(state, 2, "=(load)");
    luaL_checktype(state, 1, LUA_TFUNCTION);
    lua_settop(state, 3);
    const int status = lua_load(state, &ReadSourcePiece, &reader, name);
    if (status == 0 && reader.m_precompiled) {
        lua_pop(state, 1);
        lua_pushnil(state);
        PushPrecompiledRefusal(state, name);
        return 2;
    }
    return LoadResult(state, status);
}

} // namespace

void scriptdetail::OpenSourceLoaders(lua_State* state)
{
    lua_register(state, "loadstring", &LoadSourceString);
    lua_register(state, "load", &LoadSourcePieces);
    // A dumped function patched by a script would be precompiled code it wrote itself.
    lua_getglobal(state, "string");
    if (lua_istable(state, -1)) {
        lua_pushnil(state);
        lua_setfield(state, -2, "dump");
    }
    lua_pop(state, 1);
}

ScriptEntry* ScriptManager::FindScriptEntry(const char* name) const
{
    return name != nullptr ? m_scripts.Find(name) : nullptr;
}

void ScriptManager::LoadStep(lua_State* state, Call& call)
{
    // Scripts are source text. Lua does not check a precompiled chunk, so one from a damaged or
    // forged file could read and write anywhere: it is refused as a failed compile.
    if (IsPrecompiled(call.m_text, call.m_length)) {
        PushPrecompiledRefusal(state, call.m_name);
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
