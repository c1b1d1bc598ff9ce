#include "core/ActionDataRegistry.h"

#include <cfloat>

namespace {

EntityHandle* g_currentInstigator = nullptr;

} // namespace

EntityHandle* CurrentActionInstigator::Get()
{
    return g_currentInstigator;
}

void CurrentActionInstigator::Set(EntityHandle* instigator)
{
    g_currentInstigator = instigator;
}

StringHashMap<ActionDataRegistry::Creator>& ActionDataRegistry::Map()
{
    static StringHashMap<Creator> map(BucketCount, 0, FLT_MAX);
    return map;
}

void ActionDataRegistry::Register(const char* typeName, Creator creator)
{
    if (typeName != nullptr && creator != nullptr)
        Map().Set(typeName, creator);
}

ActionDataRegistry::Creator ActionDataRegistry::Find(const char* typeName)
{
    if (typeName == nullptr)
        return nullptr;
    return Map().Find(typeName, nullptr);
}

void ActionDataRegistry::Clear()
{
    Map().RemoveAll();
}
