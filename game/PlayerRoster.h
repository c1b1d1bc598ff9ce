#pragma once

#include "core/EntityID.h"
#include "core/Matrix.h"

#include <cstdint>
#include <map>

class Entity;
class EntityHandle;

// The level's players: their characters made from a prototype type and put in the scene, by
// player index, the local one among them, and the local avatar's id; all removed at the end.
class PlayerRoster {
public:
    // Names are fixed fields of this size.
    static constexpr uint32_t NameSize = 64;
    // The one local player's name outside a network game.
    static constexpr const char* LocalPlayerName = "Player1";

    PlayerRoster() = default;
    PlayerRoster(const PlayerRoster&) = delete;
    PlayerRoster& operator=(const PlayerRoster&) = delete;

    // A character of the prototype type with the name, id, player kind and place, initialised
    // and in the scene; the level's database name picks the flight prototype's models. Null
    // when the type or its record cannot be made.
    static EntityHandle* CreateCharacter(const char* typeName, const char* name, const EntityID& id, int32_t kind,
                                         const Matrix& world, const char* databaseName);
    // Player index's character of the type at the matrix (the spawn entity's when null), local
    // when the index is the network channel's local one; null when it cannot be made.
    EntityHandle* Spawn(int32_t index, const EntityID& id, const char* type, const Entity& spawn, const Matrix* world,
                        const char* databaseName);
    // The level start's local character, player 0.
    void AddLocal(EntityHandle* handle);
    // Every player's character out of the scene and destroyed.
    void RemoveAll();

    EntityHandle* Get(int32_t index) const;
    int32_t GetCount() const { return static_cast<int32_t>(m_players.size()); }
    EntityHandle* GetLocal() const { return m_local; }

    // The local player's character moved from the source's frame to the destination's, the
    // main camera with it; nothing without either or both.
    static void Warp(EntityHandle* source, EntityHandle* destination);

    // A fresh id for the level's local avatar, with no companion.
    void NewAvatar();
    const EntityID& GetAvatarId() const { return m_avatarId; }
    uint32_t GetAvatarCompanion() const { return m_avatarCompanion; }

private:
    std::map<int32_t, EntityHandle*> m_players;
    EntityHandle* m_local = nullptr;
    EntityID m_avatarId;
    uint32_t m_avatarCompanion = 0;
};
