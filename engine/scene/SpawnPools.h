#pragma once

#include "core/HashMap.h"
#include "engine/services/SpawnPoolsService.h"

#include <cstdint>

class SceneAsset;
class SpawnPool;
class SpawnPoolCharacterAccess;

// The registry of spawn pools by template name (case-sensitive).
class SpawnPools final : public SpawnPoolsService {
public:
    static constexpr int32_t BucketCount = 128;

    // The registry, built on first use.
    static SpawnPools& Instance();
    // Tests only: destroys every pool and forgets the character access.
    static void ResetForTests();

    void Create() override;
    // Destroys every pool: copies (entity, data, handle unbound), template entity, pool.
    void DestroyAll() override;

    // Makes the copies of every pool of the owner and adds them to the scene.
    void FillPools(SceneAsset* owner);
    // Post-initialises the copies of every pool of the owner (disabling those whose data
    // says so); the owner's records are released after this.
    void PostInitializePools(SceneAsset* owner);
    // The owner goes: its pools keep their copies and no longer refer to it.
    void ForgetOwner(SceneAsset* owner);

    SpawnPool* Find(const char* name) const;
    int32_t GetPoolCount() const { return m_pools.GetCount(); }

    void SetCharacterAccess(SpawnPoolCharacterAccess* access) { m_access = access; }
    SpawnPoolCharacterAccess* GetCharacterAccess() const { return m_access; }

private:
    friend class SpawnPool;
    SpawnPools() = default;
    bool Register(SpawnPool* pool);

    StringHashMap<SpawnPool*> m_pools;
    SpawnPoolCharacterAccess* m_access = nullptr;
};
