#pragma once

#include "core/Array.h"
#include "core/EntityID.h"

#include <cstdint>

class Entity;
class EntityHandle;
class SceneAsset;
struct EntityData;
struct Vector;

// What the spawn pools need of the character classes and of the AI path entity, which
// belong to a higher subsystem; that subsystem installs one with SpawnPools::SetCharacterAccess.
// Without it nothing is pooled.
class SpawnPoolCharacterAccess {
public:
    static constexpr int32_t PlayerAI = 2;

    virtual ~SpawnPoolCharacterAccess() = default;
    // "NumberToSpawn" and "SpawnPoints" of a character data record.
    virtual int32_t GetNumberToSpawn(const EntityData& data) = 0;
    virtual EntityID GetSpawnPoints(const EntityData& data) = 0;
    // A new character data record holding a byte copy of the given one, or null.
    virtual EntityData* CopyData(const EntityData& data) = 0;
    // The kind of the character's player (PlayerAI for computer-driven ones).
    virtual int32_t GetPlayerKind(Entity* character) = 0;
    // Renames the entity itself (its data keeps its name).
    virtual void SetEntityName(Entity* character, const char* name) = 0;
    // The path's spline points in world space (three per node, the node's position in the
    // middle) and its node radius; false when the entity is no AI path.
    virtual bool GetPathPoints(Entity* path, const Vector*& points, int32_t& count, float& radius) = 0;
};

// A character placed once in a scene and made into 2 to 32 copies, each with its own dynamic
// id, scattered around a node of its spawn path. The entity made for the scene element is
// the template and never enters the scene.
class SpawnPool {
public:
    static constexpr int32_t MinCopies = 2;
    static constexpr int32_t MaxCopies = 32;
    static constexpr int32_t NameSize = 64;
    static constexpr int32_t AiNameSize = 32;
    static constexpr float DefaultRadius = 0.5f;

    struct Template
    {
        // Made by the factory, never initialised.
        Entity* m_entity = nullptr;
        // The scene's record of the element; null once the scene released its records.
        EntityData* m_data = nullptr;
        int32_t m_count = 0;
    };

    struct Copy
    {
        Entity* m_entity = nullptr;
        EntityData* m_data = nullptr;
        EntityHandle* m_handle = nullptr;
    };

    // True when the entity became the template of a new pool (the caller then forgets it):
    // a character whose data asks for more than one copy, under a name no pool has yet.
    static bool CreateForTemplate(SceneAsset* owner, EntityData* data, Entity* entity);

    // The spawn position around the path (or the base position without one): x and z
    // within the node radius, y unchanged.
    static Vector ComputeSpawnPosition(Entity* path, const Vector& base);

    virtual ~SpawnPool();
    SpawnPool(const SpawnPool&) = delete;
    SpawnPool& operator=(const SpawnPool&) = delete;

    const char* GetName() const { return m_name; }
    SceneAsset* GetOwner() const { return m_owner; }
    const Template& GetTemplate() const { return m_template; }
    int32_t GetCopyCount() const { return m_copies.GetSize(); }
    const Copy* GetCopy(int32_t i) const { return m_copies[i]; }

private:
    friend class SpawnPools;
    SpawnPool(SceneAsset* owner, const Template& source, const char* name);

    // Makes the copies and adds them to the scene.
    void Fill();
    void PostInitializeCopies();

    SceneAsset* m_owner;
    Template m_template;
    Array<Copy*> m_copies;
    // Stays empty: nothing takes copies out of a pool.
    Array<Copy*> m_taken;
    char m_name[NameSize] = {};
};
