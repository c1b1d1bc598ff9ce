/*
 * Builds player characters from registered entity types, puts them in the scene and keeps their
 * handles by player index. Spawn picks the kind, name and place, and CreateCharacter does the
 * building; AddLocal takes in a character made elsewhere. RemoveAll destroys what both have added.
 * Warp does not use the roster's map: it finds the local player and the main camera in the scene
 * by name.
 */
#include "game/PlayerRoster.h"

#include "characters/CharacterEntity.h"
#include "characters/CharacterEntityData.h"
#include "characters/CharacterPrototypeData.h"
#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/DynamicEntityID.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/scene/SceneManager.h"
#include "game/KTGameHelpers.h"

#include <cstdio>
#include <strings.h>

EntityHandle* PlayerRoster::CreateCharacter(const char* typeName, const char* name, const EntityID& id, int32_t kind,
                                            const Matrix& world, const char* databaseName)
{
    EntityTypeFactory* type = nullptr;
    if (!EntityTypeRegistry::Find(typeName, type) || type == nullptr)
        return nullptr;
    // The flight prototype's record names its models by this flag.
    FlightCharacterPrototypeEntityData::SetLevelFlag(strcasecmp(OrEmpty(databaseName), "Sector_12") == 0);
    EntityData* data = type->CreateEntityData();
    Entity* entity = type->CreateEntity();
    // The type must give a CharacterEntityData record, as the fields below belong to it. On
    // failure the cleanup deletes data, not record, because the cast may have given null while
    // data exists.
    auto* record = dynamic_cast<CharacterEntityData*>(data);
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
    // The entity is initialised before it gets a handle and enters the scene, and PostInitialize
    // runs once it is there. The record has to live until that call returns; it is deleted right
    // after, so the entity must not keep a pointer to it.
    entity->Initialize(*record);
    EntityHandle* handle = EntityHandle::Register(entity, id);
    SceneManager::Instance().AddEntity(handle);
    entity->PostInitialize(record);
    delete record;
    return handle;
}

EntityHandle* PlayerRoster::Spawn(int32_t index, const EntityID& id, const char* type, const Entity& spawn,
                                  const Matrix* world, const char* databaseName)
{
    const int32_t kind = index == GameNetworkChannel::Instance().GetLocalPlayerIndex() ? Player::KindLocalHuman
                                                                                       : Player::KindNetworkHuman;
    // Outside a network game the one local player is "Player1", as the level start's character
    // path names it: the level flow and the scripts look it up by that name.
    char name[NameSize];
    // A local player with index 0 is "Player1" here but "Player0" in a network game; a network
    // player with index 2 is "Player2".
    if (kind == Player::KindLocalHuman && !GameNetworkIdentity::Instance().m_networkGame)
        std::snprintf(name, sizeof(name), "%s", LocalPlayerName);
    else
        std::snprintf(name, sizeof(name), "Player%d", index);
    Matrix place = Matrix::Identity;
    if (world != nullptr)
        place = *world;
    else
        spawn.GetWorldMatrix(place);
    EntityHandle* handle = CreateCharacter(type, name, id, kind, place, databaseName);
    // A failed creation leaves the map and the local handle as they were.
    if (handle == nullptr)
        return nullptr;
    m_players[index] = handle;
    if (kind == Player::KindLocalHuman)
        m_local = handle;
    return handle;
}

void PlayerRoster::AddLocal(EntityHandle* handle)
{
    m_players[0] = handle;
    m_local = handle;
}

void PlayerRoster::RemoveAll()
{
    // Cleared first, so GetLocal gives null while the characters are being destroyed.
    m_local = nullptr;
    SceneManager& scene = SceneManager::Instance();
    for (auto& [index, handle] : m_players) {
        (void)index;
        // A handle whose entity is already gone needs no teardown; its entry goes with the clear
        // below.
        Entity* entity = EntityOf(handle);
        if (entity == nullptr)
            continue;
        // The entity leaves the scene before it is uninitialised, and its handle is cleared before
        // the object is deleted, so that lookups by id do not lead to a deleted entity.
        scene.RemoveEntity(handle);
        entity->Uninitialize();
        EntityHandle::ClearHandle(handle->GetID());
        delete entity;
    }
    m_players.clear();
}

EntityHandle* PlayerRoster::Get(int32_t index) const
{
    auto it = m_players.find(index);
    return it != m_players.end() ? it->second : nullptr;
}

void PlayerRoster::NewAvatar()
{
    DynamicEntityID::MakeDynamic(m_avatarId);
    m_avatarCompanion = 0;
}

void PlayerRoster::Warp(EntityHandle* source, EntityHandle* destination)
{
    SceneManager& scene = SceneManager::Instance();
    Entity* player = EntityOf(scene.GetEntityFromLookup(LocalPlayerName));
    auto* camera =
        dynamic_cast<CameraBehaviorEntity*>(EntityOf(scene.GetEntityFromLookup(CameraBehaviorEntity::MainCameraName)));
    Entity* from = EntityOf(source);
    Entity* to = EntityOf(destination);
    if (player == nullptr || camera == nullptr || from == nullptr || to == nullptr)
        return;
    Matrix sourceMatrix;
    Matrix inverse;
    // A rigid inverse is right only for a matrix of rotation and translation, so the source must
    // carry no scale.
    Matrix::InvertRigid(inverse, from->GetProposedWorldMatrix(sourceMatrix));
    Matrix target;
    to->GetProposedWorldMatrix(target);
    Matrix world;
    Matrix moved;
    Matrix warped;
    // The player's place is first expressed relative to the source, then carried to the
    // destination. Without rotation, a source at x = 10, a player at 12 and a destination at 100
    // give an offset of 2 and a new place of 102.
    Matrix::Multiply(moved, player->GetWorldMatrix(world), inverse);
    Matrix::Multiply(warped, moved, target);
    player->SetProposedWorldMatrix(warped);
    Matrix view = camera->GetWorldMatrix();
    Matrix rebased;
    Matrix::Multiply(rebased, view, inverse);
    // The camera gets its source-relative pose and the destination frame as two matrices, not as
    // their product.
    camera->ApplyTransform(rebased, target);
}
