/*
 * Keeps the process-wide state behind actions: the type id counter, the current instigator and the
 * map from type name hashes to creators.
 */
#include "core/ActionDataRegistry.h"

#include "core/StringHash.h"

namespace {

EntityHandle* g_currentInstigator = nullptr;

} // namespace

int32_t ActionTypeDescriptor::NextTypeId()
{
    static int32_t s_counter = 0;
    // Incremented before use, so ids start at 1.
    return ++s_counter;
}

EntityHandle* CurrentActionInstigator::Get()
{
    return g_currentInstigator;
}

void CurrentActionInstigator::Set(EntityHandle* instigator)
{
    g_currentInstigator = instigator;
}

IntHashMap<ActionDataRegistry::Creator>& ActionDataRegistry::Map()
{
    // Doubles once the entries outnumber the buckets.
    static IntHashMap<Creator> map(BucketCount, BucketCount, 1.0f);
    return map;
}

void ActionDataRegistry::Register(const char* typeName, Creator creator)
{
    // The name itself is not stored, so names with equal hashes share an entry.
    if (typeName != nullptr && creator != nullptr)
        Map().Set(StringHash(typeName), creator);
}

ActionDataRegistry::Creator ActionDataRegistry::Find(const char* typeName)
{
    if (typeName == nullptr)
        return nullptr;
    return Map().Find(StringHash(typeName), nullptr);
}

void ActionDataRegistry::Clear()
{
    Map().RemoveAll();
}

int32_t ActionDataRegistry::GetCount()
{
    return Map().GetCount();
}

int32_t ActionDataRegistry::GetBucketCount()
{
    return Map().GetBucketCount();
}
