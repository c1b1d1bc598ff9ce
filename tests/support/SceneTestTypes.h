/*
 * Gives scene tests small entity types and the adapter through which spawn pools read them. A
 * descriptor ties each entity class to its data class, and RegisterTypes hands the descriptors to
 * the registry and the adapter to the pools. The descriptors are function-local statics, so each
 * is one object whose address serves as the type's identity. The adapter checks the real type with
 * dynamic_cast and gives a neutral answer for anything else.
 */
#pragma once

#include "support/SceneTestFixture.h"

#include "core/FieldReader.h"
#include "core/Vector.h"
#include "engine/scene/SpawnPool.h"

#include <vector>

// Scene entity types for tests: a logging entity, a character with the fields spawn pools
// read, an AI path, and the character access that lets the pools see them.
namespace scenetest {

constexpr const char* LoggingType = "Test.LoggingEntityData";
constexpr const char* PathType = "Test.PathEntityData";

struct CharacterData : EntityData
{
    int32_t m_numberToSpawn = 0;
    EntityID m_spawnPoints;
    int32_t m_playerKind = 0;

    void Read(DataReader& reader) override
    {
        // The base reads its own fields from the same reader first, so a character's data also
        // carries the common entity fields.
        EntityData::Read(reader);
        FieldReader fields(reader);
        fields.ReadInt("NumberToSpawn", m_numberToSpawn, 0);
        fields.ReadGuid("SpawnPoints", m_spawnPoints);
        fields.ReadInt("PlayerKind", m_playerKind, 0);
    }
};

class Character;
class Path;

inline EntityTypeFactoryOf<LoggingEntity, EntityData>& LoggingDescriptor()
{
    static EntityTypeFactoryOf<LoggingEntity, EntityData> type(LoggingType);
    return type;
}

// Declared ahead because Character and Path name their descriptors in GetType and IsA, while the
// factory templates are instantiated further down, once both classes are complete.
EntityTypeFactory& CharacterDescriptor();
EntityTypeFactory& PathDescriptor();

class Character : public LoggingEntity {
public:
    void Initialize(const EntityData& data) override
    {
        LoggingEntity::Initialize(data);
        m_world = data.m_worldMatrix;
        // Plain EntityData is accepted as well: the cast then gives null and m_playerKind keeps
        // its value, 0 on a new object.
        if (const auto* character = dynamic_cast<const CharacterData*>(&data))
            m_playerKind = character->m_playerKind;
    }
    // Where its data placed it.
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        out = m_world;
        return out;
    }
    const EntityTypeFactory* GetType() const override { return &CharacterDescriptor(); }
    // Matches this exact descriptor by address, so asking a character about the logging type's
    // descriptor answers false.
    bool IsA(const EntityTypeFactory* type) const override { return type == &CharacterDescriptor(); }
    // The "%s" format keeps a percent sign in the name literal, and a name too long for the buffer
    // is cut with its terminator kept.
    void Rename(const char* name) { std::snprintf(m_name, sizeof(m_name), "%s", name); }

    int32_t m_playerKind = 0;
    Matrix m_world = Matrix::Identity;
};

class Path : public LoggingEntity {
public:
    const EntityTypeFactory* GetType() const override { return &PathDescriptor(); }
    bool IsA(const EntityTypeFactory* type) const override { return type == &PathDescriptor(); }

    // Filled in by the test itself, since Path is created from plain EntityData, which brings no
    // points.
    std::vector<Vector> m_points;
    float m_radius = 0.5f;
};

inline EntityTypeFactory& CharacterDescriptor()
{
    static EntityTypeFactoryOf<Character, CharacterData> type(SceneManager::CharacterTypeName);
    return type;
}

inline EntityTypeFactory& PathDescriptor()
{
    static EntityTypeFactoryOf<Path, EntityData> type(PathType);
    return type;
}

class CharacterAccess : public SpawnPoolCharacterAccess {
public:
    int32_t GetNumberToSpawn(const EntityData& data) override
    {
        const auto* character = dynamic_cast<const CharacterData*>(&data);
        // Data for 3 characters answers 3, while data of another type answers 0.
        return character != nullptr ? character->m_numberToSpawn : 0;
    }
    EntityID GetSpawnPoints(const EntityData& data) override
    {
        const auto* character = dynamic_cast<const CharacterData*>(&data);
        return character != nullptr ? character->m_spawnPoints : EntityID();
    }
    EntityData* CopyData(const EntityData& data) override
    {
        const auto* character = dynamic_cast<const CharacterData*>(&data);
        // Copies as CharacterData so the spawn fields survive along with the base ones. The new
        // object belongs to the caller, and other data types give null.
        return character != nullptr ? new CharacterData(*character) : nullptr;
    }
    int32_t GetPlayerKind(Entity* character) override
    {
        // The cast also turns a null entity into null, so that case answers 0 as well.
        auto* c = dynamic_cast<Character*>(character);
        return c != nullptr ? c->m_playerKind : 0;
    }
    void SetEntityName(Entity* character, const char* name) override
    {
        if (auto* c = dynamic_cast<Character*>(character))
            c->Rename(name);
    }
    bool GetPathPoints(Entity* path, const Vector*& points, int32_t& count, float& radius) override
    {
        auto* p = dynamic_cast<Path*>(path);
        if (p == nullptr)
            return false;
        // The pointer refers to the path's own vector, so it holds only until m_points changes or
        // the path is destroyed. A path without points still succeeds, with a null pointer and a
        // count of 0; false means the entity is not a Path.
        points = p->m_points.empty() ? nullptr : p->m_points.data();
        count = static_cast<int32_t>(p->m_points.size());
        radius = p->m_radius;
        return true;
    }
};

// Registers the test types and the character access.
inline void RegisterTypes(CharacterAccess& access)
{
    EntityTypeRegistry::Register(&LoggingDescriptor());
    EntityTypeRegistry::Register(&CharacterDescriptor());
    EntityTypeRegistry::Register(&PathDescriptor());
    // The access is passed by address and stays the caller's, so it has to live for as long as the
    // pools may call it.
    SpawnPools::Instance().SetCharacterAccess(&access);
}

} // namespace scenetest
