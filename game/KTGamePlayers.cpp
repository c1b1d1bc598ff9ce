/*
 * Builds player characters for a game, keeps them by player index and takes them down again. A
 * spawn picks a place and a prototype type, has the entity created from a filled data record, then
 * stores its handle in m_players, and in m_localPlayer too when the index is the local one. The
 * local avatar goes through the same spawn and is then given its companion id and input user.
 * Removal walks m_players, so a character made without being stored there is not taken down by it.
 */
#include "game/KTGame.h"

#include "characters/CharacterEntity.h"
#include "characters/CharacterEntityData.h"
#include "characters/CharacterPrototypeData.h"
#include "characters/Player.h"
#include "core/StringUtil.h"
#include "engine/database/AssetDatabase.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "game/KTGameHelpers.h"

#include <cstdio>
#include <strings.h>

EntityHandle* KTGame::CreatePlayerCharacter(const char* typeName, const char* name, const EntityID& id, int32_t kind,
                                            const Matrix& world)
{
    EntityTypeFactory* type = nullptr;
    // A type that is not registered ends the call before anything is allocated.
    if (!EntityTypeRegistry::Find(typeName, type) || type == nullptr)
        return nullptr;
    // The flight prototype's record names its models by this flag.
    FlightCharacterPrototypeEntityData::SetLevelFlag(strcasecmp(OrEmpty(GetDatabaseName()), "Sector_12") == 0);
    EntityData* data = type->CreateEntityData();
    Entity* entity = type->CreateEntity();
    auto* record = dynamic_cast<CharacterEntityData*>(data);
    // Either half can fail on its own, so both are deleted here; deleting a null pointer does
    // nothing.
    if (record == nullptr || entity == nullptr) {
        delete data;
        delete entity;
        return nullptr;
    }
    StringCopy(record->m_name, name, sizeof(record->m_name));
    record->m_id = id;
    record->m_lookupFlag = 1;
    record->m_playerType = static_cast<uint32_t>(kind);
    record->m_worldMatrix = world;
    // The record is filled before Initialize reads it. The entity then gets its handle, joins the
    // scene and is post-initialized, and the record must live until that last step has used it.
    entity->Initialize(*record);
    EntityHandle* handle = EntityHandle::Register(entity, id);
    SceneManager::Instance().AddEntity(handle);
    entity->PostInitialize(record);
    delete record;
    return handle;
}

EntityHandle* KTGame::SpawnPlayer(int32_t index, const EntityID& id, const Matrix* world)
{
    Entity* spawn = CurrentCheckpoint();
    if (spawn == nullptr)
        spawn = EntityOf(SceneManager::Instance().GetEntityFromLookup("Checkpoint"));
    // A spawn entity is required even when the caller passes its own world matrix.
    if (spawn == nullptr)
        return nullptr;
    const char* type = nullptr;
    ChoosePlayerType(type);
    if (type == nullptr)
        type = FlightPrototypeType;
    const int32_t kind = index == GameNetworkChannel::Instance().GetLocalPlayerIndex() ? Player::KindLocalHuman
                                                                                       : Player::KindNetworkHuman;
    // Outside a network game the one local player is "Player1", as the level start's character
    // path names it: the level flow and the scripts look it up by that name.
    char name[NameSize];
    // A local player outside a network game gets the fixed name; otherwise index 2 gives
    // "Player2".
    if (kind == Player::KindLocalHuman && !GameNetworkIdentity::Instance().m_networkGame)
        std::snprintf(name, sizeof(name), "%s", PlayerName);
    else
        std::snprintf(name, sizeof(name), "Player%d", index);
    Matrix place = Matrix::Identity;
    if (world != nullptr)
        place = *world;
    else
        spawn->GetWorldMatrix(place);
    EntityHandle* handle = CreatePlayerCharacter(type, name, id, kind, place);
    if (handle == nullptr)
        return nullptr;
    m_players[index] = handle;
    if (kind == Player::KindLocalHuman)
        m_localPlayer = handle;
    return handle;
}

void KTGame::CreateLocalAvatar()
{
    GameFlowServices& flow = GameFlowServices::Instance();
    Matrix spawnPoint = Matrix::Identity;
    const bool drawn = flow.DrawScenarioSpawnPoint(spawnPoint);
    EntityHandle* handle =
        SpawnPlayer(GameNetworkChannel::Instance().GetLocalPlayerIndex(), m_avatarId, drawn ? &spawnPoint : nullptr);
    if (handle == nullptr)
        return;
    if (auto* character = dynamic_cast<CharacterEntity*>(EntityOf(handle)))
        if (Player* player = character->GetPlayer()) {
            player->SetId(m_avatarCompanion);
            player->SetInputUser(m_inputPrimaryUser);
        }
    // SpawnPlayer has set m_localPlayer by now, because the index passed above is the local one.
    flow.AddScenarioLocalPlayer(m_localPlayer);
    if (m_channel != nullptr)
        m_channel->QueueEventEntity("CreateAvatar", handle);
}

void KTGame::RemovePlayers()
{
    // Dropped first, so that it never points at a deleted character during the loop.
    m_localPlayer = nullptr;
    SceneManager& scene = SceneManager::Instance();
    for (auto& [index, handle] : m_players) {
        (void)index;
        Entity* entity = EntityOf(handle);
        if (entity == nullptr)
            continue;
        // The entity leaves the scene and is uninitialized while its handle still resolves; the
        // handle is cleared before the entity is deleted.
        scene.RemoveEntity(handle);
        entity->Uninitialize();
        EntityHandle::ClearHandle(handle->GetID());
        delete entity;
    }
    m_players.clear();
}
