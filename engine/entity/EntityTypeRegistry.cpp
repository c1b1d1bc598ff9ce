/*
 * Maps type names to the descriptors that make entities and data records. Init gives the map its
 * buckets, and Register calls it again, so types can be registered anew after Shutdown. Create and
 * Construct both look the name up with Find and do nothing for an unknown one.
 */
#include "engine/entity/EntityTypeRegistry.h"

#include "core/HashMap.h"
#include "core/TestReset.h"
#include "engine/entity/EntityTypeFactory.h"

#include <cfloat>

namespace {

// Its destructor frees what Shutdown has not at exit.
StringHashMap<EntityTypeFactory*>& Map()
{
    // A local static is built on the first call, so code running in another file's static
    // initialisers still gets a constructed map.
    static StringHashMap<EntityTypeFactory*> map;
    return map;
}

// The map exists before the entry point, as the type registrations expect.
const bool g_mapCreated = (EntityTypeRegistry::Init(), true);

} // namespace

void EntityTypeRegistry::Init()
{
    StringHashMap<EntityTypeFactory*>& map = Map();
    if (map.GetBucketCount() == 0)
        map.Init(BucketCount, 0, FLT_MAX);
}

void EntityTypeRegistry::Register(EntityTypeFactory* factory)
{
    if (factory == nullptr || factory->GetTypeName() == nullptr)
        return;
    Init();
    Map().Set(factory->GetTypeName(), factory);
}

bool EntityTypeRegistry::Find(const char* typeName, EntityTypeFactory*& outFactory)
{
    if (typeName == nullptr)
        return false;
    EntityTypeFactory** found = Map().Find(typeName);
    if (found == nullptr)
        return false;
    // Written only on success: after a false result the caller's variable holds what it held
    // before.
    outFactory = *found;
    return true;
}

Entity* EntityTypeRegistry::Create(const char* typeName)
{
    EntityTypeFactory* factory = nullptr;
    return Find(typeName, factory) ? factory->CreateEntity() : nullptr;
}

void EntityTypeRegistry::Construct(const char* typeName, void* buffer)
{
    EntityTypeFactory* factory = nullptr;
    if (buffer != nullptr && Find(typeName, factory))
        factory->ConstructEntityDataInPlace(buffer);
}

namespace {
[[maybe_unused]] const bool g_entityTypeRegistryTestResetRegistered =
    RegisterTestReset(TestResetRank::EntityTypes, &EntityTypeRegistry::Shutdown);
} // namespace

void EntityTypeRegistry::Shutdown()
{
    Map().FreeBuckets();
}
