#include "bindings/ScriptValues.h"

#include "core/Memory.h"

namespace {

ScriptValueAllocator& DefaultAllocator()
{
    static ScriptValueAllocator s_allocator;
    return s_allocator;
}

ScriptValueAllocator* g_allocator = nullptr;

} // namespace

void* ScriptValueAllocator::Allocate(size_t size)
{
    return MemAlloc(size);
}

void ScriptValueAllocator::Free(void* block)
{
    MemFree(block);
}

ScriptValueAllocator* SetScriptValueAllocator(ScriptValueAllocator* allocator)
{
    ScriptValueAllocator* previous = g_allocator;
    g_allocator = allocator;
    return previous;
}

ScriptValueAllocator& GetScriptValueAllocator()
{
    return g_allocator != nullptr ? *g_allocator : DefaultAllocator();
}
