#pragma once

#include "engine/services/EntityTypeRegistryService.h"

#include <cstdint>

class Entity;
class EntityTypeFactory;

// The map from entity type names (as scene records carry them) to their descriptors. It is
// made on first use, under the heap current then, with a fixed number of buckets.
class EntityTypeRegistry {
public:
    static constexpr int32_t BucketCount = 128;

    // Creates the empty map; later calls do nothing until Shutdown.
    static void Init();
    // Enters a descriptor under its type name (replacing one of the same name).
    static void Register(EntityTypeFactory* factory);
    // The descriptor of a type name (exact, case-sensitive); false when it has none.
    static bool Find(const char* typeName, EntityTypeFactory*& outFactory);
    // A new entity from the type's descriptor; null for an unknown name.
    static Entity* Create(const char* typeName);
    // The type's empty data record constructed at buffer; nothing for an unknown name.
    static void Construct(const char* typeName, void* buffer);
    // Frees the buckets and the nodes; the map is empty afterwards.
    static void Shutdown();
};

// The process's one type map.
class GlobalEntityTypeRegistry : public EntityTypeRegistryService {
public:
    void Shutdown() override { EntityTypeRegistry::Shutdown(); }
};
