/*
 * Holds the shared state of the visual-script runtime and looks up entities by id. The first
 * Instance call builds the system with its pooled argument buffers and empty string and index
 * tables. MapIndex stores a blob's strings by number, InternIndex hands out further references to
 * them, and DrainIndexMap gives up the map's own.
 */
#include "script/VScriptSystem.h"

#include "core/HeapScope.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/LuaEventArgs.h"
#include "engine/services/ServiceTable.h"

#include <cstdint>

namespace {

VScriptSystem* g_system = nullptr;

} // namespace

const char* VScriptText(const InternedString* string)
{
    return string != nullptr && string->m_text != nullptr ? string->m_text : "";
}

VScriptSystem& VScriptSystem::Instance()
{
    return ServiceOf(&ServiceTable::m_vscript, []() -> VScriptSystem& {
        if (g_system == nullptr) {
            HeapScope scope("Engine", "VScript::InitializeSystem");
            g_system = new VScriptSystem();
        }
        return *g_system;
    });
}

void VScriptSystem::ResetForTests()
{
    DropService(&ServiceTable::m_vscript, g_system);
    delete g_system;
    g_system = nullptr;
}

VScriptSystem::VScriptSystem()
{
    m_pool.Init(PoolCapacity, PoolGrowBy);
    for (int32_t i = 0; i < PoolCapacity; ++i)
        m_pool.Add(new LuaEventArgs());
    m_strings.Init(StringBuckets, StringBlock);
    m_indexMap.Init(IndexBuckets, IndexBlock);
}

VScriptSystem::~VScriptSystem()
{
    // The mapped strings are released while m_strings, which counts their references, is still
    // alive.
    DrainIndexMap();
    for (int32_t i = 0; i < m_pool.GetSize(); ++i)
        delete m_pool[i];
    m_pool.Free();
}

LuaEventArgs* VScriptSystem::TakeArgs()
{
    const int32_t size = m_pool.GetSize();
    if (size == 0)
        return new LuaEventArgs();
    LuaEventArgs* args = m_pool[0];
    // The last buffer fills the gap, so nothing shifts: a, b, c gives a and leaves c, b. A lone
    // buffer is copied onto itself and then removed.
    m_pool[0] = m_pool[size - 1];
    m_pool.RemoveAt(size - 1);
    return args;
}

void VScriptSystem::ReturnArgs(LuaEventArgs* args)
{
    // The pool takes ownership; a buffer it cannot store is deleted here instead of leaking.
    if (args != nullptr && !m_pool.Add(args))
        delete args;
}

InternedString* VScriptSystem::Intern(const char* text)
{
    return m_strings.Intern(text != nullptr ? text : "");
}

void VScriptSystem::Release(InternedString* string)
{
    if (string != nullptr)
        m_strings.Release(string);
}

void VScriptSystem::MapIndex(int32_t index, InternedString* string)
{
    InternedString* previous = nullptr;
    // The map takes over the caller's reference, so the string it held under this index is
    // released first. A null string just clears the index, and a failed Set gives the new
    // reference back.
    if (m_indexMap.Remove(index, nullptr, &previous))
        Release(previous);
    if (string != nullptr && m_indexMap.Set(index, string) == nullptr)
        Release(string);
}

InternedString* VScriptSystem::InternIndex(int32_t index)
{
    InternedString* string = m_indexMap.Find(index, nullptr);
    // Interning the text again adds a reference for the caller, so the result outlives
    // DrainIndexMap.
    return string != nullptr ? m_strings.Intern(string->m_text) : nullptr;
}

void VScriptSystem::DrainIndexMap()
{
    int32_t index = 0;
    InternedString* string = nullptr;
    m_indexMap.ResetIterator();
    while (m_indexMap.Next(&index, &string))
        Release(string);
    m_indexMap.RemoveAll();
}

bool VScriptSystem::GetLocalPlayerID(EntityID& outID) const
{
    outID = EntityID();
    return m_localPlayer != nullptr && m_localPlayer(outID);
}

EntityHandle* VScriptFindHandle(const EntityID& id)
{
    EntityHandle* handle = nullptr;
    return EntityHandleMap::Instance().Find(id, &handle) ? handle : nullptr;
}

Entity* VScriptFindEntity(const EntityID& id)
{
    EntityHandle* handle = VScriptFindHandle(id);
    return handle != nullptr ? handle->GetEntity() : nullptr;
}
