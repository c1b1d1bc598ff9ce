#pragma once

// What the manager's entries into Lua share across its source files: the lock held for one
// entry and the record a protected step works on.

#include "core/CriticalSection.h"
#include "core/NamedHeapManager.h"
#include "script/Lua.h"
#include "script/ScriptManager.h"

#include <cstdint>

namespace scriptdetail {

// The manager's lock and heap "Lua" for one entry into Lua. The heap was found once and is
// pushed as it is (null: no heap is made current).
class Locked {
public:
    Locked(CriticalSection& lock, NamedHeapManager& heaps, NamedHeap* heap) : m_lock(lock), m_heaps(heaps), m_heap(heap)
    {
        m_lock.Enter();
        if (m_heap != nullptr)
            m_heaps.PushHeap(m_heap);
    }
    ~Locked()
    {
        if (m_heap != nullptr)
            m_heaps.PopHeap();
        m_lock.Leave();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CriticalSection& m_lock;
    NamedHeapManager& m_heaps;
    NamedHeap* m_heap;
};

// Puts loadstring and load for source text only into the state's globals (a precompiled
// chunk is refused as a failed load, as a precompiled script is) and takes string.dump out.
// Runs after the base and string libraries are open.
void OpenSourceLoaders(lua_State* state);

} // namespace scriptdetail

// What one protected step works on; the step finds it as light user data.
struct ScriptManager::Call
{
    Step m_step = nullptr;
    ScriptManager* m_manager = nullptr;
    // The object whose method runs (null for a global function).
    LuaObject* m_object = nullptr;
    // The global function, method, chunk or global variable named.
    const char* m_name = nullptr;
    // Instance name of a method call; class name of an instance creation; source text.
    const char* m_text = nullptr;
    uint32_t m_length = 0;
    const char* m_format = nullptr;
    const ScriptArg* m_args = nullptr;
    int32_t m_count = 0;
    // Set by the step when the call, load or creation happened.
    bool m_done = false;
};
