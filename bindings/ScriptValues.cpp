/*
 * Supplies the default memory of script values and lets another allocator replace it. Instance()
 * is looked up again on each allocation and release, so a block goes back to whichever allocator
 * is then installed.
 */
#include "bindings/ScriptValues.h"

#include "core/Memory.h"
#include "engine/services/ServiceTable.h"

namespace {

ScriptValueAllocator& DefaultAllocator()
{
    static ScriptValueAllocator s_allocator;
    return s_allocator;
}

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
    return InstallService(&ServiceTable::m_scriptValues, allocator);
}

ScriptValueAllocator& ScriptValueAllocator::Instance()
{
    return ServiceOf(&ServiceTable::m_scriptValues, DefaultAllocator);
}
