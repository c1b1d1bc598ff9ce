#pragma once

#include <cstddef>
#include <new>

// Memory of the records that script values own (Vector, Matrix, EntityID made by scripts,
// and the bare records handed out owned): taken from the current heap, freed when the script
// value is collected.
class ScriptValueAllocator {
public:
    static ScriptValueAllocator& Instance();

    virtual ~ScriptValueAllocator() = default;
    // Null when refused.
    virtual void* Allocate(size_t size);
    virtual void Free(void* block);
};

// The allocator in use; null restores the default (the named heaps). Returns the previous one.
ScriptValueAllocator* SetScriptValueAllocator(ScriptValueAllocator* allocator);

// A default-initialised record (the constructor of T runs, so trivial members stay unset);
// null when the allocator refuses.
template <typename T> T* NewScriptValue()
{
    void* block = ScriptValueAllocator::Instance().Allocate(sizeof(T));
    return block != nullptr ? new (block) T : nullptr;
}

template <typename T> void DeleteScriptValue(T* value)
{
    if (value == nullptr)
        return;
    value->~T();
    ScriptValueAllocator::Instance().Free(value);
}
