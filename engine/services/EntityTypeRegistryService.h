#pragma once

#include "engine/services/ServiceTable.h"
// The map from entity type names to their factories, as the engine's shutdown sees it.
class EntityTypeRegistryService {
public:
    // The one in the service table, or null.
    static EntityTypeRegistryService* Instance() { return ServicesOf<ServiceTable>().m_entityTypesService; }

    virtual ~EntityTypeRegistryService() = default;
    // Frees the map's buckets and nodes and empties it.
    virtual void Shutdown() = 0;
};
