#include "core/ActionDataRegistry.h"

#include <cfloat>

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
