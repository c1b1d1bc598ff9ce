#pragma once

// The map from entity type names to their factories, as the engine's shutdown sees it.
class EntityTypeRegistryService {
public:
    virtual ~EntityTypeRegistryService() = default;
    // Frees the map's buckets and nodes and empties it.
    virtual void Shutdown() = 0;
};
